// The panorama page: life cycle, attributes, panels, navigation states and
// the content's shift.
#include "sprites_ext/panorama_item/sprite_panorama_item.h"

#include "graphics/bitmap/bitmap.h"
#include "graphics/core/engine_state.h"
#include "platform/text/str.h"
#include "sprites/services/sprite_scale.h"

// Registers the class under the name "panoramaitem".
SPRITE_CLASS_DEFINE(CSpritePanoramaItem, CBaseSprite, "panoramaitem")

const SpritePropertyEntry CSpritePanoramaItem::kPropertyTable[] = {
    {"navigation_l", kSpriteKindText, SpriteAccessor(&CSpritePanoramaItem::SetProperty_NavigationL),
     0},
    {"navigation_r", kSpriteKindText, SpriteAccessor(&CSpritePanoramaItem::SetProperty_NavigationR),
     0},
    {"navigation_auto", kSpriteKindBool,
     SpriteAccessor(&CSpritePanoramaItem::SetProperty_NavigationAuto), 0},
    {"navigation_fold", kSpriteKindText,
     SpriteAccessor(&CSpritePanoramaItem::SetProperty_NavigationFold), 0},
    {"preview", kSpriteKindText, SpriteAccessor(&CSpritePanoramaItem::SetProperty_Preview), 0},
    {"preview_reduce", kSpriteKindInt,
     SpriteAccessor(&CSpritePanoramaItem::SetProperty_PreviewReduce), 0},
    {"OnSelect", kSpriteKindText, SpriteAccessor(&CSpritePanoramaItem::SetProperty_OnSelect), 0},
    {"OnNavigationL", kSpriteKindText,
     SpriteAccessor(&CSpritePanoramaItem::SetProperty_OnNavigationL), 0},
    {"OnNavigationR", kSpriteKindText,
     SpriteAccessor(&CSpritePanoramaItem::SetProperty_OnNavigationR), 0},
    {"OnNavigationC", kSpriteKindText,
     SpriteAccessor(&CSpritePanoramaItem::SetProperty_OnNavigationC), 0},
    {"OnMoveNavigation", kSpriteKindText,
     SpriteAccessor(&CSpritePanoramaItem::SetProperty_OnMoveNavigation), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

namespace {

bool NameIs(const CHashKey& name, const CBaseSprite* child) {
    // Returns false when either name is missing; otherwise compares both the text and its hash.
    return name.text && child->m_name && name.Equals(child->m_name->text, child->m_name->hash);
}

}  // namespace

CSpritePanoramaItem::CSpritePanoramaItem(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
}

// Copies names, fold and preview settings; panels, the snapshot and the offset are not copied from
// the source.
CSpritePanoramaItem::CSpritePanoramaItem(const CSpritePanoramaItem& source)
    : CBaseSprite(source),
      m_foldMode(source.m_foldMode),
      m_navigationAuto(source.m_navigationAuto),
      m_previewReduce(source.m_previewReduce),
      m_leftName(source.m_leftName),
      m_rightName(source.m_rightName) {
    for (int i = 0; i < 2; ++i) {
        m_previewDesign[i] = source.m_previewDesign[i];
        m_preview[i] = source.m_preview[i];
    }
}

CSpritePanoramaItem::~CSpritePanoramaItem() {
    FreeSnapshot();
}

int CSpritePanoramaItem::GetHandlerCount() {
    return kPanoramaItemHandlerCount;
}

void CSpritePanoramaItem::FreeSnapshot() {
    // The pending side is cleared as well, so no snapshot is taken for a side that has gone stale.
    if (m_snapshot) Bitmap_Destroy(m_snapshot);
    m_snapshot = nullptr;
    m_pendingSide = 0;
}

void CSpritePanoramaItem::FreeCache() {
    FreeSnapshot();
}

// ---- Attributes ----

void CSpritePanoramaItem::FindPanel(const CHashKey& name, CBaseSprite** panel) {
    *panel = nullptr;
    // Returns the first child with the name, or null.
    for (CBaseSprite* c = m_firstChild; c; c = c->m_nextSibling) {
        if (NameIs(name, c)) {
            *panel = c;
            return;
        }
    }
}

int CSpritePanoramaItem::SetProperty_NavigationL(const char* text, int apply) {
    // A null or empty text clears the name. At run time (apply) the panel is looked up at once; at
    // build time BuildChildrenFinished resolves it.
    m_leftName.Set(text && text[0] ? text : nullptr, 0);
    if (apply) {
        FindPanel(m_leftName, &m_leftPanel);
        Invalidate(nullptr);
    }
    return 1;
}

int CSpritePanoramaItem::SetProperty_NavigationR(const char* text, int apply) {
    m_rightName.Set(text && text[0] ? text : nullptr, 0);
    if (apply) {
        FindPanel(m_rightName, &m_rightPanel);
        Invalidate(nullptr);
    }
    return 1;
}

int CSpritePanoramaItem::SetProperty_NavigationAuto(int64_t value, int) {
    m_navigationAuto = value ? 1 : 0;
    return 1;
}

int CSpritePanoramaItem::SetProperty_NavigationFold(const char* text, int apply) {
    // The fold is chosen when the page is built; a script cannot change it.
    if (apply) return 0;
    // The comparison ignores case. "true" and "side" give the side fold, "center" gives the centre
    // fold, and anything else, null included, gives none.
    if (text && (Str_ICmp(text, "true") == 0 || Str_ICmp(text, "side") == 0))
        m_foldMode = kFoldSide;
    else if (text && Str_ICmp(text, "center") == 0)
        m_foldMode = kFoldCentre;
    else
        m_foldMode = kFoldNone;
    return 1;
}

int CSpritePanoramaItem::SetProperty_Preview(const char* text, int apply) {
    int64_t values[2] = {0, 0};
    // Takes one or two numbers; a missing or zero second value repeats the first for the right
    // side.
    SpriteProperty_ScanInts(text, values, 2);
    m_previewDesign[0] = values[0];
    m_previewDesign[1] = values[1] != 0 ? values[1] : values[0];
    UpdatePreview();
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpritePanoramaItem::SetProperty_PreviewReduce(int64_t value, int apply) {
    // Only the low byte is kept, so for example 300 becomes 44.
    m_previewReduce = static_cast<uint8_t>(value & 0xFF);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpritePanoramaItem::SetProperty_OnSelect(const char* text, int) {
    return SetHandlerName(kHandlerOnPageSelect, text);
}

int CSpritePanoramaItem::SetProperty_OnNavigationL(const char* text, int) {
    return SetHandlerName(kHandlerOnNavigationL, text);
}

int CSpritePanoramaItem::SetProperty_OnNavigationR(const char* text, int) {
    return SetHandlerName(kHandlerOnNavigationR, text);
}

int CSpritePanoramaItem::SetProperty_OnNavigationC(const char* text, int) {
    return SetHandlerName(kHandlerOnNavigationC, text);
}

int CSpritePanoramaItem::SetProperty_OnMoveNavigation(const char* text, int) {
    return SetHandlerName(kHandlerOnMoveNavigation, text);
}

void CSpritePanoramaItem::UpdatePreview() {
    // Previews are written against the width the page gave in "rect".
    const int64_t designWidth = m_designRect.w;
    // The preview is scaled from the design width. For example, a design width of 320, m_rect.w
    // 480 and a preview of 40 give 60. A zero design width leaves the previews as they are.
    if (designWidth == 0) return;
    for (int i = 0; i < 2; ++i)
        m_preview[i] = Sprite_Saturate(SpriteWide(m_rect.w) * m_previewDesign[i] / designWidth);
}

void CSpritePanoramaItem::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    // The previews are rescaled after every resize.
    CBaseSprite::SetRect(x, y, w, h);
    UpdatePreview();
}

// ---- Panels ----

int CSpritePanoramaItem::BuildChildrenFinished() {
    for (CBaseSprite* c = m_firstChild; c; c = c->m_nextSibling) {
        if (!c->m_name) continue;
        // After the children are built, the first child matching each name becomes that panel. A
        // panel already set is kept, and a child matching both names becomes the left one.
        if (!m_leftPanel && NameIs(m_leftName, c))
            m_leftPanel = c;
        else if (!m_rightPanel && NameIs(m_rightName, c))
            m_rightPanel = c;
    }
    return CBaseSprite::BuildChildrenFinished();
}

void CSpritePanoramaItem::CheckPanels() {
    const auto gone = [this](const CBaseSprite* panel) {
        // A panel counts as gone if it is no longer live or is no longer this page's child; with
        // no engine, only the parent test applies.
        if (m_engine && !m_engine->IsLiveSprite(panel)) return true;
        return panel->m_parent != this;
    };
    if (m_leftPanel && gone(m_leftPanel)) m_leftPanel = nullptr;
    if (m_rightPanel && gone(m_rightPanel)) m_rightPanel = nullptr;
}

void CSpritePanoramaItem::SetNavigationL(CBaseSprite* element) {
    CheckPanels();
    // The page deletes the old panel unless it is the same element. Passing null only removes the
    // panel.
    if (m_leftPanel && m_leftPanel != element) {
        CBaseSprite* old = m_leftPanel;
        m_leftPanel = nullptr;
        RemoveChild(old);
        delete old;
    }
    m_leftPanel = element;
    if (element) AddChild(element);
    Invalidate(nullptr);
}

void CSpritePanoramaItem::SetNavigationR(CBaseSprite* element) {
    CheckPanels();
    if (m_rightPanel && m_rightPanel != element) {
        CBaseSprite* old = m_rightPanel;
        m_rightPanel = nullptr;
        RemoveChild(old);
        delete old;
    }
    m_rightPanel = element;
    if (element) AddChild(element);
    Invalidate(nullptr);
}

CBaseSprite* CSpritePanoramaItem::RevealedPanel(CanvasRect* strip) const {
    if (m_offset > 0) {
        // A positive offset reveals the left panel in a strip of that width at the left edge. A
        // negative offset reveals the right panel at the right edge; for example, width 480 and
        // offset -100 give a strip at x 380, 100 wide.
        if (strip) *strip = CanvasRect{0, 0, m_offset, m_rect.h};
        return m_leftPanel;
    }
    if (m_offset < 0) {
        if (strip) *strip = CanvasRect{m_rect.w + m_offset, 0, -m_offset, m_rect.h};
        return m_rightPanel;
    }
    if (strip) *strip = CanvasRect{};
    return nullptr;
}

// ---- Navigation ----

int64_t CSpritePanoramaItem::CurNavigation() const {
    // Left navigation (1) once the offset reaches half of the width minus the left preview. For
    // example, 480 and 60 give 210. Right navigation (2) is the same with negative offsets;
    // anything else is centre (0).
    if (m_leftPanel && m_offset >= ((m_rect.w - m_preview[0]) >> 1)) return 1;
    if (m_rightPanel && m_offset <= -((m_rect.w - m_preview[1]) >> 1)) return 2;
    return 0;
}

void CSpritePanoramaItem::FireNavigation() {
    const int64_t now = CurNavigation();
    // Handlers fire only when the state changes.
    if (now == m_curNavigation) return;
    m_curNavigation = now;
    const int id = now == 1   ? kHandlerOnNavigationL
                   : now == 2 ? kHandlerOnNavigationR
                              : kHandlerOnNavigationC;
    CallHandlerSprite(id, 0);
}

int CSpritePanoramaItem::ShowNavigation(int64_t side) {
    CheckPanels();
    if (side == kPanelSideLeft) {
        if (!m_leftPanel) {
            m_target = 0;
            return 0;
        }
        // m_target is the distance still to travel, which OnTick animates. A side without a panel
        // clears the target and returns 0, and any other side value aims at offset 0.
        m_target = LeftOpen() - m_offset;
    } else if (side == kPanelSideRight) {
        if (!m_rightPanel) {
            m_target = 0;
            return 0;
        }
        m_target = RightOpen() - m_offset;
    } else {
        m_target = -m_offset;
    }
    return 1;
}

int CSpritePanoramaItem::ResetNavigation(int64_t side) {
    CheckPanels();
    int64_t distance = 0;
    if (side == kPanelSideLeft) {
        if (!m_leftPanel) return 0;
        distance = LeftOpen() - m_offset;
    } else if (side == kPanelSideRight) {
        if (!m_rightPanel) return 0;
        distance = RightOpen() - m_offset;
    } else {
        distance = -m_offset;
    }
    // ResetNavigation moves at once instead of animating. It clears m_target so the tick animation
    // does not go on, and returns 0 when there is nothing to move.
    if (distance == 0) return 0;
    m_target = 0;
    return MoveBy(distance);
}

int CSpritePanoramaItem::MoveBy(int64_t delta) {
    CheckPanels();
    const int64_t old = m_offset;
    const int64_t b = Sprite_Saturate(SpriteWide(old) + delta);
    // The handler sees the unclamped offset before the limits apply.
    CallHandlerInt(kHandlerOnMoveNavigation, b, 0);
    int result = 1;
    int64_t c = b;
    // Positive offsets stop at LeftOpen() and negative ones at RightOpen(). A side without a panel
    // forces 0 and returns 0.
    if (b > 0) {
        if (m_leftPanel) {
            if (c > LeftOpen()) c = LeftOpen();
        } else {
            c = 0;
            result = 0;
        }
    } else if (b < 0) {
        if (m_rightPanel) {
            if (c < RightOpen()) c = RightOpen();
        } else {
            c = 0;
            result = 0;
        }
    }
    if (c == old) return result;
    // A snapshot is needed for fold or reduce when there is none yet, or when the offset crosses
    // to the other side. Since c is nonzero here, c < 1 means the right side.
    if (c != 0 && (m_foldMode != kFoldNone || m_previewReduce != 0) &&
        (!m_snapshot || (c > 0 && old <= 0) || (c < 0 && old >= 0))) {
        m_pendingSide = c < 1 ? kPanelSideRight : kPanelSideLeft;
    }
    m_velocity = delta;
    m_offset = c;
    FireNavigation();
    // The snapshot is taken after the offset is updated and the navigation handlers have run.
    if (m_pendingSide) {
        const uint8_t side = m_pendingSide;
        m_pendingSide = 0;
        TakeSnapshot(side);
    }
    Invalidate(nullptr);
    return result;
}

// ---- Tick ----

void CSpritePanoramaItem::OnTick(uint32_t now) {
    CheckPanels();
    if (m_touched) {
        // A finger held still clears the velocity.
        if (static_cast<int64_t>(now - m_lastMoveTime) >= kHoldMs) m_velocity = 0;
    } else if (m_target != 0) {
        // 7/8 of the width left, then 6/8 ... down to 0: at most 8 ticks.
        const int64_t w = m_rect.w;
        // Each tick drops m_target to the next lower multiple of w / kOpenSteps, with levels 0 and
        // -1 both meaning 0. For example, if kOpenSteps is 8, w is 480 and the target is 400: 420
        // is not below 400, 360 is, so this tick moves 40.
        for (int level = kOpenSteps - 1; level >= -1; --level) {
            const int64_t l = level > 0 ? w * level / kOpenSteps : 0;
            if (m_target > l) {
                const int64_t step = m_target - l;
                m_target = l;
                MoveBy(step);
                break;
            }
            if (m_target < -l) {
                const int64_t step = m_target + l;
                m_target = -l;
                MoveBy(step);
                break;
            }
        }
    }
    // A fold snapshot is freed once the page rests, closed or fully open, with no drag and no
    // animation.
    if (m_dragState == 0 && m_snapshot && m_foldMode != kFoldNone && m_target == 0 &&
        (m_offset == 0 || m_offset == LeftOpen() || m_offset == RightOpen())) {
        FreeSnapshot();
    }
    // With reduce and no fold, a snapshot is kept for as long as the page is open.
    if (m_foldMode == kFoldNone && m_previewReduce != 0 && !m_snapshot && m_offset != 0)
        TakeSnapshot(m_offset > 0 ? kPanelSideLeft : kPanelSideRight);
    // While a fold animates, the base tick is skipped.
    if (m_foldMode != kFoldNone && m_target != 0) return;
    CBaseSprite::OnTick(now);
}
