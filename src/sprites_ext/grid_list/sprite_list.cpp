// The grid list: construction, copy and destruction, attributes, the calls
// of its handlers, the item operations, paging, the current item, focus and
// keys, and the engine-wide dragged item.
#include "sprites_ext/grid_list/sprite_list.h"

#include <algorithm>
#include <vector>

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_script.h"
#include "sprites_ext/list_item/sprite_list_item.h"

namespace {

// The grid lists' one dragged item.
CSpriteListItem* g_dragged = nullptr;

// Every grid list that exists, so an item that goes is dropped from every
// array that still names it (also one whose child it no longer is).
std::vector<CSpriteList*>& Lists() {
    static std::vector<CSpriteList*> lists;
    return lists;
}

int16_t Count16(int64_t value) {
    if (value < 2) return 1;
    return value > INT16_MAX ? INT16_MAX : static_cast<int16_t>(value);
}

uint16_t Millis16(int64_t value) {
    if (value < 0) return 0;
    return value > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(value);
}

// Room for one more pointer: the array doubles, so a list filled one item
// at a time copies each pointer a bounded number of times.
void RoomForOne(CPtrArray* array) {
    const int64_t capacity = array->GetCapacity();
    if (array->GetLength() + int64_t{sizeof(void*)} <= capacity) return;
    array->Reserve(capacity < 128 ? 128 : capacity * 2);
}

// An item that takes the focus becomes its grid's current item.
void GridFocus(CBaseSprite* grid, CSpriteListItem* item) {
    CSpriteList* list = CSpriteList::AsList(grid);
    if (!list) return;
    const int64_t index = list->GetItemIndex(item);
    if (index >= 0) list->SetCurItem(index);
}

}  // namespace

SPRITE_CLASS_DEFINE(CSpriteList, CBaseSprite, "list")

