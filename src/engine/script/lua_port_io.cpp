// The io library on the virtual files. Files open only on the virtual drives
// inside the application root; there are no pipes and no temporary files.
// Modes create, empty and append as the C modes do (no mode text is
// refused: ParseMode), and a read error is reported as an error, never
// taken for the end of the file. An open file is charged to its page's
// application until it is closed or collected. The standard files lead
// nowhere: reading gives the end, text written to them is dropped, and
// numbers written to them become log lines ("D" for the output, "E" for
// the error file).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/script/lua_port.h"
#include "engine/script/lua_port_internal.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/files/descriptor_gate.h"
#include "platform/files/file.h"
#include "platform/files/protected_path.h"
#include "platform/zip/mirror_image.h"

namespace {

const char kFileType[] = LUA_FILEHANDLE;
// Writes of long texts go to the file in pieces of this size.
constexpr size_t kWritePiece = size_t{64} << 10;
// What an open file holds outside the state at most, charged to the state's
// application while it is open: the engine's handle and a package entry's
// record (under a kilobyte), and the C library's stream with its buffer
// (about 4.5 KB) for a real file or a package entry's working copy. Neither
// the system's descriptors bound them for a page (an entry of a mounted
// package holds none, and a process may have tens of thousands) nor does
// the file's value in the state (a few dozen bytes). The bytes a package
// entry's first open keeps for its reads (up to 16 MB) are not among them:
// the mount table charges those to the page's application itself while
// they are kept, and keeps none the application has no room for
// (mirror_image.h).
constexpr uint64_t kOpenFileBytes = 8192;
// Files hold the process's descriptors too: each open file takes a place
// among the descriptors pages hold (descriptor_gate.h), beside their
// extraction handles, mounts, sockets and the rest, and past the pages'
// share an open is refused as the system would refuse it ("Too many open
// files"), whether or not the file holds a descriptor (an entry of a
// mounted package holds none, but may hold a working copy), so the count
// is the same whatever a page opens.
const char kInputKey = 0;
const char kOutputKey = 0;

enum Standard { kOrdinary = 0, kStdin, kStdout, kStderr };
enum LastOperation { kNoOperation = 0, kReading, kWriting };

struct PortFile {
    FileHandle* handle;  // null for the standard files and once closed
    int standard;
    int closed;
    int lastOperation;
    int charged;  // kOpenFileBytes are charged for it
    int counted;  // it holds a place among the descriptors pages hold
    int append;   // every write goes to the end of the file
    int writeOnly;  // "w" or "a" without "+": reads fail as the C library's do
};

// A file of this library at index, or null. The size is checked as well: the
// metatable is reachable from scripts through the debug library.
PortFile* ToFile(lua_State* L, int index) {
    void* block = lua_touserdata(L, index);
    if (!block || lua_objlen(L, index) != sizeof(PortFile) || !lua_getmetatable(L, index))
        return nullptr;
    luaL_getmetatable(L, kFileType);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same ? static_cast<PortFile*>(block) : nullptr;
}

PortFile* CheckFile(lua_State* L, int index) {
    PortFile* f = ToFile(L, index);
    if (!f) luaL_typerror(L, index, kFileType);
    return f;
}

PortFile* CheckOpen(lua_State* L, int index) {
    PortFile* f = CheckFile(L, index);
    if (f->closed) luaL_error(L, "attempt to use a closed file");
    return f;
}

PortFile* NewFile(lua_State* L) {
    auto* f = static_cast<PortFile*>(lua_newuserdata(L, sizeof(PortFile)));
    *f = PortFile{nullptr, kOrdinary, 0, kNoOperation, 0, 0, 0, 0};
    luaL_getmetatable(L, kFileType);
    lua_setmetatable(L, -2);
    return f;
}

// nil, "[path: ]message", code.
int Failure(lua_State* L, const char* path, const char* message, int code) {
    lua_pushnil(L);
    if (path)
        lua_pushfstring(L, "%s: %s", path, message);
    else
        lua_pushstring(L, message);
    lua_pushinteger(L, code);
    return 3;
}

// Gives back what the file was charged and its place among the pages'
// open files, once.
void Uncharge(lua_State* L, PortFile* f) {
    if (f->counted) {
        f->counted = 0;
        Descriptors_Give();
    }
    if (!f->charged) return;
    f->charged = 0;
    LuaPort_SubNative(L, kOpenFileBytes);
}

// A C stream must be repositioned between reading and writing.
void Switch(PortFile* f, int operation) {
    if (f->handle && f->lastOperation != kNoOperation && f->lastOperation != operation)
        File_Seek(f->handle, 0, 2);
    f->lastOperation = operation;
}

// Opening -------------------------------------------------------------------

// What a mode text asks for: the C library's kind of open ('r', 'w' or
// 'a'), reading and writing both, and for 'w' and 'a' a file that must not
// exist yet.
struct OpenMode {
    char kind = 'r';
    bool update = false;
    bool exclusive = false;
};

// No mode text is refused as such. One that starts with "r", "w" or "a" is
// read as the C library reads it, so a page sees what it would see with the
// library's io: a "+" or an "x" among the six characters after the first
// counts, and every other letter is let be ("rt" reads, "wt" empties and
// writes, "rw" only reads). The others, which the C library refuses, open
// as their letters say: with "w" and "+" as "a+", with "w" alone as "r+",
// with "+" alone as "a+", and else for reading.
OpenMode ParseMode(const char* mode) {
    OpenMode open;
    if (*mode == 'r' || *mode == 'w' || *mode == 'a') {
        open.kind = *mode;
        for (int i = 1; i < 7 && mode[i]; ++i) {
            if (mode[i] == '+') open.update = true;
            if (mode[i] == 'x') open.exclusive = open.kind != 'r';
        }
        return open;
    }
    if (std::strchr(mode, '+')) {
        open.kind = 'a';
        open.update = true;
    } else if (std::strchr(mode, 'w')) {
        open.update = true;
    }
    return open;
}

FileHandle* OpenWide(const WChar* path, const OpenMode& mode) {
    // A file that must be new is refused as the system refuses it.
    if (mode.exclusive && File_Exists(path)) {
        errno = EEXIST;
        return nullptr;
    }
    if (mode.kind == 'r') return File_Open(path, mode.update ? 1 : 0);
    if (mode.kind == 'a') {
        // An entry of a mounted package, with no real file before it, is
        // appended to in a working copy of its bytes (WriteValues puts every
        // write at its end), which its close puts back into the package. An
        // open that creates would make an empty real file at the entry's
        // path wherever its folder is on disk, answering before the entry
        // from then on, and elsewhere open the entry for reading only; a
        // read-only package's entry opens for writing nowhere.
        FileStamp real;
        if (!File_Stamp(path, &real) && File_Exists(path)) return File_Open(path, 1);
        return File_Open(path, 4);  // created when missing, every write appends
    }
    // "w": created when missing, emptied, written where the position is.
    if (!File_Exists(path)) {
        FileHandle* made = File_Open(path, 4);
        if (!made) return nullptr;
        // A new entry of a mounted package is written in its working copy,
        // empty and written where the position is, and goes into the
        // package at its close: closed now, the package would take it
        // empty and what is written would stay in a real file at its path.
        if (made->kind == kFileKindPackage) return made;
        File_Close(made);
    }
    FileHandle* f = File_Open(path, 1);
    if (f && !File_Truncate(f)) {
        File_Close(f);
        return nullptr;
    }
    return f;
}

// Pushes a new open file, or the failure triple. The file's userdata is made
// before the wide copy of the path: making it may raise the memory error at
// the ceiling, and nothing native may be held across a call that raises.
// Between the copy and its release only native calls run.
int OpenFile(lua_State* L, const char* path, size_t pathLength, const char* modeText) {
    const OpenMode mode = ParseMode(modeText);
    // The file's value is made before the wide path: a value the page's
    // ceiling refuses raises its error by a long jump, and the path would be
    // lost. It is closed until it holds a file.
    PortFile* f = NewFile(L);
    f->closed = 1;
    // Past the pages' share of the process's descriptors the open is
    // refused as the system refuses it; the files a page let go are counted
    // until they are collected, so its garbage goes first. The place is
    // taken now and given back (Uncharge) by whatever ends the value.
    if (!Descriptors_Take()) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        if (!Descriptors_Take()) {
            lua_pop(L, 1);
            return Failure(L, path, "Too many open files", EMFILE);
        }
    }
    f->counted = 1;
    // What the file will hold is charged before it is opened; the files a
    // page let go are among its garbage, collected first when the charge
    // would not fit. A value that goes before it holds a file gives the
    // charge back (FileGc).
    LuaPort_MakeRoom(L, kOpenFileBytes);
    if (!LuaPort_AddNative(L, kOpenFileBytes)) {
        Uncharge(L, f);
        lua_pop(L, 1);
        return Failure(L, path, "Cannot allocate memory", ENOMEM);
    }
    f->charged = 1;
    WChar* wide = luaport::WidePath(path, pathLength);
    const bool named = wide != nullptr;
    bool writes = mode.kind != 'r' || mode.update;
    bool allowed = named && (!writes || ProtectedPath_ResolveForPageWrite(wide, nullptr, 0));
    int error = 0;
    {
        MemNoCharge counted;  // in the file's charge; kept entry bytes are charged apart
        errno = 0;
        f->handle = allowed ? OpenWide(wide, mode) : nullptr;
        error = errno;
    }
    bool exists = allowed && (f->handle || File_Exists(wide));
    Mem_Free(wide);
    if (!f->handle) {
        Uncharge(L, f);
        lua_pop(L, 1);
        if (!named) return Failure(L, path, "Invalid argument", EINVAL);
        // The process or the system out of descriptors is no missing file.
        if (allowed && Descriptors_Refused(error))
            return Failure(L, path, "Too many open files", EMFILE);
        // Only regular files open (the file layer's rule): a folder, or a
        // FIFO or device no open may wait on, is said as what it is.
        if (allowed && error == EISDIR) return Failure(L, path, "Is a directory", EISDIR);
        if (allowed && error == ENXIO) return Failure(L, path, "No such device or address", ENXIO);
        if (allowed && error == EEXIST) return Failure(L, path, "File exists", EEXIST);
        return !allowed || exists ? Failure(L, path, "Permission denied", EACCES)
                                  : Failure(L, path, "No such file or directory", ENOENT);
    }
    f->closed = 0;
    f->append = mode.kind == 'a';
    // A package entry's handle is the engine's, not the C library's: it is
    // made to answer as a stream opened with the mode would. Reads of one
    // opened to write only fail, and one opened to append only starts at
    // the end.
    if (f->handle->kind == kFileKindPackage) {
        f->writeOnly = mode.kind != 'r' && !mode.update;
        if (f->writeOnly && f->append) File_Seek(f->handle, 0, 1);
    }
    return 1;
}

