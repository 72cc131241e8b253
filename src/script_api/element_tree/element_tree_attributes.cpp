// Element tree functions: attributes by name, names, data texts, fonts, the
// state flags and element events.
#include "engine/script/lua_port.h"
#include "engine/script/script_charge.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "script_api/binding/binding.h"
#include "script_api/element_tree/element_charge.h"
#include "script_api/element_tree/element_tree_functions.h"
#include "sprites/base/base_sprite.h"

namespace elementtree {

namespace {

// Font sizes are 16-bit in the font record.
constexpr int64_t kMaxFontSize = 0xFFFF;

// A flag value: a number, or a boolean for scripts that pass one.
int64_t Arg_FlagValue(lua_State* L, int n) {
    if (lua_type(L, n) == LUA_TBOOLEAN) return lua_toboolean(L, n) ? 1 : 0;
    return Arg_Integer(L, n);
}

// e -> 1 when every bit of mask is set in its flags, else 0 (0 for none).
int PushFlag(lua_State* L, uint32_t mask) {
    CBaseSprite* e = Arg_Element(L, 1);
    lua_pushinteger(L, e && (e->m_flags & mask) == mask ? 1 : 0);
    return 1;
}

struct PropertyCall {
    lua_State* L;
    const char* name;
    const char* value;
    int64_t accepted;
};

uint64_t TextBytes(const char* text) { return text ? static_cast<uint64_t>(Str_Len(text)) : 0; }

uint64_t DataBytes(const CBaseSprite* e) { return TextBytes(e->m_data); }

uint64_t NameBytes(const CBaseSprite* e) { return e->m_name ? TextBytes(e->m_name->text) : 0; }

void SetOneProperty(CBaseSprite* e, void* user) {
    auto* call = static_cast<PropertyCall*>(user);
    // The data text and the name are charged texts (element_charge.h).
    bool data = Str_Cmp(call->name, "data") == 0, name = Str_Cmp(call->name, "name") == 0;
    if (data) RequireTextRoom(call->L, e, NameBytes(e) + TextBytes(call->value), "SetSpriteProperty");
    if (name) RequireTextRoom(call->L, e, DataBytes(e) + TextBytes(call->value), "SetSpriteProperty");
    int set = e->SetProperty(call->name, call->value, 1);
    // The setter may have run page functions that freed the element, or
    // taken the text in its place: the charge follows what the element holds.
    bool live = ScriptHandles_IsLive(kHandleElement, e);
    if (live && (data || name)) RequireTextRoom(call->L, e, ElementTextBytes(e), "SetSpriteProperty");
    if (!set) return;
    if (live) e->Invalidate(nullptr);
    ++call->accepted;
}

struct StateCall {
    int64_t state;
    int64_t count;
};

void SetOneState(CBaseSprite* e, void* user) {
    auto* call = static_cast<StateCall*>(user);
    e->SetEnable(call->state);
    if (ScriptHandles_IsLive(kHandleElement, e)) e->SetVisible(call->state, 1);
    ++call->count;
}

}  // namespace

// e1 [, e2 ...], name, value; or {handles}, name, value -> accepted count
int SetSpriteProperty(lua_State* L) {
    int top = lua_gettop(L) < 2 ? 2 : lua_gettop(L);
    PropertyCall call{L, Arg_Text(L, top - 1), Arg_Text(L, top), 0};
    ForEachTarget(L, 2, SetOneProperty, &call);
    lua_pushinteger(L, static_cast<lua_Integer>(call.accepted));
    return 1;
}

// e, name -> the value (nil when unknown), or no value for none
int GetSpriteProperty(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    const char* name = Arg_Text(L, 2);
    if (!e) return 0;
    const uint64_t refusals = AppLedger_Refusals().count;
    SpritePropertyValue v = e->GetProperty(name, 1);
    switch (v.tag) {
        case 1: lua_pushinteger(L, static_cast<lua_Integer>(v.value1)); return 1;
        case 5: Push_WText(L, v.WText()); return 1;
        case 7:
            // A getter answers no text for none and for a copy the page's
            // ceiling refused: the second is no empty text.
            if (!v.Utf8() && AppLedger_Refusals().count != refusals) return LuaPort_MemoryError(L);
            Push_BuiltText(L, v.Utf8());
            return 1;
        case 8:
            lua_pushinteger(L, static_cast<lua_Integer>(v.value1));
            lua_pushinteger(L, static_cast<lua_Integer>(v.value2));
            return 2;
        default: lua_pushnil(L); return 1;
    }
}

// The element keeps a copy of the code, and lets its old one go once it has
// the copy: room for the copy is asked first, and a copy still refused
// raises with the old code kept.
int SetSpriteExtendStyle(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    const char* code = Arg_Text(L, 2);
    if (!e) return 0;
    if (code && !ScriptCharge_MakeRoom(Binding_HostState(L), TextBytes(code) + 1))
        return LuaPort_MemoryError(L);
    if (!e->SetProperty_ExtendStyle(code, 1)) return LuaPort_MemoryError(L);
    return 0;
}

// The name of a page root is the path it was loaded from and stays. A name
// the element could not take (its copy refused) raises the memory error with
// the old one kept, and the charge follows what the element holds.
int SetSpriteName(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    const char* name = Arg_Text(L, 2);
    if (!e || e->IsPageRoot()) return 0;
    RequireTextRoom(L, e, DataBytes(e) + TextBytes(name), "SetSpriteName");
    if (!e->SetNameKey(name)) {
        RequireTextRoom(L, e, ElementTextBytes(e), "SetSpriteName");
        return LuaPort_MemoryError(L);
    }
    return 0;
}

int GetSpriteName(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    lua_pushstring(L, e && e->m_name && e->m_name->text ? e->m_name->text : "");
    return 1;
}

int SetSpriteData(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    const char* text = Arg_Text(L, 2);
    if (!e) return 0;
    RequireTextRoom(L, e, NameBytes(e) + TextBytes(text), "SetSpriteData");
    // A text not taken raises as SetSpriteName's.
    if (!e->SetData(text)) {
        RequireTextRoom(L, e, ElementTextBytes(e), "SetSpriteData");
        return LuaPort_MemoryError(L);
    }
    return 0;
}

int GetSpriteData(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    lua_pushstring(L, e && e->m_data ? e->m_data : "");
    return 1;
}

// e, family, size, style: a font record for the element and its children.
int SetSpriteFont(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    const char* family = Arg_Text(L, 2);
    int64_t size = Arg_Integer(L, 3);
    int64_t style = Arg_Integer(L, 4);
    if (!*family || size < 1 || size > kMaxFontSize || !e) return 0;
    SpriteFont font = {};
    font.size = static_cast<uint16_t>(size);
    font.style = static_cast<uint8_t>(style);
    // A family that could not be converted, or a font record the element
    // had no memory for, is no font set: the memory error, the font as it was.
    if (Binding_ToWideCut(family, font.family, kSpriteFontFamilyUnits) == 0) return LuaPort_MemoryError(L);
    e->SetFont(&font);
    if (!e->m_font) return LuaPort_MemoryError(L);
    return 0;
}

int SetSpriteEnable(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    int64_t value = Arg_FlagValue(L, 2);
    if (e) e->SetEnable(value);
    return 0;
}

int IsSpriteEnable(lua_State* L) { return PushFlag(L, kSpriteFlagEnable); }

int SetSpriteVisible(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    int64_t value = Arg_FlagValue(L, 2);
    if (e) e->SetVisible(value, 1);
    return 0;
}

int IsSpriteVisible(lua_State* L) { return PushFlag(L, kSpriteFlagVisible); }

int SetSpriteActive(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    int64_t value = Arg_FlagValue(L, 2);
    if (e) e->SetActive(value);
    return 0;
}

int IsSpriteActive(lua_State* L) { return PushFlag(L, kSpriteFlagActive); }

int SetSpriteNear(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    int64_t value = Arg_FlagValue(L, 2);
    if (e) e->SetNear(value != 0);
    return 0;
}

int IsSpriteNear(lua_State* L) { return PushFlag(L, kSpriteFlagNear); }

// e1 [, e2 ...], state; or {handles}, state -> count: enable, then show or
// hide, each target.
int SetSpriteState(lua_State* L) {
    int top = lua_gettop(L) < 1 ? 1 : lua_gettop(L);
    StateCall call{Arg_FlagValue(L, top), 0};
    ForEachTarget(L, 1, SetOneState, &call);
    lua_pushinteger(L, static_cast<lua_Integer>(call.count));
    return 1;
}

int SendSpriteEvent(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    int64_t type = Arg_Integer(L, 2);
    if (e) e->OnSpriteEvent(type, nullptr);
    return 0;
}

// Message 5 lays the element out again.
int AdjustSprite(lua_State* L) {
    if (CBaseSprite* e = Arg_Element(L, 1)) e->OnSpriteEvent(5, nullptr);
    return 0;
}

}  // namespace elementtree
