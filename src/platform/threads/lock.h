#pragma once
// Recursive mutexes and the table of global locks fetched by index. Fixed
// uses: 0 the network manager's queues, 2 the memory-file table, 3 the image
// pool, 5 the component instance list and its cross-thread queue, 6 the HTTP
// client's global header table; 1 and 4 are free. No code path holds two
// global locks at once.
#include <cstdint>

#include "platform/base/base_class.h"

struct Mutex;

constexpr int kGlobalLockCount = 7;

// The global mutex of index 0..6; null for any other index.
Mutex* Sys_GetMutex(int index);

// A new recursive mutex in a block from Mem_Alloc; null when out of memory.
Mutex* Mutex_Create();
// Destroys the mutex; the owner frees the block with Mem_Free.
void Mutex_Destroy(Mutex* mutex);
// Recursive locking by the owning thread is allowed; null is ignored.
void Mutex_Lock(Mutex* mutex);
void Mutex_Unlock(Mutex* mutex);

// Holds a mutex for a scope; a null mutex is nothing to hold.
class CLock : public BaseClass {
public:
    explicit CLock(Mutex* mutex);
    ~CLock() override;
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;
    // Releases early and forgets the mutex.
    void Unlock();

private:
    Mutex* mutex_;
};
