// Loading chunks: from memory, from the virtual drives, and the base
// library's loadfile, dofile, loadstring and load on top of them.
//
// One reader serves every source. It gives the leading line feeds that number
// a page's inline script from the line of the page file it starts on, and it
// looks at the first byte of the chunk before the interpreter does: a
// precompiled chunk (1B) is not verified by the interpreter, so it runs only
// when its source is trusted, and is refused otherwise.
//
// Whatever the source hands it (a whole text, a block of a file, a reader
// function's string), the reader gives the parser the chunk in pieces sized
// so that no piece costs the parser more than a bounded amount of work
// (chunk_pieces.h), and meters each piece before it is given: at the frame's
// deadline the time error is raised from inside the reader, which the parser
// runs in its protected call, so the load ends cleanly with that error.
#include <cstring>

#include "engine/script/chunk_pieces.h"
#include "engine/script/lua_port.h"
#include "engine/script/lua_port_internal.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"

namespace {

constexpr unsigned char kPrecompiledMark = 0x1B;
constexpr int64_t kReadBlock = 4096;
const char kLineFeeds[] =
    "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
    "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n";
constexpr int64_t kLineFeedCount = sizeof kLineFeeds - 1;

struct ChunkReader {
    // Sources, tried in this order: one piece in memory, a file, a function
    // of the script (load) at functionIndex whose pieces are kept alive in
    // slot keepIndex.
    const char* piece = nullptr;
    size_t pieceSize = 0;
    FileHandle* file = nullptr;
    int functionIndex = 0;
    int keepIndex = 0;

    bool allowPrecompiled = false;
    int64_t lineFeeds = 0;  // still to give before the text
    bool started = false;
    bool refused = false;   // a precompiled chunk from an untrusted source
    bool readError = false;
    char* block = nullptr;  // kReadBlock bytes for file reads

    // What the source gave last and the parser has not had yet.
    const char* left = nullptr;
    size_t leftSize = 0;
    uint64_t fed = 0;  // bytes of the chunk given to the parser so far
};

// The next block of the chunk from its source, or null at its end.
const char* NextBlock(lua_State* L, ChunkReader* r, size_t* size) {
    if (r->piece) {
        const char* piece = r->piece;
        *size = r->pieceSize;
        r->piece = nullptr;
        return *size ? piece : nullptr;
    }
    if (r->file) {
        int64_t got = luaport::ReadBytes(r->file, r->block, kReadBlock);
        if (got < 0) r->readError = true;
        if (got <= 0) return nullptr;
        *size = static_cast<size_t>(got);
        return r->block;
    }
    if (r->functionIndex) {
        luaL_checkstack(L, 2, "too many nested functions");
        lua_pushvalue(L, r->functionIndex);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return nullptr;
        }
        if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
        lua_replace(L, r->keepIndex);
        const char* piece = lua_tolstring(L, r->keepIndex, size);
        return *size ? piece : nullptr;
    }
    return nullptr;
}

// The next piece of the chunk itself, metered, or null at its end. Once the
// frame's time is spent this raises the time error instead.
const char* NextPiece(lua_State* L, ChunkReader* r, size_t* size) {
    if (r->leftSize == 0) {
        size_t blockSize = 0;
        const char* block = NextBlock(L, r, &blockSize);
        if (!block) return nullptr;
        r->left = block;
        r->leftSize = blockSize;
    }
    size_t bytes = ChunkPiece_Bytes(r->fed);
    if (bytes > r->leftSize) bytes = r->leftSize;
    LuaPort_Work(L, ChunkPiece_Units(r->fed, bytes));
    const char* piece = r->left;
    r->left += bytes;
    r->leftSize -= bytes;
    r->fed += bytes;
    *size = bytes;
    return piece;
}

