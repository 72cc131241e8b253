// One frame's logic: the script tick, element animation, the message ring,
// and the page slide.
#include "engine/analytics/analytics.h"
#include "engine/core/engine.h"
#include "engine/core/engine_element_ops.h"
#include "engine/navigation/navigation.h"
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "platform/time/clock.h"

void CEngine::Tick() {
    ++m_frameCounter;
    // The tick interval is 0: every frame runs every step. What the last
    // frame's page code could not begin waits in order and goes first: the
    // events and callbacks that arrived once its budget was spent. The
    // timers due and the pages asked for then share what the budget leaves.
    // The timers go first, since pages waiting to be built can fill any
    // budget; when the timers leave the pages none, the pages go first in
    // the next frame, so that neither waits more than a frame for the other.
    ScriptHost_RunDeferred();
    const bool pagesFirst = m_pagesFirst;
    m_pagesFirst = false;
    if (pagesFirst && m_navigation) m_navigation->RunWaiting(true);
    ScriptTick();
    if (!pagesFirst && m_navigation) {
        m_pagesFirst = m_navigation->HasWaiting() && LuaPort_FrameSpent();
        m_navigation->RunWaiting(true);
    }
    const EngineElementOps& ops = EngineElements_Ops();
    uint32_t now = Sys_GetTickMs();
    if (m_analytics) m_analytics->Tick(now);
    if (ops.AdvanceDitherPhase) ops.AdvanceDitherPhase(now);
    if (m_pageRoot && ops.Tick) ops.Tick(m_pageRoot, now);
    // Messages posted while the ring is drained are dispatched in this pass.
    EngineMessage message;
    while (m_messageRing && MessageRing_Pop(m_messageRing, &message)) DispatchMessage(&message);
    StepSlide();
}
