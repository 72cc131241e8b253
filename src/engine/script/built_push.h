#pragma once
// Results a native built in memory of its own reach the page through these,
// which free that memory whatever happens: a push that the page's memory
// ceiling refuses raises its error by a long jump, and only after the built
// data is gone. Never push built data with the plain functions.
#include <lua.hpp>

#include <cstddef>

#include "platform/text/wstr.h"

// Pushes length bytes of text (null: the empty text), then frees it.
void Push_BuiltText(lua_State* L, char* text, size_t length);
// The same, up to the text's terminator.
void Push_BuiltText(lua_State* L, char* text);
// A built UTF-16 text, pushed as UTF-8 and freed. A text whose conversion
// the page's ceiling refuses raises the memory error (once it is freed):
// only a null text is pushed as the empty text.
void Push_BuiltWText(lua_State* L, WChar* text);
// A UTF-16 text someone else keeps, pushed as UTF-8 the same way.
void Push_WTextCopy(lua_State* L, const WChar* text);
// Any built result: push(L, data) leaves one value on the stack (a table
// filled from the data, say) in a protected call; release(data) runs once it
// has ended, whether it failed or not, and then the value is pushed or the
// error goes on.
void Push_Built(lua_State* L, void (*push)(lua_State*, void*), void* data,
                void (*release)(void*));
// The same for results of any number: push(L, data) pushes them and answers
// how many; they are pushed in that order, and their number answered, once
// release(data) has run.
int Push_BuiltValues(lua_State* L, int (*push)(lua_State*, void*), void* data,
                     void (*release)(void*));