const SpritePropertyEntry CSpriteList::kPropertyTable[] = {
    {"col", kSpriteKindInt, SpriteAccessor(&CSpriteList::SetProperty_Col), 0},
    {"line", kSpriteKindInt, SpriteAccessor(&CSpriteList::SetProperty_Line), 0},
    {"current", kSpriteKindInt, SpriteAccessor(&CSpriteList::SetProperty_Current), 0},
    {"start", kSpriteKindInt, SpriteAccessor(&CSpriteList::SetProperty_Start), 0},
    {"auto-adjust", kSpriteKindBool, SpriteAccessor(&CSpriteList::SetProperty_AutoAdjust), 0},
    {"no-adjust", kSpriteKindBool, SpriteAccessor(&CSpriteList::SetProperty_NoAdjust), 0},
    {"offset", kSpriteKindPoint, SpriteAccessor(&CSpriteList::SetProperty_Offset), 0},
    {"drop-mode", kSpriteKindText, SpriteAccessor(&CSpriteList::SetProperty_DropMode), 0},
    {"drag-bcopy", kSpriteKindBool, SpriteAccessor(&CSpriteList::SetProperty_DragCopy), 0},
    {"drag-trigger", kSpriteKindInt, SpriteAccessor(&CSpriteList::SetProperty_DragTrigger), 0},
    {"drop-trigger", kSpriteKindInt, SpriteAccessor(&CSpriteList::SetProperty_DropTrigger), 0},
    {"drop-animate-delay", kSpriteKindInt,
     SpriteAccessor(&CSpriteList::SetProperty_DropAnimateDelay), 0},
    {"OnEdgeEvent", kSpriteKindText, SpriteAccessor(&CSpriteList::SetProperty_OnEdgeEvent), 0},
    {"OnDrag", kSpriteKindText, SpriteAccessor(&CSpriteList::SetProperty_OnDrag), 0},
    {"OnDragging", kSpriteKindText, SpriteAccessor(&CSpriteList::SetProperty_OnDragging), 0},
    {"OnDrop", kSpriteKindText, SpriteAccessor(&CSpriteList::SetProperty_OnDrop), 0},
    {"OnDropRelease", kSpriteKindText, SpriteAccessor(&CSpriteList::SetProperty_OnDropRelease), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

// ---- Construction ----

CSpriteList::CSpriteList(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagMushroom;
    CSpriteListItem::SetGridFocusHandler(&GridFocus);
    CSpriteListItem::SetGridItemGoneHandler(&GridList_ItemGone);
    Lists().push_back(this);
}

CSpriteList::CSpriteList(const CSpriteList& source)
    : CBaseSprite(source),
      m_start(source.m_start),
      m_current(source.m_current),
      m_gapX(source.m_gapX),
      m_gapY(source.m_gapY),
      m_col(source.m_col),
      m_line(source.m_line),
      m_pageCount(source.m_pageCount),
      m_dragTrigger(source.m_dragTrigger),
      m_dropTrigger(source.m_dropTrigger),
      m_dropAnimateDelay(source.m_dropAnimateDelay),
      m_autoAdjust(source.m_autoAdjust),
      m_noAdjust(source.m_noAdjust),
      m_dropMode(source.m_dropMode),
      m_dragCopy(source.m_dragCopy) {
    m_flags &= ~kGridPointerDown;
    Lists().push_back(this);
}

CSpriteList::~CSpriteList() {
    std::vector<CSpriteList*>& lists = Lists();
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
    const bool owned = OwnsDraggedItem();
    if (owned) g_dragged = nullptr;
    // While the engine stops it deletes every element in no set order:
    // nothing above the list may be touched.
    const bool stopping = m_engine && m_engine->m_stopping;
    if (!stopping) {
        CBaseSprite* root = GetRoot();
        if (root->m_popupOwner == this) root->m_popupOwner = nullptr;
        // A list deleted in the middle of a drag holds the capture: its
        // ancestors let go of it, so no pointer event is routed to it again.
        CBaseSprite* parent = m_parent;
        const bool parentLive = parent && (!m_engine || m_engine->IsLiveSprite(parent));
        if (parentLive && parent->m_capturedChild == this) {
            parent->m_capturedChild = nullptr;
            ReleaseCapture(parent);
        }
    }
    m_animation.RemoveAll();
    for (int64_t i = 0; i < m_items.GetSize(); ++i) Unlisted(m_items.GetAt(i));
    m_items.Clear();
}

CSpriteList* CSpriteList::AsList(CBaseSprite* element) {
    if (!element) return nullptr;
    for (const SpriteClassNode* node = element->GetClassInfo(); node; node = node->parent) {
        if (node == &kClassNode) return static_cast<CSpriteList*>(element);
    }
    return nullptr;
}

int CSpriteList::GetHandlerCount() {
    return kGridHandlerCount;
}

// ---- The dragged item ----

CSpriteListItem* CSpriteList::GetDraggedItem() {
    return g_dragged;
}

void CSpriteList::SetDraggedItem(CSpriteListItem* item) {
    g_dragged = item;
}

bool CSpriteList::OwnsDraggedItem() const {
    return g_dragged && g_dragged->m_parent == this;
}

void GridList_ItemGone(CSpriteListItem* item) {
    if (!item) return;
    if (g_dragged == item) g_dragged = nullptr;
    // An item in no array is in no animation table either (an entry goes
    // when its item leaves the array).
    if (item->m_gridListings == 0) return;
    item->m_gridListings = 0;
    for (CSpriteList* list : Lists()) {
        CPtrArray& items = list->m_items;
        for (int64_t i = items.GetSize() - 1; i >= 0; --i) {
            if (items.GetAt(i) != item) continue;
            items.RemoveAt(i);
            if (list->m_current > i) --list->m_current;
        }
        list->m_animation.RemoveKey(item);
    }
}

CHashTable* CSpriteList::NewLayoutTable() {
    return CHashTable::Create(CHashTable::kKeyWord, Mem_FreeCallback);
}

// ---- Attributes ----

int CSpriteList::SetProperty_Col(int64_t value, int apply) {
    m_col = Count16(value);
    if (SpriteLayoutRecord* layout = EnsureLayout()) layout->columns = m_col;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteList::SetProperty_Line(int64_t value, int apply) {
    m_line = Count16(value);
    if (SpriteLayoutRecord* layout = EnsureLayout()) layout->rows = m_line;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteList::SetProperty_Current(int64_t value, int apply) {
    // While the page is built the index is applied at the end of the build.
    if (apply) return SetCurItem(value) ? 1 : 0;
    m_current = value;
    return 1;
}

int CSpriteList::SetProperty_Start(int64_t value, int apply) {
    if (apply) return SetStartItem(value);
    m_start = value;
    return 1;
}

int CSpriteList::SetProperty_AutoAdjust(int64_t value, int) {
    m_autoAdjust = value ? 1 : 0;
    return 1;
}

int CSpriteList::SetProperty_NoAdjust(int64_t value, int) {
    m_noAdjust = value ? 1 : 0;
    return 1;
}

int CSpriteList::SetProperty_Offset(const int64_t* values, int apply) {
    if (!values) return 0;
    m_gapX = values[0];
    m_gapY = values[1];
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteList::SetProperty_DropMode(const char* text, int) {
    if (!text) return 0;
    if (Str_Cmp(text, "move") == 0)
        m_dropMode = kGridDropMove;
    else if (Str_Cmp(text, "swap") == 0)
        m_dropMode = kGridDropSwap;
    else if (Str_Cmp(text, "void") == 0)
        m_dropMode = kGridDropVoid;
    else
        return 0;
    return 1;
}

int CSpriteList::SetProperty_DragCopy(int64_t value, int) {
    m_dragCopy = value ? 1 : 0;
    return 1;
}

int CSpriteList::SetProperty_DragTrigger(int64_t value, int) {
    m_dragTrigger = Millis16(value);
    return 1;
}

int CSpriteList::SetProperty_DropTrigger(int64_t value, int) {
    m_dropTrigger = Millis16(value);
    return 1;
}

int CSpriteList::SetProperty_DropAnimateDelay(int64_t value, int) {
    m_dropAnimateDelay = Millis16(value);
    return 1;
}

#define GRID_LIST_HANDLER(Name)                                  \
    int CSpriteList::SetProperty_##Name(const char* text, int) { \
        return SetHandlerName(kGridHandler##Name, text);         \
    }
GRID_LIST_HANDLER(OnEdgeEvent)
GRID_LIST_HANDLER(OnDrag)
GRID_LIST_HANDLER(OnDragging)
GRID_LIST_HANDLER(OnDrop)
GRID_LIST_HANDLER(OnDropRelease)
#undef GRID_LIST_HANDLER

// ---- Handler calls ----

int CSpriteList::FireWithElement(int id, CBaseSprite* element, int fallback) {
    const char* name = GetHandlerName(id);
    CScript* host = name ? GetScriptContext() : nullptr;
    const SpriteScriptOps& ops = SpriteScript_Ops();
    if (!host || !ops.callSprite) return fallback;
    return ops.callSprite(host, name, element);
}

int CSpriteList::FireDrop(CBaseSprite* item, int64_t target) {
    const char* name = GetHandlerName(kGridHandlerOnDrop);
    CScript* host = name ? GetScriptContext() : nullptr;
    const SpriteScriptOps& ops = SpriteScript_Ops();
    if (!host || !ops.callSpriteInt) return 0;
    return ops.callSpriteInt(host, name, item, target);
}

int CSpriteList::FireEdgeEvent(int64_t direction) {
    // No handler (or no host) handles nothing.
    return CallHandlerInt(kGridHandlerOnEdgeEvent, direction, -1) >= 0 ? 1 : 0;
}

// ---- Items ----

bool CSpriteList::IsOwnItem(const CBaseSprite* item) const {
    return item && item->m_parent == this && m_items.Find(item) >= 0;
}

bool CSpriteList::IsListed(CBaseSprite* item) const {
    const CSpriteListItem* listItem = CSpriteListItem::AsListItem(item);
    return listItem && listItem->m_gridListings > 0 && m_items.Find(item) >= 0;
}

void CSpriteList::Listed(void* item) {
    if (CSpriteListItem* listItem = CSpriteListItem::AsListItem(static_cast<CBaseSprite*>(item)))
        ++listItem->m_gridListings;
}

void CSpriteList::Unlisted(void* item) {
    CSpriteListItem* listItem = CSpriteListItem::AsListItem(static_cast<CBaseSprite*>(item));
    if (listItem && listItem->m_gridListings > 0) --listItem->m_gridListings;
}

int CSpriteList::AddListItem(CBaseSprite* item) {
    // Only list items: the array forgets an item when it is deleted.
    if (!CSpriteListItem::AsListItem(item) || IsListed(item)) return 0;
    RoomForOne(&m_items);
    if (m_items.Add(item) <= 0) return 0;
    Listed(item);
    return 1;
}

int CSpriteList::InsertItem(int64_t index, CBaseSprite* item) {
    if (index < 0) return 0;
    if (!CSpriteListItem::AsListItem(item) || IsListed(item)) return 0;
    const int64_t count = m_items.GetSize();
    if (index > count) index = count;
    RoomForOne(&m_items);
    if (m_items.InsertAt(index, item) < 0) return 0;
    Listed(item);
    if (m_current >= index) ++m_current;
    return 1;
}

int CSpriteList::RemoveItem(CBaseSprite* item) {
    if (!item || item->m_parent != this) return 0;
    const int64_t index = m_items.Find(item);
    if (index < 0) return 0;
    m_items.RemoveAt(index);
    Unlisted(item);
    if (m_current > index) --m_current;
    m_animation.RemoveKey(item);
    if (g_dragged == item) g_dragged = nullptr;
    return 1;
}

void CSpriteList::RemoveAllItems(std::vector<CBaseSprite*>* removed) {
    // What RemoveItem and then RemoveChild do for each owned item, from the
    // last to the first, in one pass over the array and one over the
    // children. The removals touch nothing a later one reads, so only the
    // order of the items handed back is kept.
    const int64_t count = m_items.GetSize();
    std::vector<CSpriteListItem*> gone;
    std::vector<int64_t> places;  // of the leaving items, from the last
    for (int64_t i = count - 1; i >= 0; --i) {
        CSpriteListItem* item =
            CSpriteListItem::AsListItem(static_cast<CBaseSprite*>(m_items.GetAt(i)));
        if (!item || item->m_parent != this) continue;
        if (gone.empty()) {
            gone.reserve(static_cast<size_t>(i + 1));
            places.reserve(static_cast<size_t>(i + 1));
        }
        item->m_gridLeaving = true;
        if (item->m_gridListings > 0) --item->m_gridListings;
        gone.push_back(item);
        places.push_back(i);
        if (m_current > i) --m_current;
        m_animation.RemoveKey(item);
        if (g_dragged == item) g_dragged = nullptr;
    }
    if (gone.empty()) return;
    // The items kept (held without being owned) close up in order.
    int64_t kept = 0;
    auto leavingPlace = places.rbegin();
    for (int64_t i = 0; i < count; ++i) {
        if (leavingPlace != places.rend() && *leavingPlace == i) {
            ++leavingPlace;
            continue;
        }
        m_items.SetAt(kept++, m_items.GetAt(i));
    }
    m_items.Truncate(0, kept);
    // Children in child order: the base finds each one at the front of
    // what is left.
    size_t leaving = gone.size();
    for (CBaseSprite* c = m_firstChild; c && leaving > 0;) {
        CBaseSprite* next = c->m_nextSibling;
        CSpriteListItem* item = CSpriteListItem::AsListItem(c);
        if (item && item->m_gridLeaving) {
            item->m_gridLeaving = false;
            --leaving;
            RemoveChild(c);
        }
        c = next;
    }
    for (CSpriteListItem* item : gone) item->m_gridLeaving = false;
    if (removed) removed->insert(removed->end(), gone.begin(), gone.end());
}

CBaseSprite* CSpriteList::GetItem(int64_t index) const {
    if (index < 0 || index >= m_items.GetSize()) return nullptr;
    return static_cast<CBaseSprite*>(m_items.GetAt(index));
}

int64_t CSpriteList::GetItemCount() const {
    return m_items.GetSize();
}

int64_t CSpriteList::GetItemIndex(CBaseSprite* item) const {
    return item ? m_items.Find(item) : -1;
}

// ---- Current item, paging and focus ----

int CSpriteList::SetCurItem(int64_t index) {
    CBaseSprite* next = GetItem(index);
    if (!next) return 0;
    if (index == m_current) return 1;
    CEngineState* engine = m_engine;
    if (CSpriteListItem* old = CSpriteListItem::AsListItem(GetItem(m_current))) {
        old->SetStatus(0);
        // The handler may have deleted the list.
        if (engine && !engine->IsLiveSprite(this)) return 1;
    }
    m_current = index;
    if (CSpriteListItem* item = CSpriteListItem::AsListItem(GetItem(index))) {
        item->SetStatus(1);
        if (engine && !engine->IsLiveSprite(this)) return 1;
    }
    Invalidate(nullptr);
    return 1;
}

int CSpriteList::SetStartItem(int64_t index) {
    m_start = index;
    if (m_autoAdjust) {
        OnSpriteEvent(5, nullptr);
        return 1;
    }
    const SpriteWide end = SpriteWide(index) + SpriteWide(m_line) * m_col;
    CEngineState* engine = m_engine;
    for (int64_t i = 0; i < m_items.GetSize(); ++i) {
        auto* item = static_cast<CBaseSprite*>(m_items.GetAt(i));
        const int64_t on = i >= index && SpriteWide(i) < end ? 1 : 0;
        item->SetVisible(on, 1);
        if (engine && !engine->IsLiveSprite(this)) return 1;
        item->SetEnable(on);
        if (engine && !engine->IsLiveSprite(this)) return 1;
    }
    return 1;
}

int CSpriteList::FocusCurItem() {
    CSpriteListItem* item = CSpriteListItem::AsListItem(GetItem(m_current));
    if (!item) return 0;
    if (item->m_defaultFocusName) {
        CBaseSprite* target = item->FindChildByName(item->m_defaultFocusName, nullptr, 1);
        if (!target) return 0;
        SetFocus(target);
        return 1;
    }
    SetFocus(item);
    return 0;
}

int CSpriteList::OnKeyUp(int64_t key) {
    // The element base's key routing belongs to the page root: below it
    // the base answers every key as taken, which would leave the grid
    // deaf to the direction keys.
    if (!m_parent && CBaseSprite::OnKeyUp(key)) return 1;
    if (key < 7 || key > 10) return 0;
    const int64_t c = m_current;
    const int64_t cols = m_col;
    const int64_t count = m_items.GetSize();
    const int64_t row = c / cols;
    const int64_t column = c % cols;
    bool edge = false;
    int direction = 0;
    int64_t next = c;
    bool refused = false;
    switch (key) {
        case 7:
            edge = column == 0;
            direction = kGridEdgeLeft;
            next = c - 1;
            refused = cols < 2 || c < 1;
            break;
        case 8:
            edge = column == cols - 1;
            direction = kGridEdgeRight;
            next = c + 1;
            refused = cols < 2 || c + 1 >= count;
            break;
        case 9:
            edge = row == 0;
            direction = kGridEdgeUp;
            next = c - cols;
            refused = c < cols;
            break;
        default:
            edge = row == m_line - 1;
            direction = kGridEdgeDown;
            next = c + cols;
            refused = c + cols >= count;
            break;
    }
    if (edge) {
        CEngineState* engine = m_engine;
        if (FireEdgeEvent(direction)) return 1;
        if (engine && !engine->IsLiveSprite(this)) return 1;
    }
    if (refused || next == c) return 0;
    CEngineState* engine = m_engine;
    SetCurItem(next);
    if (engine && !engine->IsLiveSprite(this)) return 1;
    // The move took the key. Answering "not taken" would let the root hand
    // the same key to the item that now holds the focus (and on to the key
    // navigation), and the item passes direction keys back to the grid:
    // one press would move twice.
    FocusCurItem();
    return 1;
}

// ---- Build ----

int CSpriteList::BuildChildrenFinished() {
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        if (!CSpriteListItem::AsListItem(child) || IsListed(child)) continue;
        RoomForOne(&m_items);
        if (m_items.Add(child) > 0) Listed(child);
    }
    CEngineState* engine = m_engine;
    if (CSpriteListItem* item = CSpriteListItem::AsListItem(GetItem(m_current))) {
        item->SetStatus(1);
        if (engine && !engine->IsLiveSprite(this)) return 1;
    }
    SetStartItem(m_start);
    if (engine && !engine->IsLiveSprite(this)) return 1;
    return CBaseSprite::BuildChildrenFinished();
}

int CSpriteList::LayoutByBox(int64_t* accumulator) {
    const int changed = CBaseSprite::LayoutByBox(accumulator);
    if (changed) Layout(0, nullptr);
    return changed;
}
