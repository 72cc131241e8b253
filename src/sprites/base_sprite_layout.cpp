// Geometry and layout: SetRect with its invalidation, margins and padding,
// the layout attributes, inline styles, automatic sizing after a build, and
// the font record's distribution to the children.
//
// The extendstyle conversion, the box computation, the container layouts
// and the rescaling of margins answer their neutral result here (the input
// unchanged, nothing computed); the layout rules replace these bodies.
#include "platform/mem.h"
#include "platform/str.h"
#include "sprites/base_sprite.h"
#include "sprites/sprite_rect.h"
#include "sprites/sprite_scale.h"

namespace {

// The largest right and bottom edges of the element's children.
void ChildrenExtent(const CBaseSprite* element, int64_t* right, int64_t* bottom) {
    *right = 0;
    *bottom = 0;
    for (const CBaseSprite* c = element->m_firstChild; c; c = c->m_nextSibling) {
        if (c->m_rect.x + c->m_rect.w > *right) *right = c->m_rect.x + c->m_rect.w;
        if (c->m_rect.y + c->m_rect.h > *bottom) *bottom = c->m_rect.y + c->m_rect.h;
    }
}

// Inline styles that set "css" again are followed this deep.
constexpr int kMaxInlineStyleDepth = 8;

bool HasCode(const char* code) {
    return code && Str_Len(code) >= 4;
}

}  // namespace

// ---- Rectangle ----

void CBaseSprite::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    const CanvasRect old = m_rect;
    const CanvasRect next{x, y, w, h};
    // The old area and the new one are both repainted.
    m_rect = (w != 0 && h != 0) ? SpriteRect_Union(old, next) : old;
    Invalidate(nullptr);
    m_rect = next;
    if (old.w == w && old.h == h) return;
    LayoutChildrenByBox();
}

void CBaseSprite::AlignByMargin(int64_t top, int64_t right, int64_t bottom, int64_t left) {
    int64_t x = m_rect.x;
    int64_t y = m_rect.y;
    if (top != 0) y = top;
    if (left != 0) x = left;
    // Right and bottom margins measure from the parent's far edges; an
    // element without a parent has none to measure from.
    if (m_parent) {
        if (bottom != 0) y = m_parent->m_rect.h - bottom - m_rect.h;
        if (right != 0) x = m_parent->m_rect.w - right - m_rect.w;
    }
    SetRect(x, y, m_rect.w, m_rect.h);
}

int CBaseSprite::LayoutByBox(int64_t* accumulator) {
    if (!m_box) return 0;
    if (m_box->accumulator == accumulator) m_box->accumulator = nullptr;
    return 0;
}

void CBaseSprite::LayoutChildrenByBox() {
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling)
        child->LayoutByBox(nullptr);
}

CanvasRect CBaseSprite::DesignToScreen(const CanvasRect& input) {
    if (HasCode(m_extendStyle)) m_flags2 &= ~kSpriteDesignPending;
    return input;
}

CanvasRect CBaseSprite::ScreenToDesign(const CanvasRect& rect) {
    if (!HasCode(m_extendStyle)) return CanvasRect{};
    const float scale = Sprite_GetScale();
    if (scale <= 0) return rect;
    return CanvasRect{static_cast<int64_t>((static_cast<float>(rect.x) + m_fractions[0]) / scale),
                      static_cast<int64_t>((static_cast<float>(rect.y) + m_fractions[1]) / scale),
                      static_cast<int64_t>((static_cast<float>(rect.w) + m_fractions[2]) / scale),
                      static_cast<int64_t>((static_cast<float>(rect.h) + m_fractions[3]) / scale)};
}

void CBaseSprite::ApplyExtendStyle() {
    if (!(m_flags2 & kSpriteDesignPending) || !HasCode(m_extendStyle)) return;
    const CanvasRect r = DesignToScreen(m_rect);
    SetRect(r.x, r.y, r.w, r.h);
    m_flags2 &= ~kSpriteDesignPending;
}

void CBaseSprite::RescaleMargins() {
    if (!(m_flags2 & kSpriteMarginsPending) || !HasCode(m_extendStyle) || !m_layout) return;
    const int64_t* m = m_layout->margins;
    AlignByMargin(m[0], m[1], m[2], m[3]);
    m_flags2 &= ~kSpriteMarginsPending;
}

int CBaseSprite::Layout(int64_t, _tagDISPPARAMS*) {
    return 1;
}

void CBaseSprite::OnScaleChanged(int flag) {
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        if (!child->m_box) {
            const CanvasRect& d = child->m_designRect;
            child->SetRect(Sprite_ScaleValue(d.x), Sprite_ScaleValue(d.y), Sprite_ScaleValue(d.w),
                           Sprite_ScaleValue(d.h));
            child->m_flags2 |= kSpriteDesignPending;
            child->ApplyExtendStyle();
        }
        child->OnScaleChanged(flag);
    }
    if (flag) OnSpriteEvent(5, nullptr);
}

