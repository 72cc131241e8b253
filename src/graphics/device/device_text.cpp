// Text on the device: the coverage image from the shell, and the text draws
// of both modes.
#include "graphics/core/app_ledger.h"
#include "graphics/device/device_font.h"
#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_device.h"
#include "graphics/soft/soft_raster.h"
#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"

namespace {

DeviceFontAccess g_fontAccess{};

// The number of units to use: a negative length or one past the terminator
// means the whole string, so nothing is read beyond it. A given length is
// only checked that far: callers draw short pieces of long texts.
int64_t UsableLength(const WChar* text, int64_t length) {
    if (length < 0) return WStr_Len(text);
    int64_t n = 0;
    while (n < length && text[n]) ++n;
    return n;
}

}  // namespace

void Device_SetFontAccess(const DeviceFontAccess& access) { g_fontAccess = access; }

const DeviceFontAccess& Device_FontAccess() { return g_fontAccess; }

namespace {

// The text in UTF-8, in a buffer of its own (Mem_Free); null without memory.
char* Utf8Of(const WChar* text, int64_t length) {
    int64_t bytes = WStr_ToUtf8Buf(text, length, nullptr, 0);
    auto* utf8 = static_cast<char*>(Mem_Calloc(1, static_cast<uint64_t>(bytes + 1)));
    if (utf8) WStr_ToUtf8Buf(text, length, utf8, bytes);
    return utf8;
}

uint64_t ImageBytes(int64_t width, int64_t height) {
    return static_cast<uint64_t>((width + 3) & ~int64_t{3}) * static_cast<uint64_t>(height);
}

// The part cut out of the whole picture, for a shell that draws only whole
// ones; the whole picture is charged in charge too while it is made.
uint8_t* PartOfWhole(const char* utf8, int64_t width, int64_t height, void* shellFont,
                     int64_t x, int64_t y, int64_t w, int64_t h, AppCharge* charge) {
    if (width > 0xFFFF || !charge->Set(ImageBytes(width, height) + ImageBytes(w, h)))
        return nullptr;
    MemPtr<uint8_t> whole;
    MemPtr<uint8_t> part;
    {
        MemNoCharge counted;  // in charge
        whole.reset(ObjC().DrawTextBitmap(utf8, width, height, shellFont));
        if (!whole) return nullptr;
        part.reset(static_cast<uint8_t*>(Mem_Calloc(ImageBytes(w, h), 1)));
        if (!part) return nullptr;
    }
    const int64_t wholeStride = (width + 3) & ~int64_t{3};
    const int64_t partStride = (w + 3) & ~int64_t{3};
    for (int64_t row = 0; row < h; ++row) {
        Mem_Copy(part.get() + row * partStride, whole.get() + (y + row) * wholeStride + x,
                 static_cast<uint64_t>(w));
    }
    charge->Set(ImageBytes(w, h));
    return part.release();
}

}  // namespace

uint8_t* Device_RenderText(GfxDevice* device, const WChar* text, int64_t length, uint32_t,
                           int32_t* width, int32_t* height, int32_t extraWidth,
                           AppCharge* charge) {
    if (!device || !text || !text[0] || length == 0) return nullptr;
    length = UsableLength(text, length);
    int64_t w = 0, h = 0;
    // Both sizes travel as 16-bit values; a size that does not fit is
    // refused rather than wrapped, so the image and its stated size agree.
    if (!Device_TextPictureSize(device, text, length, extraWidth, &w, &h) || w > 0xFFFF)
        return nullptr;
    // A picture of a large font is large (a few letters at 4096 pixels take
    // tens of megabytes): it is made only when it fits.
    if (!charge || !charge->Set(ImageBytes(w, h))) return nullptr;
    MemPtr<char> utf8(Utf8Of(text, length));
    if (!utf8) return nullptr;
    void* shellFont = g_fontAccess.ShellFont ? g_fontAccess.ShellFont(device->font) : nullptr;
    // The picture is charged above, in charge.
    MemNoCharge counted;
    uint8_t* image = ObjC().DrawTextBitmap(utf8.get(), w, h, shellFont);
    if (!image) return nullptr;
    if (width) *width = static_cast<int32_t>(w);
    if (height) *height = static_cast<int32_t>(h);
    return image;
}

bool Device_TextPictureSize(GfxDevice* device, const WChar* text, int64_t length,
                            int32_t extraWidth, int64_t* width, int64_t* height) {
    if (!device || !text || !text[0] || length == 0) return false;
    length = UsableLength(text, length);
    PlatformFont* font = device->font;
    const DeviceFontAccess& access = g_fontAccess;
    const int64_t h = access.LineHeight ? access.LineHeight(font) : 0;
    const int64_t w =
        extraWidth + (access.TextWidth ? access.TextWidth(font, text, length) : 0);
    if (w <= 0 || h <= 0 || w > kTextPictureMaxWidth || h > 0xFFFF) return false;
    *width = w;
    *height = h;
    return true;
}

