// Calls of a page's global functions by name. Each form pushes its own
// arguments and answers its own values on success, on a script error and
// without a script state; a script error is dropped.
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/script/error_watch.h"
#include "engine/script/lua_port.h"
#include "engine/script/script_internal.h"
#include "platform/base/host_notes.h"
#include "platform/containers/touch_set.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"

namespace {

// Contact texts reach scripts as UTF-8 of at most this many bytes.
constexpr int64_t kContactTextBytes = 127;
// The success answer of a form that answers the handler result.
constexpr int kRule = INT_MIN;
// The longest handler error handed to the host, name included.
constexpr size_t kNoteBytes = 1024;

struct Value {
    enum Kind : char { kInteger, kHandle, kBoolean, kText } kind;
    int64_t integer;
    const void* pointer;
};

Value Integer(int64_t n) { return {Value::kInteger, n, nullptr}; }
Value Handle(const void* object) { return {Value::kHandle, 0, object}; }
Value Boolean(bool b) { return {Value::kBoolean, b ? 1 : 0, nullptr}; }
Value Text(const char* text) { return {Value::kText, 0, text}; }

struct ValueList {
    const Value* values;
    int count;
};

int PushValues(lua_State* L, void* user) {
    auto* list = static_cast<ValueList*>(user);
    for (int i = 0; i < list->count; ++i) {
        const Value& v = list->values[i];
        switch (v.kind) {
            case Value::kInteger: lua_pushnumber(L, static_cast<lua_Number>(v.integer)); break;
            case Value::kHandle: scripthost::PushHandle(L, v.pointer); break;
            case Value::kBoolean: lua_pushboolean(L, static_cast<int>(v.integer)); break;
            case Value::kText:
                lua_pushstring(L, v.pointer ? static_cast<const char*>(v.pointer) : "");
                break;
        }
    }
    return list->count;
}

// A call with plain values; answers success (kRule: the handler result),
// error or noState. notify: the caller needs no answer (HandlerCall).
template <int N>
int Invoke(lua_State* L, const char* name, const Value (&values)[N], int nresults, int success,
           int error, int noState, int notify = 0) {
    if (!L) return noState;
    ValueList list{values, N};
    scripthost::HandlerCall call{name, PushValues, &list, nresults, nullptr, 0, 1, notify};
    if (!scripthost::CallHandler(L, &call)) return error;
    return success == kRule ? call.rule : success;
}

struct TouchArgs {
    CBaseSprite* element;
    const TouchSet* touches;
};

// element, {type, id, points = {[i] = {id, x, y}}}
int PushTouch(lua_State* L, void* user) {
    auto* args = static_cast<TouchArgs*>(user);
    const TouchSet* set = args->touches;
    scripthost::PushHandle(L, args->element);
    lua_createtable(L, 0, 3);
    lua_pushnumber(L, static_cast<lua_Number>(set->kind));
    lua_setfield(L, -2, "type");
    lua_pushnumber(L, static_cast<lua_Number>(set->reserved));
    lua_setfield(L, -2, "id");
    lua_createtable(L, static_cast<int>(set->count), 0);
    for (int64_t i = set->count; i >= 1; --i) {
        const TouchPoint& p = set->Points()[i - 1];
        int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        scripthost::ToPageUnits(args->element, &x, &y);
        lua_createtable(L, 0, 3);
        lua_pushnumber(L, static_cast<lua_Number>(p.id));
        lua_setfield(L, -2, "id");
        lua_pushinteger(L, x);
        lua_setfield(L, -2, "x");
        lua_pushinteger(L, y);
        lua_setfield(L, -2, "y");
        lua_rawseti(L, -2, static_cast<int>(i));
    }
    lua_setfield(L, -2, "points");
    return 2;
}

struct ContactArgs {
    int shellFlag;
    const ContactRecord* contacts;
};

void PushContactText(lua_State* L, const WChar* text) {
    char utf8[kContactTextBytes + 1] = {};
    int64_t n = text ? WStr_ToUtf8Buf(text, WStr_Len(text), utf8, kContactTextBytes) : 0;
    lua_pushlstring(L, utf8, static_cast<size_t>(n));
}

// 1 when the shell's flag is 0, else 0; then {[0] = {name, tel}, ...} or nil.
int PushContacts(lua_State* L, void* user) {
    auto* args = static_cast<ContactArgs*>(user);
    lua_pushinteger(L, args->shellFlag == 0 ? 1 : 0);
    if (args->shellFlag != 0 || !args->contacts) {
        lua_pushnil(L);
        return 2;
    }
    lua_newtable(L);
    int key = 0;
    for (const ContactRecord* c = args->contacts; c; c = c->next) {
        lua_createtable(L, 0, 2);
        PushContactText(L, c->name);
        lua_setfield(L, -2, "name");
        PushContactText(L, c->telephone);
        lua_setfield(L, -2, "tel");
        lua_rawseti(L, -2, key++);
    }
    return 2;
}

// Where the last handler error was raised: the innermost script line
// ("" when none). Main thread only, as every handler call is.
char g_where[kNoteBytes / 2];
const char kWhereKey = 0;

// The message handler of handler calls: notes the innermost script line on
// the stack as the error is raised (a time-budget cut raised from the count
// hook carries no position in its text) and hands the error on unchanged,
// so the caller sees what it saw without it.
int NoteWhere(lua_State* L) {
    g_where[0] = 0;
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        if (lua_getinfo(L, "Sl", &ar) && ar.currentline > 0) {
            std::snprintf(g_where, sizeof g_where, "%s:%d:", ar.short_src, ar.currentline);
            break;
        }
    }
    lua_settop(L, 1);
    return 1;
}

