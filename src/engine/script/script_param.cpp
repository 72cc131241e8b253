/*
 * Carries values in both directions between a script state's stack and the component variants.
 * ScriptParam_FromStack converts one argument to a wanted type and copies any text into a new
 * block the caller frees. ScriptParam_CopyBytes predicts that block's size without converting, so
 * a caller can charge it before copying. ScriptParam_Push and ScriptParam_PushList turn variants
 * back into script values. ScriptParam_ListFromStack builds a whole list from the values above a
 * position, choosing each value's type from its script type, and a number travels as an object
 * only when IsScriptObject finds it live.
 */
#include "engine/script/script_param.h"

#include <cstring>

#include "engine/script/built_push.h"
#include "engine/script/script_internal.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/text/str.h"

namespace {

// A private copy of length bytes and a 0 byte after them.
char* CopyBytes(const char* bytes, size_t length) {
    // The trailing 0 byte lets the copy also serve as C text; a failed allocation gives null,
    // which every caller here treats as no copy.
    auto* copy = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(length) + 1));
    if (!copy) return nullptr;
    Mem_Copy(copy, bytes, length);
    copy[length] = 0;
    return copy;
}

WChar* CopyWide(const char* bytes, size_t length) {
    // A first pass with no buffer only counts the UTF-16 units; the zeroed block has one extra
    // unit, so the converted text always ends with 0.
    int64_t units = Str_Utf8ToWBuf(bytes, static_cast<int64_t>(length), nullptr, 0);
    auto* copy = static_cast<WChar*>(Mem_Calloc(static_cast<uint64_t>(units) + 1, sizeof(WChar)));
    if (copy) Str_Utf8ToWBuf(bytes, static_cast<int64_t>(length), copy, units);
    return copy;
}

// A script's number reaches a component as a handle only when it names
// something scripts hold and components may be given: a live element, or a
// live component instance of a class that is not the engine's own. Any other
// number, whatever it points at, is a plain number: it travels as it came
// (a request's user value comes back unchanged), but no receiver takes it
// for an address. Neither lookup reads the object.
bool IsScriptObject(const void* object) {
    if (!object) return false;
    CEngineState* engine = CEngineState::PeekInstance();
    // With no engine instance only the component check below can accept the number.
    if (engine && engine->IsLiveSprite(static_cast<const CBaseSprite*>(object))) return true;
    auto* instance = static_cast<const CToy*>(object);
    return Component_IsLive(instance) && !(Component_GetInstanceFlags(instance) & kMoldEngineOnly);
}

}  // namespace

uint64_t ScriptParam_CopyBytes(lua_State* L, int n, int wantedType) {
    // Positions below 1 count as absent too, so relative (negative) indices are never read here or
    // in ScriptParam_FromStack.
    const bool absent = n < 1 || n > lua_gettop(L);
    size_t length = 0;
    const char* text = nullptr;
    if (!absent && lua_type(L, n) != LUA_TNIL) {
        // Only strings and numbers convert; reading a number's text here
        // would change the value on the stack, so its longest form counts.
        if (lua_type(L, n) == LUA_TSTRING) {
            text = lua_tolstring(L, n, &length);
        } else if (lua_type(L, n) == LUA_TNUMBER) {
            length = LUAI_MAXNUMBER2STR;
        }
    }
    switch (wantedType) {
        case kVarBytes:
            // Absent bytes make no block, while absent text still makes an empty one: 1 byte for
            // UTF-8.
            return absent ? 0 : static_cast<uint64_t>(length) + 1;
        case kVarUtf8:
        case kVarUtf8Owned:
            return static_cast<uint64_t>(length) + 1;
        case kVarWStr: {
            const int64_t units =
                text ? Str_Utf8ToWBuf(text, static_cast<int64_t>(length), nullptr, 0)
                     : static_cast<int64_t>(length);
            // For a number the byte bound stands in as the unit count, since each byte of its text
            // is one unit. Example: "héllo" is 6 bytes, 5 units, so (5 + 1) * 2 = 12 bytes; a
            // table gives 0 units, so 2 bytes.
            return (static_cast<uint64_t>(units > 0 ? units : 0) + 1) * sizeof(WChar);
        }
        default:
            return 0;
    }
}

