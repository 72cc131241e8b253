// string.find, string.match, string.gmatch and string.gsub as scripts see
// them: the interpreter's pattern language and results, matched by the
// engine's own matcher. The interpreter's matcher recurses once per pattern
// item without a limit, so a long pattern overflows the native stack, and it
// cannot be interrupted, so a pathological pattern never returns. This one
// refuses patterns that nest deeper than kPatternMaxDepth items ("pattern too
// complex") and meters its work as it goes (LuaPort_Work), a step weighed by
// what it costs: a set of characters costs its length at every character it
// is tried on, a back reference the length it compares, a replacement the
// bytes it adds.
#include <cctype>
#include <cstddef>
#include <cstring>

#include "engine/script/lua_port.h"
#include "engine/script/lua_port_internal.h"

namespace {

constexpr char kEscape = '%';
constexpr char kSpecials[] = "^$*+?.([%-";
constexpr int kMaxCaptures = 32;  // as the interpreter's LUA_MAXCAPTURES
constexpr ptrdiff_t kCaptureUnfinished = -1;
constexpr ptrdiff_t kCapturePosition = -2;
// Work steps counted here before they are handed to the engine's meter.
constexpr size_t kStepsPerFlush = size_t{1} << 12;

struct MatchState {
    const char* srcInit;  // the subject
    const char* srcEnd;   // its end
    lua_State* L;
    int level;  // captures open or closed
    int depth;  // nested items being matched
    size_t steps;  // not yet handed to the meter
    struct {
        const char* init;
        ptrdiff_t len;
    } capture[kMaxCaptures];
};

unsigned char Byte(const char* p) {
    return static_cast<unsigned char>(*p);
}

// Counts work done, handed to the engine's meter in batches.
void Steps(MatchState* ms, size_t n) {
    ms->steps += n;
    if (ms->steps < kStepsPerFlush) return;
    const size_t done = ms->steps;
    ms->steps = 0;
    LuaPort_Work(ms->L, done);
}

// What trying one character against the item at p (its class ends at ep)
// costs: a set is scanned whole when the character is not in it.
size_t ItemCost(const char* p, const char* ep) {
    return *p == '[' ? static_cast<size_t>(ep - p) : 1;
}

int CheckCapture(MatchState* ms, int l) {
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCaptureUnfinished)
        return luaL_error(ms->L, "invalid capture index");
    return l;
}

int CaptureToClose(MatchState* ms) {
    int level = ms->level;
    for (level--; level >= 0; level--)
        if (ms->capture[level].len == kCaptureUnfinished) return level;
    return luaL_error(ms->L, "invalid pattern capture");
}

// The end of the single-character class that starts at p.
const char* ClassEnd(MatchState* ms, const char* p) {
    switch (*p++) {
        case kEscape:
            if (*p == '\0') luaL_error(ms->L, "malformed pattern (ends with '%%')");
            return p + 1;
        case '[':
            if (*p == '^') p++;
            do {  // up to the closing ']'
                if (*p == '\0') luaL_error(ms->L, "malformed pattern (missing ']')");
                if (*(p++) == kEscape && *p != '\0') p++;  // an escape such as "%]"
            } while (*p != ']');
            return p + 1;
        default:
            return p;
    }
}

bool MatchClass(int c, int cl) {
    bool res;
    switch (std::tolower(cl)) {
        case 'a':
            res = std::isalpha(c);
            break;
        case 'c':
            res = std::iscntrl(c);
            break;
        case 'd':
            res = std::isdigit(c);
            break;
        case 'l':
            res = std::islower(c);
            break;
        case 'p':
            res = std::ispunct(c);
            break;
        case 's':
            res = std::isspace(c);
            break;
        case 'u':
            res = std::isupper(c);
            break;
        case 'w':
            res = std::isalnum(c);
            break;
        case 'x':
            res = std::isxdigit(c);
            break;
        case 'z':
            res = (c == 0);
            break;
        default:
            return cl == c;
    }
    return std::isupper(cl) ? !res : res;
}

// p at the '[' of a set, ec at its ']'.
bool MatchBracketClass(int c, const char* p, const char* ec) {
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        p++;
    }
    while (++p < ec) {
        if (*p == kEscape) {
            p++;
            if (MatchClass(c, Byte(p))) return sig;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            p += 2;
            if (Byte(p - 2) <= c && c <= Byte(p)) return sig;
        } else if (Byte(p) == c) {
            return sig;
        }
    }
    return !sig;
}

