#pragma once
// A script state with the engine's libraries for the tests of the interpreter
// port and the script host, and a way to run a chunk and see what came back.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

#include "engine/script/lua_port.h"
#include "platform/xml/xml.h"

namespace luatest {

// Every value on the stack from index first to the top, as text joined by
// "|" (nil, booleans and numbers as Lua writes them, other values by type).
inline std::string Describe(lua_State* L, int first) {
    std::string out;
    for (int i = first; i <= lua_gettop(L); ++i) {
        if (i > first) out += "|";
        switch (lua_type(L, i)) {
            case LUA_TNIL: out += "nil"; break;
            case LUA_TBOOLEAN: out += lua_toboolean(L, i) ? "true" : "false"; break;
            case LUA_TNUMBER:
            case LUA_TSTRING: {
                size_t n = 0;
                lua_pushvalue(L, i);  // tostring works on a copy
                const char* s = lua_tolstring(L, -1, &n);
                out.append(s, n);
                lua_pop(L, 1);
                break;
            }
            default: out += std::string("<") + luaL_typename(L, i) + ">"; break;
        }
    }
    return out;
}

class State {
public:
    State() : L(LuaPort_NewState()) { LuaPort_OpenLibs(L); }
    ~State() { LuaPort_CloseState(L); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Loads and runs code in protected mode: its results described, or
    // "ERR:" and the error text. The stack is left as it was.
    std::string Eval(const std::string& code, const char* name = "=t") {
        int top = lua_gettop(L);
        std::string out;
        if (LuaPort_LoadBuffer(L, code.data(), code.size(), name, 0) != 0 ||
            LuaPort_PCall(L, 0, LUA_MULTRET) != 0) {
            out = "ERR:" + Describe(L, lua_gettop(L));
        } else {
            out = Describe(L, top + 1);
        }
        lua_settop(L, top);
        return out;
    }

    // As Eval, entered the way the engine enters page code (a safe point),
    // in a frame of its own: the whole time budget applies. Inside another
    // entry (the engine running page code for a page's call) it shares the
    // outer entry's frame.
    std::string EvalAsEngine(const std::string& code, const char* name = "=t") {
        LuaPort_BeginFrame();
        return EvalInFrame(code, name);
    }

    // As EvalAsEngine, in the frame that is running: what earlier entries
    // spent is spent.
    std::string EvalInFrame(const std::string& code, const char* name = "=t") {
        struct Run {
            const std::string* code;
            const char* name;
            int status;
        } run{&code, name, -1};
        int top = lua_gettop(L);
        int safe = LuaPort_SafeCall(
            L,
            [](lua_State* L, void* user) {
                auto* r = static_cast<Run*>(user);
                r->status = LuaPort_LoadBuffer(L, r->code->data(), r->code->size(), r->name, 0);
                if (r->status == 0) r->status = LuaPort_PCall(L, 0, LUA_MULTRET);
            },
            &run);
        if (!safe) return "PANIC";
        std::string out = (run.status != 0 ? "ERR:" : "") + Describe(L, top + 1);
        lua_settop(L, top);
        return out;
    }

    lua_State* L;
};

// Compiles code in a plain state and answers its precompiled form.
inline std::string Precompile(const std::string& code) {
    lua_State* L = luaL_newstate();
    std::string out;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=compiled") == 0) {
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t n, void* user) {
                static_cast<std::string*>(user)->append(static_cast<const char*>(p), n);
                return 0;
            },
            &out);
    }
    lua_close(L);
    return out;
}

inline ::testing::AssertionResult StartsWith(const std::string& text, const std::string& head) {
    if (text.compare(0, head.size(), head) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the text\n" << text << "\ndoes not begin with\n" << head;
}

inline int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Reads a small markup whose first CDATA section begins on the given line, so
// that the markup reader's first-CDATA line is that line (1: no CDATA).
inline void SetFirstCDataLine(int line) {
    std::string markup = "<page>";
    if (line > 1) markup += std::string(static_cast<size_t>(line - 1), '\n') + "<![CDATA[x]]>";
    markup += "</page>";
    mxmlDelete(Xml_LoadString(nullptr, markup.c_str(), nullptr));
}

}  // namespace luatest
