#pragma once
// What the parts of the interpreter port share. Internal to the engine layer.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>

#include "platform/files/vfs.h"
#include "platform/text/wstr.h"

struct FileHandle;

namespace luaport {

// Registry keys (their addresses are the keys).
extern const char kTracebackKey;   // the debug library's traceback function
extern const char kFormattedKey;   // the last error text that got its traceback
extern const char kHandlerKey;     // the message handler of LuaPort_PCall

// The engine's exit request (os.exit, unprotected errors).
void RequestExit();
// Line number of the first line of a chunk named like a page (".xml" or
// ".ktml"); 1 for every other name.
int FirstLineOf(const char* chunkName);

// The longest UTF-8 text that can name a file of the drives: no longer text
// fits their units.
constexpr size_t kDrivePathBytes = 3 * static_cast<size_t>(kVfsPathUnits);
// A new UTF-16 copy of a UTF-8 path (Mem_Free), or null when the text holds
// a NUL byte before its end, or memory runs out. A path of a length the
// drives can hold is charged to nobody (the call's own scratch).
WChar* WidePath(const char* utf8, size_t length);

// Reads up to n bytes: the count, 0 at the end of the file, -1 on a read
// error. The virtual files report both as -1; the position tells them apart.
int64_t ReadBytes(FileHandle* file, void* buffer, int64_t n);

// Error texts. Appends separator and the traceback of the thread at
// threadIndex (0: L itself) from level on to the text on top of the stack,
// and remembers the result as formatted.
void AppendTraceback(lua_State* L, const char* separator, int threadIndex, int level);
// Whether the value at index is the last formatted error text.
bool IsFormatted(lua_State* L, int index);

// Library set-up, each after the library it adapts is open.
void AdaptBase(lua_State* L);      // error, pcall, xpcall, coroutines, then the loaders
void AdaptBaseLoaders(lua_State* L);  // loadfile, dofile, loadstring, load
void AdaptPackage(lua_State* L);   // search paths, searchers, loadlib
void AdaptOs(lua_State* L);
void AdaptDebug(lua_State* L);     // keeps traceback alone
void AdaptString(lua_State* L);    // the engine's pattern matching
int OpenIo(lua_State* L);          // the whole io library, on the virtual files
// Once every library is open: the string, table, loading and collector
// functions whose work grows with their input look at the frame's time,
// string.rep bounds its own work and string.format, table.concat and
// table.sort are the engine's own.
void AdaptHeavy(lua_State* L);
// table.sort: the same answers as the library's, in n log n comparisons
// whatever the order, looking at the frame's time as it works.
int TableSort(lua_State* L);
// string.format: the same answers and errors as the library's, metering its
// work as it goes.
int StringFormat(lua_State* L);

}  // namespace luaport