void* ScriptParam_FromStack(lua_State* L, int n, int wantedType, _tagVARIANT* out) {
    if (!out) return nullptr;
    bool absent = n < 1 || n > lua_gettop(L);
    switch (wantedType) {
        case kVarEmpty:
            Variant_Clear(out);
            return nullptr;
        case kVarLong:
            Variant_SetLong(out, absent ? 0 : static_cast<int64_t>(luaL_checkinteger(L, n)));
            return nullptr;
        case kVarInt:
            Variant_SetInt(out, absent ? 0 : static_cast<int32_t>(luaL_checkinteger(L, n)));
            return nullptr;
        case kVarObject: {
            // A handle is an address in a number; nil stands for none.
            int64_t number = absent || lua_isnil(L, n) ? 0 : luaL_checkinteger(L, n);
            void* object = reinterpret_cast<void*>(static_cast<intptr_t>(number));
            // Zero is the null object; a nonzero number such as 12345 that names nothing live
            // arrives as that number, never as an address.
            if (number == 0 || IsScriptObject(object))
                Variant_SetObject(out, object);
            else
                Variant_SetPlainNumber(out, number);
            return nullptr;
        }
        case kVarDouble:
            Variant_SetDouble(out, absent ? 0 : luaL_checknumber(L, n));
            return nullptr;
        case kVarBool:
            // Any present value converts by script truth: only nil and false give false, so 0 and
            // "" give true.
            Variant_SetBool(out, !absent && lua_toboolean(L, n));
            return nullptr;
        case kVarBytes: {
            if (absent) {
                Variant_SetBytes(out, nullptr, 0);
                return nullptr;
            }
            size_t length = 0;
            const char* bytes = luaL_checklstring(L, n, &length);
            char* copy = CopyBytes(bytes, length);
            // When the copy fails the variant holds no bytes and null is returned, so the caller
            // has nothing to free.
            Variant_SetBytes(out, copy, copy ? static_cast<int64_t>(length) : 0);
            return copy;
        }
        case kVarWStr: {
            size_t length = 0;
            // Absent is an empty text, yet still a new block the caller frees.
            const char* text = absent ? "" : luaL_checklstring(L, n, &length);
            WChar* copy = CopyWide(text, length);
            Variant_SetWStr(out, copy);
            return copy;
        }
        case kVarUtf8:
        case kVarUtf8Owned: {
            size_t length = 0;
            const char* text = absent ? "" : luaL_checklstring(L, n, &length);
            char* copy = CopyBytes(text, length);
            Variant_SetUtf8(out, copy);
            // Setting the wanted type after Variant_SetUtf8 keeps the kVarUtf8Owned mark, which
            // tells ScriptParam_Push to take and free the block.
            out->type = wantedType;
            return copy;
        }
        default:
            return nullptr;  // pairs, script numbers and unknown types: nothing
    }
}

int ScriptParam_Push(lua_State* L, _tagVARIANT* v) {
    if (!v) return 0;
    switch (v->type) {
        case kVarEmpty: lua_pushnil(L); return 1;
        case kVarLong: lua_pushnumber(L, static_cast<lua_Number>(v->llVal)); return 1;
        case kVarInt:
        // Both types read the variant's intVal.
        case kVarNumber: lua_pushnumber(L, static_cast<lua_Number>(v->intVal)); return 1;
        case kVarObject: scripthost::PushHandle(L, v->byref); return 1;
        case kVarDouble: lua_pushnumber(L, v->dblVal); return 1;
        case kVarBytes:
            // A null or zero-length block pushes an empty string, not nil.
            if (v->byref && v->length > 0)
                lua_pushlstring(L, static_cast<const char*>(v->byref), static_cast<size_t>(v->length));
            else
                lua_pushliteral(L, "");
            return 1;
        case kVarWStr: {
            Push_WTextCopy(L, v->wszVal);
            return 1;
        }
        case kVarUtf8: lua_pushstring(L, v->szVal ? v->szVal : ""); return 1;
        case kVarUtf8Owned: {
            char* text = v->szVal;
            // The text passes to Push_BuiltText, which frees it; clearing the field first leaves
            // the variant pointing at nothing freed.
            v->szVal = nullptr;
            Push_BuiltText(L, text);
            return 1;
        }
        case kVarPair:
            // A pair pushes its llVal and its length as two numbers, which is why it counts 2.
            lua_pushnumber(L, static_cast<lua_Number>(v->llVal));
            lua_pushnumber(L, static_cast<lua_Number>(v->length));
            return 2;
        case kVarBool: lua_pushboolean(L, v->intVal); return 1;
        default: return 0;
    }
}

_tagDISPPARAMS* ScriptParam_ListFromStack(lua_State* L, int n, bool* refused) {
    if (refused) *refused = false;
    int top = lua_gettop(L);
    // n equal to the top means no values above it. Example: top 3 and n 1 give a list of 2, made
    // from positions 2 and 3.
    if (n < 0 || n >= top) return nullptr;
    auto* list = static_cast<_tagDISPPARAMS*>(Mem_Calloc(1, sizeof(_tagDISPPARAMS)));
    if (!list || !Params_Alloc(list, top - n)) {
        // Failing to size the list refuses the whole list, unlike a failed string copy below,
        // which only leaves that one slot empty.
        Mem_Free(list);
        if (refused) *refused = true;
        return nullptr;
    }
    for (int i = n + 1; i <= top; ++i) {
        _tagVARIANT* v = &list->values[i - n - 1];
        switch (lua_type(L, i)) {
            case LUA_TBOOLEAN: Variant_SetBool(v, lua_toboolean(L, i)); break;
            // Every number becomes a double, whole numbers included.
            case LUA_TNUMBER: Variant_SetDouble(v, lua_tonumber(L, i)); break;
            case LUA_TSTRING: {
                size_t length = 0;
                const char* text = lua_tolstring(L, i, &length);
                char* copy = CopyBytes(text, length);
                if (!copy) {
                    if (refused) *refused = true;
                    break;  // stays empty
                }
                // A 0 byte inside the text would cut it as C text, so such a string travels as
                // bytes with its length.
                if (std::memchr(text, 0, length))
                    Variant_SetBytes(v, copy, static_cast<int64_t>(length));
                else
                    Variant_SetUtf8(v, copy);
                break;
            }
            default: Variant_Clear(v); break;  // nil, tables, functions, userdata, threads
        }
    }
    return list;
}

int ScriptParam_PushList(lua_State* L, _tagDISPPARAMS* list, int64_t first) {
    if (!list || !list->values) return 0;
    int pushed = 0;
    // A first at or past the count pushes nothing and answers 0.
    for (int64_t i = first < 0 ? 0 : first; i < list->count; ++i) {
        // Room for 2 is checked before each value, the most one value pushes (a pair); when the
        // stack cannot grow the "too many values" error is raised.
        luaL_checkstack(L, 2, "too many values");
        pushed += ScriptParam_Push(L, &list->values[i]);
    }
    return pushed;
}
