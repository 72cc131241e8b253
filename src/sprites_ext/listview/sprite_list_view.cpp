// The list view: construction, copy and destruction, attributes and the
// calls of its script handlers.
#include "sprites_ext/listview/sprite_list_view.h"

#include "graphics/bitmap/bitmap.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "platform/base/mem.h"
#include "platform/component/variant.h"
#include "platform/text/str.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_script.h"
#include "sprites_ext/list_item/sprite_list_item.h"

// Registers the class on CScrollBar under the name "listview".
SPRITE_CLASS_DEFINE(CSpriteListView, CScrollBar, "listview")

CBaseSprite* CreateListView(CEngineState* engine) {
    return CSpriteListView::Create(engine);
}

// "direction" and "sort" share one setter. The table ends with a null entry.
const SpritePropertyEntry CSpriteListView::kPropertyTable[] = {
    {"limit", kSpriteKindBool, SpriteAccessor(&CSpriteListView::SetProperty_Limit), 0},
    {"direction", kSpriteKindText, SpriteAccessor(&CSpriteListView::SetProperty_Direction), 0},
    {"sort", kSpriteKindText, SpriteAccessor(&CSpriteListView::SetProperty_Direction), 0},
    {"foreground", kSpriteKindText, SpriteAccessor(&CSpriteListView::SetProperty_Foreground), 0},
    {"antenna", kSpriteKindInt, SpriteAccessor(&CSpriteListView::SetProperty_Antenna), 0},
    {"speed-layer", kSpriteKindInt, SpriteAccessor(&CSpriteListView::SetProperty_SpeedLayer), 0},
    {"OnTrail", kSpriteKindText, SpriteAccessor(&CSpriteListView::SetProperty_OnTrail), 0},
    {"OnHead", kSpriteKindText, SpriteAccessor(&CSpriteListView::SetProperty_OnHead), 0},
    {"OnOverTrail", kSpriteKindText, SpriteAccessor(&CSpriteListView::SetProperty_OnOverTrail), 0},
    {"OnOverHead", kSpriteKindText, SpriteAccessor(&CSpriteListView::SetProperty_OnOverHead), 0},
    {"OnDrag", kSpriteKindText, SpriteAccessor(&CSpriteListView::SetProperty_OnDrag), 0},
    {"OnDrop", kSpriteKindText, SpriteAccessor(&CSpriteListView::SetProperty_OnDrop), 0},
    {"OnMoveList", kSpriteKindText, SpriteAccessor(&CSpriteListView::SetProperty_OnMoveList), 0},
    {"OnAtStart", kSpriteKindText, SpriteAccessor(&CSpriteListView::SetProperty_OnAtStart), 0},
    {"OnAtEnd", kSpriteKindText, SpriteAccessor(&CSpriteListView::SetProperty_OnAtEnd), 0},
    {"OnAtBody", kSpriteKindText, SpriteAccessor(&CSpriteListView::SetProperty_OnAtBody), 0},
    {"OnOverStart", kSpriteKindText, SpriteAccessor(&CSpriteListView::SetProperty_OnOverStart), 0},
    {"OnOverEnd", kSpriteKindText, SpriteAccessor(&CSpriteListView::SetProperty_OnOverEnd), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

CSpriteListView::CSpriteListView(CEngineState* engine) : CScrollBar(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
    // The fling limit depends on the engine's screen size, so it is worked out at construction.
    ComputeFlingLimit();
}

// The copy gets its own foreground key, so each destructor deletes only its own.
CSpriteListView::CSpriteListView(const CSpriteListView& source)
    : CScrollBar(source),
      m_antenna(source.m_antenna),
      m_foregroundName(source.m_foregroundName ? new CHashKey(*source.m_foregroundName) : nullptr),
      m_speedLayer(source.m_speedLayer) {
    // The copy starts with no pointer pressed.
    m_flags &= ~kListViewPointerDown;
    ComputeFlingLimit();
}

CSpriteListView::~CSpriteListView() {
    // The dragged item of this list is released. If it is no longer among the children, it is
    // deleted here.
    CSpriteListItem* dragged = GetDraggedItem();
    if (dragged && dragged->m_parent == this) {
        SetDraggedItem(nullptr);
        // A lifted item is no child any more: nothing else would free it.
        bool listed = false;
        for (CBaseSprite* c = m_firstChild; c && !listed; c = c->m_nextSibling)
            listed = c == dragged;
        if (!listed) {
            dragged->SetParent(nullptr);
            delete dragged;
        }
    }
    Bitmap_Free(m_backgroundCache);
    m_backgroundCache = nullptr;
    delete m_foregroundName;
    m_foregroundName = nullptr;
}

int CSpriteListView::GetHandlerCount() {
    return kListViewHandlerCount;
}

void CSpriteListView::ComputeFlingLimit() {
    int64_t w = 0, h = 0;
    if (m_engine) {
        w = m_engine->m_screenRect.w;
        h = m_engine->m_screenRect.h;
        if (m_engine->m_cleanBarFlag) h += m_engine->m_cleanBarHeight;
    }
    // The limit is half the longer screen side times the speed layer, with the clean bar added to
    // the height. For example, a 1080 by 1920 screen with speed layer 3 gives 1920 * 3 / 2 = 2880.
    const int64_t side = w > h ? w : h;
    const SpriteWide limit = SpriteWide(side) * m_speedLayer / 2;
    // A negative speed layer flings nothing; the limit stays one that can be
    // negated when the touch speed is clamped to it.
    m_flingLimit = limit < 0 ? 0 : Sprite_Saturate(limit);
}

// ---- Attributes ----

int CSpriteListView::SetProperty_Limit(int64_t value, int apply) {
    if (value)
        m_flags |= kListViewLimit;
    else
        m_flags &= ~kListViewLimit;
    // With apply set, the list repaints at once.
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteListView::SetProperty_Direction(const char* text, int) {
    // Null or any text other than "horizontal", in any case, makes the list vertical. The index
    // goes stale because the axis may have changed.
    if (text && Str_ICmp(text, "horizontal") == 0)
        m_flags |= kScrollHorizontal;
    else
        m_flags &= ~kScrollHorizontal;
    m_index.stale = true;
    return 1;
}

int CSpriteListView::SetProperty_Foreground(const char* text, int) {
    // The old name goes only once the new key and its text are made.
    CHashKey* key = text ? new CHashKey(text) : nullptr;
    // Null text clears the name. A failed key returns 0 and keeps the old name.
    if (text && (!key || !key->text)) {
        delete key;
        return 0;
    }
    delete m_foregroundName;
    m_foregroundName = key;
    // The next item added restacks: the foreground may be another child.
    m_index.placed = false;
    return 1;
}

int CSpriteListView::SetProperty_Antenna(int64_t value, int) {
    // Values below 1 are raised to 1.
    m_antenna = value < 1 ? 1 : value;
    return 1;
}

int CSpriteListView::SetProperty_SpeedLayer(int64_t value, int) {
    m_speedLayer = value;
    ComputeFlingLimit();
    return 1;
}

// Each handler setter stores the handler name under its id.
#define LIST_VIEW_HANDLER(Name)                                      \
    int CSpriteListView::SetProperty_##Name(const char* text, int) { \
        return SetHandlerName(kListViewHandler##Name, text);         \
    }
LIST_VIEW_HANDLER(OnTrail)
LIST_VIEW_HANDLER(OnHead)
LIST_VIEW_HANDLER(OnOverTrail)
LIST_VIEW_HANDLER(OnOverHead)
LIST_VIEW_HANDLER(OnDrag)
LIST_VIEW_HANDLER(OnDrop)
LIST_VIEW_HANDLER(OnMoveList)
LIST_VIEW_HANDLER(OnAtStart)
LIST_VIEW_HANDLER(OnAtEnd)
LIST_VIEW_HANDLER(OnAtBody)
LIST_VIEW_HANDLER(OnOverStart)
LIST_VIEW_HANDLER(OnOverEnd)
#undef LIST_VIEW_HANDLER

// ---- Handler calls ----

bool CSpriteListView::Alive() const {
    // Without an engine, the list always counts as alive.
    return !m_engine || m_engine->IsLiveSprite(this);
}

int CSpriteListView::FireList(int id) {
    return CallHandlerSprite(id, 0);
}

int CSpriteListView::FireListInt(int id, int64_t n) {
    return CallHandlerInt(id, n, 0);
}

int CSpriteListView::FireWithElement(int id, CBaseSprite* element) {
    const char* name = GetHandlerName(id);
    CScript* host = name ? GetScriptContext() : nullptr;
    const SpriteScriptOps& ops = SpriteScript_Ops();
    // Returns 0 when there is no handler name, no script context or no callSprite operation.
    if (!host || !ops.callSprite) return 0;
    return ops.callSprite(host, name, element);
}

int CSpriteListView::FireMoveList(int64_t delta, int64_t offset, int byTick) {
    const char* name = GetHandlerName(kListViewHandlerOnMoveList);
    CScript* host = name ? GetScriptContext() : nullptr;
    const SpriteScriptOps& ops = SpriteScript_Ops();
    if (!host || !ops.callParams) return 0;
    // The handler gets delta, offset and byTick as three long values.
    _tagVARIANT values[3];
    Variant_SetLong(&values[0], delta);
    Variant_SetLong(&values[1], offset);
    Variant_SetLong(&values[2], byTick);
    _tagDISPPARAMS params{3, values};
    return ops.callParams(host, name, this, &params);
}

void CSpriteListView::FireStartEdge(int64_t n) {
    // A set OnOverHead handler gets every call with n. Otherwise n >= 1, 0 and -1 pick
    // OnOverStart, OnAtStart and OnAtBody. These fire only when the kind changes, and
    // m_lastEdgeKind is shared with FireEndEdge.
    if (GetHandlerName(kListViewHandlerOnOverHead)) {
        FireListInt(kListViewHandlerOnOverHead, n);
        return;
    }
    const int32_t kind = n >= 1 ? kListEdgeStart : n == 0 ? kListEdgeAtStart : kListEdgeBody;
    if (kind == m_lastEdgeKind) return;
    m_lastEdgeKind = kind;
    FireList(n >= 1   ? kListViewHandlerOnOverStart
             : n == 0 ? kListViewHandlerOnAtStart
                      : kListViewHandlerOnAtBody);
}

void CSpriteListView::FireEndEdge(int64_t n) {
    // This mirrors FireStartEdge for the end, with OnOverTrail, OnOverEnd and OnAtEnd.
    if (GetHandlerName(kListViewHandlerOnOverTrail)) {
        FireListInt(kListViewHandlerOnOverTrail, n);
        return;
    }
    const int32_t kind = n >= 1 ? kListEdgeEnd : n == 0 ? kListEdgeAtEnd : kListEdgeBody;
    if (kind == m_lastEdgeKind) return;
    m_lastEdgeKind = kind;
    FireList(n >= 1   ? kListViewHandlerOnOverEnd
             : n == 0 ? kListViewHandlerOnAtEnd
                      : kListViewHandlerOnAtBody);
}
