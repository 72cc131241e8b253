// One frame's logic: the script tick, element animation, the message ring,
// and the page slide.
#include "engine/analytics/analytics.h"
#include "engine/core/engine.h"
#include "engine/core/engine_element_ops.h"
#include "engine/navigation/navigation.h"
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "engine/script/script_timer.h"
#include "graphics/core/app_ledger.h"
#include "platform/time/clock.h"

namespace {

// The kinds of page work that wait for a frame with budget: the user's
// input (pointer and key events, as they came since the last turn), the
// handler calls kept from a spent frame (the events and callbacks that
// arrived once its budget was spent), the timers due, and the pages asked
// for. Input goes first when nothing waits from the frame before, as it
// came before everything else of the frame.
enum PageTurn { kInput = 0, kKeptCalls, kTimers, kWaitingPages, kPageTurns };

bool HasWork(int turn, const CEngine* engine, CNavigation* navigation) {
    switch (turn) {
        case kInput: return engine->InputWaiting() > 0;
        case kKeptCalls: return ScriptHost_DeferredCount() > 0;
        // Timers pending but not yet due count too: a turn given to them
        // then costs the frame nothing.
        case kTimers: return CLTimer::HasInstance() && CLTimer::GetInstance()->GetCount() > 0;
        default: return navigation && navigation->HasWaiting();
    }
}

}  // namespace

void CEngine::Tick() {
    ++m_frameCounter;
    // The input of the application on screen keeps its reserve, charged
    // while the page has room.
    m_input.KeepReserve(AppLedger_Current());
    // The tick interval is 0: every frame runs every step. Each kind of page
    // work has its turn in every frame, and each of them can fill any
    // budget: the input, a page's kept calls, its timers and the pages
    // waiting to be built share what the budget holds in turns. A kind whose
    // turn came once the budget was spent, with work waiting, goes first in
    // the next frame, the others following in their order; so none waits
    // more than three frames for the others however much work each of them
    // has, and no more than two while at most two kinds have more work than
    // a budget holds (input whose moves merge seldom has).
    const int first = m_firstTurn;
    int next = first;
    for (int i = 0; i < kPageTurns; ++i) {
        const int turn = (first + i) % kPageTurns;
        const bool late = LuaPort_FrameSpent();
        switch (turn) {
            case kInput: RunInput(); break;
            case kKeptCalls: ScriptHost_RunDeferred(); break;
            // The script tick holds the safe point too: it runs every frame.
            case kTimers: ScriptTick(); break;
            default:
                if (m_navigation) m_navigation->RunWaiting(true);
                break;
        }
        if (i > 0 && next == first && late && HasWork(turn, this, m_navigation)) next = turn;
    }
    m_firstTurn = next;
    const EngineElementOps& ops = EngineElements_Ops();
    uint32_t now = Sys_GetTickMs();
    if (m_analytics) m_analytics->Tick(now);
    if (ops.AdvanceDitherPhase) ops.AdvanceDitherPhase(now);
    if (m_pageRoot && ops.Tick) ops.Tick(m_pageRoot, now);
    // Messages posted while the ring is drained are dispatched in this pass;
    // pointer and key messages wait for the input turn.
    EngineMessage message;
    while (m_messageRing && MessageRing_Pop(m_messageRing, &message)) {
        if (!QueueInputMessage(&message)) DispatchMessage(&message);
    }
    StepSlide();
}
