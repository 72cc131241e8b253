// The frame's input turn: the hooks queue what the host hands the engine,
// and the frame routes it on its budget, in the order it came.
#include "engine/core/engine.h"
#include "engine/script/lua_port.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/host_notes.h"
#include "platform/time/clock.h"

namespace {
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

void CEngine::NoteInputRefused() {
    HostNotes_Once("input", 0,
                   "pointer and key events were refused: the application had as many waiting "
                   "as it may, none of them a move");
}

int CEngine::QueuePointer(int code, int64_t a, int64_t b) {
    InputEvent event = Arrived(InputSource::kPointer, code, a, b);
    if (code == kPointerDown || code == kPointerMove) {
        // The finger speed is measured at arrival, not at dispatch.
        event.samples = 1;
        event.sample[0] = InputSample{static_cast<int32_t>(a & 0xFFFF),
                                      static_cast<int32_t>((a >> 16) & 0xFFFF), Sys_GetTickMs()};
    }
    if (m_input.Push(event)) return 1;
    NoteInputRefused();
    return 0;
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
    if (m_input.Push(event)) return 1;
    NoteInputRefused();
    return 0;
}

int CEngine::QueueKey(int kind, int code) {
    if (m_input.Push(Arrived(InputSource::kKey, kind, code, 0))) return 1;
    NoteInputRefused();
    return 0;
}

void CEngine::RouteInput(InputEvent& event) {
    switch (event.source) {
        case InputSource::kPointer:
            RoutePointer(event.code, event.a, event.b, event.sample, event.samples);
            break;
        case InputSource::kPointerMessage:
            OnTouch(event.code, static_cast<int>(event.a), static_cast<int>(event.b));
            break;
        case InputSource::kTouches:
            OnMultiTouch(&event.set);
            break;
        case InputSource::kKey:
            OnKey(event.code, static_cast<int>(event.a));
            break;
    }
}

void CEngine::RunInput() {
    // What arrives while these are routed (a handler that lets the host
    // pump its events) waits for the next frame.
    int64_t due = m_input.Size();
    InputEvent event;
    while (due-- > 0 && !LuaPort_FrameSpent() && m_input.Pop(&event)) {
        // One event's routing is one entry of page work: begun with budget
        // left, it has one call's time of its own, so that every handler
        // it reaches (the release's, then the tapped button's) runs instead
        // of being cut at its first instruction by the budget the first
        // one spent.
        const bool work = LuaPort_BeginPageWork();
        RouteInput(event);
        if (work) LuaPort_EndPageWork();
    }
}
