#pragma once
// What a page's scripts make the engine hold counts against the memory
// ceiling of the page's application (ScriptLimits::stateMemoryBytes, over all
// the pages the application keeps), or is bounded.
//
// Native objects made for a script (XML and JSON trees behind handles, trees
// read while a document becomes a table) are charged to the script's state by
// their bytes: together with the state's own memory they stay under its
// ceiling, and a charge that would pass it (or leave the state less than 64 KB
// for its error and what follows) is refused, so the call fails with a script
// error instead of the machine running out of memory. The charge
// goes when the object goes, or when the state closes.
//
// Elements outlive calls and states and are freed with their trees, so they
// are bounded by number instead: an application holds at most one element per
// kScriptElementBytes of the ceiling (a million elements took 1.1 GB, about
// 1 KB each; at the default ceiling of 256 MB that is 262,144 elements, far
// more than any page shows). Script calls that make elements fail once the
// application holds that many and releasing its kept pages makes no room.
#include <lua.hpp>

#include <cstdint>

constexpr uint64_t kScriptElementBytes = 1024;

// Charges bytes for object to the state (the page's host state), and what
// the engine's record of the charge holds with them. false, and nothing
// charged, when the state's memory and charges would pass its ceiling or no
// memory is left for the record. An object holds one charge; charging it
// again adds to it.
bool ScriptCharge_Take(lua_State* owner, const void* object, uint64_t bytes);
// Gives back the charge of the object, when it has one.
void ScriptCharge_Drop(const void* object);
// Makes the object's charge bytes (0: none), held by owner: a charge that
// grows takes the difference as ScriptCharge_Take does, one that shrinks
// gives the rest back, one another state held moves to owner. For objects
// whose size changes while they live (texts replaced). false, and the charge
// as it was, when the growth does not fit.
bool ScriptCharge_Set(lua_State* owner, const void* object, uint64_t bytes);
// Charges bytes to the state only while a native step runs (a tree that is
// read and freed in one call); false when they do not fit. Give them back with
// ScriptCharge_Return.
bool ScriptCharge_Borrow(lua_State* owner, uint64_t bytes);
void ScriptCharge_Return(lua_State* owner, uint64_t bytes);
// Asks for room for bytes more of the state's application before a native
// copies what the page handed it (a timer's name, an animation's text, a
// store's name): the garbage of its kept pages is collected and they are
// released as for any charge, here at the native call rather than inside the
// copy's allocation, which is charged by default and fails when the room is
// still not there (app_ledger.h). True when the room is there now.
bool ScriptCharge_MakeRoom(lua_State* owner, uint64_t bytes);
// Forgets every charge of a state that has closed (its memory record is gone).
void ScriptCharge_ForgetState(lua_State* owner);

// The most elements an application may hold under the present ceiling, and
// whether the current application may make more elements now (false when it
// holds that many even with its kept pages released).
int64_t ScriptCharge_ElementLimit();
bool ScriptCharge_RoomForElements(int64_t more);

// A document that a script hands to the XML or JSON loaders, as text or as a
// file, is at most this long. Its tree takes many times its size (40 MB of
// XML made 2.3 GB of nodes), and the tree is charged only once it is read, so
// the text is bounded first. No page's data comes near 4 MB.
constexpr uint64_t kScriptDocumentBytes = uint64_t{4} << 20;