bool SingleMatch(int c, const char* p, const char* ep) {
    switch (*p) {
        case '.':
            return true;
        case kEscape:
            return MatchClass(c, Byte(p + 1));
        case '[':
            return MatchBracketClass(c, p, ep - 1);
        default:
            return Byte(p) == c;
    }
}

const char* Match(MatchState* ms, const char* s, const char* p);

const char* MatchBalance(MatchState* ms, const char* s, const char* p) {
    if (*p == 0 || *(p + 1) == 0) luaL_error(ms->L, "unbalanced pattern");
    if (s >= ms->srcEnd || *s != *p) return nullptr;
    int b = *p, e = *(p + 1), cont = 1;
    const char* start = s;
    while (++s < ms->srcEnd) {
        if (*s == e) {
            if (--cont == 0) break;
        } else if (*s == b) {
            cont++;
        }
    }
    Steps(ms, static_cast<size_t>(s - start));
    return s < ms->srcEnd ? s + 1 : nullptr;
}

const char* MaxExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    const size_t cost = ItemCost(p, ep);
    ptrdiff_t i = 0;
    while (s + i < ms->srcEnd && SingleMatch(Byte(s + i), p, ep)) {
        i++;
        Steps(ms, cost);
    }
    // Tries the longest repetition first.
    while (i >= 0) {
        if (const char* res = Match(ms, s + i, ep + 1)) return res;
        i--;
    }
    return nullptr;
}

const char* MinExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        if (const char* res = Match(ms, s, ep + 1)) return res;
        Steps(ms, ItemCost(p, ep));
        if (s < ms->srcEnd && SingleMatch(Byte(s), p, ep))
            s++;
        else
            return nullptr;
    }
}

const char* StartCapture(MatchState* ms, const char* s, const char* p, ptrdiff_t what) {
    int level = ms->level;
    if (level >= kMaxCaptures) luaL_error(ms->L, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].len = what;
    ms->level = level + 1;
    const char* res = Match(ms, s, p);
    if (!res) ms->level--;  // undo the capture
    return res;
}

const char* EndCapture(MatchState* ms, const char* s, const char* p) {
    int l = CaptureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* res = Match(ms, s, p);
    if (!res) ms->capture[l].len = kCaptureUnfinished;
    return res;
}

