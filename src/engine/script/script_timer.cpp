#include "engine/script/script_timer.h"

#include <functional>
#include <new>

#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "platform/base/host_notes.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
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
    // Tasks whose call could not be made for want of room stay where they
    // are, first in their order; the pass goes on after the last of them.
    // Kept by its place, not by the task: a handler may delete it.
    bool passed = false;
    CTask after(nullptr, 0, 0, nullptr);
    // The applications without room in this pass: their other tasks wait
    // with them rather than each trying again.
    int32_t full[kFullApps];
    int fullCount = 0;
    auto isFull = [&](int32_t app) {
        for (int i = 0; i < fullCount; ++i)
            if (full[i] == app) return true;
        return false;
    };
    while (budget-- > 0) {
        auto next = passed ? m_byDue.upper_bound(&after) : m_byDue.begin();
        if (next == m_byDue.end()) break;
        CTask* task = *next;
        if (now < task->m_due) break;
        // Page code has spent the frame's time: the tasks still due stay
        // first and fire in the next frame, in their order.
        if (LuaPort_FrameSpent()) break;
        if (isFull(task->m_app)) {
            after.m_due = task->m_due;
            after.m_order = task->m_order;
            passed = true;
            continue;
        }
        // Out of both orders while its handler runs, the nodes kept: a task
        // whose call cannot be made goes back without allocating anything.
        auto dueNode = m_byDue.extract(next);
        auto ownerNode = m_byOwner.extract(task);
        // Its place among the application's pending timers is free while
        // its handler runs (the handler may set one more in its stead); its
        // bytes stay charged until it is gone, so the room the call finds is
        // the room its page has.
        m_quota.Give(task->m_app, 0);
        bool unmade = false;
        // A state without a host (its page is gone, or a coroutine) is skipped.
        if (CScript* host = CScript::FromState(task->m_state))
            host->CallFunction_Timer(task->m_name, task->m_id, &unmade);
        if (g_instance != this) {  // a callback ended the service
            AppLedger_Uncharge(task->m_app, task->m_charge);
            delete task;
            return;
        }
        // Kept only while its page is there: no page code ran, but the
        // safe point may have closed a page released meanwhile.
        if (unmade && CScript::FromState(task->m_state)) {
            // Made when its application has room again: the next frame's
            // pass asks first. The host hears of it once.
            char note[192];
            Str_NFormat(note, sizeof note,
                        "timer %s waits: its page's memory has no room for the call",
                        task->m_name ? task->m_name : "?");
            HostNotes_Once("page code", 0, note);
            m_byDue.insert(std::move(dueNode));
            m_byOwner.insert(std::move(ownerNode));
            m_quota.Restore(task->m_app, 0);
            after.m_due = task->m_due;
            after.m_order = task->m_order;
            passed = true;
            if (fullCount < kFullApps) full[fullCount++] = task->m_app;
            continue;
        }
        AppLedger_Uncharge(task->m_app, task->m_charge);
        delete task;
    }
}
