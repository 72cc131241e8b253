#pragma once
// What the host is told of a script error: its place in front when the
// message names none. An error raised inside a native function (a
// comparison in table.sort) or with error's level 0 reads without a place;
// the message handler of the engine's protected calls notes, as the error
// is raised, the innermost line of a script on the stack, so the host's log
// line says where the error is.
#include <lua.hpp>

#include <cstddef>

// Called by the message handler (level 0 on L's stack) with the error value
// at index 1: notes the place ("SOURCE:LINE") of the innermost script line
// below the handler, or none when the message already begins with the place
// of a script frame on the stack (error's level 2 names its caller's line)
// or no frame has a line. Main thread only, as every page call is.
void ScriptError_NotePlace(lua_State* L);
// The place the last message handler noted ("" none).
const char* ScriptError_LastPlace();

// Writes into note (size bytes, at least 1) the error text (length bytes)
// as the host is told it: place and ": " in front when place is not empty.
// The start is kept, so the place and the message survive a long traceback
// (a stack overflow's); a cut falls between characters.
void ScriptError_HostNote(const char* place, const char* text, size_t length, char* note,
                          size_t size);
