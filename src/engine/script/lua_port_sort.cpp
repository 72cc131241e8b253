// table.sort as pages get it. The installed library's sort is a quicksort
// that takes the median of three values as its pivot: an order crafted
// against that choice makes every split peel off two values, and 100,000
// numbers then hold one call for half a minute with no look at the clock
// (the plain order runs no page code, so the count hook never fires).
//
// This sort splits exactly as that one does (the same comparisons, in the
// same order, the same moves), so every order a page meets in practice comes
// out as before, equal values included. A range still unsorted after a
// number of splits that grows with the logarithm of the length is finished by
// a heap sort instead: no input costs more than n log n comparisons. Every
// few hundred comparisons (fewer for long texts) the frame's time is looked
// at.
#include <algorithm>
#include <cstddef>

#include "engine/script/lua_port.h"
#include "engine/script/lua_port_internal.h"

namespace {

// A comparison of short values, in the units of the engine's meter
// (LuaPort_Work): with the plain order each is a few nanoseconds, and two
// hundred and fifty-six of them go between two looks at the clock. Two texts
// compared cost one more for each kilobyte of the shorter (in a split, of
// the pivot), so that a table of long texts looks as often per second as
// one of numbers. The comparisons are handed to the meter together.
constexpr size_t kCompareUnits = 256;
constexpr int kTextUnitShift = 10;

// Comparisons counted before they are handed to the meter together.
constexpr size_t kUnitsPerTurn = 64 * kCompareUnits;

// The table is at index 1, the order function (or nil) at index 2.
struct Sorter {
    lua_State* L;
    bool ordered;      // an order function was given
    size_t units = 0;  // not yet handed to the meter
};

// What comparing the value at index with others costs: a text compared by
// "<" is read up to the length of the shorter one, so at most its own.
size_t CompareCost(Sorter& s, int index) {
    if (s.ordered || lua_type(s.L, index) != LUA_TSTRING) return kCompareUnits;
    return kCompareUnits * (1 + (lua_objlen(s.L, index) >> kTextUnitShift));
}

// Whether the value at index a comes before the value at index b (either
// index may count from the top, as the library's own sort passes them): the
// order function's answer, or the language's "<", whose metamethods and
// errors (values that do not compare) apply as they are. units: what the
// comparison costs.
bool LessAt(Sorter& s, int a, int b, size_t units) {
    lua_State* L = s.L;
    s.units += units;
    if (s.units >= kUnitsPerTurn) {
        const size_t done = s.units;
        s.units = 0;
        LuaPort_Work(L, done);
    }
    if (!s.ordered) return lua_lessthan(L, a, b) != 0;
    lua_pushvalue(L, 2);
    lua_pushvalue(L, a < 0 ? a - 1 : a);  // past the function
    lua_pushvalue(L, b < 0 ? b - 2 : b);  // past the function and a
    lua_call(L, 2, 1);
    const bool less = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return less;
}

bool Less(Sorter& s, int a, int b) {
    const size_t ca = CompareCost(s, a);
    return LessAt(s, a, b, ca == kCompareUnits ? ca : std::min(ca, CompareCost(s, b)));
}

void Get(lua_State* L, int i) {
    lua_rawgeti(L, 1, i);
}

// t[i] = the value on top, t[j] = the value below it; both are popped.
void PutTwo(lua_State* L, int i, int j) {
    lua_rawseti(L, 1, i);
    lua_rawseti(L, 1, j);
}

// An order function that says both a < b and b < a walks a scan past the
// end of its range.
void InvalidOrder(lua_State* L) {
    luaL_error(L, "invalid order function for sorting");
}

// The value on top of the stack goes down the heap held in t[first ..
// first + count - 1] from node k (0-based; node k's children are 2k + 1 and
// 2k + 2), larger children moving up into the hole it leaves; it is popped.
void SiftDown(Sorter& s, int first, long long count, long long k) {
    lua_State* L = s.L;
    const int value = lua_gettop(L);
    for (;;) {
        long long child = 2 * k + 1;
        if (child >= count) break;
        Get(L, static_cast<int>(first + child));
        if (child + 1 < count) {
            Get(L, static_cast<int>(first + child + 1));
            if (Less(s, -2, -1)) {
                lua_remove(L, -2);
                ++child;
            } else {
                lua_pop(L, 1);
            }
        }
        if (!Less(s, value, lua_gettop(L))) {
            lua_pop(L, 1);
            break;
        }
        lua_rawseti(L, 1, static_cast<int>(first + k));
        k = child;
    }
    lua_rawseti(L, 1, static_cast<int>(first + k));
}

// Sorts t[lo..up] in place by heap sort. Every step moves values between
// places, so the table keeps every value whatever the order function says.
void HeapSort(Sorter& s, int lo, int up) {
    lua_State* L = s.L;
    const long long count = static_cast<long long>(up) - lo + 1;
    for (long long k = count / 2 - 1; k >= 0; --k) {
        Get(L, static_cast<int>(lo + k));
        SiftDown(s, lo, count, k);
    }
    for (long long end = count - 1; end > 0; --end) {
        // The largest value goes to the end; the value that was there sinks
        // from the root of the heap left.
        Get(L, static_cast<int>(lo + end));
        Get(L, lo);
        lua_rawseti(L, 1, static_cast<int>(lo + end));
        SiftDown(s, lo, end, 0);
    }
}

// Sorts t[lo..up]: splits around the median of the first, middle and last
// values, sorts the smaller side by a call of its own and goes on with the
// larger one, until splitsLeft runs out.
void QuickSort(Sorter& s, int lo, int up, int splitsLeft) {
    lua_State* L = s.L;
    while (lo < up) {
        if (splitsLeft-- == 0) {
            HeapSort(s, lo, up);
            return;
        }
        // The ends in order.
        Get(L, lo);
        Get(L, up);
        if (Less(s, -1, -2))
            PutTwo(L, lo, up);
        else
            lua_pop(L, 2);
        if (up - lo == 1) return;
        // The middle between them.
        const int middle = lo + (up - lo) / 2;
        Get(L, middle);
        Get(L, lo);
        if (Less(s, -2, -1)) {
            PutTwo(L, middle, lo);
        } else {
            lua_pop(L, 1);
            Get(L, up);
            if (Less(s, -1, -2))
                PutTwo(L, middle, up);
            else
                lua_pop(L, 2);
        }
        if (up - lo == 2) return;
        // The median is the pivot: it waits at up - 1, a copy stays on the
        // stack, and t[lo + 1 .. up - 2] is split around it.
        Get(L, middle);
        lua_pushvalue(L, -1);
        Get(L, up - 1);
        PutTwo(L, middle, up - 1);
        // Every comparison of the split is with the pivot.
        const size_t units = CompareCost(s, -1);
        int i = lo, j = up - 1;
        for (;;) {
            // Right from i to the first value not before the pivot.
            for (Get(L, ++i); LessAt(s, -1, -2, units); Get(L, ++i)) {
                if (i > up) InvalidOrder(L);
                lua_pop(L, 1);
            }
            // Left from j to the first value the pivot is not before.
            for (Get(L, --j); LessAt(s, -3, -1, units); Get(L, --j)) {
                if (j < lo) InvalidOrder(L);
                lua_pop(L, 1);
            }
            if (j < i) {
                lua_pop(L, 3);
                break;
            }
            PutTwo(L, i, j);
        }
        // The pivot to its place, between the two sides.
        Get(L, up - 1);
        Get(L, i);
        PutTwo(L, up - 1, i);
        if (i - lo < up - i) {
            QuickSort(s, lo, i - 1, splitsLeft);
            lo = i + 1;
        } else {
            QuickSort(s, i + 1, up, splitsLeft);
            up = i - 1;
        }
    }
}

// Splits a range of n values may take before the heap sort finishes it: four
// times the bits of n, and a few more. Orders met in practice stay well
// within (random ones need about twice the bits, a rise and fall about
// four and a half times at 100,000 values), so they are sorted exactly as
// the library sorts them; a crafted order pays at most this many passes
// over the table before the heap sort's n log n.
int SplitLimit(int n) {
    int bits = 0;
    for (unsigned v = static_cast<unsigned>(n); v; v >>= 1) ++bits;
    return 4 * bits + 16;
}

}  // namespace

namespace luaport {

int TableSort(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const int n = static_cast<int>(lua_objlen(L, 1));
    luaL_checkstack(L, 40, "");
    if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    Sorter s{L, !lua_isnil(L, 2)};
    QuickSort(s, 1, n, SplitLimit(n));
    return 0;
}

}  // namespace luaport