uint8_t* Device_RenderTextPart(GfxDevice* device, const WChar* text, int64_t length,
                               int64_t width, int64_t height, int64_t x, int64_t y, int64_t w,
                               int64_t h, AppCharge* charge) {
    if (!device || !text || !text[0] || length == 0 || !charge) return nullptr;
    if (width < 1 || height < 1 || width > kTextPictureMaxWidth || height > 0xFFFF) return nullptr;
    if (w < 1 || h < 1 || w > 0xFFFF || h > 0xFFFF || x < 0 || y < 0 || x > width - w ||
        y > height - h)
        return nullptr;
    length = UsableLength(text, length);
    MemPtr<char> utf8(Utf8Of(text, length));
    if (!utf8) return nullptr;
    void* shellFont = g_fontAccess.ShellFont ? g_fontAccess.ShellFont(device->font) : nullptr;
    if (!ObjC().DrawTextBitmapPart)
        return PartOfWhole(utf8.get(), width, height, shellFont, x, y, w, h, charge);
    // Only the part is made, and it is made only when it fits.
    if (!charge->Set(ImageBytes(w, h))) return nullptr;
    MemNoCharge counted;  // in charge
    return ObjC().DrawTextBitmapPart(utf8.get(), width, height, shellFont, x, y, w, h);
}

namespace {

// Units of a text a device measures at once while it looks for where the
// text stops showing.
constexpr int64_t kTextPiece = 256;

// How much of the text, drawn from x (the origin applied), can show: the
// text is walked a piece of `piece` units at a time from its start, each
// measured only when another follows it, up to its terminator (or length,
// when not negative) or the first piece that begins past the right edge of
// what shows by more than a glyph reaches back over its pen. So a line of
// a million characters costs what lies before that edge at every paint, not
// its whole length; what shows of it is the same, a line's glyphs standing
// where they stand whatever follows them. A pair of surrogates is measured
// whole. *whole tells whether the text's end was reached. A piece of 0
// walks the whole text.
int64_t ShownLength(GfxDevice* device, int64_t x, const WChar* text, int64_t length,
                    int64_t piece, bool* whole) {
    *whole = true;
    const DeviceFontAccess& access = g_fontAccess;
    if (piece <= 0 || !access.TextWidth || !access.LineHeight) return UsableLength(text, length);
    // The clip's right edge (a GL clip may reach past the surface: a pass
    // that prepares what scrolls into view next), on the surface for the
    // software device.
    int64_t right = device->clipX + device->clipW;
    if (device->mode != kDeviceModeGL && right > device->width) right = device->width;
    const int64_t reach = right + 2 * access.LineHeight(device->font);
    int64_t shown = 0, pen = x;
    for (;;) {
        int64_t n = 0;
        while (n < piece && (length < 0 || shown + n < length) && text[shown + n]) ++n;
        const bool last = n < piece || shown + n == length || !text[shown + n];
        if (last) return shown + n;
        if (WStr_SplitsPair(text, shown + n + 1, shown + n)) ++n;
        pen += access.TextWidth(device->font, text + shown, n);
        shown += n;
        if (pen > reach) {
            *whole = false;
            return shown;
        }
    }
}

// The units of the text a draw at x shows, as both devices draw them: one
// leading line feed and all trailing spaces are not drawn (the spaces past
// where a long text stops showing draw nothing anyway). False when nothing
// is left.
bool DrawnText(GfxDevice* device, int64_t x, const WChar** text, int64_t* length) {
    if ((*text)[0] == u'\n') {
        ++*text;
        if (*length > 0) --*length;
    }
    bool whole = true;
    *length = ShownLength(device, x, *text, *length, kTextPiece, &whole);
    while (whole && *length > 0 && (*text)[*length - 1] == u' ') --*length;
    return *length > 0;
}

}  // namespace

void Device_DrawText(GfxDevice* device, int32_t x, int32_t y, const WChar* text, int64_t length,
                     int32_t extraWidth) {
    if (!device || !text || !text[0] || length == 0) return;
    if (!DrawnText(device, x + device->originX, &text, &length)) return;
    if (device->mode == kDeviceModeGL) {
        GLDevice_DrawText(x + device->originX, y + device->originY, text, length, device->textColor,
                          device->font, device, extraWidth);
    } else {
        Soft_DrawText(device, x, y, text, length, extraWidth);
    }
}

void Device_PrepareText(GfxDevice* device, int32_t x, int32_t, const WChar* text, int64_t length,
                        int32_t extraWidth) {
    if (!device || !text || !text[0] || length == 0) return;
    // Only the GL text cache has anything to prepare: the picture the draw
    // at x will show.
    if (device->mode != kDeviceModeGL) return;
    if (!DrawnText(device, x + device->originX, &text, &length)) return;
    GLDevice_PrepareText(x + device->originX, text, length, device->textColor, device->font, device,
                         extraWidth);
}
