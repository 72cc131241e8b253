#include "engine/script/script_timer.h"

#include <functional>
#include <new>

#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"

namespace {
CLTimer* g_instance = nullptr;

// What a task costs its application besides its name: the task and a node
// in each of the two orders.
constexpr uint64_t kTaskBytes = sizeof(CLTimer::CTask) + 2 * 64;
}  // namespace

CLTimer::CTask::CTask(lua_State* state, int64_t id, uint64_t due, const char* name)
    : m_state(state), m_id(id), m_due(due), m_name(name ? Str_Dup(name) : nullptr) {}

CLTimer::CTask::~CTask() { Mem_Free(m_name); }

bool CLTimer::ByOwner::operator()(const CTask* a, const CTask* b) const {
    if (a->m_state != b->m_state) return std::less<const lua_State*>()(a->m_state, b->m_state);
    if (a->m_id != b->m_id) return a->m_id < b->m_id;
    return ByDue()(a, b);
}

CLTimer::CLTimer() = default;

CLTimer::~CLTimer() {
    while (!m_byDue.empty()) {
        CTask* task = *m_byDue.begin();
        Forget(task);
        delete task;
    }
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

void CLTimer::Forget(CTask* task) {
    m_byDue.erase(task);
    m_byOwner.erase(task);
    m_quota.Give(task->m_app, task->m_charge);
}

int CLTimer::SetTimer(lua_State* state, int64_t id, int64_t delayMs, const char* name) {
    if (!name) return 0;
    uint64_t due = Now() + static_cast<uint64_t>(delayMs > 0 ? delayMs : 0);
    const int32_t app = AppLedger_Acting();
    const uint64_t charge = kTaskBytes + Str_Len(name) + 1;
    if (!m_quota.Take(app, charge)) return 0;
    CTask* task = nullptr;
    {
        MemNoCharge counted;  // in charge, by the quota
        task = new CTask(state, id, due, name);
    }
    if (!task || !task->m_name) {
        delete task;
        m_quota.Give(app, charge);
        return 0;
    }
    task->m_app = app;
    task->m_charge = charge;
    // After every task due at the same time or earlier.
    task->m_order = ++m_setCount;
    bool filed = false;
    try {
        m_byDue.insert(task);
        m_byOwner.insert(task);
        filed = true;
    } catch (const std::bad_alloc&) {
    }
    if (!filed) {
        Forget(task);
        delete task;
        return 0;
    }
    return 1;
}

int CLTimer::KillTimer(lua_State* state, int64_t id) {
    // The first of the state's tasks with the id, in due order.
    CTask probe(state, id, 0, nullptr);
    auto found = m_byOwner.lower_bound(&probe);
    if (found != m_byOwner.end() && (*found)->m_state == state && (*found)->m_id == id) {
        CTask* task = *found;
        Forget(task);
        delete task;
    }
    return 1;
}

int CLTimer::KillAll(lua_State* state) {
    CTask probe(state, INT64_MIN, 0, nullptr);
    auto at = m_byOwner.lower_bound(&probe);
    while (at != m_byOwner.end() && (*at)->m_state == state) {
        CTask* task = *at++;
        Forget(task);
        delete task;
    }
    return 1;
}

void CLTimer::Fire() {
    uint64_t now = Now();
    int64_t budget = GetCount() + kMaxAddedPerPass;
    while (!m_byDue.empty() && budget-- > 0) {
        CTask* task = *m_byDue.begin();
        if (now < task->m_due) break;
        // Page code has spent the frame's time: the tasks still due stay
        // first and fire in the next frame, in their order.
        if (LuaPort_FrameSpent()) break;
        Forget(task);
        // A state without a host (its page is gone, or a coroutine) is skipped.
        if (CScript* host = CScript::FromState(task->m_state))
            host->CallFunction_Timer(task->m_name, task->m_id);
        bool serviceAlive = g_instance == this;  // a callback may end the service
        delete task;
        if (!serviceAlive) return;
    }
}