const char* ReadChunk(lua_State* L, void* data, size_t* size) {
    auto* r = static_cast<ChunkReader*>(data);
    *size = 0;
    if (r->refused) return nullptr;
    if (!r->started) {
        r->started = true;
        size_t firstSize = 0;
        const char* first = NextBlock(L, r, &firstSize);
        if (!first) return nullptr;
        if (static_cast<unsigned char>(first[0]) == kPrecompiledMark) {
            if (!r->allowPrecompiled) {
                r->refused = true;
                return nullptr;
            }
            r->lineFeeds = 0;  // the interpreter tells the kinds apart by the first byte
        }
        // The first block is given after the line feeds.
        r->left = first;
        r->leftSize = firstSize;
    }
    if (r->lineFeeds > 0) {
        int64_t n = r->lineFeeds < kLineFeedCount ? r->lineFeeds : kLineFeedCount;
        r->lineFeeds -= n;
        // Line feeds only count lines: they cost their bytes.
        LuaPort_Work(L, static_cast<size_t>(n));
        *size = static_cast<size_t>(n);
        return kLineFeeds;
    }
    return NextPiece(L, r, size);
}

// The chunk name as error texts show a source: without "@" or "=".
const char* ShownName(const char* chunkName) {
    if (!chunkName) return "?";
    return (*chunkName == '@' || *chunkName == '=') ? chunkName + 1 : chunkName;
}

// lua_load over the reader: the function, or an error text on top; nothing
// when the reader refused the chunk or could not read its file, which
// TellRefusal tells. The parser runs in protected mode: nothing leaves here
// by a long jump.
int LoadChunk(lua_State* L, ChunkReader* r, const char* chunkName) {
    int top = lua_gettop(L);
    int status = lua_load(L, ReadChunk, r, chunkName);
    if (r->refused || r->readError) lua_settop(L, top);
    return status;
}

// The status of a load, with the text of a refused chunk or a read error
// pushed.
int TellRefusal(lua_State* L, const ChunkReader& r, const char* chunkName, int status) {
    if (r.refused) {
        lua_pushfstring(L, "%s: precompiled chunk refused", ShownName(chunkName));
        return LUA_ERRSYNTAX;
    }
    if (r.readError) {
        lua_pushfstring(L, "cannot read %s", ShownName(chunkName));
        return LUA_ERRFILE;
    }
    return status;
}

// lua_load over the reader; the function or an error text on top.
int Load(lua_State* L, ChunkReader* r, const char* chunkName) {
    return TellRefusal(L, *r, chunkName, LoadChunk(L, r, chunkName));
}

// loadfile / loadstring / load: the function, or nil and the error text.
// The parser runs in protected mode and catches what load's reader raises:
// once the frame's time is spent the caller gets the time error instead of
// an answer it could loop on.
int LoadResult(lua_State* L, int status) {
    if (status == 0) return 1;
    LuaPort_CheckBudget(L);
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int LoadFileFunction(lua_State* L) {
    size_t length = 0;
    const char* path = luaL_optlstring(L, 1, nullptr, &length);
    if (!path) {
        lua_pushnil(L);
        lua_pushliteral(L, "cannot read stdin: scripts have no standard input");
        return 2;
    }
    if (std::strlen(path) != length) {
        lua_pushnil(L);
        lua_pushliteral(L, "bad file name");
        return 2;
    }
    return LoadResult(L, LuaPort_LoadFile(L, path));
}

int DoFileFunction(lua_State* L) {
    size_t length = 0;
    const char* path = luaL_optlstring(L, 1, nullptr, &length);
    if (!path) luaL_error(L, "cannot read stdin: scripts have no standard input");
    if (std::strlen(path) != length) luaL_error(L, "bad file name");
    int top = lua_gettop(L);
    if (LuaPort_LoadFile(L, path) != 0) return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - top;
}

// A chunk in memory whose first line is numbered firstLine.
int LoadText(lua_State* L, const char* data, size_t size, const char* chunkName,
             int allowPrecompiled, int firstLine) {
    ChunkReader r;
    r.piece = data;
    r.pieceSize = data ? size : 0;
    r.allowPrecompiled = allowPrecompiled != 0;
    r.lineFeeds = firstLine - 1;
    return Load(L, &r, chunkName);
}

// The script library's loaders number every chunk from line 1: the name is
// the page's own (or, without one, the chunk's text), and a name that happens
// to end as a page file's does names no page's inline script.
int LoadStringFunction(lua_State* L) {
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    const char* name = luaL_optstring(L, 2, text);
    return LoadResult(L, LoadText(L, text, size, name, 0, 1));
}

int LoadFunction(lua_State* L) {
    const char* name = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 3);  // slot 3 keeps the piece being read alive
    ChunkReader r;
    r.functionIndex = 1;
    r.keepIndex = 3;
    return LoadResult(L, Load(L, &r, name));
}

}  // namespace

