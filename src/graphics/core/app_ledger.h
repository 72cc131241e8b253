#pragma once
// What each running application holds: the bytes of its pages' script states
// with their native charges, and its elements. One memory ceiling bounds an
// application's pages together, however many of them the history keeps, and
// one application's pages never take the room of another's.
//
// Applications are told apart by name, ignoring ASCII case (the current
// application's name; pages made while none is set share the unnamed one).
// A holder (a script state, an element) belongs to the application that was
// current when it was made, by its slot; a slot stays its application's
// while anything holds it.
#include <cstdint>

// The slot of elements taken from their application when their page was
// released: they wait for their deletion and count for nobody (until they
// are moved into a tree of a page that is not released). Also the slot of a
// released page's script state until it is closed.
constexpr int32_t kAppReleased = -1;

// The application that becomes current (null or "": none). A name that
// cannot be recorded (no memory) counts as none.
void AppLedger_SetCurrent(const char* name);
// The slot of the current application.
int32_t AppLedger_Current();

// A script state of the application was made (+1) or closed (-1).
void AppLedger_AddHolder(int32_t app, int64_t delta);
// Bytes held for the application: its states' memory and native charges.
void AppLedger_AddBytes(int32_t app, int64_t delta);
uint64_t AppLedger_Bytes(int32_t app);
// The application's elements; for kAppReleased those released and not yet
// deleted.
void AppLedger_AddElements(int32_t app, int64_t delta);
int64_t AppLedger_Elements(int32_t app);

// What releases a page the application keeps but does not show, the oldest
// first, when the application needs room: true when one was released (its
// script state and elements leave the application's count at once and are
// freed at the next safe point). Set by the page history; null: nothing is
// released.
using AppReleaseFn = bool (*)(int32_t app);
void AppLedger_SetReleaser(AppReleaseFn release);
// Releases one kept page of the application; false when there is none (or a
// release is already under way: a page being released frees, it never asks
// for room).
bool AppLedger_ReleaseKept(int32_t app);
