// The frame's input turn: the hooks queue what the host hands the engine,
// typed text among it, and the frame routes it on its budget, in the order
// it came.
#include "engine/core/engine.h"
#include "engine/script/lua_port.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/host_notes.h"
#include "platform/time/clock.h"
#include "sprites/base/sprite_move_trail.h"

namespace {
EngineTextSink g_textSink = nullptr;

InputEvent Arrived(InputSource source, int code, int64_t a, int64_t b) {
    InputEvent event;
    event.source = source;
    event.code = static_cast<int32_t>(code);
    event.a = a;
    event.b = b;
    // Input is the application's on screen when it comes, whatever the
    // page it is routed to once its turn comes.
    event.app = AppLedger_Current();
    return event;
}
}  // namespace

void Engine_SetTextSink(EngineTextSink sink) {
    g_textSink = sink;
}

int Engine_QueueText(int op, const char16_t* text, int64_t units) {
    CEngine* engine = CEngine::PeekInstance();
    return engine ? engine->QueueText(op, text, units) : -1;
}

void CEngine::NoteInputPush(bool admitted) {
    if (m_input.DroppedMove())
        HostNotes_Once("input", 0,
                       "waiting pointer moves were dropped to make room for a press, a release "
                       "or a key: the application had as many events waiting as it may");
    if (admitted) return;
    switch (m_input.LastRefusal()) {
        case InputRefusal::kBound:
            HostNotes_Once("input", 0,
                           "pointer and key events were refused: the application had as many "
                           "waiting as it may, none of them a move");
            break;
        case InputRefusal::kBoundApart:
            HostNotes_Once("input", 0,
                           "pointer and finger moves were refused: the application had as many "
                           "events waiting as it may, and none of its waiting moves could "
                           "merge");
            break;
        case InputRefusal::kMemory:
            HostNotes_Once("input", 0,
                           "pointer and key events were refused: the application's memory is "
                           "at its ceiling");
            break;
        default:
            // The rest of a press refused before: told with it.
            break;
    }
}

int CEngine::QueuePointer(int code, int64_t a, int64_t b) {
    InputEvent event = Arrived(InputSource::kPointer, code, a, b);
    if (code == kPointerDown || code == kPointerMove) {
        // The finger speed is measured at arrival, not at dispatch.
        event.samples = 1;
        event.sample[0] = InputSample{static_cast<int32_t>(a & 0xFFFF),
                                      static_cast<int32_t>((a >> 16) & 0xFFFF), Sys_GetTickMs()};
    }
    const bool admitted = m_input.Push(event);
    NoteInputPush(admitted);
    return admitted ? 1 : 0;
}

int CEngine::QueueTouches(const TouchSet* set) {
    if (!set) return 0;
    // The shell's set has ten points: one of more has no place to wait in.
    if (set->count > kInputTouchPoints) {
        HostNotes_Once("input", 0, "a touch set of more than ten fingers was refused");
        return 0;
    }
    InputEvent event = Arrived(InputSource::kTouches, 0, 0, 0);
    event.set = *set;
    if (event.set.count < 0) event.set.count = 0;
    for (int64_t i = 0; i < event.set.count; ++i) event.points[i] = set->Points()[i];
    const bool admitted = m_input.Push(event);
    NoteInputPush(admitted);
    return admitted ? 1 : 0;
}

int CEngine::QueueKey(int kind, int code) {
    const bool admitted = m_input.Push(Arrived(InputSource::kKey, kind, code, 0));
    NoteInputPush(admitted);
    return admitted ? 1 : 0;
}

int CEngine::QueueText(int op, const char16_t* text, int64_t units) {
    if (units < 0 || (units > 0 && !text)) return 0;
    const bool admitted = m_input.Push(Arrived(InputSource::kText, op, 0, 0), text,
                                       static_cast<uint64_t>(units) * sizeof(char16_t));
    NoteInputPush(admitted);
    return admitted ? 1 : 0;
}

void CEngine::RouteInput(InputEvent& event, InputBlock& block) {
    switch (event.source) {
        case InputSource::kPointer:
            if (!block.Empty() && event.code == kPointerMove)
                RoutePointerPath(event, block);
            else {
                // Elements measure a move by when it arrived, not when its
                // turn came.
                const uint32_t ms =
                    event.samples > 0 ? event.sample[event.samples - 1].ms : Sys_GetTickMs();
                SpriteMoveTrailScope own(nullptr, 0, 0, 0, ms);
                RoutePointer(event.code, event.a, event.b, event.sample, event.samples);
            }
            break;
        case InputSource::kPointerMessage:
            OnTouch(event.code, static_cast<int>(event.a), static_cast<int>(event.b));
            break;
        case InputSource::kTouches:
            if (block.Empty())
                OnMultiTouch(&event.set);
            else
                OnMultiTouchPath(&event.set, block.Points(), block.Steps(event.set.count));
            break;
        case InputSource::kKey:
            OnKey(event.code, static_cast<int>(event.a));
            break;
        case InputSource::kText:
            if (g_textSink) g_textSink(event.code, block.Units(), block.UnitCount());
            break;
    }
}

void CEngine::RunInput() {
    // What arrives while these are routed (a handler that lets the host
    // pump its events) waits for the next frame.
    int64_t due = m_input.Size();
    InputEvent event;
    InputBlock block;
    while (due > 0 && !LuaPort_FrameSpent() && m_input.Pop(&event, &block)) {
        --due;
        // One event's routing is one entry of page work: begun with budget
        // left, it has one call's time of its own, so that every handler
        // it reaches (the release's, then the tapped button's) runs instead
        // of being cut at its first instruction by the budget the first
        // one spent.
        const bool work = LuaPort_BeginPageWork();
        RouteInput(event, block);
        if (work) LuaPort_EndPageWork();
        block.Reset();
    }
    // The budget ran out with input waiting: its moves merge, so the page
    // hears the latest position of each run and the elements the path.
    if (due > 0 && LuaPort_FrameSpent()) m_input.MergeWaitingMoves();
}
