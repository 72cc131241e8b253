// Animation functions. Animations belong to the controller of their
// target's page; handles are looked up only in the controller of the page
// whose script is running, so a handle of another page, a swept animation or
// a forged number finds nothing. Element handles are taken only when they
// name a live element.
//
// Failures answer 0, false or nothing; the only errors raised are the
// language's own argument errors for a missing or mistyped number.
#include <lua.hpp>

#include <cmath>
#include <cstdint>

#include "engine/script/script.h"
#include "engine/script/script_charge.h"
#include "graphics/core/engine_state.h"
#include "platform/text/str.h"
#include "script_api/animation_module.h"
#include "script_api/binding/binding.h"
#include "sprites/act/sprite_act.h"
#include "sprites/act/sprite_act_ctrl.h"
#include "sprites/act/tween.h"
#include "sprites/base/base_sprite.h"

namespace {

CBaseSprite* Page(lua_State* L) {
    // A coroutine's calls find the page too.
    return CScript::GetPageSprite(Binding_HostState(L));
}

CSpriteActCtrl* PageController(lua_State* L) {
    CBaseSprite* page = Page(L);
    return page ? page->GetActCtrl() : nullptr;
}

// A number as a 64-bit integer: fractions cut, NaN 0, the ends held.
int64_t ToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return INT64_MAX;
    if (value <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(value);
}

int64_t CheckInt(lua_State* L, int n) {
    return ToInt64(luaL_checknumber(L, n));
}

int64_t OptInt(lua_State* L, int n, int64_t fallback) {
    return lua_isnoneornil(L, n) ? fallback : CheckInt(L, n);
}

// The handle at n as an address; none for nil or nothing.
const void* HandleArg(lua_State* L, int n) {
    if (lua_isnoneornil(L, n)) return nullptr;
    return reinterpret_cast<const void*>(static_cast<intptr_t>(CheckInt(L, n)));
}

// The element at n when it is alive (the engine of the running page, else
// the engine singleton, keeps the live set).
CBaseSprite* ElementArg(lua_State* L, int n) {
    const void* handle = HandleArg(L, n);
    if (!handle) return nullptr;
    CBaseSprite* page = Page(L);
    CEngineState* engine = page ? page->GetEngine() : CEngineState::PeekInstance();
    if (!engine) return nullptr;
    auto* element = static_cast<CBaseSprite*>(const_cast<void*>(handle));
    return engine->IsLiveSprite(element) ? element : nullptr;
}

// The text at n, or null for nil, nothing or another type.
const char* TextArg(lua_State* L, int n) {
    return lua_type(L, n) == LUA_TSTRING || lua_type(L, n) == LUA_TNUMBER ? lua_tostring(L, n)
                                                                          : nullptr;
}

// The animation of the handle at n in the running page's controller.
CSpriteAct* ActArg(lua_State* L, int n) {
    const void* handle = HandleArg(L, n);
    CSpriteActCtrl* ctrl = PageController(L);
    return ctrl && handle ? ctrl->Find(handle) : nullptr;
}

void PushHandle(lua_State* L, const void* object) {
    lua_pushnumber(L, static_cast<lua_Number>(reinterpret_cast<uintptr_t>(object)));
}

// Hands a new animation to its target's controller, starting it with the
// tween type, ease-in and no clamp (colour animations keep theirs), and
// answers its handle; 0 when the target has no controller.
int Start(lua_State* L, CSpriteAct* act, CBaseSprite* target, int64_t duration, int64_t type) {
    CSpriteActCtrl* ctrl = target->GetActCtrl();
    if (!act || !ctrl) {
        delete act;
        lua_pushnumber(L, 0);
        return 1;
    }
    act->SetDuration(duration);
    act->SetTween(type, kTweenEaseIn, act->GetKind() == kActKindColor ? 1 : 0);
    if (!ctrl->Add(act)) {
        lua_pushnumber(L, 0);
        return 1;
    }
    PushHandle(L, act);
    return 1;
}

int PushZero(lua_State* L) {
    lua_pushnumber(L, 0);
    return 1;
}

// element, property, value text, delay ms
int CreateString(lua_State* L) {
    CBaseSprite* element = ElementArg(L, 1);
    const char* property = TextArg(L, 2);
    const char* value = TextArg(L, 3);
    if (!element || !property || !value) return PushZero(L);
    const int64_t delay = CheckInt(L, 4);
    // Its copies of the texts are charged to the page's application as they
    // are made (app_ledger.h), room asked for first: an animation whose
    // copies do not fit is not made.
    if (!ScriptCharge_MakeRoom(Binding_HostState(L),
                               static_cast<uint64_t>(Str_Len(property) + Str_Len(value)) + 2))
        return PushZero(L);
    auto* act = new CSpriteActString(element->GetEngine(), element, property, value);
    if (act && (!act->m_property || !act->m_value)) {
        delete act;
        return PushZero(L);
    }
    return Start(L, act, element, delay, 0);
}

// element, property, from, to, duration [, tween type]
int CreateNumber(lua_State* L) {
    CBaseSprite* element = ElementArg(L, 1);
    const char* property = TextArg(L, 2);
    if (!element || !property) return PushZero(L);
    const double from = luaL_checknumber(L, 3);
    const double to = luaL_checknumber(L, 4);
    const int64_t duration = CheckInt(L, 5);
    const int64_t type = OptInt(L, 6, 0);
    auto* act = new CSpriteActNumber(element->GetEngine(), element, property, from, to);
    // Without its property's copy it would animate nothing.
    if (act && !act->m_property) {
        delete act;
        return PushZero(L);
    }
    return Start(L, act, element, duration, type);
}

// "#RRGGBB" or "AARRGGBB": hexadecimal after an optional number sign.
uint32_t ParseColor(const char* text) {
    if (text[0] == '#') ++text;
    return static_cast<uint32_t>(Str_ToUL(text, nullptr, 16));
}

// element, property, from text, to text, duration [, tween type]
int CreateColor(lua_State* L) {
    CBaseSprite* element = ElementArg(L, 1);
    const char* property = TextArg(L, 2);
    const char* from = TextArg(L, 3);
    const char* to = TextArg(L, 4);
    if (!element || !property || !from || !to) return PushZero(L);
    const int64_t duration = CheckInt(L, 5);
    const int64_t type = OptInt(L, 6, 0);
    auto* act = new CSpriteActColor(element->GetEngine(), element, property, ParseColor(from),
                                    ParseColor(to));
    if (act && !act->m_property) {
        delete act;
        return PushZero(L);
    }
    return Start(L, act, element, duration, type);
}

// element, x1, y1, w1, h1, x2, y2, w2, h2, duration [, tween type]
int CreateRect(lua_State* L) {
    CBaseSprite* element = ElementArg(L, 1);
    if (!element) return PushZero(L);
    int64_t from[4], to[4];
    for (int i = 0; i < 4; ++i) from[i] = CheckInt(L, 2 + i);
    for (int i = 0; i < 4; ++i) to[i] = CheckInt(L, 6 + i);
    const int64_t duration = CheckInt(L, 10);
    const int64_t type = OptInt(L, 11, 0);
    return Start(L, new CSpriteActRect(element->GetEngine(), element, from, to), element, duration,
                 type);
}

// user value, end callback, step callback, duration
int CreateEmpty(lua_State* L) {
    const int64_t user = OptInt(L, 1, 0);
    const char* endCallback = TextArg(L, 2);
    const char* stepCallback = TextArg(L, 3);
    const int64_t duration = CheckInt(L, 4);
    CBaseSprite* page = Page(L);
    if (!page || !page->GetActCtrl() || (!endCallback && !stepCallback)) return PushZero(L);
    auto* act = new CSpriteAct(page->GetEngine(), page);
    // An animation whose callback names could not be copied would tell
    // nobody: none is made.
    if (!act || !act->SetCallback(user, endCallback, stepCallback)) {
        delete act;
        return PushZero(L);
    }
    return Start(L, act, page, duration, 0);
}

// handle, user value, end callback, step callback -> found and set (false,
// the animation as it was, when the names could not be copied)
int SetCallback(lua_State* L) {
    CSpriteAct* act = ActArg(L, 1);
    const bool set = act && act->SetCallback(OptInt(L, 2, 0), TextArg(L, 3), TextArg(L, 4));
    lua_pushboolean(L, set);
    return 1;
}

// handle, type, mode, clamp (negative or missing: keep)
int SetTween(lua_State* L) {
    CSpriteAct* act = ActArg(L, 1);
    if (act) act->SetTween(OptInt(L, 2, -1), OptInt(L, 3, -1), OptInt(L, 4, -1));
    return 0;
}

int GetStatus(lua_State* L) {
    CSpriteAct* act = ActArg(L, 1);
    lua_pushnumber(L, act ? act->GetStatus() : kActEnded);
    return 1;
}

// handle [, flag]
int End(lua_State* L) {
    CSpriteAct* act = ActArg(L, 1);
    if (act) act->End(lua_toboolean(L, 2) ? 1 : 0);
    return 0;
}

int Pause(lua_State* L) {
    if (CSpriteAct* act = ActArg(L, 1)) act->Pause();
    return 0;
}

int Resume(lua_State* L) {
    if (CSpriteAct* act = ActArg(L, 1)) act->Resume();
    return 0;
}

// [flag]
int EndAll(lua_State* L) {
    if (CSpriteActCtrl* ctrl = PageController(L)) ctrl->EndAll(lua_toboolean(L, 1) ? 1 : 0);
    return 0;
}

int PauseAll(lua_State* L) {
    if (CSpriteActCtrl* ctrl = PageController(L)) ctrl->PauseAll();
    return 0;
}

int ResumeAll(lua_State* L) {
    if (CSpriteActCtrl* ctrl = PageController(L)) ctrl->ResumeAll();
    return 0;
}

// t, b, c, d [, type [, mode]] -> the eased value
int Tween(lua_State* L) {
    const double t = luaL_checknumber(L, 1);
    const double b = luaL_checknumber(L, 2);
    const double c = luaL_checknumber(L, 3);
    const double d = luaL_checknumber(L, 4);
    const int64_t type = OptInt(L, 5, 0);
    const int64_t mode = OptInt(L, 6, 0);
    lua_pushnumber(L, TweenEase(type, mode, t, b, c, d));
    return 1;
}

struct Constant {
    const char* name;
    int value;
};

const Constant kConstants[] = {
    {"TWEEN_LINEAR", kTweenLinear},
    {"TWEEN_QUAD", kTweenQuad},
    {"TWEEN_CUBIC", kTweenCubic},
    {"TWEEN_QUART", kTweenQuart},
    {"TWEEN_QUINT", kTweenQuint},
    {"TWEEN_SIN", kTweenSin},
    {"TWEEN_EXP", kTweenExp},
    {"TWEEN_SQRT", kTweenSqrt},
    {"TWEEN_ELASTIC", kTweenElastic},
    {"TWEEN_BACK", kTweenBack},
    {"TWEEN_BOUNCE", kTweenBounce},
    {"TWEEN_TYPE_COUNT", kTweenTypeCount},
    {"TWEEN_EASEIN", kTweenEaseIn},
    {"TWEEN_EASEOUT", kTweenEaseOut},
    {"TWEEN_EASEINOUT", kTweenEaseInOut},
    {"TWEEN_EASE_COUNT", kTweenEaseCount},
};

const ScriptFunction kFunctions[] = {
    {"SetSpritePropertyDelay", CreateString},
    {"SpriteAct_CreateString", CreateString},
    {"SpriteAct_CreateNumber", CreateNumber},
    {"SpriteAct_CreateColor", CreateColor},
    {"SpriteAct_CreateRect", CreateRect},
    {"SpriteAct_CreateEmpty", CreateEmpty},
    {"SpriteAct_SetCallback", SetCallback},
    {"SpriteAct_SetTween", SetTween},
    {"SpriteAct_GetStatus", GetStatus},
    {"SpriteAct_End", End},
    {"SpriteAct_Pause", Pause},
    {"SpriteAct_Resume", Resume},
    {"SpriteAct_EndAll", EndAll},
    {"SpriteAct_PauseAll", PauseAll},
    {"SpriteAct_ResumeAll", ResumeAll},
    {"SpriteAct_Tween", Tween},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
    Binding_OpenModule(L, nullptr, nullptr);  // the page's state, for its coroutines
    for (const Constant& c : kConstants) {
        lua_pushnumber(L, c.value);
        lua_setglobal(L, c.name);
    }
    // Through the shared registration, so each call looks at the time
    // budget as every other engine function does.
    return RegisterScriptFunctions(L, kFunctions);
}

int Init() {
    return 1;
}

}  // namespace

const ScriptModule kAnimationModule = {"animation", Open, Init, nullptr};
