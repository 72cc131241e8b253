// The input module: synthetic pointer and key events, a point inside an
// element, and calls into the current page's script; with the event-kind and
// key-code constants.
#include "engine/core/engine.h"
#include "engine/script/built_push.h"
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "engine/script/script_param.h"
#include "graphics/core/engine_state.h"
#include "platform/port/sys_info.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "sprites/base/base_sprite.h"

namespace {

const ScriptConstant kConstants[] = {
    {5, "KTM_MOUSEDOWN"},
    {6, "KTM_MOUSEUP"},
    {7, "KTM_MOUSEMOVE"},
    {8, "KTM_MOUSELONGPRESS"},
    {9, "KTM_KEYDOWN"},
    {10, "KTM_KEYUP"},
    {11, "KTM_KEYLONGPRESS"},
    {12, "KTM_KEYSYSTEM"},
    {0, "ApKeyExitApp"},
    {1, "ApKeyCode_F1"},
    {2, "ApKeyCode_F2"},
    {3, "ApKeyCode_Enter"},
    {4, "ApKeyCode_Cancel"},
    {5, "ApKeyCode_Dial"},
    {6, "ApKeyCode_Hangup"},
    {7, "ApKeyCode_Left"},
    {8, "ApKeyCode_Right"},
    {9, "ApKeyCode_Up"},
    {10, "ApKeyCode_Down"},
    {11, "ApKeyCode_Char0"},
    {12, "ApKeyCode_Char1"},
    {13, "ApKeyCode_Char2"},
    {14, "ApKeyCode_Char3"},
    {15, "ApKeyCode_Char4"},
    {16, "ApKeyCode_Char5"},
    {17, "ApKeyCode_Char6"},
    {18, "ApKeyCode_Char7"},
    {19, "ApKeyCode_Char8"},
    {20, "ApKeyCode_Char9"},
    {21, "ApKeyCode_CharA"},
    {22, "ApKeyCode_CharB"},
    {23, "ApKeyCode_VolumeUp"},
    {24, "ApKeyCode_VolumeDown"},
    {25, "ApKeyCode_Backspace"},
    {26, "ApKeyCode_Delete"},
    {0, nullptr},
};

// The engine's message types for a pointer and a key event.
constexpr int32_t kMessagePointer = 1;
constexpr int32_t kMessageKey = 2;

// kind, x, y: a pointer event routed at once, as if the finger did it.
int SendMouseEvent(lua_State* L) {
    int64_t kind = Arg_Integer(L, 1);
    int64_t x = Arg_Integer(L, 2);
    int64_t y = Arg_Integer(L, 3);
    if (CEngine* engine = CEngine::PeekInstance()) {
        EngineMessage message{kMessagePointer, static_cast<int32_t>(kind), static_cast<intptr_t>(x),
                              static_cast<int32_t>(y), 0};
        engine->DispatchMessage(&message);
    }
    return 0;
}

// kind, key: a key event handled at once.
int SendKeyEvent(lua_State* L) {
    int64_t kind = Arg_Integer(L, 1);
    int64_t key = Arg_Integer(L, 2);
    if (CEngine* engine = CEngine::PeekInstance()) {
        EngineMessage message{kMessageKey, static_cast<int32_t>(kind), static_cast<intptr_t>(key), 0, 0};
        engine->DispatchMessage(&message);
    }
    return 0;
}

// e [, fx = 0.5 [, fy = 0.5]] -> the screen point at those fractions of the
// element's size (numbers); 0, 0 for none.
int ComputePoint(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    double fx = Arg_Given(L, 2) ? Arg_Number(L, 2) : 0.5;
    double fy = Arg_Given(L, 3) ? Arg_Number(L, 3) : 0.5;
    if (!e) {
        lua_pushnumber(L, 0);
        lua_pushnumber(L, 0);
        return 2;
    }
    int64_t x = 0, y = 0;
    e->GetScreenPos(&x, &y);
    int64_t w = e->m_rect.w, h = e->m_rect.h;
    if ((w == 0 || h == 0) && e->IsPageRoot() && (e->m_flags & kSpriteFlagMushroom)) {
        w = Sys_GetScreenWidth();
        h = Sys_GetScreenHeight();
    }
    lua_pushnumber(L, static_cast<lua_Number>(x) + fx * static_cast<lua_Number>(w));
    lua_pushnumber(L, static_cast<lua_Number>(y) + fy * static_cast<lua_Number>(h));
    return 2;
}

// The script host of the page on screen, or null.
CScript* RootPageHost() {
    CEngineState* engine = CEngineState::PeekInstance();
    CBaseSprite* root = engine ? engine->m_pageRoot : nullptr;
    if (!ScriptHandles_IsLive(kHandleElement, root)) return nullptr;
    CScript* host = root->GetScriptContext();
    return host && host->GetState() ? host : nullptr;
}

int PushResults(lua_State* L, void* results) {
    return ScriptParam_PushList(L, static_cast<_tagDISPPARAMS*>(results), 0);
}

void FreeResults(void* results) { Component_FreeParams(static_cast<_tagDISPPARAMS*>(results)); }

// name, arguments... -> the results of the page-on-screen's global function
// of that name; no value when there is none or the call fails.
int CallCurScene(lua_State* L) {
    const char* name = Arg_Text(L, 1);
    CScript* host = *name ? RootPageHost() : nullptr;
    if (!host) return 0;
    int base = lua_gettop(L);
    if (host->GetState() == Binding_HostState(L)) {
        // The caller's own page: the results come back as the function
        // left them, tables included.
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        luaL_checkstack(L, base, "too many arguments");
        for (int i = 2; i <= base; ++i) lua_pushvalue(L, i);
        if (LuaPort_PCall(L, base - 1, LUA_MULTRET) != 0) {
            // A call that ran out of time ends the caller too.
            LuaPort_CheckBudget(L);
            lua_settop(L, base);
            return 0;
        }
        return lua_gettop(L) - base;
    }
    // Another page: values cross as typed values (nil, booleans, numbers,
    // texts; anything else arrives as nil). A text the caller's ceiling
    // keeps from being copied is the memory error, never a nil in its place.
    bool refused = false;
    _tagDISPPARAMS* arguments = ScriptParam_ListFromStack(L, 1, &refused);
    if (refused) {
        Params_FreeCopy(arguments);
        return LuaPort_MemoryError(L);
    }
    _tagDISPPARAMS results = {};
    int ok = host->CallFunction_Variant(name, arguments, &results);
    Params_FreeCopy(arguments);
    if (!ok) {
        Component_FreeParams(&results);
        LuaPort_CheckBudget(L);
        return 0;
    }
    // The copies of the other page's answers are this call's: gone before a
    // push the caller's ceiling refuses raises its error.
    return Push_BuiltValues(L, PushResults, &results, FreeResults);
}

const ScriptFunction kFunctions[] = {
    {"SendMouseEvent", SendMouseEvent},
    {"SendKeyEvent", SendKeyEvent},
    {"ComputePoint", ComputePoint},
    {"CallCurScene", CallCurScene},
    {nullptr, nullptr},
};

int Open(lua_State* L) { return Binding_OpenModule(L, kConstants, kFunctions); }

}  // namespace

const ScriptModule kInputModule = {"input", Open, nullptr, nullptr};
