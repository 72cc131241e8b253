#pragma once
// Conversions between script values and the component system's typed values
// (_tagVARIANT, _tagDISPPARAMS), for calls of components from scripts, the
// engine component's "ExecuteLua" and calls between page scripts. Stack
// positions are those of the state given.
#include <lua.hpp>

#include <cstdint>

#include "platform/component/variant.h"

// Reads the value at position n as the wanted type into out. A position
// above the top counts as absent (0, null, or an empty new text); a present
// value that cannot be converted raises the standard argument error (type 9
// takes any value's truth; for type 6, nil is the null handle, and a number
// that names no live element and no live component instance a page may hold
// is a plain number (kObjectPlainNumber): handed back as it came, never taken
// for an address, since scripts pass handles, never addresses). Returns the
// new block that out points to for types 4, 5, 7 and 11, which the caller
// frees with Mem_Free; else null. A type-4 value is a copy of the script's
// bytes (with a 0 byte after them), never the script's own string, which
// the interpreter may free once it leaves the stack. Types 8, 10 and unknown
// types write nothing.
void* ScriptParam_FromStack(lua_State* L, int n, int wantedType, _tagVARIANT* out);
// The bytes of the block ScriptParam_FromStack would make for the value at
// position n as the wanted type (0 for the types that make none), read
// without converting anything: what a call charges to its application
// before it copies its arguments. A present value that cannot be converted
// counts as nothing (its conversion raises the error).
uint64_t ScriptParam_CopyBytes(lua_State* L, int n, int wantedType);

// Pushes the value: the number of values pushed (2 for type 8, 0 for an
// unknown type, else 1). A type-11 text is freed after the push (and the
// value's pointer cleared).
int ScriptParam_Push(lua_State* L, _tagVARIANT* value);

// A new list of every value above position n, by its script type: nil 0,
// boolean 9, number 3, a string 7 (a copy), or 4 (a copy and its length)
// when it holds a 0 byte, anything else 0. Null when n is negative or there
// are no values. Free it with Params_FreeCopy. *refused (when given) is set
// when memory ran out for the list or a copy: the list is then null or
// holds an empty value in the copy's place, and is no answer to hand on.
_tagDISPPARAMS* ScriptParam_ListFromStack(lua_State* L, int n, bool* refused = nullptr);

// Pushes the list's values from index first on (a negative index counts as
// 0); the number of values pushed.
int ScriptParam_PushList(lua_State* L, _tagDISPPARAMS* list, int64_t first);