// "handler NAME: TEXT" for the error on top of the stack, with the line
// where the handler stopped in front when the text does not begin with it.
void NoteHandlerError(lua_State* L, const char* name) {
    const char* text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "an error that is no text";
    if (!text) text = "";
    const bool placed = !g_where[0] || std::strncmp(text, g_where, std::strlen(g_where)) == 0;
    char note[kNoteBytes];
    std::snprintf(note, sizeof note, "handler %s: %s%s%s", name ? name : "?", placed ? "" : g_where,
                  placed ? "" : " ", text);
    EngineErrors_Note(note);
}

int CallBody(lua_State* L) {
    auto* call = static_cast<scripthost::HandlerCall*>(lua_touserdata(L, 1));
    lua_pushlightuserdata(L, const_cast<char*>(&kWhereKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const int handler = lua_isfunction(L, -1) ? lua_gettop(L) : 0;
    g_where[0] = 0;
    // A missing global is nil, and calling nil is a script error.
    lua_getfield(L, LUA_GLOBALSINDEX, call->name ? call->name : "");
    int base = lua_gettop(L);
    const bool defined = !lua_isnil(L, base);
    // A copy of an argument the page's memory refused raises the memory
    // error as a run error: CallHandler asks whether it was.
    LuaPort_ForgetMemoryError();
    int n = call->push ? call->push(L, call->user) : 0;
    // The function's frame starts with room for its first steps.
    luaL_checkstack(L, LUA_MINSTACK, "too many arguments");
    // From here on the call is made: a failure is the function's own.
    call->unmade = 0;
    if (lua_pcall(L, n, call->nresults, handler) != 0) {
        // Dropped for the page; the host hears of it. A handler the page
        // does not define is no error of its code: many are optional.
        if (defined) NoteHandlerError(L, call->name);
        return 0;
    }
    call->succeeded = 1;
    if (call->nresults == 1) call->rule = scripthost::HandlerRule(L, -1);
    if (call->read) call->read(L, base, call->user);
    return 0;
}

// A call that could not be made is no error of the page's code, and the
// page hears nothing of it: the host is told, once.
void NoteUnmade(const char* name) {
    char note[256];
    Str_NFormat(note, sizeof note,
                "the call of %s could not be made: its page's memory had no room for it",
                name ? name : "?");
    HostNotes_Once("page code", 0, note);
}

}  // namespace

namespace scripthost {

void InstallWhereHandler(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kWhereKey));
    lua_pushcfunction(L, NoteWhere);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

int CallHandler(lua_State* L, HandlerCall* call) {
    call->succeeded = 0;
    call->rule = 1;
    call->deferred = 0;
    call->unmade = 0;
    if (call->notify && L && LuaPort_EntryWouldBeCut()) {
        call->deferred = DeferHandler(L, call, nullptr);
        call->succeeded = call->deferred;
        return call->succeeded;
    }
    if (!L) return 0;
    // Cleared once everything the call takes is made; the memory error
    // before that point (the page's memory refused the call) leaves it set.
    call->unmade = 1;
    int status = 0;
    RunProtected(L, CallBody, call, &status);
    if (status != LUA_ERRMEM && !(status != 0 && call->unmade && LuaPort_MemoryErrorRaised()))
        call->unmade = 0;
    if (call->unmade && !call->keep) NoteUnmade(call->name);
    return call->succeeded;
}

int HandlerRule(lua_State* L, int index) {
    if (!lua_isnumber(L, index)) return 1;
    lua_Number value = lua_tonumber(L, index);
    if (value != value) return 0;  // not a number at all
    if (value >= static_cast<lua_Number>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<lua_Number>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);  // toward zero
}

void PushHandle(lua_State* L, const void* object) {
    // Signed: a plain number a script gave as a handle (a user value) comes
    // back as it was given, a negative one too.
    lua_pushnumber(L, static_cast<lua_Number>(reinterpret_cast<intptr_t>(object)));
}

void ToPageUnits(CBaseSprite* element, int* x, int* y) {
    const ScriptHostServices& services = Services();
    if (services.screenToDesign) {
        int32_t rect[4] = {*x, *y, 100, 100};
        services.screenToDesign(element, rect);
        if (rect[2] != 0 || rect[3] != 0) {
            *x = rect[0];
            *y = rect[1];
            return;
        }
    }
    double scale = services.globalScale ? services.globalScale() : 1.0;
    if (!(scale > 0)) scale = 1.0;
    *x = static_cast<int>(*x / scale);
    *y = static_cast<int>(*y / scale);
}

}  // namespace scripthost

