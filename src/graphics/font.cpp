#include "graphics/font.h"

#include <climits>

#include "platform/mem.h"
#include "platform/objc_bridge.h"
#include "platform/str.h"

namespace {
// Incremented before each creation, so the first font gets 1. It wraps; a
// text texture matches on the record address as well, so a reused id alone
// never brings back a stale texture.
uint16_t g_fontCounter = 0;

constexpr int kDefaultPixelSize = 20;
constexpr int64_t kBaseNameUnits = 31;

WChar g_baseName[kBaseNameUnits + 1] = u"REDIRUZEDU";
uint16_t g_defaultSize = 12;

float UnitScale() { return 1.0f; }
float (*g_pageScaleSource)() = UnitScale;

int ClampToInt(int64_t value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < 0) return 0;
    return static_cast<int>(value);
}
}  // namespace

PlatformFont* Font_Create(const WChar* name, int size, int style) {
    auto* font = static_cast<PlatformFont*>(Mem_Calloc(1, sizeof(PlatformFont)));
    if (!font) return nullptr;
    if (size == 0) size = kDefaultPixelSize;
    font->id = ++g_fontCounter;
    font->size = static_cast<int16_t>(size);
    font->style = static_cast<uint8_t>(style);
    MemPtr<char> utf8(WStr_ToUtf8Dup(name));
    font->platformFont = ObjC().FontCreate(size, utf8 ? utf8.get() : "");
    return font;
}

void Font_Free(PlatformFont* font) {
    if (!font) return;
    ObjC().FontRelease(font->platformFont);
    Mem_Free(font);
}

int Font_GetSize(const PlatformFont* font) { return font ? font->size : 0; }

int64_t Font_TextWidth(const PlatformFont* font, const WChar* text, int64_t count) {
    if (!font || !text || !text[0] || count == 0) return 0;
    // A count past the terminator stops at it: the shell never reads beyond
    // the string.
    int64_t n = 0;
    while ((count < 0 || n < count) && text[n]) ++n;
    return ObjC().GetTextWidth(font->platformFont, text, ClampToInt(n));
}

int64_t Font_LineHeight(PlatformFont* font) {
    if (!font) return 0;
    if (font->lineHeight == 0) font->lineHeight = ObjC().GetTextHeight(font->platformFont, u"L", 1);
    return font->lineHeight;
}

uint8_t* Font_RenderText(PlatformFont* font, const WChar* text, int64_t length,
                         int64_t extraWidth, int* outWidth, int* outHeight) {
    if (outWidth) *outWidth = 0;
    if (outHeight) *outHeight = 0;
    if (!text || !text[0] || length == 0) return nullptr;
    int64_t total = WStr_Len(text);
    if (length < 0 || length > total) length = total;

    // The exact UTF-8 byte count, then a zeroed buffer one byte longer.
    int64_t bytes = WStr_ToUtf8Buf(text, length, nullptr, 0);
    MemPtr<char> utf8(static_cast<char*>(Mem_Calloc(static_cast<uint64_t>(bytes) + 1, 1)));
    if (!utf8) return nullptr;
    WStr_ToUtf8Buf(text, length, utf8.get(), bytes);

    // Both sizes travel as 16-bit values in the text-texture records.
    int64_t height = Font_LineHeight(font);
    int64_t width = extraWidth + Font_TextWidth(font, text, length);
    if (width > UINT16_MAX) width = UINT16_MAX;
    if (height > UINT16_MAX) height = UINT16_MAX;
    if (width < 1 || height < 1 || !font) return nullptr;
    if (outWidth) *outWidth = static_cast<int>(width);
    if (outHeight) *outHeight = static_cast<int>(height);
    return ObjC().DrawTextBitmap(utf8.get(), static_cast<int>(width), static_cast<int>(height),
                                 font->platformFont);
}

const WChar* Font_GetBaseName() { return g_baseName; }

void Font_SetBaseName(const WChar* name) {
    if (!name) return;
    WStr_NCpy(g_baseName, name, kBaseNameUnits);
    g_baseName[kBaseNameUnits] = 0;
}

uint16_t Font_GetDefaultSize() { return g_defaultSize; }
void Font_SetDefaultSize(uint16_t size) { g_defaultSize = size; }
uint8_t Font_GetDefaultUnit() { return 0; }
uint8_t Font_GetDefaultStyle() { return 0; }

void Font_SetPageScaleSource(float (*source)()) { g_pageScaleSource = source ? source : UnitScale; }
float Font_GetPageScale() { return g_pageScaleSource(); }
