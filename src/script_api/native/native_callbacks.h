#pragma once
// The native callback registry: named entries into which the shell delivers
// the late answers of its services (a push token, a purchase result, a chosen
// date) by name, and the call that reaches the shell's service dispatcher.
//
// One list for the process, in registration order; names compare ignoring
// ASCII case. An entry owns its name, its handler record and the handler's
// context. An entry being delivered to stays alive until its delivery
// returns, even when the handler removes or replaces it meanwhile. Main
// thread only: the shell moves answers that arrive elsewhere to the main
// thread first.
#include <cstdint>

struct NativeHandler {
    void* context;
    void (*function)(void* context, const char* text);
    void (*release)(void* context);  // frees the context; may be null
};

struct NativeCallback {
    char* name;
    NativeHandler* handler;
    NativeCallback* next;
    int32_t busy;      // deliveries running
    int32_t unlinked;  // removed while busy: freed when the last one returns
};

// Removes every entry of that name, then appends {name, handler}; the entry
// takes both over (from Mem_Alloc). 1, or 0 for a null name or handler
// (both freed).
int NativeCbRegister(char* name, NativeHandler* handler);
// Removes the first entry of that name; 1 when one was removed.
int NativeCbUnregister(const char* name);
// Removes that entry when it is still in the list; 1 when it was.
int NativeCbUnregisterEntry(NativeCallback* entry);
// The first entry of that name, or null (also for a null name).
NativeCallback* NativeCbFind(const char* name);
// Delivers the text (the caller's) to the entry of that name, if any.
void NativeCbNotify(const char* name, const char* text);
// Frees every entry (entries being delivered to go when their delivery ends).
void NativeCbFreeAll();
// Number of entries in the list (tests).
int64_t NativeCbCount();

// A new copy (Mem_Free) of the answer of the shell's service dispatcher for
// (service, action, parameters, callback name); the element is not handed
// on. The empty text when the shell answers none.
char* NativeCallString(const char* service, const char* action, const char* parameters,
                       int64_t element, const char* callback);

// The handler of LuaToJavaExec's registrations: calls the page's global
// function with the text while the page is open; the registration then goes
// unless it was made to be kept (and its page is still open).
void LuaToJavaExec_OnResult(void* context, const char* text);
