/*
 * Keeps four prioritised, singly linked handler lists, each guarded by its own mutex, and
 * dispatches without holding that mutex while a handler runs. Add inserts by priority and Remove
 * unlinks. Bury either frees an entry at once or, while any Dispatch is walking that list, nulls
 * the entry's handler and parks it in the graveyard, which the last walker to finish empties. The
 * public Hook_ functions only choose the list.
 */
#include "platform/threads/hook.h"

#include <mutex>

#include "platform/base/mem.h"

namespace {
struct HookList {
    std::mutex mutex;
    HookEntry* head = nullptr;
    // Dispatches walking this list right now; while any runs, removed entries
    // wait in the graveyard with their next link intact, so a walker standing
    // on one can still move on.
    int walkers = 0;
    HookEntry* graveyard = nullptr;
};

HookList g_key, g_system, g_object, g_event;

// Removed entries share the next link with the list; the graveyard chains
// them through the user field instead, which nothing reads any more.
void Bury(HookList& list, HookEntry* entry) {
    // Nulled first so that a dispatch standing on this entry skips it.
    entry->handler = nullptr;
    if (list.walkers == 0) {
        Mem_Free(entry);
        return;
    }
    entry->user = list.graveyard;
    list.graveyard = entry;
}

void FreeGraveyard(HookList& list) {
    while (list.graveyard) {
        HookEntry* entry = list.graveyard;
        list.graveyard = static_cast<HookEntry*>(entry->user);
        Mem_Free(entry);
    }
}

// The allocation happens before the lock is taken; a failed one leaves the list unchanged.
HookEntry* Add(HookList& list, int64_t priority, HookHandler handler, void* user) {
    auto* entry = static_cast<HookEntry*>(Mem_Alloc(sizeof(HookEntry)));
    if (!entry) return nullptr;
    entry->priority = priority;
    entry->handler = handler;
    entry->user = user;
    std::lock_guard<std::mutex> hold(list.mutex);
    // Before the first entry of lower priority: equals keep registration order.
    HookEntry** link = &list.head;
    while (*link && (*link)->priority >= priority) link = &(*link)->next;
    entry->next = *link;
    *link = entry;
    return entry;
}

void Remove(HookList& list, HookEntry* entry) {
    if (!entry) return;
    std::lock_guard<std::mutex> hold(list.mutex);
    HookEntry** link = &list.head;
    while (*link && *link != entry) link = &(*link)->next;
    // An entry not found on this list is neither unlinked nor freed.
    if (!*link) return;
    *link = entry->next;
    Bury(list, entry);
}

int Dispatch(HookList& list, int code, int64_t a, int64_t b) {
    std::unique_lock<std::mutex> hold(list.mutex);
    ++list.walkers;
    for (HookEntry* entry = list.head; entry; entry = entry->next) {
        // Handler and user are read under the lock; the lock is then dropped for the call so that
        // a handler may add or remove entries, even on this list.
        HookHandler handler = entry->handler;
        if (!handler) continue;
        void* user = entry->user;
        hold.unlock();
        int handled = handler(user, code, a, b);
        // After relocking, entry->next is still readable even if the entry was removed meanwhile,
        // because walkers is non-zero and Bury only parked it.
        hold.lock();
        if (handled) break;
    }
    // Only the last walker to leave frees the parked entries; the answer is 1 whatever the
    // handlers returned.
    if (--list.walkers == 0) FreeGraveyard(list);
    return 1;
}

void FreeList(HookList& list) {
    std::lock_guard<std::mutex> hold(list.mutex);
    HookEntry* entry = list.head;
    // The head is detached first and every entry is buried, so any entry a running dispatch stands
    // on waits until that dispatch ends.
    list.head = nullptr;
    while (entry) {
        HookEntry* next = entry->next;
        Bury(list, entry);
        entry = next;
    }
}
}  // namespace

HookEntry* Hook_AddKey(int64_t p, HookHandler h, void* u) { return Add(g_key, p, h, u); }
HookEntry* Hook_AddSystem(int64_t p, HookHandler h, void* u) { return Add(g_system, p, h, u); }
HookEntry* Hook_AddObject(int64_t p, HookHandler h, void* u) { return Add(g_object, p, h, u); }
HookEntry* Hook_AddEvent(int64_t p, HookHandler h, void* u) { return Add(g_event, p, h, u); }

void Hook_RemoveKey(HookEntry* entry) { Remove(g_key, entry); }
void Hook_RemoveSystem(HookEntry* entry) { Remove(g_system, entry); }
void Hook_RemoveObject(HookEntry* entry) { Remove(g_object, entry); }
void Hook_RemoveEvent(HookEntry* entry) { Remove(g_event, entry); }

int Hook_DispatchSystem(int code, int64_t a, int64_t b) { return Dispatch(g_system, code, a, b); }
int Hook_DispatchKey(int code, int64_t a, int64_t b) { return Dispatch(g_key, code, a, b); }

int Hook_DispatchObject(TouchSet* touchSet) {
    // The touch set pointer travels as value a through intptr_t.
    return Dispatch(g_object, 18, reinterpret_cast<intptr_t>(touchSet), 0);
}

int Hook_DispatchEvent(int code, int64_t a, int64_t b) { return Dispatch(g_event, code, a, b); }

int Hook_PostPacked(uint32_t packed, int64_t data) {
    // Example: packed 0x0002000D dispatches event code 13 with value a = 2.
    return Hook_DispatchEvent(static_cast<int>(packed & 0xFFFF), static_cast<int64_t>(packed >> 16),
                              data);
}

void Hook_FreeAll() {
    FreeList(g_key);
    FreeList(g_system);
    FreeList(g_object);
    FreeList(g_event);
}