// Reading -------------------------------------------------------------------
// Each reader pushes its value and answers 1, answers 0 at the end of the
// file (nothing pushed), or -1 on a read error (nothing pushed).

int GetByte(PortFile* f) {
    unsigned char c = 0;
    int64_t got = luaport::ReadBytes(f->handle, &c, 1);
    return got == 1 ? c : got == 0 ? -1 : -2;
}

void PutBack(PortFile* f) { File_Seek(f->handle, -1, 2); }

int ReadLine(lua_State* L, PortFile* f) {
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    bool any = false;
    // Small blocks first: the bytes after the line feed are read again.
    int64_t block = 128;
    for (;;) {
        char* room = luaL_prepbuffer(&b);
        int64_t got = luaport::ReadBytes(f->handle, room, block);
        if (got <= 0) {
            luaL_pushresult(&b);
            if (got == 0 && any) return 1;
            lua_pop(L, 1);
            return got;
        }
        any = true;
        auto* feed = static_cast<char*>(std::memchr(room, '\n', static_cast<size_t>(got)));
        if (feed) {
            int64_t keep = feed - room;
            luaL_addsize(&b, static_cast<size_t>(keep));
            int64_t after = got - keep - 1;
            if (after > 0) File_Seek(f->handle, -after, 2);
            luaL_pushresult(&b);
            return 1;
        }
        luaL_addsize(&b, static_cast<size_t>(got));
        if (block * 2 <= LUAL_BUFFERSIZE) block *= 2;
        // A line as long as the file is read block by block, metered.
        LuaPort_Work(L, static_cast<size_t>(got));
    }
}

