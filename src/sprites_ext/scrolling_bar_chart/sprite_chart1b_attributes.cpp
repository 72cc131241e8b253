// The scrolling bar chart's attributes.
#include "platform/base/mem.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/scrolling_bar_chart/sprite_chart1b.h"

// The table below pairs each attribute name with its value kind and its setter. The entry with a
// null name ends it.
SPRITE_CLASS_DEFINE(CSpriteChart1b, CBaseSprite, "chart1b")

const SpritePropertyEntry CSpriteChart1b::kPropertyTable[] = {
    {"mode-clip", kSpriteKindBool, SpriteAccessor(&CSpriteChart1b::SetProperty_ModeClip), 0},
    {"mode-zip", kSpriteKindBool, SpriteAccessor(&CSpriteChart1b::SetProperty_ModeZip), 0},
    {"color-normal", kSpriteKindColor, SpriteAccessor(&CSpriteChart1b::SetProperty_ColorNormal), 0},
    {"color-highlight", kSpriteKindColor,
     SpriteAccessor(&CSpriteChart1b::SetProperty_ColorHighlight), 0},
    {"color-gray", kSpriteKindColor, SpriteAccessor(&CSpriteChart1b::SetProperty_ColorGray), 0},
    {"color-baseline", kSpriteKindColor, SpriteAccessor(&CSpriteChart1b::SetProperty_ColorBaseline),
     0},
    {"img-normal", kSpriteKindText, SpriteAccessor(&CSpriteChart1b::SetProperty_ImgNormal), 0},
    {"img-highlight", kSpriteKindText, SpriteAccessor(&CSpriteChart1b::SetProperty_ImgHighlight),
     0},
    {"img-gray", kSpriteKindText, SpriteAccessor(&CSpriteChart1b::SetProperty_ImgGray), 0},
    {"img-indicator-top", kSpriteKindText,
     SpriteAccessor(&CSpriteChart1b::SetProperty_ImgIndicatorTop), 0},
    {"img-indicator-bottom", kSpriteKindText,
     SpriteAccessor(&CSpriteChart1b::SetProperty_ImgIndicatorBottom), 0},
    {"img-clamp-left", kSpriteKindText, SpriteAccessor(&CSpriteChart1b::SetProperty_ImgClampLeft),
     0},
    {"img-clamp-right", kSpriteKindText, SpriteAccessor(&CSpriteChart1b::SetProperty_ImgClampRight),
     0},
    {"chart-data", kSpriteKindText, SpriteAccessor(&CSpriteChart1b::SetProperty_ChartData), 0},
    {"baseline", kSpriteKindInt, SpriteAccessor(&CSpriteChart1b::SetProperty_Baseline), 0},
    {"color-background", kSpriteKindColor,
     SpriteAccessor(&CSpriteChart1b::SetProperty_ColorBackground), 0},
    {"alpha-background", kSpriteKindInt,
     SpriteAccessor(&CSpriteChart1b::SetProperty_AlphaBackground), 0},
    {"cell-bar", kSpriteKindPointRaw, SpriteAccessor(&CSpriteChart1b::SetProperty_CellBar), 0},
    {"indicator-bar", kSpriteKindPointRaw,
     SpriteAccessor(&CSpriteChart1b::SetProperty_IndicatorBar), 0},
    {"clamp-size", kSpriteKindPointRaw, SpriteAccessor(&CSpriteChart1b::SetProperty_ClampSize), 0},
    {"touch-area", kSpriteKindInt, SpriteAccessor(&CSpriteChart1b::SetProperty_TouchArea), 0},
    {"indicator-touch", kSpriteKindBool,
     SpriteAccessor(&CSpriteChart1b::SetProperty_IndicatorTouch), 0},
    {"OnChart1bTouch", kSpriteKindText, SpriteAccessor(&CSpriteChart1b::SetProperty_OnChart1bTouch),
     0},
    {"OnChart1bClick", kSpriteKindText, SpriteAccessor(&CSpriteChart1b::SetProperty_OnChart1bClick),
     0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

namespace {

// Sets or clears a flag; whether it changed.
bool StoreFlag(uint8_t* flags, uint8_t flag, int64_t on) {
    // Any nonzero on sets the bit and zero clears it. The casts keep the result in 8 bits, because
    // ~flag is computed as int. Example: with flags 0x05 and flag 0x04, on=1 gives 0x05, which is
    // unchanged, so it returns false; on=0 gives 0x01 and returns true.
    const uint8_t next =
        on ? static_cast<uint8_t>(*flags | flag) : static_cast<uint8_t>(*flags & ~flag);
    // Callers use false to skip the side flags and the redraw that belong only to a real change.
    if (next == *flags) return false;
    *flags = next;
    return true;
}

// A length in page units that must not be negative; whether it changed.
bool StoreLength(int16_t* field, int64_t value) {
    // Negative input becomes 0 first, so -7 is stored as 0. The result is then narrowed by
    // SpriteExt_ClampShort to fit the int16_t field.
    const int16_t next = SpriteExt_ClampShort(value > 0 ? value : 0);
    if (next == *field) return false;
    *field = next;
    return true;
}

}  // namespace

// The alpha byte is forced to 0xFF, so a colour set through an attribute is always opaque.
// Example: 0x123456 is stored as 0xFF123456. It returns 1 whether or not the colour changed, and
// redraws only on a change with apply set.
int CSpriteChart1b::SetColor(uint32_t* field, int64_t value, int apply) {
    const uint32_t color = static_cast<uint32_t>(value) | 0xFF000000u;
    if (color == *field) return 1;
    *field = color;
    if (apply) Invalidate(nullptr);
    return 1;
}

// A reference that fails to parse leaves the picture and its caps as they were and still reports
// success. The first two numbers of the reference become the two caps of this image, and any that
// are missing become 0. Example: a reference with a single number n gives caps n and 0.
int CSpriteChart1b::SetImage(int image, const char* text, int apply) {
    ChartImageReference reference;
    if (!ChartImage_ParseReference(text, &reference)) return 1;
    // A reference that resolves to nothing keeps the picture shown.
    ChartImage_SetPath(this, &m_images[image], reference.path);
    Mem_Free(reference.path);
    m_caps[image][0] = reference.count > 0 ? reference.numbers[0] : 0;
    m_caps[image][1] = reference.count > 1 ? reference.numbers[1] : 0;
    if (apply) Invalidate(nullptr);
    return 1;
}

// A null array, meaning no point was given, is ignored. Both components are narrowed to int16_t,
// and nothing happens unless one of them differs.
int CSpriteChart1b::SetSize(int16_t* field, const int64_t* values, int apply) {
    if (!values) return 1;
    const int16_t a = SpriteExt_ClampShort(values[0]), b = SpriteExt_ClampShort(values[1]);
    if (a == field[0] && b == field[1]) return 1;
    field[0] = a;
    field[1] = b;
    // ScaleSizes rebuilds every scaled size from the design sizes, so drawing and hit tests pick
    // up the new pair.
    ScaleSizes();
    if (apply) Invalidate(nullptr);
    return 1;
}

// A change of clip mode also raises kChartFlagResetClamps. The next UpdateLayout then puts the
// clamps back at the outer edges of the first and last bars.
int CSpriteChart1b::SetProperty_ModeClip(int64_t value, int apply) {
    if (!StoreFlag(&m_modeFlags, kChartFlagClip, value)) return 1;
    m_modeFlags |= kChartFlagResetClamps;
    if (apply) Invalidate(nullptr);
    return 1;
}

// kChartFlagRezip makes the next UpdateLayout rebuild the squeezed list whatever its size. The
// clamps are reset as well, because the content width changes with the mode.
int CSpriteChart1b::SetProperty_ModeZip(int64_t value, int apply) {
    if (!StoreFlag(&m_modeFlags, kChartFlagZip, value)) return 1;
    m_modeFlags |= kChartFlagResetClamps | kChartFlagRezip;
    if (apply) Invalidate(nullptr);
    return 1;
}

// The four colour setters differ only in the field they write; all of them go through SetColor.
int CSpriteChart1b::SetProperty_ColorNormal(int64_t value, int apply) {
    return SetColor(&m_normalColor, value, apply);
}

int CSpriteChart1b::SetProperty_ColorHighlight(int64_t value, int apply) {
    return SetColor(&m_highlightColor, value, apply);
}

int CSpriteChart1b::SetProperty_ColorGray(int64_t value, int apply) {
    return SetColor(&m_grayColor, value, apply);
}

int CSpriteChart1b::SetProperty_ColorBaseline(int64_t value, int apply) {
    return SetColor(&m_baselineColor, value, apply);
}

// Each image setter writes its own slot in m_images and m_caps, chosen by the image index.
int CSpriteChart1b::SetProperty_ImgNormal(const char* text, int apply) {
    return SetImage(kChartImageNormal, text, apply);
}

int CSpriteChart1b::SetProperty_ImgHighlight(const char* text, int apply) {
    return SetImage(kChartImageHighlight, text, apply);
}

int CSpriteChart1b::SetProperty_ImgGray(const char* text, int apply) {
    return SetImage(kChartImageGray, text, apply);
}

int CSpriteChart1b::SetProperty_ImgIndicatorTop(const char* text, int apply) {
    return SetImage(kChartImageIndicatorTop, text, apply);
}

int CSpriteChart1b::SetProperty_ImgIndicatorBottom(const char* text, int apply) {
    return SetImage(kChartImageIndicatorBottom, text, apply);
}

int CSpriteChart1b::SetProperty_ImgClampLeft(const char* text, int apply) {
    return SetImage(kChartImageClampLeft, text, apply);
}

int CSpriteChart1b::SetProperty_ImgClampRight(const char* text, int apply) {
    return SetImage(kChartImageClampRight, text, apply);
}

int CSpriteChart1b::SetProperty_ChartData(const char* text, int apply) {
    return SetChartData(text, apply);
}

// The baseline is kept in design units and scaled in ScaleSizes. A value of 0 makes BaselineY put
// the baseline band at the very bottom.
int CSpriteChart1b::SetProperty_Baseline(int64_t value, int apply) {
    if (!StoreLength(&m_baseline, value)) return 1;
    ScaleSizes();
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteChart1b::SetProperty_ColorBackground(int64_t value, int apply) {
    // The colour's RGB; the alpha set apart stays (opaque while none is).
    uint32_t alpha = m_backgroundColor & 0xFF000000u;
    if (!alpha) alpha = 0xFF000000u;
    const uint32_t color = alpha | (static_cast<uint32_t>(value) & 0x00FFFFFFu);
    if (color == m_backgroundColor) return 1;
    m_backgroundColor = color;
    if (apply) Invalidate(nullptr);
    return 1;
}

// Only the low 8 bits of the value become the alpha, so 300 becomes 44. The RGB part is kept.
int CSpriteChart1b::SetProperty_AlphaBackground(int64_t value, int apply) {
    const uint32_t color =
        (m_backgroundColor & 0x00FFFFFFu) | (static_cast<uint32_t>(value & 0xFF) << 24);
    if (color == m_backgroundColor) return 1;
    m_backgroundColor = color;
    if (apply) Invalidate(nullptr);
    return 1;
}

// The pair is the cell width and the bar width inside it; ScaleSizes keeps the bar no wider than
// the cell.
int CSpriteChart1b::SetProperty_CellBar(const int64_t* values, int apply) {
    return SetSize(m_cell, values, apply);
}

// The pair is the widths of the top and bottom indicator images.
int CSpriteChart1b::SetProperty_IndicatorBar(const int64_t* values, int apply) {
    return SetSize(m_indicatorWidths, values, apply);
}

// The pair is the clamp width and height. A width or height of 0 makes DrawClamps draw nothing.
int CSpriteChart1b::SetProperty_ClampSize(const int64_t* values, int apply) {
    return SetSize(m_clampSize, values, apply);
}

// This is the distance from the indicator or a clamp within which a press grabs it, as OnMouseDown
// checks.
int CSpriteChart1b::SetProperty_TouchArea(int64_t value, int apply) {
    if (!StoreLength(&m_touchArea, value)) return 1;
    ScaleSizes();
    if (apply) Invalidate(nullptr);
    return 1;
}

// No redraw is needed, because the flag only decides in OnMouseDown whether a press can grab the
// indicator.
int CSpriteChart1b::SetProperty_IndicatorTouch(int64_t value, int) {
    StoreFlag(&m_modeFlags, kChartFlagIndicatorGrab, value);
    return 1;
}

// Unlike the other setters, the two handler setters return what SetHandlerName returns instead of
// always 1.
int CSpriteChart1b::SetProperty_OnChart1bTouch(const char* text, int) {
    return SetHandlerName(kHandlerOnChart1bTouch, text);
}

int CSpriteChart1b::SetProperty_OnChart1bClick(const char* text, int) {
    return SetHandlerName(kHandlerOnChart1bClick, text);
}
