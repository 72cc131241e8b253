// bench-layer: graphics
// The software rasteriser against pixman on a 720 x 1280 surface: solid
// fill, alpha blend of an RGBA image, 1:1 blit, bilinear stretch and blur.
// Each operation runs once per iteration on both, in interleaved rounds;
// the summary at the end gives megapixels per second and the engine /
// pixman speed ratio from each side's best round.
//
// Both sides do the same work on the same pictures:
// - blend: the engine keeps straight (not premultiplied) alpha and mixes
//   d + (s - d) * a; pixman is given the same picture premultiplied, as its
//   formats require, and composites OVER: s + d * (1 - a);
// - blur: a separable Gaussian of 19 taps (the engine's radius 4) done as
//   two one-dimensional passes on both sides (pixman's own separable filter
//   would take 19 x 19 = 361 taps a pixel);
// - stretch: bilinear with edge pixels repeated, pixman's transform set to
//   sample where the engine does; fill and blit: plain copies.
//
// Before the rounds, each operation runs once on both sides from the same
// pictures and the two surfaces are compared colour by colour: fill and
// blit must give the same pixels, the blend, stretch and blur at most
// kTolerance apart in any channel (the two round differently: straight
// against premultiplied alpha, their own fixed-point weights), the stretch
// at most kStretchTolerance (the engine's bilinear weights have 8 bits,
// pixman's 7: on the blue channel, whose values jump by up to 255 from
// pixel to pixel, that alone is 2 apart). An operation whose pixels differ
// more shows no speed in the summary, and the program fails.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/device/gfx_device.h"

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 1280;
constexpr double kPixels = double{kWidth} * kHeight;
// The stretch source: two thirds of the surface, scaled up to fill it.
constexpr int kSmallWidth = 480;
constexpr int kSmallHeight = 853;

// A picture with varied colours and a soft alpha ramp, so blending takes
// its general path for most pixels.
void Paint(uint32_t* pixels, int width, int height, bool translucent) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t r = static_cast<uint32_t>(x * 255 / width);
            uint32_t g = static_cast<uint32_t>(y * 255 / height);
            uint32_t b = static_cast<uint32_t>((x ^ y) & 0xFF);
            uint32_t a = translucent ? static_cast<uint32_t>((x + y) % 256) : 255;
            pixels[y * width + x] = r | (g << 8) | (b << 16) | (a << 24);
        }
    }
}

struct EngineSetup {
    GfxDevice* device = Device_Create(kWidth, kHeight, kDeviceModeSoftware);
    Bitmap* opaque = Bitmap_CreateWithDepth(kWidth, kHeight, 32);
    Bitmap* translucent = Bitmap_CreateWithDepth(kWidth, kHeight, 32);
    Bitmap* small = Bitmap_CreateWithDepth(kSmallWidth, kSmallHeight, 32);
    EngineSetup() {
        Paint(reinterpret_cast<uint32_t*>(device->pixels), kWidth, kHeight, false);
        Paint(reinterpret_cast<uint32_t*>(opaque->pixels), kWidth, kHeight, false);
        Paint(reinterpret_cast<uint32_t*>(translucent->pixels), kWidth, kHeight, true);
        Paint(reinterpret_cast<uint32_t*>(small->pixels), kSmallWidth, kSmallHeight, false);
        opaque->hasAlpha = 0;
        translucent->hasAlpha = 1;
        small->hasAlpha = 0;
    }
    ~EngineSetup() {
        Bitmap_Destroy(opaque);
        Bitmap_Destroy(translucent);
        Bitmap_Destroy(small);
        Device_Free(device);
    }
};

// The picture with its colours multiplied by its alpha, as pixman's
// formats hold them.
void Premultiply(uint32_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i], a = p >> 24;
        auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
        pixels[i] = mul(p & 0xFF) | (mul((p >> 8) & 0xFF) << 8) | (mul((p >> 16) & 0xFF) << 16) |
                    (a << 24);
    }
}

