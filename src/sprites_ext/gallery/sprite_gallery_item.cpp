/*
 * Implements the gallery item: it owns up to three state-name strings and shows one named child
 * for the size the gallery puts the item at. The gallery calls ShowState as the item moves between
 * slots, and calls SetHold and ClearHold as a press starts and ends. The hold flag makes each
 * handler fire once per change rather than once per call. The property table maps the state
 * attributes to the three names and the four handler attributes to handler slots.
 */
#include "sprites_ext/gallery/sprite_gallery_item.h"

#include "platform/base/mem.h"
#include "platform/text/str.h"

CSpriteGalleryItem::CSpriteGalleryItem(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagEnable | kSpriteFlagFrame;
}

// Each name is duplicated, so the copy and the source free their own strings.
CSpriteGalleryItem::CSpriteGalleryItem(const CSpriteGalleryItem& source) : CBaseSprite(source) {
    for (int i = 0; i < 3; ++i)
        m_stateNames[i] = source.m_stateNames[i] ? Str_Dup(source.m_stateNames[i]) : nullptr;
}

CSpriteGalleryItem::~CSpriteGalleryItem() {
    // Each name is nulled after it is freed, so a later ShowState finds no stale name.
    for (char*& name : m_stateNames) {
        Mem_Free(name);
        name = nullptr;
    }
}

int CSpriteGalleryItem::GetHandlerCount() {
    return kGalleryItemHandlerCount;
}

int CSpriteGalleryItem::BuildChildrenFinished() {
    ShowState(kGalleryStateNormal);
    return CBaseSprite::BuildChildrenFinished();
}

// States outside 0 to 2 are ignored, so the named children keep their current visibility.
void CSpriteGalleryItem::ShowState(int state) {
    if (state < kGalleryStateNormal || state > kGalleryStateFocus) return;
    // The others first: a name used for two states stays shown.
    for (int other = 0; other < 3; ++other) {
        if (other == state) continue;
        if (CBaseSprite* child = FindChildByName(m_stateNames[other], nullptr, 0))
            child->m_flags &= ~kSpriteFlagVisible;
    }
    CBaseSprite* shown = FindChildByName(m_stateNames[state], nullptr, 0);
    if (!shown) return;
    shown->m_flags |= kSpriteFlagVisible;
    // Centring waits until the item has a size. For example, an item 100 wide with a child 60 wide
    // puts the child at x 20, and a zero-sized item leaves the child where it was.
    if (m_rect.w != 0 && m_rect.h != 0) {
        shown->m_rect.x = (m_rect.w - shown->m_rect.w) >> 1;
        shown->m_rect.y = (m_rect.h - shown->m_rect.h) >> 1;
    }
}

int CSpriteGalleryItem::FireSelect() {
    return CallHandlerSprite(kGalleryItemOnSelect, 1);
}

int CSpriteGalleryItem::FireFocus() {
    return CallHandlerSprite(kGalleryItemOnFocus, 1);
}

void CSpriteGalleryItem::SetHold() {
    // MarkHold calls this for the pressed item on every press, and the flag keeps OnHold from
    // firing twice for one press.
    if (m_held) return;
    m_held = 1;
    CallHandlerSprite(kGalleryItemOnHold, 1);
}

void CSpriteGalleryItem::ClearHold() {
    // MarkHold calls this for every slot item, and only an item that is really held fires OnLost.
    if (!m_held) return;
    m_held = 0;
    CallHandlerSprite(kGalleryItemOnLost, 1);
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteGalleryItem, CBaseSprite, "gallery-item")

const SpritePropertyEntry CSpriteGalleryItem::kPropertyTable[] = {
    {"normal", kSpriteKindText, SpriteAccessor(&CSpriteGalleryItem::SetProperty_Normal), 0},
    {"middle", kSpriteKindText, SpriteAccessor(&CSpriteGalleryItem::SetProperty_Middle), 0},
    {"focus", kSpriteKindText, SpriteAccessor(&CSpriteGalleryItem::SetProperty_Focus), 0},
    {"OnSelect", kSpriteKindText, SpriteAccessor(&CSpriteGalleryItem::SetProperty_OnSelect), 0},
    {"OnFocus", kSpriteKindText, SpriteAccessor(&CSpriteGalleryItem::SetProperty_OnFocus), 0},
    {"OnHold", kSpriteKindText, SpriteAccessor(&CSpriteGalleryItem::SetProperty_OnHold), 0},
    {"OnLost", kSpriteKindText, SpriteAccessor(&CSpriteGalleryItem::SetProperty_OnLost), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteGalleryItem::SetStateName(int state, const char* text) {
    // Null text or a failed copy returns 0 and keeps the old name. The state index is not checked
    // here, because only the three setters below pass it.
    if (!text) return 0;
    char* copy = Str_Dup(text);
    if (!copy) return 0;
    Mem_Free(m_stateNames[state]);
    m_stateNames[state] = copy;
    return 1;
}

// The apply flag is unused, and a new name takes effect at the next ShowState.
int CSpriteGalleryItem::SetProperty_Normal(const char* text, int) {
    return SetStateName(kGalleryStateNormal, text);
}

int CSpriteGalleryItem::SetProperty_Middle(const char* text, int) {
    return SetStateName(kGalleryStateMiddle, text);
}

int CSpriteGalleryItem::SetProperty_Focus(const char* text, int) {
    return SetStateName(kGalleryStateFocus, text);
}

int CSpriteGalleryItem::SetProperty_OnSelect(const char* text, int) {
    return SetHandlerName(kGalleryItemOnSelect, text);
}

int CSpriteGalleryItem::SetProperty_OnFocus(const char* text, int) {
    return SetHandlerName(kGalleryItemOnFocus, text);
}

int CSpriteGalleryItem::SetProperty_OnHold(const char* text, int) {
    return SetHandlerName(kGalleryItemOnHold, text);
}

int CSpriteGalleryItem::SetProperty_OnLost(const char* text, int) {
    return SetHandlerName(kGalleryItemOnLost, text);
}
