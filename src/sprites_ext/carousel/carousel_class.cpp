/*
 * Parent-chain checks and re-parenting for carousel items: the check walks up from owner through
 * m_parent and refuses an item met on the way, and adoption detaches the item from a live old
 * parent before setting owner.
 */
#include "sprites_ext/carousel/carousel_class.h"

#include "graphics/core/engine_state.h"

bool Carousel_CanHold(CBaseSprite* owner, const CBaseSprite* item) {
    if (!owner || !item) return false;
    for (const CBaseSprite* p = owner; p; p = p->m_parent) {
        if (p == item) return false;
    }
    return true;
}

void Carousel_Adopt(CBaseSprite* owner, CBaseSprite* item) {
    CEngineState* engine = owner->GetEngine();
    CBaseSprite* parent = item->m_parent;
    if (parent && (!engine || engine->IsLiveSprite(parent))) parent->RemoveChild(item);
    item->m_prevSibling = item->m_nextSibling = nullptr;
    item->SetParent(owner);
}
