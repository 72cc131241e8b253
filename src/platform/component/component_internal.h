#pragma once
// State shared by the files of the component system. Not for other callers.
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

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

// The live instances in creation order. Finding and taking out an instance
// take constant time: a taken instance leaves an empty slot, and the list is
// packed once half of it is empty. A page may make hundreds of thousands of
// instances, and releasing them all (at exit, oldest or newest first) is
// linear in their number.
class ComponentInstanceList {
public:
    // false when memory ran out (nothing added).
    bool Add(CToy* toy);
    bool Contains(const CToy* toy) const { return at_.count(toy) != 0; }
    // false when the instance is not in the list.
    bool Remove(const CToy* toy);
    // Slots in creation order; an empty one holds null.
    int64_t Slots() const { return static_cast<int64_t>(slots_.size()); }
    CToy* At(int64_t slot) const { return slots_[static_cast<size_t>(slot)]; }
    // The newest live instance, or null.
    CToy* Newest() const { return slots_.empty() ? nullptr : slots_.back(); }
    int64_t Count() const { return static_cast<int64_t>(at_.size()); }

private:
    void Pack();

    std::vector<CToy*> slots_;
    std::unordered_map<const CToy*, size_t> at_;
    size_t empty_ = 0;
};

class ComponentInstanceManager : public BaseClass {
public:
    ComponentInstanceManager() : queue(128) {}

    ComponentInstanceList instances;  // live CToys in creation order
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
