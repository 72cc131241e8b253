/*
 * Places a script-driven indicator's thumb, a descendant looked up by name once the children are
 * built, along the track from a position, a total size and a page size, and turns a release on the
 * bar into page-up or page-down handler calls. The name is an owned string kept only until
 * BuildChildrenFinished resolves it, and Thumb re-checks the pointer before each use. The setters
 * only store numbers; the thumb moves when Adjust runs.
 */
#include "sprites_ext/scrollbar/sprite_scroll_bar.h"

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/services/sprite_scale.h"

SPRITE_CLASS_DEFINE(CSpriteScrollBar, CBaseSprite, "scrollbar")

const SpritePropertyEntry CSpriteScrollBar::kPropertyTable[] = {
    {"bar", kSpriteKindText, SpriteAccessor(&CSpriteScrollBar::SetProperty_Bar), 0},
    {"style", kSpriteKindText, SpriteAccessor(&CSpriteScrollBar::SetProperty_Style), 0},
    {"pos", kSpriteKindInt, SpriteAccessor(&CSpriteScrollBar::SetProperty_Pos), 0},
    {"max-size", kSpriteKindInt, SpriteAccessor(&CSpriteScrollBar::SetProperty_MaxSize), 0},
    {"splider", kSpriteKindInt, SpriteAccessor(&CSpriteScrollBar::SetProperty_Splider), 0},
    {"OnPageUp", kSpriteKindText, SpriteAccessor(&CSpriteScrollBar::SetProperty_OnPageUp), 0},
    {"OnPageDown", kSpriteKindText, SpriteAccessor(&CSpriteScrollBar::SetProperty_OnPageDown), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

namespace {

// Turns every value below 1, negatives included, into 0.
int64_t NotNegative(int64_t value) {
    return value < 1 ? 0 : value;
}

}  // namespace

CSpriteScrollBar::CSpriteScrollBar(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable;
}

CSpriteScrollBar::CSpriteScrollBar(const CSpriteScrollBar& source)
    : CBaseSprite(source),
      m_orientation(source.m_orientation),
      m_pos(source.m_pos),
      m_maxSize(source.m_maxSize),
      m_pageSize(source.m_pageSize) {
    const CBaseSprite* thumb = source.Thumb();
    // A copy made before the source's build finds no thumb and takes the source's stored name
    // instead.
    const char* name = thumb && thumb->m_name ? thumb->m_name->text : source.m_thumbName;
    m_thumbName = name ? Str_Dup(name) : nullptr;
}

CSpriteScrollBar::~CSpriteScrollBar() {
    Mem_Free(m_thumbName);
    m_thumbName = nullptr;
    m_thumb = nullptr;
}

int CSpriteScrollBar::GetHandlerCount() {
    return kScrollBarHandlerCount;
}

CBaseSprite* CSpriteScrollBar::Thumb() const {
    // A pointer the engine no longer knows, or a sprite moved out of this bar's subtree, counts as
    // no thumb.
    if (!m_thumb || (m_engine && !m_engine->IsLiveSprite(m_thumb))) return nullptr;
    for (const CBaseSprite* p = m_thumb->m_parent; p; p = p->m_parent) {
        if (p == this) return m_thumb;
    }
    return nullptr;
}

// ---- Attributes ----

int CSpriteScrollBar::SetProperty_Bar(const char* text, int) {
    // A null or empty name is ignored but still accepted; only a failed copy returns 0, and the
    // old name is kept then.
    if (!text || !text[0]) return 1;
    char* copy = Str_Dup(text);
    if (!copy) return 0;
    Mem_Free(m_thumbName);
    m_thumbName = copy;
    return 1;
}

int CSpriteScrollBar::SetProperty_Style(const char* text, int) {
    if (!text) return 1;
    if (Str_ICmp(text, "vert") == 0) m_orientation = 1;
    if (Str_ICmp(text, "horz") == 0) m_orientation = 0;
    return 1;
}

int CSpriteScrollBar::SetProperty_Pos(int64_t value, int) {
    m_pos = NotNegative(value);
    return 1;
}

int CSpriteScrollBar::SetProperty_MaxSize(int64_t value, int) {
    m_maxSize = NotNegative(value);
    return 1;
}

int CSpriteScrollBar::SetProperty_Splider(int64_t value, int) {
    m_pageSize = NotNegative(value);
    return 1;
}

int CSpriteScrollBar::SetProperty_OnPageUp(const char* text, int) {
    return SetHandlerName(kScrollBarHandlerOnPageUp, text);
}

int CSpriteScrollBar::SetProperty_OnPageDown(const char* text, int) {
    return SetHandlerName(kScrollBarHandlerOnPageDown, text);
}

// ---- Thumb and taps ----

int CSpriteScrollBar::BuildChildrenFinished() {
    if (m_thumbName) {
        m_thumb = FindChildByName(m_thumbName, nullptr, 1);
        // The name is used once; a later "bar" value waits for the next BuildChildrenFinished.
        Mem_Free(m_thumbName);
        m_thumbName = nullptr;
    }
    Adjust();
    return CBaseSprite::BuildChildrenFinished();
}

int CSpriteScrollBar::Adjust() {
    CBaseSprite* thumb = Thumb();
    if (!thumb) return 0;
    if (m_maxSize > 0 && m_pos >= 0 && m_pageSize > 0 && m_pageSize < m_maxSize) {
        thumb->SetVisible(1, 0);
        thumb->m_flags |= kSpriteFlagEnable;
        const bool vertical = IsVertical();
        // Example: a track 200 high and a thumb 40 high leave room 160; with max-size 100 and
        // splider 20 the divisor is 80, so pos 40 puts the thumb at 80 and pos 80 at 160. The
        // divisor is positive because the condition above requires the page size to be below the
        // max size.
        const SpriteWide room = SpriteWide(vertical ? m_rect.h : m_rect.w) -
                                (vertical ? thumb->m_rect.h : thumb->m_rect.w);
        // The position is not limited: one beyond the range puts the thumb
        // past the track's end.
        const int64_t at = Sprite_Saturate(SpriteWide(m_pos) * room / (m_maxSize - m_pageSize));
        const CanvasRect r = thumb->m_rect;
        // Only the coordinate along the axis changes; the thumb keeps its other coordinate and its
        // size.
        thumb->SetRect(vertical ? r.x : at, vertical ? at : r.y, r.w, r.h);
    } else {
        thumb->SetVisible(0, 0);
        thumb->m_flags &= ~kSpriteFlagEnable;
        thumb->Invalidate(nullptr);
    }
    return 1;
}

int CSpriteScrollBar::FirePageUp() {
    return CallHandlerSprite(kScrollBarHandlerOnPageUp, 0);
}

int CSpriteScrollBar::FirePageDown() {
    return CallHandlerSprite(kScrollBarHandlerOnPageDown, 0);
}

int CSpriteScrollBar::OnMouseUp(int64_t x, int64_t y) {
    if (CBaseSprite::OnMouseUp(x, y)) return 1;
    CBaseSprite* thumb = Thumb();
    if (!thumb) return 0;
    // The thumb's place in the bar's own coordinates, whatever lies between.
    int64_t tx = thumb->m_rect.x, ty = thumb->m_rect.y;
    // A thumb that is a direct child skips the loop; a deeper one is shifted out through each
    // parent up to the bar.
    for (CBaseSprite* p = thumb->m_parent; p && p != this; p = p->m_parent) {
        p->ChildToParent(&tx, &ty, nullptr);
    }
    // A release on the thumb itself counts as after it and pages down; the result is 1 whatever
    // the handler answers.
    const bool before = IsVertical() ? y < ty : x < tx;
    if (before)
        FirePageUp();
    else
        FirePageDown();
    return 1;
}
