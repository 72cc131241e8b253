#pragma once
// The registry of live objects that scripts hold by handle. A script handle
// is an address, and a script can write any number, so before an object is
// touched its handle is looked up here among the live objects of its kind;
// an unknown or stale handle is treated as none. The lookup never reads the
// object itself.
//
// Kinds whose liveness another part already tracks are answered from there:
// elements from the engine state's live-element set, stores from the store
// set, component instances from the component system (those of the engine's
// own classes are none of a script's), script states from the script host. The other kinds are
// added by the code that hands the object to scripts and removed when it frees the object: argument
// lists while a handler runs (the script host lends them), XML nodes and JSON trees, list layout
// snapshots, animations and zip extractions.
//
// Main thread only.
#include <cstdint>

enum ScriptHandleKind : int {
    kHandleElement = 0,
    kHandleXmlNode,
    kHandleJsonTree,
    kHandleStore,
    kHandleComponent,
    kHandleArgList,
    kHandleLayout,
    kHandleAnimation,
    kHandleState,
    kHandleUnzip,
    kHandleKindCount,
};

// Counts one more hold of the object under the kind; owner (may be null)
// groups objects that go together, such as the nodes of one XML tree. 1, or
// 0 for a null object, a kind answered elsewhere, or no memory.
int ScriptHandles_Add(ScriptHandleKind kind, const void* object, const void* owner = nullptr);
// Drops one hold; the object is unknown once none is left. 1 when it was
// known.
int ScriptHandles_Remove(ScriptHandleKind kind, const void* object);
// Forgets every object of the kind with that owner; the number forgotten.
int64_t ScriptHandles_RemoveOwned(ScriptHandleKind kind, const void* owner);
// Forgets the object whatever its count of holds. 1 when it was known.
int ScriptHandles_Forget(ScriptHandleKind kind, const void* object);
// The objects of the kind registered with that owner, in a new Mem_Alloc'ed
// array through *objects (null when there are none); the number of them, or
// -1 when memory runs out.
int64_t ScriptHandles_ListOwned(ScriptHandleKind kind, const void* owner, const void*** objects);
// Whether the address names a live object of the kind.
bool ScriptHandles_IsLive(ScriptHandleKind kind, const void* object);
// Forgets every registered object (engine shutdown, tests).
void ScriptHandles_Clear();
// Registered objects of the kind (0 for the kinds answered elsewhere).
int64_t ScriptHandles_Count(ScriptHandleKind kind);
