// bench-layer: shell
// The GL renderer's text-texture lookup, headless with the shell's fonts:
// finding a text already cached, with 8 and with 256 (every entry) texts
// in the cache. A frame draws each of its labels through this lookup, so it
// should cost the same however full the cache is: goal 256 / 8 <= 1.2.
// Every lookup hits; texts are looked up in turn, as a frame draws its
// labels. The two sizes are measured in turns, many lookups per timing.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "bench_summary.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/gl/text_texture_cache.h"

namespace {

constexpr uint32_t kColor = 0xFF20E0FF;
constexpr int kTextUnits = 10;  // "label 0000"

// The texts of one cache size, side by side in one block, so the harness
// reads them alike for both sizes and the lookup is what the timing sees.
struct Texts {
    std::vector<WChar> units;  // kTextUnits + 1 per text, terminated
    std::vector<int> slots;    // the entry each text was filled into
    int count = 0;

    explicit Texts(int n)
        : units(static_cast<size_t>(n) * (kTextUnits + 1)), slots(n, -1), count(n) {
        for (int i = 0; i < n; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "label %04d", i);
            for (int k = 0; k <= kTextUnits; ++k)
                units[Offset(i) + k] = static_cast<WChar>(text[k]);
        }
    }
    size_t Offset(int i) const { return static_cast<size_t>(i) * (kTextUnits + 1); }
    const WChar* At(int i) const { return &units[Offset(i)]; }
};

struct Setup {
    bench::CanvasWorld world;
    GfxDevice* device = nullptr;
    PlatformFont* font = nullptr;
    bool ok = false;
};

// Fills the cache with exactly these texts (rendered once each) after
// emptying it; false when a text did not get an entry.
bool Fill(Setup& s, Texts& texts) {
    GLDevice_ReleaseTextTextures();
    for (int i = 0; i < texts.count; ++i) {
        texts.slots[i] =
            GLDevice_GetTextTexture(texts.At(i), kTextUnits, kColor, s.font, s.device, 0);
        if (texts.slots[i] < 0) return false;
    }
    return true;
}

// n lookups, the texts in turn; false when one was not found in the entry
// it was filled into (a miss renders the text again, which is not what is
// to be measured).
bool Lookups(Setup& s, const Texts& texts, int64_t n) {
    int i = 0;
    for (int64_t k = 0; k < n; ++k) {
        const int slot =
            GLDevice_GetTextTexture(texts.At(i), kTextUnits, kColor, s.font, s.device, 0);
        if (slot != texts.slots[i]) return false;
        if (++i == texts.count) i = 0;
    }
    return true;
}

}  // namespace

int main() {
    // Kept for the whole process, as the world of every drawing benchmark is.
    static Setup* setup = new Setup();
    Setup& s = *setup;
    s.ok = s.world.Create("text-cache-bench", 64, 64);
    if (s.ok) {
        s.device = Device_Create(64, 64, kDeviceModeGL);
        s.font = Font_Create(u"Sans", 14, 0);
        s.ok = s.device && s.font;
        if (s.ok) Device_SetFont(s.device, s.font);
    }
    if (!s.ok) {
        std::fprintf(stderr, "text_cache_bench: no headless GL\n");
        return 1;
    }
    static_assert(kTextTextureCount >= 256, "256 texts fit the cache");
    Texts few(8), many(256);
    // Both sizes share the one cache: before each timing it is filled with
    // that size's texts, untimed.
    bool filled = true;
    bench::SideBySide side;
    side.Add(
        "lookup, 8 cached texts", [&](int64_t n) { return filled && Lookups(s, few, n); }, 1024,
        [&] { filled = Fill(s, few); });
    side.Add(
        "lookup, 256 cached texts", [&](int64_t n) { return filled && Lookups(s, many, n); }, 1024,
        [&] { filled = Fill(s, many); });
    const bool ok = side.Run(21, 0.02);
    side.Print();
    side.TimeRatioRow("text-cache lookup, 256 / 8 entries", "lookup, 256 cached texts",
                      "lookup, 8 cached texts", 1.2);
    GLDevice_ReleaseTextTextures();
    Device_Free(s.device);
    Font_Free(s.font);
    s.world.screen.Destroy();
    return ok ? 0 : 1;
}