// pixman images over buffers of the same layout (bytes R, G, B, A).
struct PixmanSetup {
    std::vector<uint32_t> surface = std::vector<uint32_t>(kWidth * kHeight);
    std::vector<uint32_t> opaqueBits = std::vector<uint32_t>(kWidth * kHeight);
    std::vector<uint32_t> translucentBits = std::vector<uint32_t>(kWidth * kHeight);
    std::vector<uint32_t> smallBits = std::vector<uint32_t>(kSmallWidth * kSmallHeight);
    pixman_image_t* dst;
    pixman_image_t* opaque;
    pixman_image_t* translucent;
    pixman_image_t* small;
    PixmanSetup() {
        Paint(surface.data(), kWidth, kHeight, false);
        Paint(opaqueBits.data(), kWidth, kHeight, false);
        Paint(translucentBits.data(), kWidth, kHeight, true);
        Premultiply(translucentBits.data(), translucentBits.size());
        Paint(smallBits.data(), kSmallWidth, kSmallHeight, false);
        dst = Make(PIXMAN_a8b8g8r8, kWidth, kHeight, surface.data());
        opaque = Make(PIXMAN_x8b8g8r8, kWidth, kHeight, opaqueBits.data());
        translucent = Make(PIXMAN_a8b8g8r8, kWidth, kHeight, translucentBits.data());
        small = Make(PIXMAN_x8b8g8r8, kSmallWidth, kSmallHeight, smallBits.data());
    }
    ~PixmanSetup() {
        for (pixman_image_t* image : {dst, opaque, translucent, small}) pixman_image_unref(image);
    }
    static pixman_image_t* Make(pixman_format_code_t format, int w, int h, uint32_t* bits) {
        return pixman_image_create_bits(format, w, h, bits, w * 4);
    }
};

EngineSetup& Engine() {
    static EngineSetup setup;
    return setup;
}
PixmanSetup& Pixman() {
    static PixmanSetup setup;
    return setup;
}