int CScript::CallFunction_SpritePoint(const char* name, CBaseSprite* element, int x, int y) {
    scripthost::ToPageUnits(element, &x, &y);
    const Value values[] = {Handle(element), Integer(x), Integer(y)};
    return Invoke(m_state, name, values, 1, kRule, 0, 0);
}

int CScript::CallFunction_SpriteTwoPoints(const char* name, CBaseSprite* element, int x1, int y1,
                                          int x2, int y2) {
    scripthost::ToPageUnits(element, &x1, &y1);
    scripthost::ToPageUnits(element, &x2, &y2);
    const Value values[] = {Handle(element), Integer(x1), Integer(y1), Integer(x2), Integer(y2)};
    return Invoke(m_state, name, values, 1, kRule, 0, 0);
}

int CScript::CallFunction_Touch(const char* name, CBaseSprite* element, const TouchSet* touches) {
    if (!m_state || !touches || touches->count <= 0) return 0;
    TouchArgs args{element, touches};
    scripthost::HandlerCall call{name, PushTouch, &args, 1, nullptr, 0, 1};
    if (!scripthost::CallHandler(m_state, &call)) return 0;
    return call.rule;
}

int CScript::CallFunction_SpriteIntInt(const char* name, CBaseSprite* element, int a, int b) {
    const Value values[] = {Handle(element), Integer(a), Integer(b)};
    return Invoke(m_state, name, values, 0, 1, 0, 0);
}

int CScript::CallFunction_SpriteIntInt2(const char* name, CBaseSprite* element, int a, int b) {
    return CallFunction_SpriteIntInt(name, element, a, b);
}

int CScript::CallFunction_Timer(const char* name, int64_t id, bool* unmade) {
    if (unmade) *unmade = false;
    if (!m_state) return 1;
    const Value values[] = {Integer(id)};
    ValueList list{values, 1};
    scripthost::HandlerCall call{name, PushValues, &list, 0, nullptr, 0, 1};
    call.keep = unmade ? 1 : 0;
    const int ran = scripthost::CallHandler(m_state, &call);
    if (unmade) *unmade = call.unmade != 0;
    return ran;
}

int CScript::CallFunction_Sprite(const char* name, CBaseSprite* element) {
    const Value values[] = {Handle(element)};
    return Invoke(m_state, name, values, 1, kRule, 0, 1);
}

int CScript::CallFunction_SpriteInt(const char* name, CBaseSprite* element, int n) {
    const Value values[] = {Handle(element), Integer(n)};
    return Invoke(m_state, name, values, 1, kRule, 0, 1);
}

int CScript::CallFunction_Int3(const char* name, int a, int b, int c) {
    const Value values[] = {Integer(a), Integer(b), Integer(c)};
    return Invoke(m_state, name, values, 1, kRule, 0, 1, 1);
}

int CScript::CallFunction_IntBool(const char* name, int a, bool b) {
    const Value values[] = {Integer(a), Boolean(b)};
    return Invoke(m_state, name, values, 1, kRule, -1, 1);
}

int CScript::CallFunction_SpriteBool(const char* name, CBaseSprite* element, bool b) {
    const Value values[] = {Handle(element), Boolean(b)};
    return Invoke(m_state, name, values, 1, kRule, -1, 1);
}

int CScript::CallFunction_IntString(const char* name, int a, const char* text) {
    const Value values[] = {Integer(a), Text(text)};
    return Invoke(m_state, name, values, 1, kRule, -1, 1);
}

int CScript::CallFunction_SpriteStrings(const char* name, CBaseSprite* element,
                                        const char* attribute, const char* value) {
    const Value values[] = {Handle(element), Text(attribute), Text(value)};
    return Invoke(m_state, name, values, 1, kRule, 0, 0);
}

int CScript::CallFunction_ItemLoaded(const char* name, CBaseSprite* parent, CBaseSprite* item,
                                     int index) {
    const Value values[] = {Handle(parent), Handle(item), Integer(index)};
    return Invoke(m_state, name, values, 1, kRule, 1, 1);
}

int CScript::CallFunction_Contacts(const char* name, int shellFlag, const ContactRecord* contacts) {
    if (!m_state) return 1;
    ContactArgs args{shellFlag, contacts};
    scripthost::HandlerCall call{name, PushContacts, &args, 0, nullptr, 0, 1, 1};
    scripthost::CallHandler(m_state, &call);
    return 1;
}

int CScript::CallFunction_String(const char* name, const char* text) {
    const Value values[] = {Text(text)};
    return Invoke(m_state, name, values, 0, 1, 0, 0, 1);
}

int CScript::CallFunction_StringString(const char* name, const char* a, const char* b) {
    const Value values[] = {Text(a), Text(b)};
    return Invoke(m_state, name, values, 0, 1, 1, 1, 1);
}

int CScript::CallFunction_StringInt3(const char* name, const char* text, int a, int b, int c) {
    const Value values[] = {Text(text), Integer(a), Integer(b), Integer(c)};
    return Invoke(m_state, name, values, 0, 1, 1, 1, 1);
}

int CScript::CallFunction_Stub(const char*) { return 1; }
