#pragma once
// State shared by the files of the component system. Not for other callers.
#include <atomic>
#include <cstdint>

#include "platform/component/component.h"
#include "platform/containers/array.h"
#include "platform/threads/thread.h"

struct HookEntry;
struct Mutex;

// One cross-thread message waiting for the owner thread's next frame. The
// platform has no waitable events, so the sender polls the done flag.
struct ComponentRequest {
    CToy* target;             // null for a broadcast
    int message;
    _tagDISPPARAMS* params;   // the sender's copy (or, for a broadcast, its own list)
    bool ownsParams;          // params is a copy that goes with the request
    _tagVARIANT* result;      // may be null
    bool broadcast;           // to every live instance whose class has the flags
    uint64_t broadcastFlags;
    int answer;               // the receiver's whole answer
    std::atomic<uint8_t> done;
    uint8_t freeWhenDone;
};

class ComponentInstanceManager : public BaseClass {
public:
    ComponentInstanceManager() : instances(128), queue(128) {}

    CPtrArray instances;  // live CToys in creation order
    CPtrArray queue;      // ComponentRequests, oldest first
    ThreadHandle owner{};
    HookEntry* frameHook = nullptr;
    bool shuttingDown = false;
};

namespace component_internal {

// Registered classes (CMold) in registration order, names unique ignoring
// ASCII case.
using ComponentClassList = CPtrArray;
// Written only on the owner thread during start-up, read without a lock
// afterwards.
extern ComponentClassList* g_classes;
// Guarded by global lock 5, like everything it holds.
extern ComponentInstanceManager* g_manager;

Mutex* Lock();
CMold* MoldAt(int64_t index);
// Lookup ignoring ASCII case.
CMold* FindMold(const WChar* name);
// Whether the instance is in the live list (takes the lock).
bool IsLive(const CToy* instance);
// True when the caller is the owner thread or no owner is recorded.
bool OnOwnerThread();

// Calls OnMessage of the instance when it is live; 0 otherwise.
int DeliverTo(CToy* instance, int message, _tagDISPPARAMS* params, _tagVARIANT* result);
// Calls OnMessage of every live instance whose class has all the flags.
void DeliverToAll(uint64_t flags, int message, _tagDISPPARAMS* params, _tagVARIANT* result);

// The frame hook that delivers queued requests.
int OnFrameEvent(void* user, int code, int64_t a, int64_t b);
// Answers every queued request with 0 (the caller holds the lock).
void FailQueuedRequests(ComponentInstanceManager* manager);

// Repository: sets or clears the enabled flag from the file (no file: no
// change), and rewrites the file from the class list (1 written).
void ReadEnabledState(CMold* mold);
int WriteRepository();

}  // namespace component_internal