int CBaseSprite::BuildChildrenFinished() {
    // A script that takes over the end of the build also takes over the size.
    if (GetHandlerName(kHandlerBuildChildrenFinished) && GetScriptContext())
        return CallHandlerSprite(kHandlerBuildChildrenFinished, 1);
    if (HasCode(m_extendStyle) && (m_extendStyle[2] == '3' || m_extendStyle[3] == '3')) {
        int64_t right = 0, bottom = 0;
        ChildrenExtent(this, &right, &bottom);
        // After a build the element only grows to its children.
        int64_t w = m_rect.w;
        int64_t h = m_rect.h;
        if (m_extendStyle[2] == '3' && right > w) w = right;
        if (m_extendStyle[3] == '3' && bottom > h) h = bottom;
        if (w != m_rect.w || h != m_rect.h) SetRect(m_rect.x, m_rect.y, w, h);
    }
    if (m_css) OnSpriteEvent(5, nullptr);
    return 1;
}

// ---- Layout attributes ----

int CBaseSprite::SetProperty_Box(const char*, int) {
    return 1;
}

int CBaseSprite::SetProperty_ExtendStyle(const char* text, int) {
    char* copy = text ? Str_Dup(text) : nullptr;
    Mem_Free(m_extendStyle);
    m_extendStyle = copy;
    ApplyExtendStyle();
    return 1;
}

int CBaseSprite::SetProperty_Type(const char* text, int) {
    SpriteLayoutRecord* layout = EnsureLayout();
    if (!layout) return 0;
    char* copy = text ? Str_Dup(text) : nullptr;
    Mem_Free(layout->type);
    layout->type = copy;
    Layout(0, nullptr);
    return 1;
}

int CBaseSprite::SetProperty_Css(const char* text, int) {
    if (!EnsureLayout()) return 0;
    char* copy = text ? Str_Dup(text) : nullptr;
    Mem_Free(m_css);
    m_css = copy;
    ParseInlineStyle(m_css);
    Layout(0, nullptr);
    return 1;
}

int CBaseSprite::SetProperty_GridCol(int64_t value, int) {
    SpriteLayoutRecord* layout = EnsureLayout();
    if (!layout) return 0;
    layout->columns = value;
    return 1;
}

int CBaseSprite::SetProperty_GridLine(int64_t value, int) {
    SpriteLayoutRecord* layout = EnsureLayout();
    if (!layout) return 0;
    layout->rows = value;
    return 1;
}

int CBaseSprite::SetProperty_Margin(int64_t top, int64_t right, int64_t bottom, int64_t left, int) {
    SpriteLayoutRecord* layout = EnsureLayout();
    if (!layout) return 0;
    // A left margin wins over a right one, a top margin over a bottom one.
    layout->margins[0] = top;
    layout->margins[1] = left == 0 ? right : 0;
    layout->margins[2] = top == 0 ? bottom : 0;
    layout->margins[3] = left;
    m_flags2 |= kSpriteMarginsPending;
    RescaleMargins();
    const int64_t* m = layout->margins;
    AlignByMargin(m[0], m[1], m[2], m[3]);
    return 1;
}

int CBaseSprite::SetProperty_Padding(int64_t top, int64_t right, int64_t bottom, int64_t left,
                                     int apply) {
    SpriteLayoutRecord* layout = EnsureLayout();
    if (!layout) return 0;
    layout->paddings[0] = top;
    layout->paddings[1] = left == 0 ? right : 0;
    layout->paddings[2] = top == 0 ? bottom : 0;
    layout->paddings[3] = left;
    if (!apply) return 1;
    const CanvasRect r = DesignToScreen(m_rect);
    SetRect(r.x, r.y, r.w, r.h);
    // Children placed against this element's edges follow its new padding.
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        SpriteLayoutRecord* own = child->EnsureLayout();
        if (!own) continue;
        const int64_t* p = own->paddings;
        child->SetProperty_Padding(p[0], p[1], p[2], p[3], 1);
    }
    return 1;
}

void CBaseSprite::ParseInlineStyle(const char* text) {
    if (!text || !text[0]) return;
    // A style may name "css" again; page text must not nest it without end.
    static int depth = 0;
    if (depth >= kMaxInlineStyleDepth) return;
    MemPtr<char> copy(Str_Dup(text));
    if (!copy) return;
    struct Nesting {
        Nesting() { ++depth; }
        ~Nesting() { --depth; }
    } nesting;
    char* cursor = copy.get();
    while (*cursor) {
        // The name runs to the next ':', the value from there to the next ';'.
        char* name = cursor;
        char* colon = name;
        while (*colon && *colon != ':') ++colon;
        if (!*colon) {
            SetProperty(name, "", 0);
            break;
        }
        *colon = 0;
        char* value = colon + 1;
        char* end = value;
        while (*end && *end != ';') ++end;
        const bool last = *end == 0;
        *end = 0;
        SetProperty(name, value, 0);
        if (last) break;
        cursor = end + 1;
    }
}

// ---- Fonts ----

void CBaseSprite::SetFont(const SpriteFont* font) {
    if (!font) return;
    SpriteFont* own = EnsureFont();
    if (!own) return;
    *own = *font;
    OnFontChanged(own);
    Invalidate(nullptr);
}

void CBaseSprite::OnFontChanged(const SpriteFont* font) {
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling)
        child->OnFontChanged(font);
}

void CBaseSprite::UpdateTextMetrics() {
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling)
        child->UpdateTextMetrics();
}
