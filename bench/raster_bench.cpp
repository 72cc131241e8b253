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
// - stretch: bilinear with edge pixels repeated; fill and blit: plain copies.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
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

void Engine_Fill(benchmark::State& state) {
    GfxDevice* dev = Engine().device;
    for (auto _ : state) {
        Device_FillShape(dev, 0, 0, kWidth, kHeight, 0x336699);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

void Pixman_Fill(benchmark::State& state) {
    PixmanSetup& p = Pixman();
    pixman_color_t color{0x9999, 0x6666, 0x3333, 0xFFFF};
    pixman_rectangle16_t rect{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, p.dst, &color, 1, &rect);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

// A rectangle inside the surface, starting off a 16-byte boundary: rows
// that do not meet, each filled on its own.
constexpr int kInsetX = 37, kInsetY = 20, kInsetW = 601, kInsetH = 1200;
constexpr double kInsetPixels = double{kInsetW} * kInsetH;

void Engine_FillInset(benchmark::State& state) {
    GfxDevice* dev = Engine().device;
    for (auto _ : state) {
        Device_FillShape(dev, kInsetX, kInsetY, kInsetW, kInsetH, 0x336699);
        benchmark::ClobberMemory();
    }
    Rate(state, kInsetPixels);
}

void Pixman_FillInset(benchmark::State& state) {
    PixmanSetup& p = Pixman();
    pixman_color_t color{0x9999, 0x6666, 0x3333, 0xFFFF};
    pixman_rectangle16_t rect{kInsetX, kInsetY, kInsetW, kInsetH};
    for (auto _ : state) {
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, p.dst, &color, 1, &rect);
        benchmark::ClobberMemory();
    }
    Rate(state, kInsetPixels);
}

// ---- Alpha blend of an RGBA image ----

void Engine_Blend(benchmark::State& state) {
    EngineSetup& e = Engine();
    for (auto _ : state) {
        Device_DrawBitmap(e.device, 0, 0, e.translucent, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

void Pixman_Blend(benchmark::State& state) {
    PixmanSetup& p = Pixman();
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, p.translucent, nullptr, p.dst, 0, 0, 0, 0, 0, 0,
                                 kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

// ---- 1:1 blit ----

void Engine_Blit(benchmark::State& state) {
    EngineSetup& e = Engine();
    for (auto _ : state) {
        Device_DrawBitmap(e.device, 0, 0, e.opaque, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

void Pixman_Blit(benchmark::State& state) {
    PixmanSetup& p = Pixman();
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, p.opaque, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kWidth,
                                 kHeight);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

// ---- Bilinear stretch ----

void Engine_Stretch(benchmark::State& state) {
    EngineSetup& e = Engine();
    for (auto _ : state) {
        Device_StretchBitmap(e.device, 0, 0, kWidth, kHeight, e.small, 0, 0, kSmallWidth,
                             kSmallHeight);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

void Pixman_Stretch(benchmark::State& state) {
    PixmanSetup& p = Pixman();
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(double{kSmallWidth} / kWidth),
                                pixman_double_to_fixed(double{kSmallHeight} / kHeight));
    pixman_image_set_transform(p.small, &scale);
    pixman_image_set_filter(p.small, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(p.small, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, p.small, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kWidth,
                                 kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_set_transform(p.small, nullptr);
    pixman_image_set_filter(p.small, PIXMAN_FILTER_NEAREST, nullptr, 0);
    Rate(state, kPixels);
}

// ---- Blur: radius 4 (19 taps), horizontal then vertical ----

void Engine_Blur(benchmark::State& state) {
    GfxDevice* dev = Engine().device;
    for (auto _ : state) {
        Device_BlurRect(dev, 0, 0, kWidth, kHeight, 4, 100);
        benchmark::ClobberMemory();
    }
    Rate(state, kPixels);
}

void Pixman_Blur(benchmark::State& state) {
    PixmanSetup& p = Pixman();
    // The engine's kernel at radius 4: 19 taps, sigma 4.05, normalised.
    constexpr int kTaps = 19;
    double weights[kTaps], sum = 0;
    for (int i = 0; i < kTaps; ++i) {
        const double d = i - kTaps / 2;
        sum += weights[i] = std::exp(-d * d / (2 * 4.05 * 4.05));
    }
    // A horizontal pass into a scratch image, then a vertical one back.
    std::vector<pixman_fixed_t> across(2 + kTaps), down(2 + kTaps);
    across[0] = pixman_int_to_fixed(kTaps);
    across[1] = pixman_int_to_fixed(1);
    down[0] = pixman_int_to_fixed(1);
    down[1] = pixman_int_to_fixed(kTaps);
    for (int i = 0; i < kTaps; ++i)
        across[2 + i] = down[2 + i] = pixman_double_to_fixed(weights[i] / sum);
    std::vector<uint32_t> scratchBits(kWidth * kHeight);
    pixman_image_t* source = PixmanSetup::Make(PIXMAN_a8b8g8r8, kWidth, kHeight, p.opaqueBits.data());
    pixman_image_t* scratch = PixmanSetup::Make(PIXMAN_a8b8g8r8, kWidth, kHeight, scratchBits.data());
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    pixman_image_set_repeat(scratch, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_set_filter(source, PIXMAN_FILTER_CONVOLUTION, across.data(),
                                static_cast<int>(across.size()));
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, scratch, 0, 0, 0, 0, 0, 0, kWidth,
                                 kHeight);
        pixman_image_set_filter(scratch, PIXMAN_FILTER_CONVOLUTION, down.data(),
                                static_cast<int>(down.size()));
        pixman_image_composite32(PIXMAN_OP_SRC, scratch, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kWidth,
                                 kHeight);
        pixman_image_set_filter(scratch, PIXMAN_FILTER_NEAREST, nullptr, 0);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(scratch);
    pixman_image_unref(source);
    Rate(state, kPixels);
}

// The operations, each with its engine and pixman side.
struct Operation {
    const char* name;
    void (*engine)(benchmark::State&);
    void (*pixman)(benchmark::State&);
};
constexpr Operation kOperations[] = {
    {"Fill", Engine_Fill, Pixman_Fill},          {"FillInset", Engine_FillInset, Pixman_FillInset},
    {"Blend", Engine_Blend, Pixman_Blend},       {"Blit", Engine_Blit, Pixman_Blit},
    {"Stretch", Engine_Stretch, Pixman_Stretch}, {"Blur", Engine_Blur, Pixman_Blur},
};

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
    std::printf("%-10s %12s %12s %8s\n", "op", "engine MP/s", "pixman MP/s", "ratio");
    for (const Goal& g : goals) {
        const double engine = r.Seconds(std::string("Engine_") + g.op);
        const double pixman = r.Seconds(std::string("Pixman_") + g.op);
        if (engine <= 0 || pixman <= 0) continue;
        std::printf("%-10s %12.1f %12.1f %8.2f\n", g.op, g.pixels / engine / 1e6,
                    g.pixels / pixman / 1e6, pixman / engine);
        bench::SpeedRow(std::string("raster ") + g.op + " vs pixman", engine, pixman, g.atLeast);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Repetition comes from the interleaved rounds; the command line may
    // still ask for more.
    RegisterInterleaved();
    return bench::Main(argc, argv, 1, Summarize);
}
