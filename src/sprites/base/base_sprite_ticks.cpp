// Frames asked for: each element keeps why it wants its OnTick every frame
// and how many elements of its subtree want it, so the per-frame walk skips
// the subtrees where OnTick would do nothing. A page of tens of thousands of
// still elements then costs the walk nothing.
//
// The counts follow the child lists: a child's count is included in the
// parent that linked it (m_tickParent) until it leaves that list. Changes
// travel up that chain only, so an element that names a parent without being
// in its list (a carousel's item, a lifted list item) never disturbs it.
#include <typeinfo>

#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_handlers.h"

void CBaseSprite::AskForTicks(uint8_t reason, bool on) {
    const bool before = m_tickReasons != 0;
    m_tickReasons = on ? static_cast<uint8_t>(m_tickReasons | reason)
                       : static_cast<uint8_t>(m_tickReasons & ~reason);
    const bool after = m_tickReasons != 0;
    if (before != after) AddTickCount(after ? 1 : -1);
}

void CBaseSprite::AddTickCount(int32_t delta) {
    // While the engine deletes every element the parents may be gone
    // already, and nobody ticks again.
    if (delta == 0 || (m_engine && m_engine->m_stopping)) return;
    for (CBaseSprite* e = this; e; e = e->m_tickParent) e->m_tickCount += delta;
}

bool CBaseSprite::ClassTicksEveryFrame() {
    const SpriteClassNode* node = GetClassInfo();
    const SpriteClassInfo* info = node ? node->info : nullptr;
    // A subclass without a class record of its own may do anything in its
    // OnTick: it gets every frame.
    if (!info || !info->type || typeid(*this) != *info->type) return true;
    return info->ticksEveryFrame;
}

void CBaseSprite::UpdateBaseTickReasons() {
    AskForTicks(kTickForHandler, GetHandlerName(kHandlerOnTick) != nullptr);
    AskForTicks(kTickForEffect, m_effect != nullptr);
    AskForTicks(kTickForActCtrl, m_actCtrl != nullptr);
}