// Up to count bytes. Nothing read is the end of the file, except for "*a",
// which reads "" there.
int ReadCount(lua_State* L, PortFile* f, size_t count, bool emptyIsValue) {
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    size_t total = 0;
    int64_t got = 1;
    while (total < count && got > 0) {
        char* room = luaL_prepbuffer(&b);
        size_t want = count - total < LUAL_BUFFERSIZE ? count - total : LUAL_BUFFERSIZE;
        got = luaport::ReadBytes(f->handle, room, static_cast<int64_t>(want));
        if (got > 0) {
            luaL_addsize(&b, static_cast<size_t>(got));
            total += static_cast<size_t>(got);
            // A whole file of any size is read block by block, metered.
            LuaPort_Work(L, static_cast<size_t>(got));
        }
    }
    luaL_pushresult(&b);
    if (got >= 0 && (total > 0 || emptyIsValue)) return 1;
    lua_pop(L, 1);
    return got < 0 ? -1 : 0;
}

int ReadAll(lua_State* L, PortFile* f) { return ReadCount(L, f, static_cast<size_t>(-1), true); }

// read(0): "" unless at the end of the file.
int TestEnd(lua_State* L, PortFile* f) {
    int c = GetByte(f);
    if (c == -2) return -1;
    if (c == -1) return 0;
    PutBack(f);
    lua_pushliteral(L, "");
    return 1;
}

