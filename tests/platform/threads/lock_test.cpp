/*
 * Checks the platform lock layer: the fixed table of global mutexes from Sys_GetMutex, recursive
 * and mutually exclusive locking through the scoped CLock, early release with CLock::Unlock, and
 * what the thread and event calls answer for self, zero and null handles. In the counting test,
 * two threads share one Counter by pointer. Both threads are joined before the count is read, so
 * the total is checked only after every increment is done.
 */
#include "platform/threads/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "platform/base/mem.h"
#include "platform/threads/thread.h"

TEST(Lock, SevenDistinctGlobalLocks) {
    std::set<Mutex*> seen;
    // Each index from 0 to kGlobalLockCount - 1 must give the same non-null mutex every time it is
    // asked. The set keeps only distinct pointers, so a size of 7 means no two indices share a
    // mutex.
    for (int i = 0; i < kGlobalLockCount; ++i) {
        ASSERT_NE(Sys_GetMutex(i), nullptr) << i;
        seen.insert(Sys_GetMutex(i));
        EXPECT_EQ(Sys_GetMutex(i), Sys_GetMutex(i));
    }
    EXPECT_EQ(seen.size(), 7u);
    // The indices -1 and 7 lie just outside the table, so they give null.
    EXPECT_EQ(Sys_GetMutex(-1), nullptr);
    EXPECT_EQ(Sys_GetMutex(7), nullptr);
    Mutex_Lock(nullptr);  // nothing to lock
    Mutex_Unlock(nullptr);
}

namespace {
struct Counter {
    Mutex* mutex;
    int64_t value = 0;
};

void* CountUnderLock(void* argument) {
    auto* counter = static_cast<Counter*>(argument);
    // Each of the two threads adds 20000. The total reaches 40000 only if no increment is lost to
    // the other thread and the nested lock does not deadlock its owner.
    for (int i = 0; i < 20000; ++i) {
        CLock outer(counter->mutex);
        CLock inner(counter->mutex);  // the owner may take it again
        ++counter->value;
    }
    return nullptr;
}
}  // namespace

TEST(Lock, LocksAreRecursiveAndExclude) {
    // The same check runs on global mutex 1 and on a newly created mutex. Only the created one is
    // destroyed and then released with Mem_Free.
    for (Mutex* mutex : {Sys_GetMutex(1), Mutex_Create()}) {
        ASSERT_NE(mutex, nullptr);
        Counter counter{mutex};
        ThreadHandle a = Thread_Create(CountUnderLock, &counter);
        ThreadHandle b = Thread_Create(CountUnderLock, &counter);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        // Thread_Join answers 1 for a thread it has joined.
        EXPECT_EQ(Thread_Join(a), 1);
        EXPECT_EQ(Thread_Join(b), 1);
        EXPECT_EQ(counter.value, 40000);
        if (mutex != Sys_GetMutex(1)) {
            Mutex_Destroy(mutex);
            Mem_Free(mutex);
        }
    }
}

TEST(Lock, ScopedLockReleasesEarlyOnce) {
    Mutex* mutex = Sys_GetMutex(4);
    {
        CLock hold(mutex);
        // After the first Unlock, the guard must neither release again nor release at scope end.
        // The probe thread below can take the mutex only if it is fully free.
        hold.Unlock();
        hold.Unlock();  // forgotten after the first release
    }
    std::atomic<bool> taken{false};
    struct Probe {
        Mutex* mutex;
        std::atomic<bool>* taken;
    } probe{mutex, &taken};
    ThreadHandle t = Thread_Create(
        [](void* p) -> void* {
            auto* probe = static_cast<Probe*>(p);
            CLock hold(probe->mutex);
            *probe->taken = true;
            return nullptr;
        },
        &probe);
    ASSERT_NE(t, 0u);
    Thread_Join(t);
    EXPECT_TRUE(taken);
    CLock none(nullptr);  // a null mutex is nothing to hold
}

TEST(Thread, SelfJoinAndStubs) {
    EXPECT_TRUE(Thread_IsSelf(Thread_Self()));
    // Joining the calling thread and joining handle 0 both answer 0.
    EXPECT_EQ(Thread_Join(Thread_Self()), 0);
    EXPECT_EQ(Thread_Join(0), 0);
    EXPECT_EQ(Thread_Create(nullptr, nullptr), 0u);
    EXPECT_EQ(Thread_Cancel(Thread_Self()), 0);
    EXPECT_EQ(Thread_Kill(Thread_Self(), 0), 1);  // signal 0 only checks the thread
    EXPECT_EQ(Event_Create(), nullptr);
    Event_Set(nullptr);
    Event_Wait(nullptr, 10);
    Event_Free(nullptr);
}
