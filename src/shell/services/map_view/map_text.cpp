/*
 * Measures and draws one line of UTF-8 text through the shell's font bridge, reusing one cached
 * font while the size stays the same. Drawing asks for a coverage bitmap of the text's box and
 * blends each covered pixel toward dark grey, leaving alpha alone.
 */
#include "shell/services/map_view/map_text.h"

#include <cmath>

#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/text/wstr.h"
#include "shell/bridge/objc_font.h"

namespace {

// One font, made again when the size changes. Kept to the end of the
// process: the font library it hangs on is not ours to outlive.
void* FontOf(int size) {
    static void* font = nullptr;
    static int fontSize = 0;
    // Only one size is kept: alternating sizes release and create a font each time.
    if (!font || fontSize != size) {
        if (font) objC_FontRelease(font);
        font = objC_FontCreate(size, "sans-serif");
        fontSize = size;
    }
    return font;
}

int PixelSize(double size) {
    // Sizes outside 1 to 256, NaN and infinities give 0, so nothing is measured or drawn.
    return std::isfinite(size) && size >= 1 && size <= 256 ? static_cast<int>(std::lround(size))
                                                           : 0;
}

}  // namespace

int MapText_Measure(const std::string& utf8, double pixelSize) {
    const int size = PixelSize(pixelSize);
    if (!size || utf8.empty()) return 0;
    MemPtr<char16_t> units(Str_Utf8ToWDup(utf8.c_str()));
    if (!units) return 0;
    return objC_GetTextWidth(FontOf(size), units.get(), static_cast<int>(WStr_Len(units.get())));
}

void MapText_Draw(uint8_t* rgba, int width, int height, int x, int y, const std::string& utf8,
                  double pixelSize) {
    const int size = PixelSize(pixelSize);
    const int textWidth = MapText_Measure(utf8, pixelSize);
    if (!size || textWidth <= 0 || !rgba) return;
    // One pixel of margin each side and half the size again in height: at size 14 a 100-pixel text
    // gets a 102 x 21 box.
    const int boxWidth = textWidth + 2, boxHeight = size + size / 2;
    MemPtr<uint8_t> coverage(objC_DrawTextBitmap(utf8.c_str(), boxWidth, boxHeight, FontOf(size)));
    if (!coverage) return;
    // Coverage rows are padded to a multiple of four bytes: a 37-pixel box reads 40 bytes per row.
    const int stride = (boxWidth + 3) & ~3;
    const int top = y - size / 4;
    for (int r = 0; r < boxHeight; ++r) {
        const int py = top + r;
        if (py < 0 || py >= height) continue;
        for (int c = 0; c < boxWidth; ++c) {
            const int px = x - 1 + c;
            const int a = coverage.get()[static_cast<size_t>(r) * stride + c];
            if (px < 0 || px >= width || !a) continue;
            uint8_t* p = rgba + (static_cast<size_t>(py) * width + px) * 4;
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<uint8_t>((40 * a + p[k] * (255 - a) + 127) / 255);
        }
    }
}