int LuaPort_LoadBuffer(lua_State* L, const char* data, size_t size, const char* chunkName,
                       int allowPrecompiled) {
    return LoadText(L, data, size, chunkName, allowPrecompiled, luaport::FirstLineOf(chunkName));
}

int LuaPort_LoadFile(lua_State* L, const char* pathUtf8) {
    if (!pathUtf8) pathUtf8 = "";
    lua_pushfstring(L, "@%s", pathUtf8);
    int nameIndex = lua_gettop(L);
    const char* chunkName = lua_tostring(L, nameIndex);
    const uint64_t refusals = AppLedger_Refusals().count;
    WChar* path = luaport::WidePath(pathUtf8, std::strlen(pathUtf8));
    FileHandle* file = path ? File_Open(path, 0) : nullptr;
    if (!file) {
        Mem_Free(path);
        // A file the page's ceiling kept from being opened is no missing
        // file.
        const bool refused = AppLedger_Refusals().count != refusals;
        if (refused)
            lua_pushliteral(L, "not enough memory");
        else
            lua_pushfstring(L, "cannot open %s", pathUtf8);
        lua_remove(L, nameIndex);
        return refused ? LUA_ERRMEM : LUA_ERRFILE;
    }
    ChunkReader r;
    r.file = file;
    r.block = static_cast<char*>(Mem_Alloc(kReadBlock));
    int64_t extraLines = 0;
    // A UTF-8 byte-order mark is no part of the text.
    unsigned char head[3] = {};
    if (!r.block || luaport::ReadBytes(file, head, 3) != 3 || head[0] != 0xEF || head[1] != 0xBB ||
        head[2] != 0xBF)
        File_Seek(file, 0, 0);
    // A first line beginning with "#" is skipped; a line feed takes its place.
    int c = File_Getc(file);
    if (c == '#') {
        extraLines = 1;
        while ((c = File_Getc(file)) != -1 && c != '\n') {
        }
        if (c == '\n') c = File_Getc(file);
    }
    if (c != -1) File_Seek(file, -1, 2);
    if (c == kPrecompiledMark) r.allowPrecompiled = LuaPort_IsFrameworkHandle(file, path) != 0;
    r.lineFeeds = extraLines;
    const bool haveBlock = r.block != nullptr;
    int status = haveBlock ? LoadChunk(L, &r, chunkName) : LUA_ERRMEM;
    // The file, its block and the path go before anything is pushed: a push
    // may raise the memory error at the ceiling, which would lose them.
    File_Close(file);
    Mem_Free(r.block);
    r.block = nullptr;
    Mem_Free(path);
    if (haveBlock)
        status = TellRefusal(L, r, chunkName, status);
    else
        lua_pushliteral(L, "not enough memory");
    lua_remove(L, nameIndex);
    return status;
}

namespace luaport {

void AdaptBaseLoaders(lua_State* L) {
    static const luaL_Reg loaders[] = {{"loadfile", LoadFileFunction},
                                       {"dofile", DoFileFunction},
                                       {"loadstring", LoadStringFunction},
                                       {"load", LoadFunction},
                                       {}};
    for (const luaL_Reg* r = loaders; r->name; ++r) {
        lua_pushcfunction(L, r->func);
        lua_setfield(L, LUA_GLOBALSINDEX, r->name);
    }
}

}  // namespace luaport
