#pragma once
// The script host of a page: one interpreter state with the standard
// libraries and every script module, the page's component observer, and the
// calls through which the engine runs the page's script files and inline
// chunk and calls the page's global functions by name when elements fire
// events, timers fall due, components report or the shell answers.
//
// Every call leaves the script stack as it found it, and every entry into the
// state runs at a safe point: an error outside the engine's protected calls
// requests the exit instead of ending the process.
//
// The element base and the engine object are built above this file's users;
// what the host needs of them comes through ScriptHostServices.
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/containers/array.h"
#include "platform/text/wstr.h"

struct lua_State;
struct TouchSet;
struct _tagDISPPARAMS;
class CBaseSprite;
class CToy;

// What the host needs of the element base and the engine, filled in by them
// at start-up. Every entry may be null: deleting and reporting then do
// nothing, the engine state's live-element set tells which elements are
// alive, and points are only divided by the global scale factor (1.0
// without one).
struct ScriptHostServices {
    // Deletes an element that scripts removed (its virtual destructor).
    void (*deleteElement)(CBaseSprite* element);
    // Whether the element is still alive (null: the engine state's
    // live-element set decides).
    int (*isElementAlive)(CBaseSprite* element);
    // CEngine::ReportError: sends a script error text (at most 1023 bytes) to
    // the network component's report address.
    void (*reportError)(const char* text);
    // CBaseSprite::ScreenToDesign on the rectangle {x, y, w, h} in place.
    void (*screenToDesign)(CBaseSprite* element, int32_t rect[4]);
    // The global scale factor of page units.
    double (*globalScale)();
    // MapModulePath: a "file://" path into the current application's folder
    // on the "MODULE:\" drive; 1 when out holds the mapped path.
    int (*mapModulePath)(const WChar* path, WChar* out, int64_t capacity);
    // A hint that a live element is deleted soon, so what its deletion
    // reads can be on its way (a deletion pass asks a few elements ahead).
    void (*prefetchElement)(CBaseSprite* element);
};
void ScriptHost_SetServices(const ScriptHostServices* services);

// An argument list reaches an event handler as a handle that is valid only
// while the handler runs. The script library, which checks every handle a
// script passes back, is told when such a list is lent and when it is taken
// back (calls may nest). Either entry may be null.
struct ScriptListWatch {
    void (*lend)(const _tagDISPPARAMS* list);
    void (*retire)(const _tagDISPPARAMS* list);
};
void ScriptHost_SetListWatch(const ScriptListWatch* watch);

// One record of the contacts the shell hands over.
struct ContactRecord {
    const WChar* name;
    const WChar* telephone;
    const ContactRecord* next;
};

// The out record of CallFunction_OnPluginEvent.
struct PluginEventResult {
    int64_t handled;
    int64_t value;
    // In: the sender wants no result (see SpritePluginResult::notice).
    int64_t notice = 0;
};

// The page's component observer: a "Vestrel_CommObserver" component object
// bound to the page root, which scripts pass to network requests so that the
// answers reach the page's OnPluginEvent handler.
// Called with a page observer's object as the observer goes, so that work
// queued for it by a later layer (the network's commands) goes with it. The
// network sets it while its manager exists; null when none is set.
using ObserverGoneHook = void (*)(CToy* observer);
void ScriptObserver_SetGoneHook(ObserverGoneHook hook);

class CPluginObserver : public BaseClass {
public:
    explicit CPluginObserver(CBaseSprite* page);
    ~CPluginObserver() override;
    CPluginObserver(const CPluginObserver&) = delete;
    CPluginObserver& operator=(const CPluginObserver&) = delete;

    CToy* m_object;  // null when it could not be made or bound
};

class CScript : public BaseClass {
public:
    // A new state for the page (null for the engine's own host).
    explicit CScript(CBaseSprite* ownerPage);
    // Forgets the state, closes it and deletes the page observer. The owner
    // page cancels the host's timers first.
    ~CScript() override;
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // The host of a page's main state; null for other states (coroutines).
    static CScript* FromState(lua_State* L);
    static CBaseSprite* GetPageSprite(lua_State* L);
    // The one list of elements that scripts removed, created on first use.
    static CPtrArray* GetDeleteList();
    // Puts an element on the delete list unless it is there already (the
    // next script tick deletes it once); no walk of the list.
    static void QueueDelete(CBaseSprite* element);
    // QueueDelete of each element in order (null entries skipped), for a
    // container letting go of many at once.
    static void QueueDeleteAll(CBaseSprite* const* elements, int64_t count);
    // Takes an element off the delete list (every entry naming it); no walk
    // of the list.
    static void Unqueue(CBaseSprite* element);
    // Whether the element waits on the delete list: such an element is never
    // shown again.
    static bool IsQueued(CBaseSprite* element);

    lua_State* GetState() const { return m_state; }
    // Closes the state now: what it holds is freed at once, and calls to the
    // host find no state from then on.
    void CloseState();
    // A kept page released for room: its timers go and its memory leaves its
    // application's count now, but the state (with the trees its handles
    // reach) is closed only at the next safe point, the start of the script
    // tick, so that no running call loses what it holds.
    void ReleaseState();
    // Closes the states released since the last safe point.
    static void CloseReleasedStates();
    CBaseSprite* GetOwnerPage() const { return m_ownerPage; }
    CToy* GetPluginObserver() const;
    int CreatePluginObserver();
    // Removes the host's pending timers; 0 when there is no timer service.
    int CancelTimers();