const char* MatchCapture(MatchState* ms, const char* s, int l) {
    l = CheckCapture(ms, l);
    size_t len = static_cast<size_t>(ms->capture[l].len);
    Steps(ms, len);
    if (static_cast<size_t>(ms->srcEnd - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0)
        return s + len;
    return nullptr;
}

const char* Match(MatchState* ms, const char* s, const char* p) {
    // The error of a refused pattern leaves by a long jump: nothing here
    // needs unwinding, and the depth is reset by the next call's state.
    if (++ms->depth > kPatternMaxDepth) luaL_error(ms->L, "pattern too complex");
    const char* result = nullptr;
    for (;;) {  // tail calls as a loop
        Steps(ms, 1);
        bool item = false;  // a single-character class with its repetition
        switch (*p) {
            case '(':
                if (*(p + 1) == ')')
                    result = StartCapture(ms, s, p + 2, kCapturePosition);
                else
                    result = StartCapture(ms, s, p + 1, kCaptureUnfinished);
                break;
            case ')':
                result = EndCapture(ms, s, p + 1);
                break;
            case '\0':  // the end of the pattern
                result = s;
                break;
            case '$':
                if (*(p + 1) == '\0')
                    result = s == ms->srcEnd ? s : nullptr;
                else
                    item = true;
                break;
            case kEscape:
                if (*(p + 1) == 'b') {
                    s = MatchBalance(ms, s, p + 2);
                    if (!s) break;
                    p += 4;
                    continue;
                }
                if (*(p + 1) == 'f') {
                    p += 2;
                    if (*p != '[') luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                    const char* ep = ClassEnd(ms, p);
                    Steps(ms, 2 * ItemCost(p, ep));
                    char previous = s == ms->srcInit ? '\0' : *(s - 1);
                    char current = s < ms->srcEnd ? *s : '\0';
                    if (MatchBracketClass(static_cast<unsigned char>(previous), p, ep - 1) ||
                        !MatchBracketClass(static_cast<unsigned char>(current), p, ep - 1))
                        break;
                    p = ep;
                    continue;
                }
                if (std::isdigit(Byte(p + 1))) {  // a back reference %1 to %9
                    s = MatchCapture(ms, s, Byte(p + 1));
                    if (!s) break;
                    p += 2;
                    continue;
                }
                item = true;
                break;
            default:
                item = true;
                break;
        }
        if (!item) break;
        const char* ep = ClassEnd(ms, p);
        Steps(ms, ItemCost(p, ep));
        bool m = s < ms->srcEnd && SingleMatch(Byte(s), p, ep);
        if (*ep == '?') {
            const char* res = m ? Match(ms, s + 1, ep + 1) : nullptr;
            if (res) {
                result = res;
                break;
            }
            p = ep + 1;
            continue;
        }
        if (*ep == '*') {
            result = MaxExpand(ms, s, p, ep);
        } else if (*ep == '+') {
            result = m ? MaxExpand(ms, s + 1, p, ep) : nullptr;
        } else if (*ep == '-') {
            result = MinExpand(ms, s, p, ep);
        } else if (m) {
            s++;
            p = ep;
            continue;
        }
        break;
    }
    ms->depth--;
    return result;
}

void PushOneCapture(MatchState* ms, int i, const char* s, const char* e) {
    if (i >= ms->level) {
        if (i == 0)  // the whole match
            lua_pushlstring(ms->L, s, static_cast<size_t>(e - s));
        else
            luaL_error(ms->L, "invalid capture index");
        return;
    }
    ptrdiff_t l = ms->capture[i].len;
    if (l == kCaptureUnfinished) luaL_error(ms->L, "unfinished capture");
    if (l == kCapturePosition)
        lua_pushinteger(ms->L, ms->capture[i].init - ms->srcInit + 1);
    else
        lua_pushlstring(ms->L, ms->capture[i].init, static_cast<size_t>(l));
}

int PushCaptures(MatchState* ms, const char* s, const char* e) {
    int levels = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->L, levels, "too many captures");
    for (int i = 0; i < levels; i++) PushOneCapture(ms, i, s, e);
    return levels;
}

void StartMatch(MatchState* ms, lua_State* L, const char* s, size_t length) {
    ms->L = L;
    ms->srcInit = s;
    ms->srcEnd = s + length;
    ms->steps = 0;
}

const char* MatchAt(MatchState* ms, const char* s, const char* p) {
    ms->level = 0;
    ms->depth = 0;
    return Match(ms, s, p);
}

ptrdiff_t RelativePosition(ptrdiff_t pos, size_t length) {
    if (pos < 0) pos += static_cast<ptrdiff_t>(length) + 1;
    return pos >= 0 ? pos : 0;
}

int FindAux(lua_State* L, bool find) {
    size_t length = 0, patternLength = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    const char* p = luaL_checklstring(L, 2, &patternLength);
    ptrdiff_t init = RelativePosition(luaL_optinteger(L, 3, 1), length) - 1;
    if (init < 0)
        init = 0;
    else if (static_cast<size_t>(init) > length)
        init = static_cast<ptrdiff_t>(length);
    if (find && (lua_toboolean(L, 4) || !std::strpbrk(p, kSpecials))) {
        // A plain search, in time linear in the subject.
        const void* at = patternLength == 0 ? s + init
                                            : memmem(s + init, length - static_cast<size_t>(init),
                                                     p, patternLength);
        LuaPort_Work(L, length - static_cast<size_t>(init));
        if (at) {
            ptrdiff_t start = static_cast<const char*>(at) - s;
            lua_pushinteger(L, start + 1);
            lua_pushinteger(L, start + static_cast<ptrdiff_t>(patternLength));
            return 2;
        }
    } else {
        MatchState ms;
        bool anchor = *p == '^';
        if (anchor) p++;
        const char* s1 = s + init;
        StartMatch(&ms, L, s, length);
        do {
            if (const char* res = MatchAt(&ms, s1, p)) {
                if (find) {
                    lua_pushinteger(L, s1 - s + 1);  // start
                    lua_pushinteger(L, res - s);     // end
                    return PushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return PushCaptures(&ms, s1, res);
            }
        } while (s1++ < ms.srcEnd && !anchor);
    }
    lua_pushnil(L);
    return 1;
}

int StrFind(lua_State* L) {
    return FindAux(L, true);
}

int StrMatch(lua_State* L) {
    return FindAux(L, false);
}

int GmatchStep(lua_State* L) {
    MatchState ms;
    size_t length = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &length);
    const char* p = lua_tostring(L, lua_upvalueindex(2));
    StartMatch(&ms, L, s, length);
    for (const char* src = s + lua_tointeger(L, lua_upvalueindex(3)); src <= ms.srcEnd; src++) {
        if (const char* e = MatchAt(&ms, src, p)) {
            lua_Integer next = e - s;
            if (e == src) next++;  // an empty match: go on at least one place
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return PushCaptures(&ms, src, e);
        }
    }
    return 0;
}

