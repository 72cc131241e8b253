#include "engine/script/script_timer.h"

#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"

namespace {
CLTimer* g_instance = nullptr;
}  // namespace

CLTimer::CTask::CTask(lua_State* state, int64_t id, uint64_t due, const char* name)
    : m_state(state), m_id(id), m_due(due), m_name(Str_Dup(name)) {}

CLTimer::CTask::~CTask() { Mem_Free(m_name); }

CLTimer::CLTimer() : m_tasks(128) {}

CLTimer::~CLTimer() {
    for (int64_t i = m_tasks.GetSize() - 1; i >= 0; --i) delete GetTask(i);
    m_tasks.SetLength(0);
}

CLTimer* CLTimer::GetInstance() {
    if (!g_instance) {
        // The service is the engine's, whichever page asked for it first;
        // each timer is charged to the page that sets it.
        MemNoCharge own;
        g_instance = new CLTimer();
    }
    return g_instance;
}

bool CLTimer::HasInstance() { return g_instance != nullptr; }

void CLTimer::DestroyInstance() {
    CLTimer* instance = g_instance;
    g_instance = nullptr;
    delete instance;
}

uint64_t CLTimer::Now() {
    uint32_t tick = Sys_GetTickMs();
    if (!m_clockStarted) {
        m_clockStarted = true;
        m_clock = tick;
    } else {
        uint32_t step = tick - m_lastTick;  // right across the wrap
        if (step < 0x80000000u) m_clock += step;
    }
    m_lastTick = tick;
    return m_clock;
}

int CLTimer::SetTimer(lua_State* state, int64_t id, int64_t delayMs, const char* name) {
    if (!name) return 0;
    uint64_t due = Now() + static_cast<uint64_t>(delayMs > 0 ? delayMs : 0);
    auto* task = new CTask(state, id, due, name);
    if (!task || !task->m_name) {
        delete task;
        return 0;
    }
    // After every task due at the same time or earlier.
    int64_t low = 0, high = m_tasks.GetSize();
    while (low < high) {
        int64_t middle = low + (high - low) / 2;
        if (GetTask(middle)->m_due > due)
            high = middle;
        else
            low = middle + 1;
    }
    if (m_tasks.InsertAt(low, task) <= 0) {
        delete task;
        return 0;
    }
    return 1;
}

int CLTimer::KillTimer(lua_State* state, int64_t id) {
    for (int64_t i = 0; i < m_tasks.GetSize(); ++i) {
        CTask* task = GetTask(i);
        if (task->m_state == state && task->m_id == id) {
            m_tasks.RemoveAt(i);
            delete task;
            break;
        }
    }
    return 1;
}

int CLTimer::KillAll(lua_State* state) {
    for (int64_t i = m_tasks.GetSize() - 1; i >= 0; --i) {
        CTask* task = GetTask(i);
        if (task->m_state == state) {
            m_tasks.RemoveAt(i);
            delete task;
        }
    }
    return 1;
}

void CLTimer::Fire() {
    uint64_t now = Now();
    int64_t budget = m_tasks.GetSize() + kMaxAddedPerPass;
    while (m_tasks.GetSize() > 0 && budget-- > 0) {
        CTask* task = GetTask(0);
        if (now < task->m_due) break;
        // Page code has spent the frame's time: the tasks still due stay
        // first in the list and fire in the next frame, in their order.
        if (LuaPort_FrameSpent()) break;
        m_tasks.RemoveAt(0);
        // A state without a host (its page is gone, or a coroutine) is skipped.
        if (CScript* host = CScript::FromState(task->m_state))
            host->CallFunction_Timer(task->m_name, task->m_id);
        bool serviceAlive = g_instance == this;  // a callback may end the service
        delete task;
        if (!serviceAlive) return;
    }
}
