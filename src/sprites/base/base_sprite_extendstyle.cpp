// Extendstyle codes: four characters (x, y, width, height) and an optional
// fifth (keep the aspect ratio) that derive an element's rectangle from the
// screen, its parent, its previous sibling or its children, so one page
// fits screens of any size. Also the way back into page units for scripts,
// and the margins measured by the same code.
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_screen.h"

namespace {

using Wide = SpriteWide;

// a × b / c in integers, truncating toward zero; 0 for a zero divisor.
int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    if (c == 0) return 0;
    return Sprite_Saturate(static_cast<SpriteWide>(a) * b / c);
}

// The screen-to-design ratios SW / DW and SH / DH, in 32-bit floats.
struct Ratios {
    float x;
    float y;
};

Ratios ScreenRatios(const CEngineState* engine) {
    const SpriteScreenSize screen = SpriteScreen_Reference(engine);
    return Ratios{static_cast<float>(screen.width) / Sprite_GetDesignWidth(),
                  static_cast<float>(screen.height) / Sprite_GetDesignHeight()};
}

// ratio × design value, truncated; the part cut off goes to fraction.
int64_t ScaleDesign(float ratio, int64_t design, float* fraction) {
    const float value = ratio * static_cast<float>(design);
    const int64_t whole = Sprite_Truncate(value);
    *fraction = value - static_cast<float>(whole);
    return whole;
}

}  // namespace

const char* CBaseSprite::GetExtendStyleCode() const {
    const char* code = m_extendStyle;
    if (!code) return nullptr;
    for (int i = 0; i < 4; ++i) {
        if (!code[i]) return nullptr;
    }
    return code;
}

CanvasRect CBaseSprite::DesignToScreen(const CanvasRect& input) {
    const char* c = GetExtendStyleCode();
    if (!c) return input;
    const Ratios ratio = ScreenRatios(m_engine);
    const CanvasRect& design = m_designRect;
    CBaseSprite* parent = m_parent;
    // A removed element keeps its old sibling links; only a listed one has
    // a previous sibling.
    CBaseSprite* prev = parent ? m_prevSibling : nullptr;
    const int64_t padRight = m_layout ? m_layout->paddings[1] : 0;
    const int64_t padBottom = m_layout ? m_layout->paddings[2] : 0;
    int64_t x = input.x, y = input.y, w = input.w, h = input.h;

    switch (c[0]) {
        case '1':
            x = ScaleDesign(ratio.x, design.x, &m_fractions[0]);
            break;
        case '4':
            x = design.x;
            m_fractions[0] = 0;
            break;
        case '8':
            if (prev) x = Sprite_Saturate(Wide(prev->m_rect.x) + prev->m_rect.w);
            break;
        default:
            break;
    }
    switch (c[2]) {
        case '1':
            w = ScaleDesign(ratio.x, design.w, &m_fractions[2]);
            break;
        case '4':
            w = design.w;
            m_fractions[2] = 0;
            break;
        case '7':
            if (parent) w = Sprite_Saturate(Wide(parent->m_rect.w) - x);
            break;
        default:
            break;
    }
    switch (c[1]) {
        case '1':
            y = ScaleDesign(ratio.y, design.y, &m_fractions[1]);
            break;
        case '4':
            y = design.y;
            m_fractions[1] = 0;
            break;
        case '8':
            if (prev) y = Sprite_Saturate(Wide(prev->m_rect.y) + prev->m_rect.h);
            break;
        default:
            break;
    }
    switch (c[3]) {
        case '1':
            h = ScaleDesign(ratio.y, design.h, &m_fractions[3]);
            break;
        case '4':
            h = design.h;
            m_fractions[3] = 0;
            break;
        case '7':
            if (parent) h = Sprite_Saturate(Wide(parent->m_rect.h) - y);
            break;
        case '6':
            if (parent) h = Sprite_Saturate(Wide(parent->m_rect.h) - y - padBottom);
            break;
        case '2':
            h = Sprite_Truncate(static_cast<double>(ratio.y) * static_cast<double>(design.h) -
                                static_cast<double>(y));
            break;
        default:
            break;
    }
    // Placements against the parent's far edges come after the sizes (a
    // height of '7' or '6' used y as it was before these).
    if (parent) {
        if (c[0] == '5') x = Sprite_Saturate(Wide(parent->m_rect.w) - w - padRight);
        if (c[0] == '9') x = Sprite_Saturate((Wide(parent->m_rect.w) - w) >> 1);
        if (c[1] == '5') y = Sprite_Saturate(Wide(parent->m_rect.h) - h - padBottom);
        if (c[1] == '9') y = Sprite_Saturate((Wide(parent->m_rect.h) - h) >> 1);
        if (c[2] == '6') w = Sprite_Saturate(Wide(parent->m_rect.w) - x - padRight);
    }
    switch (c[4]) {
        case 'h':
        case 'H':
            w = MulDiv(h, input.w, input.h);
            break;
        case 'w':
        case 'W':
            h = MulDiv(w, input.h, input.w);
            break;
        default:
            break;
    }
    m_flags2 &= ~kSpriteDesignPending;
    return CanvasRect{x, y, w, h};
}

CanvasRect CBaseSprite::ScreenToDesign(const CanvasRect& rect) {
    const char* c = GetExtendStyleCode();
    if (!c) return CanvasRect{};
    const Ratios ratio = ScreenRatios(m_engine);
    const float s = Sprite_GetScale();
    const int64_t values[4] = {rect.x, rect.y, rect.w, rect.h};
    // Code characters and screen ratios of x, y, width and height.
    const char codes[4] = {c[0], c[1], c[2], c[3]};
    const float ratios[4] = {ratio.x, ratio.y, ratio.x, ratio.y};
    int64_t out[4];
    for (int i = 0; i < 4; ++i) {
        const float value = static_cast<float>(values[i]) + m_fractions[i];
        // The small bias keeps a value that scaled to a whole number from
        // coming back one below it.
        out[i] = codes[i] == '1' ? Sprite_Truncate(value / ratios[i] + 0.01f)
                                 : Sprite_Truncate(value / s);
    }
    return CanvasRect{out[0], out[1], out[2], out[3]};
}

void CBaseSprite::ApplyExtendStyle() {
    if (!(m_flags2 & kSpriteDesignPending) || !GetExtendStyleCode()) return;
    const CanvasRect r = DesignToScreen(m_rect);
    SetRect(r.x, r.y, r.w, r.h);
    m_flags2 &= ~kSpriteDesignPending;
}

void CBaseSprite::RescaleMargins() {
    const char* c = GetExtendStyleCode();
    if (!(m_flags2 & kSpriteMarginsPending) || !c || !m_layout) return;
    const Ratios ratio = ScreenRatios(m_engine);
    const float s = Sprite_GetScale();
    int64_t* m = m_layout->margins;
    // Margins arrive scaled by the page scale; the code measures them
    // against the screen instead.
    if (s != 0) {
        if (c[2] == '1') {
            m[3] = Sprite_Truncate(ratio.x * (static_cast<float>(m[3]) / s));
            m[1] = Sprite_Truncate(ratio.x * (static_cast<float>(m[1]) / s));
        }
        if (c[3] == '1') {
            m[0] = Sprite_Truncate(ratio.y * (static_cast<float>(m[0]) / s));
            m[2] = Sprite_Truncate(ratio.y * (static_cast<float>(m[2]) / s));
        }
    }
    AlignByMargin(m[0], m[1], m[2], m[3]);
    m_flags2 &= ~kSpriteMarginsPending;
}