int StrGmatch(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, GmatchStep, 3);
    return 1;
}

void AddReplacement(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
    size_t length = 0;
    const char* text = lua_tolstring(ms->L, 3, &length);
    Steps(ms, length);
    for (size_t i = 0; i < length; i++) {
        if (text[i] != kEscape) {
            luaL_addchar(b, text[i]);
            continue;
        }
        i++;  // the character after the escape ("%" at the very end: the 0 after it)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            luaL_addchar(b, text[i]);
        } else if (text[i] == '0') {
            Steps(ms, static_cast<size_t>(e - s));
            luaL_addlstring(b, s, static_cast<size_t>(e - s));
        } else {
            PushOneCapture(ms, text[i] - '1', s, e);
            if (lua_type(ms->L, -1) == LUA_TSTRING) Steps(ms, lua_objlen(ms->L, -1));
            luaL_addvalue(b);
        }
    }
}

void AddValue(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
    lua_State* L = ms->L;
    switch (lua_type(L, 3)) {
        case LUA_TNUMBER:
        case LUA_TSTRING:
            AddReplacement(ms, b, s, e);
            return;
        case LUA_TFUNCTION: {
            lua_pushvalue(L, 3);
            int n = PushCaptures(ms, s, e);
            lua_call(L, n, 1);
            break;
        }
        case LUA_TTABLE:
            PushOneCapture(ms, 0, s, e);
            lua_gettable(L, 3);
            break;
    }
    if (!lua_toboolean(L, -1)) {  // nil or false: the matched text stays
        lua_pop(L, 1);
        lua_pushlstring(L, s, static_cast<size_t>(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    if (lua_type(L, -1) == LUA_TSTRING) Steps(ms, lua_objlen(L, -1));
    luaL_addvalue(b);
}

int StrGsub(lua_State* L) {
    size_t length = 0;
    const char* src = luaL_checklstring(L, 1, &length);
    const char* p = luaL_checkstring(L, 2);
    int replacementType = lua_type(L, 3);
    int most = luaL_optint(L, 4, static_cast<int>(length + 1));
    bool anchor = *p == '^';
    if (anchor) p++;
    luaL_argcheck(L,
                  replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                      replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                  3, "string/function/table expected");
    MatchState ms;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    StartMatch(&ms, L, src, length);
    int n = 0;
    while (n < most) {
        const char* e = MatchAt(&ms, src, p);
        if (e) {
            n++;
            AddValue(&ms, &b, src, e);
        }
        if (e && e > src) {
            src = e;
        } else if (src < ms.srcEnd) {
            luaL_addchar(&b, *src++);
        } else {
            break;
        }
        if (anchor) break;
    }
    luaL_addlstring(&b, src, static_cast<size_t>(ms.srcEnd - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

}  // namespace

namespace luaport {

void AdaptString(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_STRLIBNAME);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    static const luaL_Reg functions[] = {
        {"find", StrFind}, {"match", StrMatch}, {"gmatch", StrGmatch}, {"gsub", StrGsub}, {}};
    for (const luaL_Reg* r = functions; r->name; ++r) {
        lua_pushcfunction(L, r->func);
        lua_setfield(L, -2, r->name);
    }
    lua_pop(L, 1);
}

}  // namespace luaport
