/*
 * Wraps pthread recursive mutexes behind an opaque Mutex record. It provides a fixed table of
 * statically initialised global locks fetched by index, heap-made locks from Mutex_Create, lock
 * and unlock calls that ignore null, and CLock, which holds a mutex for a scope.
 */
#include "platform/threads/lock.h"

#include <pthread.h>

struct Mutex {
    pthread_mutex_t m;
};

namespace {
// Initialised statically, so the locks exist before any constructor runs;
// never destroyed, so a thread still running at exit cannot meet a dead lock.
Mutex g_locks[kGlobalLockCount] = {
    {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP}, {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP},
    {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP}, {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP},
    {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP}, {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP},
    {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP},
};
}  // namespace

Mutex* Sys_GetMutex(int index) {
    // An index outside 0..kGlobalLockCount-1 answers null, which the lock functions then ignore.
    if (index < 0 || index >= kGlobalLockCount) return nullptr;
    return &g_locks[index];
}

Mutex* Mutex_Create() {
    auto* mutex = static_cast<Mutex*>(Mem_Alloc(sizeof(Mutex)));
    if (!mutex) return nullptr;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Made recursive like the global locks, so the owning thread may lock it again; each lock
    // needs its own unlock.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    int failed = pthread_mutex_init(&mutex->m, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (failed) return static_cast<Mutex*>(Mem_Free(mutex));
    return mutex;
}

void Mutex_Destroy(Mutex* mutex) {
    // Only the pthread mutex is destroyed; the block stays allocated.
    if (mutex) pthread_mutex_destroy(&mutex->m);
}

void Mutex_Lock(Mutex* mutex) {
    if (mutex) pthread_mutex_lock(&mutex->m);
}

void Mutex_Unlock(Mutex* mutex) {
    if (mutex) pthread_mutex_unlock(&mutex->m);
}

CLock::CLock(Mutex* mutex) : mutex_(mutex) { Mutex_Lock(mutex_); }

CLock::~CLock() { Unlock(); }

void CLock::Unlock() {
    Mutex_Unlock(mutex_);
    // Cleared so that the destructor's call after an early Unlock does nothing.
    mutex_ = nullptr;
}
