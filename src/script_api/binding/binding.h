#pragma once
// The script library's framework: how the binding modules put their global
// functions and integer constants into a script state, and the conventions
// every script function shares.
//
// Arguments are read by position. A required integer, handle, number or text
// is read with the language's own checks, so a missing or wrongly typed one
// raises the standard argument error and nothing else does: every other
// failure is a result value. Optional arguments count as given when the
// argument count reaches their position, so an explicit nil in an optional
// integer or text position is an argument error too; optional flags are truth
// values (0 and "" count as true).
//
// A handle is an engine object's address in a script number; 0 is none. A
// script can forge any number, so every handle a function receives is looked
// up among the live objects of its kind (binding_handles.h) before the
// object is touched, and an unknown handle is treated as none.
//
// Native functions here never hold objects with destructors across a call
// into the interpreter that may raise: an error leaves by a long jump that
// skips them.
#include <lua.hpp>

#include <cstdint>

#include "engine/script/built_push.h"
#include "platform/text/wstr.h"
#include "script_api/binding/binding_handles.h"

class CBaseSprite;
class RegisterStore;
class CToy;
struct _tagDISPPARAMS;

// One row of a module's function table; the table ends with a row whose name
// or function is null. Two rows with one function are an alias.
struct ScriptFunction {
    const char* name;
    lua_CFunction function;
};

// One row of a module's constant table; the table ends with a null name.
struct ScriptConstant {
    int32_t value;
    const char* name;
};

// The text global set by the system module.
extern const char kEngineVersion[];  // "4.0.15.11.beta.1"

// Stores each function of the table as the global of its name, in order,
// stopping at the first row with a null name or function; every call of one
// first looks at the running call's time budget. 1.
int RegisterScriptFunctions(lua_State* L, const ScriptFunction* table);
// Stores each constant as an integer global, in order, up to the null name. 1.
int RegisterScriptConstants(lua_State* L, const ScriptConstant* table);
// A module's open step: its constants (null: none), then its functions. 1.
int Binding_OpenModule(lua_State* L, const ScriptConstant* constants,
                       const ScriptFunction* functions);
// The number of rows before the end row.
int64_t Binding_CountFunctions(const ScriptFunction* table);
int64_t Binding_CountConstants(const ScriptConstant* table);

// ENGINE_VERSION, SCREEN_WIDTH and SCREEN_HEIGHT, computed now: the screen
// rectangle's size, the height grown by the status bar while the engine shows
// one and the platform's layout flag is 0.
void Binding_SetSystemGlobals(lua_State* L);

// The main state of the page whose script is running: L itself, or for a
// coroutine the state it was made from. Timers, the observer and the state
// handle belong to the page, not to a coroutine that may be gone by then.
lua_State* Binding_HostState(lua_State* L);

// Tells the host, once, of a page author's mistake that the function passes
// over (platform/base/host_notes.h): the note names the script file and line
// of the call, or "the page's script" when no line of a script calls.
void Binding_NoteAtCaller(lua_State* L, const char* text);

// ---- Arguments ----
inline int Arg_Count(lua_State* L) { return lua_gettop(L); }
// Whether the call reaches position n.
inline bool Arg_Given(lua_State* L, int n) { return lua_gettop(L) >= n; }
int64_t Arg_Integer(lua_State* L, int n);
double Arg_Number(lua_State* L, int n);
// The text (a number is converted in place); length in bytes when asked.
const char* Arg_Text(lua_State* L, int n, size_t* length = nullptr);
// A document text (XML, JSON, markup) at n; a script error naming the
// function past kScriptDocumentBytes.
const char* Arg_Document(lua_State* L, int n, const char* function);
// A script error naming the function when the file is longer than
// kScriptDocumentBytes; a missing file passes (it loads as nothing), one
// the page's ceiling keeps from being opened raises the memory error.
void Arg_CheckDocumentFile(lua_State* L, const WChar* path, const char* function);
int64_t Arg_OptInteger(lua_State* L, int n, int64_t fallback);
const char* Arg_OptText(lua_State* L, int n, const char* fallback);
bool Arg_OptFlag(lua_State* L, int n, bool fallback);
// The raw handle at n (integer check); not yet looked up.
const void* Arg_Handle(lua_State* L, int n);
// The handle at n when it names a live object of the kind, else null.
const void* Arg_Live(lua_State* L, int n, ScriptHandleKind kind);
CBaseSprite* Arg_Element(lua_State* L, int n);
RegisterStore* Arg_Store(lua_State* L, int n);
_tagDISPPARAMS* Arg_ArgList(lua_State* L, int n);
CToy* Arg_Component(lua_State* L, int n);

// ---- Results ----
void Push_Handle(lua_State* L, const void* object);
// A UTF-16 text as UTF-8; null pushes the empty text. A text the page's
// ceiling keeps from being converted raises the memory error.
void Push_WText(lua_State* L, const WChar* text);
// Results the native built itself: engine/script/built_push.h.

// ---- Texts ----
// Converts UTF-8 into buffer (capacity units, terminator included). A text
// that does not fit is refused, never cut: false with the buffer empty. A null
// text gives the empty text.
bool Binding_ToWide(const char* text, WChar* buffer, int64_t capacity);
// For display texts (titles, message bodies, font names) that their field
// keeps only the start of: converts UTF-8 into buffer (capacity units,
// terminator included), cut before the first character that does not fit
// whole, so a pair of surrogates is never split. A null text gives the
// empty text. The units written: 0, the buffer empty, also when there was no
// memory for the conversion (a text that is not empty gives one unit at
// least, with a capacity of 3 or more).
int64_t Binding_ToWideCut(const char* text, WChar* buffer, int64_t capacity);
// A page's whole text (up to its first 0 byte) as a new UTF-16 text
// (Mem_Free), for setters that keep all of it. It may be megabytes: it is
// counted and converted a piece at a time against the frame's deadline,
// and the time error is raised when the deadline stops it (nothing is then
// held). Null when there is no memory for it.
WChar* Binding_ToWideMetered(lua_State* L, const char* text);
// Paths from scripts are converted into this many units.
constexpr int64_t kBindingPathUnits = 256;