bool IsDigit(int c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// A decimal or hexadecimal number after optional white space.
int ReadNumber(lua_State* L, PortFile* f) {
    char text[128];
    int n = 0;
    int c;
    do {
        c = GetByte(f);
    } while (c == ' ' || (c >= '\t' && c <= '\r'));
    auto take = [&]() {
        if (n < static_cast<int>(sizeof text) - 1) text[n++] = static_cast<char>(c);
        c = GetByte(f);
    };
    if (c == '+' || c == '-') take();
    bool hex = false;
    if (c == '0') {
        take();
        if (c == 'x' || c == 'X') {
            hex = true;
            take();
        }
    }
    while (c >= 0 && IsDigit(c, hex)) take();
    if (!hex) {
        if (c == '.') take();
        while (c >= 0 && IsDigit(c, false)) take();
        if (c == 'e' || c == 'E') {
            take();
            if (c == '+' || c == '-') take();
            while (c >= 0 && IsDigit(c, false)) take();
        }
    }
    if (c == -2) return -1;
    if (c >= 0) PutBack(f);
    text[n] = 0;
    lua_pushlstring(L, text, static_cast<size_t>(n));
    if (n == 0 || !lua_isnumber(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    lua_Number value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    lua_pushnumber(L, value);
    return 1;
}

// The values read, ending with nil at the first format that found the end;
// nil, message and code on a read error.
int ReadFormats(lua_State* L, PortFile* f, int first) {
    int count = lua_gettop(L) - first + 1;
    if (f->standard) {
        lua_pushnil(L);  // nothing ever arrives on the standard input
        return 1;
    }
    // A loop of reads does little else: it looks at the call's time itself.
    LuaPort_CheckBudget(L);
    if (f->writeOnly) return Failure(L, nullptr, "Bad file descriptor", EBADF);
    Switch(f, kReading);
    if (count == 0) {
        int r = ReadLine(L, f);
        if (r < 0) return Failure(L, nullptr, "read error", EIO);
        if (r == 0) lua_pushnil(L);
        return 1;
    }
    luaL_checkstack(L, count + LUA_MINSTACK, "too many arguments");
    int n = first;
    for (; n < first + count; ++n) {
        int r;
        if (lua_type(L, n) == LUA_TNUMBER) {
            lua_Number wanted = lua_tonumber(L, n);
            if (wanted == 0)
                r = TestEnd(L, f);
            else
                r = ReadCount(L, f,
                              wanted > 0 && wanted < 1e15 ? static_cast<size_t>(wanted)
                                                          : static_cast<size_t>(-1),
                              false);
        } else {
            const char* format = lua_tostring(L, n);
            luaL_argcheck(L, format && format[0] == '*', n, "invalid option");
            switch (format[1]) {
                case 'n': r = ReadNumber(L, f); break;
                case 'l': r = ReadLine(L, f); break;
                case 'a': r = ReadAll(L, f); break;
                default: return luaL_argerror(L, n, "invalid format");
            }
        }
        if (r < 0) return Failure(L, nullptr, "read error", EIO);
        if (r == 0) {
            lua_pushnil(L);
            ++n;
            break;
        }
    }
    return n - first;
}

// Writing -------------------------------------------------------------------

int WriteValues(lua_State* L, PortFile* f, int first) {
    int last = lua_gettop(L);
    bool ok = true;
    // As reading: a loop of writes looks at the call's time itself.
    LuaPort_CheckBudget(L);
    if (!f->standard) Switch(f, kWriting);
    // The system puts every write to a real file opened to append at its
    // end; a package entry's working copy is put there here.
    if (f->append && f->handle->kind == kFileKindPackage) File_Seek(f->handle, 0, 1);
    for (int arg = first; arg <= last; ++arg) {
        if (lua_type(L, arg) == LUA_TNUMBER) {
            char text[1024];
            int length = std::snprintf(text, sizeof text, LUA_NUMBER_FMT, lua_tonumber(L, arg));
            if (f->standard == kStdout) Sys_Log(kLogDebug, "%s", text);
            if (f->standard == kStderr) Sys_Log(kLogError, "%s", text);
            if (!f->standard && ok) ok = File_Write(f->handle, text, length) == length;
        } else {
            size_t length = 0;
            const char* text = luaL_checklstring(L, arg, &length);
            // A text as long as the page's memory is written a piece at a
            // time, metered: at the deadline the write stops there.
            for (size_t at = 0; !f->standard && ok && at < length;) {
                const size_t piece = length - at < kWritePiece ? length - at : kWritePiece;
                ok = File_Write(f->handle, text + at, static_cast<int64_t>(piece)) ==
                     static_cast<int64_t>(piece);
                at += piece;
                LuaPort_Work(L, piece);
            }
        }
    }
    if (!ok) return Failure(L, nullptr, "write error", EIO);
    lua_pushboolean(L, 1);
    return 1;
}

// Closing -------------------------------------------------------------------

int CloseFile(lua_State* L, PortFile* f) {
    if (f->standard) {
        lua_pushnil(L);
        lua_pushliteral(L, "cannot close standard file");
        return 2;
    }
    int done = File_Close(f->handle);
    f->handle = nullptr;
    f->closed = 1;
    Uncharge(L, f);
    // A package entry that could not be put back into its package.
    if (!done) return Failure(L, nullptr, "cannot write the file back", EIO);
    lua_pushboolean(L, 1);
    return 1;
}

// Default files -------------------------------------------------------------

void PushDefault(lua_State* L, const char* key) {
    lua_pushlightuserdata(L, const_cast<char*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
}

PortFile* DefaultFile(lua_State* L, const char* key) {
    PushDefault(L, key);
    PortFile* f = ToFile(L, -1);
    if (!f || f->closed)
        luaL_error(L, "default %s file is closed", key == &kInputKey ? "input" : "output");
    return f;
}

int SetDefault(lua_State* L, const char* key, const char* mode) {
    if (!lua_isnoneornil(L, 1)) {
        size_t length = 0;
        const char* path = lua_tolstring(L, 1, &length);
        if (path) {
            if (OpenFile(L, path, length, mode) != 1) {
                lua_pop(L, 1);  // the code; the message is on top
                return luaL_argerror(L, 1, lua_tostring(L, -1));
            }
        } else {
            CheckOpen(L, 1);
            lua_pushvalue(L, 1);
        }
        lua_pushlightuserdata(L, const_cast<char*>(key));
        lua_insert(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    PushDefault(L, key);
    return 1;
}

// Lines ---------------------------------------------------------------------

int LinesIterator(lua_State* L) {
    PortFile* f = ToFile(L, lua_upvalueindex(1));
    if (!f || f->closed) return luaL_error(L, "file is already closed");
    if (f->standard) return 0;
    if (f->writeOnly) return luaL_error(L, "Bad file descriptor");
    Switch(f, kReading);
    int r = ReadLine(L, f);
    if (r > 0) return 1;
    if (r < 0) return luaL_error(L, "read error");
    if (lua_toboolean(L, lua_upvalueindex(2))) {
        CloseFile(L, f);
        lua_settop(L, 0);
    }
    return 0;
}

void PushLines(lua_State* L, int fileIndex, bool closeAtEnd) {
    lua_pushvalue(L, fileIndex);
    lua_pushboolean(L, closeAtEnd);
    lua_pushcclosure(L, LinesIterator, 2);
}

// The library ---------------------------------------------------------------

int IoOpen(lua_State* L) {
    size_t length = 0;
    const char* path = luaL_checklstring(L, 1, &length);
    const char* mode = luaL_optstring(L, 2, "r");
    return OpenFile(L, path, length, mode);
}

int IoClose(lua_State* L) {
    if (lua_isnone(L, 1)) PushDefault(L, &kOutputKey);
    return CloseFile(L, CheckOpen(L, 1));
}

// The default files stay referenced by the registry while they are used.
int IoRead(lua_State* L) {
    PortFile* f = DefaultFile(L, &kInputKey);
    lua_pop(L, 1);
    return ReadFormats(L, f, 1);
}

int IoWrite(lua_State* L) {
    PortFile* f = DefaultFile(L, &kOutputKey);
    lua_pop(L, 1);
    return WriteValues(L, f, 1);
}

int IoLines(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        PushDefault(L, &kInputKey);
        lua_replace(L, 1);
        CheckOpen(L, 1);
        PushLines(L, 1, false);
        return 1;
    }
    size_t length = 0;
    const char* path = luaL_checklstring(L, 1, &length);
    if (OpenFile(L, path, length, "r") != 1) {
        lua_pop(L, 1);
        return luaL_argerror(L, 1, lua_tostring(L, -1));
    }
    PushLines(L, lua_gettop(L), true);
    return 1;
}

int IoInput(lua_State* L) { return SetDefault(L, &kInputKey, "r"); }
int IoOutput(lua_State* L) { return SetDefault(L, &kOutputKey, "w"); }

int IoFlush(lua_State* L) {
    PortFile* f = DefaultFile(L, &kOutputKey);
    if (f->handle) File_Seek(f->handle, 0, 2);
    lua_pushboolean(L, 1);
    return 1;
}

int IoType(lua_State* L) {
    luaL_checkany(L, 1);
    PortFile* f = ToFile(L, 1);
    if (!f)
        lua_pushnil(L);
    else if (f->closed)
        lua_pushliteral(L, "closed file");
    else
        lua_pushliteral(L, "file");
    return 1;
}

int IoPopen(lua_State* L) { return luaL_error(L, "'popen' not supported"); }

int IoTmpfile(lua_State* L) {
    lua_pushnil(L);
    lua_pushliteral(L, "temporary files are not available");
    return 2;
}

// Methods of files.

int FileClose(lua_State* L) { return CloseFile(L, CheckOpen(L, 1)); }
int FileRead(lua_State* L) { return ReadFormats(L, CheckOpen(L, 1), 2); }
int FileWrite(lua_State* L) { return WriteValues(L, CheckOpen(L, 1), 2); }

int FileLines(lua_State* L) {
    CheckOpen(L, 1);
    PushLines(L, 1, false);
    return 1;
}

int FileSeek(lua_State* L) {
    static const char* const kOrigins[] = {"set", "cur", "end", nullptr};
    static const int kWhence[] = {0, 2, 1};  // the engine's codes
    PortFile* f = CheckOpen(L, 1);
    int origin = luaL_checkoption(L, 2, "cur", kOrigins);
    lua_Number offset = luaL_optnumber(L, 3, 0);
    if (f->standard) return Failure(L, nullptr, "Illegal seek", ESPIPE);
    if (!(offset > -1e15 && offset < 1e15) ||
        !File_Seek(f->handle, static_cast<int64_t>(offset), kWhence[origin]))
        return Failure(L, nullptr, "Invalid argument", EINVAL);
    f->lastOperation = kNoOperation;
    int64_t at = File_Tell(f->handle);
    if (at < 0) return Failure(L, nullptr, "Invalid argument", EINVAL);
    lua_pushnumber(L, static_cast<lua_Number>(at));
    return 1;
}

int FileSetvbuf(lua_State* L) {
    static const char* const kModes[] = {"no", "full", "line", nullptr};
    CheckOpen(L, 1);
    luaL_checkoption(L, 2, nullptr, kModes);
    lua_pushboolean(L, 1);
    return 1;
}

int FileFlush(lua_State* L) {
    PortFile* f = CheckOpen(L, 1);
    // Repositioning a C stream hands its pending bytes to the system.
    if (f->handle) File_Seek(f->handle, 0, 2);
    lua_pushboolean(L, 1);
    return 1;
}

int FileGc(lua_State* L) {
    PortFile* f = ToFile(L, 1);
    if (!f) return 0;
    if (!f->closed && f->handle) {
        File_Close(f->handle);
        f->handle = nullptr;
        f->closed = 1;
    }
    Uncharge(L, f);
    return 0;
}

int FileToString(lua_State* L) {
    PortFile* f = CheckFile(L, 1);
    if (f->closed)
        lua_pushliteral(L, "file (closed)");
    else
        lua_pushfstring(L, "file (%p)", static_cast<void*>(f));
    return 1;
}

void NewStandardFile(lua_State* L, int standard, const char* name) {
    PortFile* f = NewFile(L);
    f->standard = standard;
    lua_setfield(L, -2, name);
}

// How long a package entry's close may wait for its package's rewrite:
// half of what the running page code has left of its budget, so the page
// keeps the rest for what follows the close; nothing outside page code (a
// page's file collected between frames waits for no rewrite). A rewrite
// not ended by then goes on away from the frame.
int64_t WriteBackAllowanceMs() {
    const int64_t left = LuaPort_BudgetLeftMs();
    return left < 0 ? 0 : left / 2;
}

}  // namespace

namespace luaport {

int OpenIo(lua_State* L) {
    MirrorImage_SetWriteBackWait(WriteBackAllowanceMs);
    static const luaL_Reg methods[] = {
        {"close", FileClose},   {"flush", FileFlush},     {"lines", FileLines},
        {"read", FileRead},     {"seek", FileSeek},       {"setvbuf", FileSetvbuf},
        {"write", FileWrite},   {"__gc", FileGc},         {"__tostring", FileToString},
        {}};
    static const luaL_Reg functions[] = {
        {"close", IoClose}, {"flush", IoFlush},   {"input", IoInput},     {"lines", IoLines},
        {"open", IoOpen},   {"output", IoOutput}, {"popen", IoPopen},     {"read", IoRead},
        {"tmpfile", IoTmpfile}, {"type", IoType}, {"write", IoWrite},     {}};
    luaL_newmetatable(L, kFileType);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    luaL_register(L, nullptr, methods);
    // Pages see no metatable of their files: one with a finaliser of the
    // page's would run page code inside the collector, where no hook runs
    // and the time budget could never end it.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);

    luaL_register(L, LUA_IOLIBNAME, functions);
    NewStandardFile(L, kStdin, "stdin");
    NewStandardFile(L, kStdout, "stdout");
    NewStandardFile(L, kStderr, "stderr");
    lua_pushlightuserdata(L, const_cast<char*>(&kInputKey));
    lua_getfield(L, -2, "stdin");
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, const_cast<char*>(&kOutputKey));
    lua_getfield(L, -2, "stdout");
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 1;
}

}  // namespace luaport