void Rate(benchmark::State& state, double pixels) {
    state.counters["pixels/s"] = benchmark::Counter(pixels * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

// ---- Solid fill ----

// Each operation once on one side: what a benchmark times, and what the
// comparison of the two sides runs.
void EngineFillOnce(EngineSetup& e) {
    Device_FillShape(e.device, 0, 0, kWidth, kHeight, 0x336699);
}

void PixmanFillOnce(PixmanSetup& p) {
    pixman_color_t color{0x3333, 0x6666, 0x9999, 0xFFFF};
    pixman_rectangle16_t rect{0, 0, kWidth, kHeight};
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, p.dst, &color, 1, &rect);
}

void Engine_Fill(benchmark::State& state) {
    EngineSetup& e = Engine();
    for (auto _ : state) {
        EngineFillOnce(e);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

void Pixman_Fill(benchmark::State& state) {
    PixmanSetup& p = Pixman();
    for (auto _ : state) {
        PixmanFillOnce(p);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

// A rectangle inside the surface, starting off a 16-byte boundary: rows
// that do not meet, each filled on its own.
constexpr int kInsetX = 37, kInsetY = 20, kInsetW = 601, kInsetH = 1200;
constexpr double kInsetPixels = double{kInsetW} * kInsetH;

void EngineFillInsetOnce(EngineSetup& e) {
    Device_FillShape(e.device, kInsetX, kInsetY, kInsetW, kInsetH, 0x336699);
}

void PixmanFillInsetOnce(PixmanSetup& p) {
    pixman_color_t color{0x3333, 0x6666, 0x9999, 0xFFFF};
    pixman_rectangle16_t rect{kInsetX, kInsetY, kInsetW, kInsetH};
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, p.dst, &color, 1, &rect);
}

void Engine_FillInset(benchmark::State& state) {
    EngineSetup& e = Engine();
    for (auto _ : state) {
        EngineFillInsetOnce(e);
        benchmark::ClobberMemory();
    }
    Rate(state, kInsetPixels);
}

void Pixman_FillInset(benchmark::State& state) {
    PixmanSetup& p = Pixman();
    for (auto _ : state) {
        PixmanFillInsetOnce(p);
        benchmark::ClobberMemory();
    }
    Rate(state, kInsetPixels);
}

// ---- Alpha blend of an RGBA image ----

void EngineBlendOnce(EngineSetup& e) {
    Device_DrawBitmap(e.device, 0, 0, e.translucent, 0, 0, kWidth, kHeight);
}

void PixmanBlendOnce(PixmanSetup& p) {
    pixman_image_composite32(PIXMAN_OP_OVER, p.translucent, nullptr, p.dst, 0, 0, 0, 0, 0, 0,
                             kWidth, kHeight);
}

void Engine_Blend(benchmark::State& state) {
    EngineSetup& e = Engine();
    for (auto _ : state) {
        EngineBlendOnce(e);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

void Pixman_Blend(benchmark::State& state) {
    PixmanSetup& p = Pixman();
    for (auto _ : state) {
        PixmanBlendOnce(p);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

// ---- 1:1 blit ----

void EngineBlitOnce(EngineSetup& e) {
    Device_DrawBitmap(e.device, 0, 0, e.opaque, 0, 0, kWidth, kHeight);
}

void PixmanBlitOnce(PixmanSetup& p) {
    pixman_image_composite32(PIXMAN_OP_SRC, p.opaque, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kWidth,
                             kHeight);
}

void Engine_Blit(benchmark::State& state) {
    EngineSetup& e = Engine();
    for (auto _ : state) {
        EngineBlitOnce(e);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

void Pixman_Blit(benchmark::State& state) {
    PixmanSetup& p = Pixman();
    for (auto _ : state) {
        PixmanBlitOnce(p);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

// ---- Bilinear stretch ----

void EngineStretchOnce(EngineSetup& e) {
    Device_StretchBitmap(e.device, 0, 0, kWidth, kHeight, e.small, 0, 0, kSmallWidth, kSmallHeight);
}

// The small picture scaled up and filtered while the stretch runs.
struct PixmanStretchScope {
    pixman_image_t* image;
    explicit PixmanStretchScope(PixmanSetup& p) : image(p.small) {
        // The engine puts the first and last source pixels on the first and
        // last surface pixels: surface pixel x samples the source at
        // x * step, step being (source - 1) / (surface - 1) in 16.16.
        // pixman samples at M * (x + 1/2) - 1/2, so M scales by the same
        // step and moves by 1/2 - step / 2.
        const pixman_fixed_t stepX = (kSmallWidth * 65536 - 65536) / (kWidth - 1);
        const pixman_fixed_t stepY = (kSmallHeight * 65536 - 65536) / (kHeight - 1);
        pixman_transform_t scale;
        pixman_transform_init_identity(&scale);
        scale.matrix[0][0] = stepX;
        scale.matrix[0][2] = pixman_fixed_1 / 2 - stepX / 2;
        scale.matrix[1][1] = stepY;
        scale.matrix[1][2] = pixman_fixed_1 / 2 - stepY / 2;
        pixman_image_set_transform(image, &scale);
        pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(image, PIXMAN_REPEAT_PAD);
    }
    ~PixmanStretchScope() {
        pixman_image_set_transform(image, nullptr);
        pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
};

void PixmanStretchRun(PixmanSetup& p) {
    pixman_image_composite32(PIXMAN_OP_SRC, p.small, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kWidth,
                             kHeight);
}

void PixmanStretchOnce(PixmanSetup& p) {
    PixmanStretchScope scope(p);
    PixmanStretchRun(p);
}

void Engine_Stretch(benchmark::State& state) {
    EngineSetup& e = Engine();
    for (auto _ : state) {
        EngineStretchOnce(e);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

void Pixman_Stretch(benchmark::State& state) {
    PixmanSetup& p = Pixman();
    PixmanStretchScope scope(p);
    for (auto _ : state) {
        PixmanStretchRun(p);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

// ---- Blur: radius 4 (19 taps), horizontal then vertical ----

void EngineBlurOnce(EngineSetup& e) {
    Device_BlurRect(e.device, 0, 0, kWidth, kHeight, 4, 100);
}

// pixman's side of the blur: the engine's kernel at radius 4 (19 taps,
// sigma 4.05, normalised), a horizontal pass from the opaque picture into a
// scratch image, then a vertical one into the surface. The engine blurs
// its surface in place, which holds the same picture as the opaque one
// when the comparison runs.
class PixmanBlur {
public:
    explicit PixmanBlur(PixmanSetup& p) : p_(p) {
        double weights[kTaps], sum = 0;
        for (int i = 0; i < kTaps; ++i) {
            const double d = i - kTaps / 2;
            sum += weights[i] = std::exp(-d * d / (2 * 4.05 * 4.05));
        }
        across_[0] = pixman_int_to_fixed(kTaps);
        across_[1] = pixman_int_to_fixed(1);
        down_[0] = pixman_int_to_fixed(1);
        down_[1] = pixman_int_to_fixed(kTaps);
        for (int i = 0; i < kTaps; ++i)
            across_[2 + i] = down_[2 + i] = pixman_double_to_fixed(weights[i] / sum);
        source_ = PixmanSetup::Make(PIXMAN_a8b8g8r8, kWidth, kHeight, p.opaqueBits.data());
        scratch_ = PixmanSetup::Make(PIXMAN_a8b8g8r8, kWidth, kHeight, scratchBits_.data());
        // The engine's kernel reads nothing past the surface's edges (its
        // taps there count as transparent black): pixman's images repeat
        // nothing either.
        pixman_image_set_repeat(source_, PIXMAN_REPEAT_NONE);
        pixman_image_set_repeat(scratch_, PIXMAN_REPEAT_NONE);
    }
    ~PixmanBlur() {
        pixman_image_unref(scratch_);
        pixman_image_unref(source_);
    }
    PixmanBlur(const PixmanBlur&) = delete;
    PixmanBlur& operator=(const PixmanBlur&) = delete;

    void Run() {
        pixman_image_set_filter(source_, PIXMAN_FILTER_CONVOLUTION, across_,
                                static_cast<int>(2 + kTaps));
        pixman_image_composite32(PIXMAN_OP_SRC, source_, nullptr, scratch_, 0, 0, 0, 0, 0, 0,
                                 kWidth, kHeight);
        pixman_image_set_filter(scratch_, PIXMAN_FILTER_CONVOLUTION, down_,
                                static_cast<int>(2 + kTaps));
        pixman_image_composite32(PIXMAN_OP_SRC, scratch_, nullptr, p_.dst, 0, 0, 0, 0, 0, 0, kWidth,
                                 kHeight);
        pixman_image_set_filter(scratch_, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }

private:
    static constexpr int kTaps = 19;
    PixmanSetup& p_;
    pixman_fixed_t across_[2 + kTaps];
    pixman_fixed_t down_[2 + kTaps];
    std::vector<uint32_t> scratchBits_ = std::vector<uint32_t>(kWidth * kHeight);
    pixman_image_t* source_;
    pixman_image_t* scratch_;
};

void PixmanBlurOnce(PixmanSetup& p) {
    PixmanBlur blur(p);
    blur.Run();
}

void Engine_Blur(benchmark::State& state) {
    EngineSetup& e = Engine();
    for (auto _ : state) {
        EngineBlurOnce(e);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

void Pixman_Blur(benchmark::State& state) {
    PixmanBlur blur(Pixman());
    for (auto _ : state) {
        blur.Run();
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

// The operations, each with its engine and pixman side, timed and once,
// and how far apart their pixels may be.
struct Operation {
    const char* name;
    void (*engine)(benchmark::State&);
    void (*pixman)(benchmark::State&);
    void (*engineOnce)(EngineSetup&);
    void (*pixmanOnce)(PixmanSetup&);
    int tolerance;  // largest difference in any colour channel
};
constexpr int kTolerance = 2;
constexpr int kStretchTolerance = 3;
constexpr Operation kOperations[] = {
    {"Fill", Engine_Fill, Pixman_Fill, EngineFillOnce, PixmanFillOnce, 0},
    {"FillInset", Engine_FillInset, Pixman_FillInset, EngineFillInsetOnce, PixmanFillInsetOnce, 0},
    {"Blend", Engine_Blend, Pixman_Blend, EngineBlendOnce, PixmanBlendOnce, kTolerance},
    {"Blit", Engine_Blit, Pixman_Blit, EngineBlitOnce, PixmanBlitOnce, 0},
    {"Stretch", Engine_Stretch, Pixman_Stretch, EngineStretchOnce, PixmanStretchOnce,
     kStretchTolerance},
    {"Blur", Engine_Blur, Pixman_Blur, EngineBlurOnce, PixmanBlurOnce, kTolerance},
};

// Per operation, the largest difference in a colour channel between the
// engine's surface and pixman's after both ran it once from the same
// pictures (the surfaces are opaque; alpha is not compared); -1 when a
// side could not be set up.
std::map<std::string, int> CompareOutputs() {
    std::map<std::string, int> worst;
    for (const Operation& op : kOperations) {
        EngineSetup e;
        PixmanSetup p;
        if (!e.device || !e.device->pixels || !e.opaque || !e.translucent || !e.small) {
            worst[op.name] = -1;
            continue;
        }
        op.engineOnce(e);
        op.pixmanOnce(p);
        const uint8_t* ours = e.device->pixels;
        const auto* peer = reinterpret_cast<const uint8_t*>(p.surface.data());
        int most = 0;
        for (size_t i = 0; i < size_t{kWidth} * kHeight; ++i) {
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int{ours[4 * i + c]} - int{peer[4 * i + c]});
                if (d > most) most = d;
            }
        }
        worst[op.name] = most;
    }
    return worst;
}

std::map<std::string, int> g_worst;

// On a loaded machine the load drifts over a run, and two benchmarks timed
// minutes apart see different machines. So every operation is registered
// once per round, engine and pixman next to each other, and the rounds
// follow each other: each side's best time comes from samples spread over
// the whole run, taken alongside the other side's.
constexpr int kRounds = 5;

void RegisterInterleaved() {
    for (int round = 0; round < kRounds; ++round) {
        for (const Operation& op : kOperations) {
            benchmark::RegisterBenchmark((std::string("Engine_") + op.name).c_str(), op.engine)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("Pixman_") + op.name).c_str(), op.pixman)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

void Summarize(const bench::SummaryReporter& r) {
    struct Goal {
        const char* op;
        double atLeast;  // engine speed / pixman speed; 0: reported only
        double pixels;   // per run
    } goals[] = {{"Fill", 1.0, kPixels},   {"FillInset", 0, kInsetPixels}, {"Blit", 1.0, kPixels},
                 {"Blend", 0.67, kPixels}, {"Stretch", 0.67, kPixels},     {"Blur", 0, kPixels}};
    std::printf("%-10s %12s %12s %8s %10s\n", "op", "engine MP/s", "pixman MP/s", "ratio",
                "max diff");
    for (const Goal& g : goals) {
        const double engine = r.Seconds(std::string("Engine_") + g.op);
        const double pixman = r.Seconds(std::string("Pixman_") + g.op);
        if (engine <= 0 || pixman <= 0) continue;
        int tolerance = 0;
        for (const Operation& op : kOperations)
            if (std::string(op.name) == g.op) tolerance = op.tolerance;
        const int worst = g_worst.count(g.op) ? g_worst[g.op] : -1;
        std::printf("%-10s %12.1f %12.1f %8.2f %10d\n", g.op, g.pixels / engine / 1e6,
                    g.pixels / pixman / 1e6, pixman / engine, worst);
        const std::string name = std::string("raster ") + g.op + " vs pixman";
        if (worst < 0)
            bench::DifferentOutputRow(name, "not compared");
        else if (worst > tolerance)
            bench::DifferentOutputRow(name, "pixels differ by up to " + std::to_string(worst));
        else
            bench::SpeedRow(name, engine, pixman, g.atLeast);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Repetition comes from the interleaved rounds; the command line may
    // still ask for more.
    g_worst = CompareOutputs();
    RegisterInterleaved();
    const int status = bench::Main(argc, argv, 1, Summarize);
    if (status != 0) return status;
    for (const Operation& op : kOperations)
        if (g_worst[op.name] < 0 || g_worst[op.name] > op.tolerance) return 1;
    return 0;
}