    // Script text; each 1 on success, 0 on failure (reported).
    int RunFile(const char* path);
    // chunk: a 32-bit byte count, then the bytes. A precompiled chunk runs
    // only with allowPrecompiled, which the caller sets when the bytes came
    // from the framework package (LuaPort_IsFrameworkFile).
    int RunBuffer(const void* chunk, const char* name, int allowPrecompiled = 0);
    // Runs text asking one result. *result: its text form (null when neither
    // text nor number), or the error text; valid until the next call into
    // this host.
    int LoadScript(const char* text, const char** result);
    int ExecuteLua(_tagDISPPARAMS* params, _tagDISPPARAMS* results);
    // key=value pairs joined by "&" become global texts; the text is split in
    // place.
    int SetQueryGlobals(char* text);
    // Sends the last 1023 bytes of the error text on top of the stack to
    // the report address, and tells the host its start with the error's
    // place (script_error_note.h); status: the load's or the call's.
    void ReportLastError(int status);
    // Tells the host of a script error and sends it to the report address.
    void ReportError(const char* report);
    // Whether the page's globals hold a function of that name now, read
    // without running page code (no metamethod is asked): 1 yes, 0 no, -1
    // when it cannot be told (no state, globals that answer through a
    // metatable, or no room to look).
    int HasGlobalFunction(const char* name);

    // Handler calls by global name. Results: see each form; "rule" is the
    // handler result: the number the function returned (a numeric text
    // counts; truncated), or 1 for any other result or none.
    int CallFunction_SpritePoint(const char* name, CBaseSprite* element, int x, int y);
    int CallFunction_SpriteTwoPoints(const char* name, CBaseSprite* element, int x1, int y1, int x2,
                                     int y2);
    int CallFunction_Touch(const char* name, CBaseSprite* element, const TouchSet* touches);
    int CallFunction_SpriteIntInt(const char* name, CBaseSprite* element, int a, int b);
    int CallFunction_SpriteIntInt2(const char* name, CBaseSprite* element, int a, int b);
    // unmade, when given, is set to whether the call could not be made (the
    // page's memory had no room for it): the caller keeps such a call and
    // makes it later, and the host is not told of it here.
    int CallFunction_Timer(const char* name, int64_t id, bool* unmade = nullptr);
    int CallFunction_OnSpriteEvent(const char* name, int message, _tagDISPPARAMS* params);
    int CallFunction_OnPluginEvent(const char* name, int message, _tagDISPPARAMS* params,
                                   PluginEventResult* out);
    int CallFunction_Sprite(const char* name, CBaseSprite* element);
    int CallFunction_Params(const char* name, CBaseSprite* element, _tagDISPPARAMS* params);
    int CallFunction_SpriteInt(const char* name, CBaseSprite* element, int n);
    int CallFunction_Int3(const char* name, int a, int b, int c);
    int CallFunction_IntBool(const char* name, int a, bool b);
    // (element, boolean): the rule, -1 on a script error, 1 without a state.
    int CallFunction_SpriteBool(const char* name, CBaseSprite* element, bool b);
    int CallFunction_IntString(const char* name, int a, const char* text);
    int CallFunction_SpriteStrings(const char* name, CBaseSprite* element, const char* attribute,
                                   const char* value);
    int CallFunction_ItemLoaded(const char* name, CBaseSprite* parent, CBaseSprite* item, int index);
    int CallFunction_Contacts(const char* name, int shellFlag, const ContactRecord* contacts);
    // (text): 1 when the function ran, 0 on a script error or without a state.
    int CallFunction_String(const char* name, const char* text);
    int CallFunction_StringString(const char* name, const char* a, const char* b);
    int CallFunction_StringInt3(const char* name, const char* text, int a, int b, int c);
    int CallFunction_Stub(const char* name);
    // Every value of params; on success out (when given) is set to a new
    // block of exactly the values returned, which the caller frees with
    // Component_FreeParams. 1, or 0 on error, without a state, or when
    // memory ran out for the copies of the results.
    int CallFunction_Variant(const char* name, _tagDISPPARAMS* params, _tagDISPPARAMS* out);

private:
    CBaseSprite* m_ownerPage;
    CPluginObserver* m_pageObserver;
    lua_State* m_state;
};

// Run by the engine object: the state map and the script modules' start and
// end. ScriptModulesExit also deletes the elements still waiting on the
// delete list.
int ScriptModulesInit();
void ScriptModulesExit();
// Once per engine tick: delete the removed elements, fire the due timers,
// delete again.
void ScriptTick();
// The tick's safe point alone: what was released while page code ran (the
// states of pages released for room, the elements on the delete list) goes
// now. For the frame loop's turns between their entries.
void ScriptSafePoint();
// Entries into page code that needed no answer and arrived once the frame's
// page code had spent its budget (events, animation callbacks, services'
// answers) wait here, oldest first, each held by its page's state. The
// engine's frame step runs them in their turn, while the frame has budget:
// those that waited before it began. A state that closes or is released takes its
// calls with it.
void ScriptHost_RunDeferred();
// The calls waiting (for tests and the host).
int64_t ScriptHost_DeferredCount();
// The most calls one application may have waiting.
constexpr int64_t kScriptDeferredPerApp = 1024;
