#include "graphics/font/font.h"

#include <climits>

#include "graphics/device/device_font.h"
#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"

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

// What the drawing device needs to render text in these fonts.
int64_t AccessLineHeight(PlatformFont* font) { return Font_LineHeight(font); }
int64_t AccessTextWidth(PlatformFont* font, const WChar* text, int64_t count) {
    return Font_TextWidth(font, text, count);
}
void* AccessShellFont(PlatformFont* font) { return font ? font->platformFont : nullptr; }

// The device learns about fonts when one is made: before that it has nothing
// to render text in. Checked on every font so that a table someone replaced
// (a test's stand-in metrics) is put back once real fonts are used again.
void RegisterWithDevice() {
    if (Device_FontAccess().LineHeight != AccessLineHeight)
        Device_SetFontAccess({AccessLineHeight, AccessTextWidth, AccessShellFont});
}

int ClampToInt(int64_t value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < 0) return 0;
    return static_cast<int>(value);
}
}  // namespace

PlatformFont* Font_Create(const WChar* name, int size, int style) {
    RegisterWithDevice();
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
