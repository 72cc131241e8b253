#pragma once
// What the host is told of a script error. The script library makes an
// error's text the message, then its stack traceback; a message raised
// inside a native function (a comparison in table.sort, a native's own
// error) or with error's level 0 names no place, though its traceback does.
// The host's note puts that place in front, so its log line says where the
// error is as the traceback does.
#include <cstddef>

// Writes into note (size bytes, at least 1) the text (length bytes) as the
// host is told it: when the message does not begin with a place in a script
// ("SOURCE:LINE:") that its traceback names, the traceback's first such
// place and ": " go in front. The start is kept, so the place and the
// message survive a long traceback (a stack overflow's); a cut falls
// between characters.
void ScriptError_HostNote(const char* text, size_t length, char* note, size_t size);
