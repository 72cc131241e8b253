// Chunks reach the parser in pieces that shrink as the chunk goes on, each
// metered by what it may cost: a chunk whose parse grows with the square of
// its length (every "elseif" and "and" walks a list from its start) stops at
// the frame's deadline on every route that compiles text, and every chunk
// still compiles as it does in one piece.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/chunk_pieces.h"
#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"
#include "engine/script/script_limits.h"
#include "support/fake_clock.h"
#include "support/vfs_root.h"

namespace {

using luatest::StartsWith;

struct ScopedLimits {
    explicit ScopedLimits(uint32_t timeMs) {
        ScriptLimits limits;
        limits.callTimeMs = timeMs;
        ScriptLimits_Set(limits);
    }
    ~ScopedLimits() {
        ScriptLimits_Set(ScriptLimits{});
        LuaPort_BeginFrame();
    }
};

struct NoWatchdog {
    NoWatchdog() { LuaPort_SetWatchdog(false); }
    ~NoWatchdog() { LuaPort_SetWatchdog(true); }
};

// n clauses of "elseif x then" (14 bytes each): every clause walks the list
// of the jumps of the clauses before it.
std::string ElseIfChain(int n) {
    std::string chunk = "local x = false if x then ";
    for (int i = 0; i < n; ++i) chunk += "elseif x then ";
    return chunk + "end return 'compiled'";
}

// "return x and x ..." with n terms: every "and" walks the false list.
std::string AndChain(int n) {
    std::string chunk = "local x = 1 return x";
    for (int i = 0; i < n; ++i) chunk += " and x";
    return chunk;
}

// The per-byte bound: the cost of a piece never passes what a piece may
// cost unless it is a single byte, pieces never grow as the chunk goes on,
// and a chunk of a few kilobytes (any page's) goes in whole blocks.
TEST(ChunkPieces, APieceCostsAtMostItsShareOfWork) {
    size_t previous = kChunkPieceMaxBytes;
    for (uint64_t fed = 0; fed < (uint64_t{1} << 30); fed = fed * 3 / 2 + 1) {
        const size_t bytes = ChunkPiece_Bytes(fed);
        ASSERT_GE(bytes, 1u) << fed;
        ASSERT_LE(bytes, previous) << fed;
        previous = bytes;
        if (bytes > 1) EXPECT_LE(ChunkPiece_Units(fed, bytes), kChunkPieceUnits) << fed;
    }
    EXPECT_EQ(ChunkPiece_Bytes(0), kChunkPieceMaxBytes);
    EXPECT_EQ(ChunkPiece_Bytes(uint64_t{1} << 30), 1u);
}

// Every route that compiles page text, given the chunk made beforehand, ends
// with the time error inside the one call. The clock moves 1 ms at every
// look and the budget is 50 ms: the parse stops after some 50 looks. The
// watchdog is off: the reader's own looks must find the deadline.
TEST(ChunkPieces, EveryRouteThatCompilesStopsAtTheDeadline) {
    testsupport::VfsRoot root;
    // 20,000 clauses: about a second of the parser's work in one call, of
    // which a deadline of 50 looks allows a few milliseconds.
    const std::string elseifs = ElseIfChain(20000), ands = AndChain(20000);
    root.write("elseif.lua", elseifs);
    root.write("and.lua", ands);
    testsupport::FakeClock clock;
    clock.stepPerRead(1000);
    ScopedLimits limits(50);
    NoWatchdog off;
    const struct {
        const char* name;
        const char* call;
    } routes[] = {
        {"loadstring", "loadstring(chunk)"},
        {"loadstring of the and chain", "loadstring(ands)"},
        {"load given the chunk at once", "local given load(function() "
                                         "if given then return nil end given = true return chunk end)"},
        {"load given it in 64 KB pieces",
         "local at = 1 load(function() local p = chunk:sub(at, at + 65535) at = at + 65536 "
         "return p end)"},
        {"loadfile", "loadfile('ORBITA:\\\\elseif.lua')"},
        {"dofile", "dofile('ORBITA:\\\\and.lua')"},
        {"require", "require('elseif')"},
    };
    luatest::State s;
    lua_pushlstring(s.L, elseifs.data(), elseifs.size());
    lua_setglobal(s.L, "chunk");
    lua_pushlstring(s.L, ands.data(), ands.size());
    lua_setglobal(s.L, "ands");
    for (const auto& route : routes) {
        ASSERT_EQ(s.Eval("after = nil"), "");
        const std::string result = s.EvalAsEngine(std::string(route.call) + " after = true");
        EXPECT_TRUE(StartsWith(result, "ERR:")) << route.name << ": " << result;
        EXPECT_NE(result.find("script call ran out of time (50 ms)"), std::string::npos)
            << route.name << ": " << result;
        EXPECT_EQ(s.Eval("return after"), "nil") << route.name;
    }
    // The engine's own entry with the chunk as its text (a page's script).
    const std::string own = s.EvalAsEngine(elseifs);
    EXPECT_NE(own.find("script call ran out of time (50 ms)"), std::string::npos) << own;
    // With time, each compiles (the lists are long, not wrong).
    EXPECT_EQ(s.Eval("return loadstring(chunk)()"), "compiled");
}

// Chunks given in pieces compile as they do in one: a chunk long enough that
// its last pieces are single bytes, with every kind of token (long strings
// and comments with levels, escapes, numbers, names, operators) crossing
// piece ends, gives the answer and the error lines of the installed
// library's parser given the text whole.
TEST(ChunkPieces, PiecesCompileAsTheWholeText) {
    std::string body = "local t, n = {}, 0\n";
    for (int i = 0; i < 4000; ++i) {
        const std::string k = std::to_string(i);
        body += "t[" + k + "] = [==[long " + k + "\n]] ]=]]==] .. \"e\\t\\\"\\65:" + k +
                "\" --[[ c\n]] --[=[ ]] ]=] -- line\n";
        body += "n = n + 0x1F + " + k + ".5e-1 - #t[" + k + "] * (" + k + " % 7) ^ 2 ~= 3 and 1 or 2\n";
    }
    const std::string good = body + "local sum = 0 for i = 0, #t do sum = sum + #t[i] end return sum, n\n";
    ASSERT_GT(good.size(), size_t{300000});
    const std::string bad = body + "local x = = 1\n";
    testsupport::VfsRoot root;
    root.write("good.lua", good);
    luatest::State engine;
    lua_pushlstring(engine.L, good.data(), good.size());
    lua_setglobal(engine.L, "good");
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    for (const std::string* chunk : {&good, &bad}) {
        const int top = lua_gettop(plain);
        std::string expected;
        if (luaL_loadbuffer(plain, chunk->data(), chunk->size(), "=t") != 0 ||
            lua_pcall(plain, 0, LUA_MULTRET, 0) != 0)
            expected = "ERR:" + luatest::Describe(plain, lua_gettop(plain));
        else
            expected = luatest::Describe(plain, top + 1);
        lua_settop(plain, top);
        // The long chunk runs; the other fails where the whole text does.
        EXPECT_EQ(StartsWith(expected, "ERR:"), chunk == &bad) << expected;
        EXPECT_TRUE(StartsWith(engine.Eval(*chunk), expected)) << expected;
        if (chunk != &good) continue;
        // From a file, in its blocks, and from a reader function whose
        // pieces end anywhere.
        EXPECT_EQ(engine.Eval("return dofile('ORBITA:\\\\good.lua')"), expected);
        EXPECT_EQ(engine.Eval("local at = 1 return load(function() local p = good:sub(at, at + 999) "
                              "at = at + 1000 return p end)()"),
                  expected);
    }
    lua_close(plain);
}

}  // namespace
