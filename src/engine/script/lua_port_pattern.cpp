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
// Characters a repetition tries between two counts of its steps.
constexpr ptrdiff_t kExpandBlock = 1024;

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

bool IsUpperLetter(int cl) { return cl >= 'A' && cl <= 'Z'; }

// cl is the letter after '%': only the letters of the classes below name a
// class, so its case is an ASCII one in every locale.
bool MatchClass(int c, int cl) {
    bool res;
    switch (IsUpperLetter(cl) ? cl - 'A' + 'a' : cl) {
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
    return IsUpperLetter(cl) ? !res : res;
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

// Where a match of a pattern (or of the rest of one) can start. When its
// first item after its opening captures must take a character (a single
// class without a repetition, or with '+', or a balance), no match starts
// where that character does not fit: a look at the character, or a scan for
// the next place it fits, gives every answer the tries there would give, in
// less time. Found after a first try, which has read the pattern's start
// without an error.
struct FirstItem {
    bool known = false;
    const char* p = nullptr;  // its class (to ep), or null: any place may start a match
    const char* ep = nullptr;
    int literal = -1;         // the character a balance opens with, -1 for none
    size_t cost = 0;          // the steps a try there would take
};

// Most opening captures looked past for the first item.
constexpr int kMaxOpeningCaptures = 8;
// Tries of the rest of a pattern after a repetition before its first item
// is looked at: a short repetition ends sooner without the look.
constexpr ptrdiff_t kTriesBeforeLooking = 4;

void FindFirstItem(MatchState* ms, const char* p, FirstItem* first) {
    first->known = true;
    for (int opens = 0; *p == '(' && opens < kMaxOpeningCaptures; ++opens) p += p[1] == ')' ? 2 : 1;
    switch (*p) {
        case '\0':
        case '(':
        case ')':
            return;
        case '$':
            if (p[1] == '\0') return;
            break;
        case kEscape:
            if (p[1] == 'b') {
                if (p[2] != '\0' && p[3] != '\0') {
                    first->literal = Byte(p + 2);
                    first->cost = 1;
                }
                return;
            }
            if (p[1] == 'f' || p[1] == '\0' || std::isdigit(Byte(p + 1))) return;
            break;
        default:
            break;
    }
    const char* ep = ClassEnd(ms, p);
    if (*ep == '*' || *ep == '?' || *ep == '-') return;
    first->p = p;
    first->ep = ep;
    first->cost = 1 + ItemCost(p, ep);
}

// Whether a match of the pattern whose first item this is may start at s.
bool MayStart(const MatchState* ms, const FirstItem& first, const char* s) {
    if (!first.p && first.literal < 0) return true;
    if (s >= ms->srcEnd) return false;
    return first.literal >= 0 ? Byte(s) == first.literal : SingleMatch(Byte(s), first.p, first.ep);
}

// The first place from s on (at most the subject's end) where a match of p
// can start; the places passed over are counted as the tries would be.
const char* NextStart(MatchState* ms, const char* p, FirstItem* first, const char* s) {
    if (!first->known) FindFirstItem(ms, p, first);
    if (!first->p && first->literal < 0) return s;
    const char* from = s;
    const char* end = ms->srcEnd;
    if (first->literal >= 0) {
        const void* at = std::memchr(s, first->literal, static_cast<size_t>(end - s));
        s = at ? static_cast<const char*>(at) : end;
    } else {
        while (s < end && !SingleMatch(Byte(s), first->p, first->ep)) s++;
    }
    Steps(ms, static_cast<size_t>(s - from) * first->cost);
    return s;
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
    const ptrdiff_t rest = ms->srcEnd - s;
    ptrdiff_t i = 0;
    if (*p == '.') {
        // Every character matches: no step to take.
        i = rest;
    } else {
        // The run, a block of characters between two counts of the steps.
        for (bool more = true; more;) {
            const ptrdiff_t stop = rest - i > kExpandBlock ? i + kExpandBlock : rest;
            const ptrdiff_t from = i;
            while (i < stop && SingleMatch(Byte(s + i), p, ep)) i++;
            Steps(ms, static_cast<size_t>(i - from) * cost);
            more = i == stop && stop < rest;
        }
    }
    // Tries the longest repetition first; after the first try, only where
    // the rest of the pattern may start.
    FirstItem next;
    for (ptrdiff_t tries = 0; i >= 0; ++tries) {
        if (!next.known || MayStart(ms, next, s + i)) {
            if (const char* res = Match(ms, s + i, ep + 1)) return res;
            if (!next.known && tries >= kTriesBeforeLooking) FindFirstItem(ms, ep + 1, &next);
        } else {
            Steps(ms, next.cost);
        }
        i--;
    }
    return nullptr;
}

const char* MinExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    FirstItem next;
    for (ptrdiff_t tries = 0;; ++tries) {
        if (!next.known || MayStart(ms, next, s)) {
            if (const char* res = Match(ms, s, ep + 1)) return res;
            if (!next.known && tries >= kTriesBeforeLooking) FindFirstItem(ms, ep + 1, &next);
        }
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
        // A single-character class with its repetition, or what the switch
        // finds to be one.
        bool item = *p != '(' && *p != ')' && *p != '\0' && *p != '$' && *p != kEscape;
        if (!item) {
            Steps(ms, 1);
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
        }
        if (!item) break;
        const char* ep = ClassEnd(ms, p);
        Steps(ms, 1 + ItemCost(p, ep));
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
        FirstItem first;
        for (;;) {
            if (const char* res = MatchAt(&ms, s1, p)) {
                if (find) {
                    lua_pushinteger(L, s1 - s + 1);  // start
                    lua_pushinteger(L, res - s);     // end
                    return PushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return PushCaptures(&ms, s1, res);
            }
            if (anchor || s1 >= ms.srcEnd) break;
            s1 = NextStart(&ms, p, &first, s1 + 1);
        }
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
    FirstItem first;
    for (const char* src = s + lua_tointeger(L, lua_upvalueindex(3)); src <= ms.srcEnd;) {
        if (const char* e = MatchAt(&ms, src, p)) {
            lua_Integer next = e - s;
            if (e == src) next++;  // an empty match: go on at least one place
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return PushCaptures(&ms, src, e);
        }
        if (src >= ms.srcEnd) break;
        src = NextStart(&ms, p, &first, src + 1);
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
    FirstItem first;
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
            if (!anchor) {
                // The places where no match can start, kept as they are.
                const char* next = NextStart(&ms, p, &first, src);
                luaL_addlstring(&b, src, static_cast<size_t>(next - src));
                src = next;
            }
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
