#pragma once
// How the engine's own string functions (string.rep, string.format,
// table.concat) build their answers and meter their work. Internal to the
// engine layer.
//
// An answer of at most kSmallAnswer bytes is built in a buffer on the native
// stack and copied once into its string, as the library builds short
// answers. A longer one whose length is not known in advance grows in a
// block of the state's memory, doubling, up to kMediumAnswer bytes. Past
// that the function sums the answer's length and builds it in one block of
// exactly that length in the state's memory, then copies it into its
// string: a large answer takes twice its length, however large, and every
// block counts against the state's ceiling (past it: "not enough memory").
#include <lua.hpp>

#include <cstddef>
#include <cstring>

#include "engine/script/lua_port.h"

namespace luaport {

constexpr size_t kSmallAnswer = LUAL_BUFFERSIZE;
constexpr size_t kMediumAnswer = size_t{1} << 20;
// Bytes copied between two turns of the meter.
constexpr size_t kCopyChunk = size_t{1} << 20;
// Units a loop gathers before it hands them to the meter.
constexpr size_t kUnitsPerTurn = 4096;

// Work a native counts as it goes (LuaPort_Work's units), handed to the
// engine's meter a block at a time: the meter's own call costs more than a
// short step of the work.
struct WorkMeter {
    lua_State* L;
    size_t units = 0;

    void Add(size_t more) {
        units += more;
        if (units >= kUnitsPerTurn) Flush();
    }
    void Flush() {
        const size_t done = units;
        units = 0;
        LuaPort_Work(L, done);
    }
};

// Copies length bytes to `to` (areas apart), at most kCopyChunk between two
// turns of the meter; answers the end of the copy.
inline char* CopyMetered(WorkMeter& meter, char* to, const char* from, size_t length) {
    while (length > kCopyChunk) {
        std::memcpy(to, from, kCopyChunk);
        to += kCopyChunk;
        from += kCopyChunk;
        length -= kCopyChunk;
        meter.Add(kCopyChunk);
    }
    std::memcpy(to, from, length);
    meter.Add(length);
    return to + length;
}

// An answer of unknown length as it grows: on the native stack, then in a
// block of the state's memory held at a stack slot of its own (the caller
// pushes a placeholder there first), up to kMediumAnswer bytes. Nothing in
// it needs tidying when an error leaves the function: the blocks go with
// the state's garbage.
class GrowingAnswer {
public:
    GrowingAnswer(lua_State* L, int slot) : L_(L), slot_(slot) {}
    GrowingAnswer(const GrowingAnswer&) = delete;
    GrowingAnswer& operator=(const GrowingAnswer&) = delete;

    // Makes room for more bytes; false (nothing changed) when the answer
    // would pass kMediumAnswer.
    bool Reserve(size_t more) {
        if (more <= capacity_ - size_) return true;
        if (more > kMediumAnswer - size_) return false;
        Grow(size_ + more);
        return true;
    }
    // Appends bytes there is room for (Reserve).
    void Add(WorkMeter& meter, const char* bytes, size_t length) {
        std::memcpy(data_ + size_, bytes, length);
        size_ += length;
        meter.Add(length);
    }
    bool Append(WorkMeter& meter, const char* bytes, size_t length) {
        if (!Reserve(length)) return false;
        Add(meter, bytes, length);
        return true;
    }
    const char* Data() const { return data_; }
    size_t Size() const { return size_; }
    void Push() { lua_pushlstring(L_, data_, size_); }

private:
    // A block twice as large (at least needed, at most kMediumAnswer) in
    // the answer's slot, holding what is there.
    void Grow(size_t needed) {
        size_t capacity = 2 * capacity_;
        if (capacity < needed) capacity = needed;
        if (capacity > kMediumAnswer) capacity = kMediumAnswer;
        auto* block = static_cast<char*>(lua_newuserdata(L_, capacity));
        std::memcpy(block, data_, size_);
        lua_replace(L_, slot_);
        data_ = block;
        capacity_ = capacity;
    }

    lua_State* L_;
    int slot_;
    char stack_[kSmallAnswer];
    char* data_ = stack_;
    size_t size_ = 0;
    size_t capacity_ = kSmallAnswer;
};

}  // namespace luaport
