#pragma once
// One-shot script timers: SetTimer(id, delay, name) calls the global function
// name(id) of the script that set it once the delay has passed. The frame is
// the only clock: due timers fire from the engine tick (ScriptTick), in due
// order, and timers set at the same moment with the same delay fire in the
// order they were set. All of them share the frame's time budget with the
// rest of its page code.
//
// A page may set as many timers as it likes, so the tasks are work kept for
// later (graphics/core/app_queue.h): each is charged to the application of
// the page that set it, and an application has at most kTasksPerApp of them
// pending; past that SetTimer sets nothing (and raises an error the page can
// catch). Setting, firing and cancelling a task each take a time that grows
// with the logarithm of the tasks pending.
#include <cstdint>
#include <set>

#include "graphics/core/app_queue.h"
#include "platform/base/base_class.h"

struct lua_State;

class CLTimer : public BaseClass {
public:
    class CTask : public BaseClass {
    public:
        CTask(lua_State* state, int64_t id, uint64_t due, const char* name);
        ~CTask() override;
        CTask(const CTask&) = delete;
        CTask& operator=(const CTask&) = delete;

        lua_State* m_state;  // the state the script function received
        int64_t m_id;
        uint64_t m_due;  // on the service's 64-bit millisecond clock
        char* m_name;    // private copy of the global function's name
        uint64_t m_order = 0;  // set order: among equal due times, the first set fires first
        int32_t m_app = -1;    // the application charged, and what it was charged
        uint64_t m_charge = 0;
    };

    // The service, created on first use; null only when out of memory.
    static CLTimer* GetInstance();
    // Whether the service exists (it is not created by asking).
    static bool HasInstance();
    // Deletes every pending task, then the service.
    static void DestroyInstance();

    // Adds a task due delay milliseconds from now (a negative delay counts as
    // 0), for the acting application (app_ledger.h); 1, or 0 when the name is
    // null, the application has kTasksPerApp tasks pending, or memory (its
    // ceiling's or the engine's) ran out. Ids may repeat.
    int SetTimer(lua_State* state, int64_t id, int64_t delayMs, const char* name);
    // Removes the first pending task (in due order) of the state with the id;
    // 1 whether there was one or not.
    int KillTimer(lua_State* state, int64_t id);
    // Removes every pending task of the state; 1.
    int KillAll(lua_State* state);
    // Calls every due task. A task set by a callback with delay 0 is due at
    // once and fires in the same pass; a pass fires at most the tasks pending
    // at its start plus kMaxAddedPerPass, so a callback that keeps setting
    // itself again cannot hold the frame forever. Once page code has spent
    // the frame's time budget (LuaPort_FrameSpent) the pass stops: the
    // tasks still due fire in the next frame, in the same order. A task
    // whose call cannot be made (its page's memory has no room for the call
    // itself) stays pending, in its place, with the other due tasks of its
    // application, and is called in a later pass once there is room: a page
    // at its ceiling still gets its timers once it frees room.
    void Fire();

    int64_t GetCount() const { return static_cast<int64_t>(m_byDue.size()); }
    // The tasks of the application pending now.
    int64_t CountFor(int32_t app) const { return m_quota.Count(app); }

    static constexpr int64_t kMaxAddedPerPass = 1000;
    // The applications a pass remembers as having no room for a call; past
    // that many, the tasks of others simply try.
    static constexpr int kFullApps = 16;
    static constexpr int64_t kTasksPerApp = 8192;

private:
    CLTimer();
    ~CLTimer() override;

    // Milliseconds on a 64-bit clock built from the 32-bit engine tick: each
    // reading adds the ticks since the last one, so the wrap of the tick
    // every 49.7 days never stops a timer. A tick that went back (the wall
    // clock was set back) adds nothing.
    uint64_t Now();
    // Takes the task out of both orders and gives back its charge; the
    // caller deletes it.
    void Forget(CTask* task);

    // Firing order: due time, then set order.
    struct ByDue {
        bool operator()(const CTask* a, const CTask* b) const {
            return a->m_due != b->m_due ? a->m_due < b->m_due : a->m_order < b->m_order;
        }
    };
    // Lookup order: state, id, then firing order.
    struct ByOwner {
        bool operator()(const CTask* a, const CTask* b) const;
    };

    std::set<CTask*, ByDue> m_byDue;
    std::set<CTask*, ByOwner> m_byOwner;
    AppQuota m_quota{kTasksPerApp};
    uint64_t m_setCount = 0;
    bool m_clockStarted = false;
    uint32_t m_lastTick = 0;
    uint64_t m_clock = 0;
};
