#pragma once
// Prioritised handler lists through which the shell hands input and device
// events to whoever registered (engine, component system, network manager).
// Four process-wide lists: key, system (pointer events
// 5 down, 6 up, 7 move, 8 long press with value a = x | y << 16), object
// (multi-touch event 18 with a TouchSet) and event (frame event 13 and device
// events). Handlers run in descending priority, earlier registrations first
// among equals, until one answers non-zero.
//
// Dispatch may come from several threads (the network threads post through
// Hook_PostPacked) while the main thread registers; no lock is held while a
// handler runs, and an entry removed during a dispatch is never called again
// and is freed once no dispatch is walking its list.
#include <cstdint>

struct TouchSet;

// (user data, code, value a, value b) -> non-zero when handled.
using HookHandler = int (*)(void* user, int code, int64_t a, int64_t b);

struct HookEntry {
    int64_t priority;  // larger runs earlier
    HookHandler handler;
    void* user;
    HookEntry* next;
};

// Each answers the new entry (null when out of memory).
HookEntry* Hook_AddKey(int64_t priority, HookHandler handler, void* user);
HookEntry* Hook_AddSystem(int64_t priority, HookHandler handler, void* user);
HookEntry* Hook_AddObject(int64_t priority, HookHandler handler, void* user);
HookEntry* Hook_AddEvent(int64_t priority, HookHandler handler, void* user);

// Unlinks and frees the entry; null or an entry of another list is ignored.
void Hook_RemoveKey(HookEntry* entry);
void Hook_RemoveSystem(HookEntry* entry);
void Hook_RemoveObject(HookEntry* entry);
void Hook_RemoveEvent(HookEntry* entry);

// Each answers 1, whether or not a handler took the event.
int Hook_DispatchSystem(int code, int64_t a, int64_t b);
// A key of a host that has keys (the desktop window): code = the key event
// kind (9 down, 10 up), value a = the key code.
int Hook_DispatchKey(int code, int64_t a, int64_t b);
// Code 18 with value a = the touch set, value b = 0.
int Hook_DispatchObject(TouchSet* touchSet);
int Hook_DispatchEvent(int code, int64_t a, int64_t b);
// Event code = packed & 0xFFFF, value a = packed >> 16 (unsigned), value b = data.
int Hook_PostPacked(uint32_t packed, int64_t data);

// Frees every entry of every list (process exit).
void Hook_FreeAll();
