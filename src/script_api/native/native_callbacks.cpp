/*
 * Keeps the process-wide list of named callbacks that the shell delivers late answers to, and
 * forwards service calls to the shell's dispatcher. Entries are appended at the tail of g_head and
 * found by name with Str_ICmp. Registering a name first removes every earlier entry of it, so each
 * name has at most one entry. Delivery raises an entry's busy count around the handler call.
 * Remove only marks a busy entry unlinked, and NativeCbNotify frees it once the count is back to
 * zero, so a handler may remove or replace its own name.
 */
#include "script_api/native/native_callbacks.h"

#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"

namespace {

NativeCallback* g_head = nullptr;

// The handler's release runs before the handler record is freed, because it reads handler->context
// from that record.
void FreeEntry(NativeCallback* entry) {
    if (entry->handler) {
        if (entry->handler->release) entry->handler->release(entry->handler->context);
        Mem_Free(entry->handler);
    }
    Mem_Free(entry->name);
    Mem_Free(entry);
}

// Takes the entry out of the list; frees it unless a delivery holds it.
void Remove(NativeCallback* entry) {
    // Walking a pointer to each link unlinks the head and a middle entry in the same way.
    for (NativeCallback** link = &g_head; *link; link = &(*link)->next) {
        if (*link != entry) continue;
        *link = entry->next;
        entry->next = nullptr;
        if (entry->busy > 0)
            entry->unlinked = 1;
        else
            FreeEntry(entry);
        return;
    }
}

}  // namespace

NativeCallback* NativeCbFind(const char* name) {
    if (!name) return nullptr;
    for (NativeCallback* entry = g_head; entry; entry = entry->next)
        if (Str_ICmp(entry->name, name) == 0) return entry;
    return nullptr;
}

int NativeCbUnregister(const char* name) {
    NativeCallback* entry = NativeCbFind(name);
    if (!entry) return 0;
    Remove(entry);
    return 1;
}

int NativeCbUnregisterEntry(NativeCallback* entry) {
    for (NativeCallback* e = g_head; e; e = e->next) {
        if (e != entry) continue;
        Remove(entry);
        return 1;
    }
    return 0;
}

int NativeCbRegister(char* name, NativeHandler* handler) {
    auto* entry = name && handler
                      ? static_cast<NativeCallback*>(Mem_Calloc(1, sizeof(NativeCallback)))
                      : nullptr;
    // On failure the function frees whatever it was given, so the caller never frees name or
    // handler after the call.
    if (!entry) {
        if (handler && handler->release) handler->release(handler->context);
        Mem_Free(handler);
        Mem_Free(name);
        return 0;
    }
    // NativeCbUnregister removes only the first match, so the loop repeats until no entry of that
    // name is left.
    while (NativeCbUnregister(name)) {
    }
    entry->name = name;
    entry->handler = handler;
    NativeCallback** link = &g_head;
    while (*link) link = &(*link)->next;
    *link = entry;
    return 1;
}

void NativeCbNotify(const char* name, const char* text) {
    NativeCallback* entry = NativeCbFind(name);
    if (!entry || !entry->handler || !entry->handler->function) return;
    ++entry->busy;
    entry->handler->function(entry->handler->context, text);
    --entry->busy;
    // The entry is freed here only when the last running delivery returns and the entry was
    // removed during it.
    if (entry->busy == 0 && entry->unlinked) FreeEntry(entry);
}

void NativeCbFreeAll() {
    while (g_head) Remove(g_head);
}

int64_t NativeCbCount() {
    int64_t n = 0;
    for (NativeCallback* entry = g_head; entry; entry = entry->next) ++n;
    return n;
}

char* NativeCallString(const char* service, const char* action, const char* parameters, int64_t,
                       const char* callback) {
    // Nulls become empty strings, and the element is not passed on: 0 is sent in its place. When
    // the shell has no PluginExec, the caller gets a copy of the empty text.
    const char* answer =
        ObjC().PluginExec
            ? ObjC().PluginExec(service ? service : "", action ? action : "",
                                parameters ? parameters : "", 0, callback ? callback : "")
            : nullptr;
    char* copy = Str_Dup(answer ? answer : "");
    return copy;
}
