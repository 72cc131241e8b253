#pragma once
// CEngine: the engine singleton. It owns what lives as long as the engine
// (navigation, screen canvas, image and font caches, message ring, gesture
// recogniser, resource fetcher), runs the per-frame tick and paint, turns
// device events and posted messages into page events, routes pointer input,
// plays page slides, and gives scripts and components their engine-wide
// operations.
//
// The record it works on is CEngineState (graphics layer), so that graphics
// and the elements see the same object; CEngine::GetInstance installs the
// factory that makes every instance a CEngine.
//
// Main thread only, except PostMessage and OnSystemEvent for the events that
// only post (the network manager's threads post download state changes).
#include <cstdint>

#include "engine/core/message_ring.h"
#include "engine/input/input_queue.h"
#include "graphics/canvas/canvas_rect.h"
#include "graphics/core/engine_state.h"
#include "platform/component/variant.h"
#include "platform/text/wstr.h"

struct TouchSet;

// Message codes the pages receive (script constants of the same names).
enum : int {
    MSG_ACTIVATE = 0,
    MSG_DEACTIVATE = 1,
    MSG_SMS = 2,
    MSG_MINIMIZED = 3,
    MSG_MAXIMIZED = 4,
    MSG_ADJUST = 5,
    MSG_EXCEPTIVEKEY = 6,
    MSG_DIALNET = 7,
    MSG_HTTPPIPE = 8,
    MSG_SCREENROTATE = 9,
    MSG_SLIDEDIRECTION = 10,
    MSG_TURNBACKLIGHT = 11,
    MSG_SCREENLOCK = 12,
    MSG_WLAN = 13,
    MSG_AIRPLANE = 14,
    MSG_SD = 15,
    MSG_CONTACTS = 16,
    MSG_APPINSTALL = 17,
    MSG_APPUNINSTALL = 18,
    MSG_VOICEINPUT = 19,
    MSG_STRINGEVENT = 20,
    MSG_CLICKPUSHMSG = 22,
    MSG_SEARCHCONTACTS = 23,
    MSG_CONTACTSGROUP = 24,
    MSG_EACHCONTACTSGROUPINFO = 25,
    MSG_NOTIFYEVENT = 26,
    MSG_PERMISSION = 28,
};

// Application states carried by message 7 (device event 4).
enum : int {
    kAppStatePause = 0,
    kAppStateResume = 1,
    kAppStateSurfaceLost = 10,
    kAppStateSurfaceChanged = 11,
};

// Key event kinds (message 2, key hook).
enum : int { kKeyDown = 9, kKeyUp = 10, kKeyLongPress = 11, kKeyExceptive = 12 };

// Pointer codes (system hook list, message 1).
enum : int {
    kPointerDown = 5,
    kPointerUp = 6,
    kPointerMove = 7,
    kPointerLongPress = 8,
    kGestureBegin = 15,
    kGestureMove = 16,
    kGestureEnd = 17,
};

// The engine's event codes on the event hook list.
enum : int { kEventAppState = 4, kEventFrame = 13, kEventRepaint = 14 };

class CEngine : public CEngineState {
public:
    // ---- The singleton ----
    // The instance, constructed on first call (null only without memory).
    static CEngine* GetInstance();
    // The instance when one exists, else null.
    static CEngine* PeekInstance();
    // Destroys the instance (the release of the "Vestrel" component).
    static void DestroyInstance();
    // Makes every engine-state instance a CEngine from now on.
    static void InstallFactory();

    CEngine();
    // Stop, then frees everything the engine owns and removes its hooks.
    ~CEngine() override;

    // ---- Life cycle ----
    // Once: observers, folders, caches, ring, recogniser, fetcher, hooks and
    // the element classes. 1.
    int Init(const WChar* startPage);
    // Init, then opens the page (UTF-16 virtual path). 1, or 0 without a page.
    int Run(const WChar* startPage);
    // Removes that page from the navigation.
    int Close(const WChar* url);
    // Closes every page, deletes every element still alive, flushes the
    // analytics and clears the image cache. 1.
    int Stop();
    // One frame's logic and one frame's drawing.
    void Tick();
    void Paint();
    // Redraws that element's screen area at once (nothing is flushed); 1
    // drawn, 0 when there was nothing to draw.
    int DrawSpriteNow(CBaseSprite* element, void* value);
    // Makes the element the page root (called by the navigation).
    void SetRootSprite(CBaseSprite* element);

    // ---- Drawing settings ----
    // Stores the transition the next present plays and captures the frame
    // on show when one is due.
    void SetEffect(int type, const CanvasRect& rect, int includeFloating);
    // Stores the level colours and builds the tables of the channels whose
    // low byte is below the high byte.
    void SetColorLevels(uint32_t low, uint32_t high);
    // The table of channel 0 R, 1 G, 2 B, or null when it is not active.
    const uint8_t* GetLevelLUT(int channel) const;
    // Switches the current application (UTF-8 name, or null for none) and
    // makes its folders.
    void SetCurAppName(const char* name);
    void SetDefaultFontName(const WChar* name);
    // "CanvasLog": a non-zero second flag makes every paint outline the
    // repainted rectangle; the first is accepted and kept by nothing. Static
    // over the engine state, which holds the flag the paint reads.
    static void SetCanvasLog(CEngineState* engine, int64_t first, int64_t second);

    // ---- Scripts and errors ----
    // Calls a global function of the page root's script host (first value
    // the function name). 0 without a page or host.
    int ExecuteLua(_tagDISPPARAMS* params, _tagVARIANT* result);
    // Runs a chunk in the engine's own script host. *out: a new text (the
    // result's text form, or the error) for the caller to Mem_Free, or null.
    int ExecuteScript(const char* text, int64_t length, char** out);
    // Posts the text to the network component's report-error address.
    void ReportError(const char* text);

    // ---- Messages and device events ----
    // Pushes a message. The text of messages 17, 18 and 24 passes to the
    // engine in every case: it is freed when the message cannot be queued.
    // 1 queued, 0 when the ring is full or not made yet. Any thread.
    virtual int PostMessage(int type, int32_t p1, intptr_t p2, int32_t p3, int32_t p4);
    // The event-list handler: 1 handled (the dispatch stops), 0 not.
    int OnSystemEvent(int code, int64_t a, int64_t b);
    // Performs one message now; the texts it carries are freed. 1.
    int DispatchMessage(EngineMessage* message);
    // Key handling (the key hook's and message 2's, routed at once).
    void OnKey(int kind, int code);

    // ---- Input from the host ----
    // The hooks' events (and the ring's pointer and key messages) wait in
    // the input queue of the application on screen for the frame's input
    // turn (input_queue.h). Each answers 1 when the event waits, 0 when it
    // was refused (the host is told, once).
    int QueuePointer(int code, int64_t a, int64_t b);
    int QueueTouches(const TouchSet* set);
    int QueueKey(int kind, int code);
    // What the user typed for the text-input overlay (an InputTextOp and
    // its UTF-16 units), applied through the text sink in the input turn,
    // in order with the taps and keys around it.
    int QueueText(int op, const char16_t* text, int64_t units);
    // Queues the ring's pointer or key message: false for other messages.
    bool QueueInputMessage(const EngineMessage* message);
    // The input turn: routes the events that waited, oldest first, each in
    // one entry of page work begun while the frame's budget lasts; the rest
    // wait for the next frame, in order.
    void RunInput();
    int64_t InputWaiting() const { return m_input.Size(); }

    // ---- Pointer input and gestures ----
    // Records a speed sample read now, unpacks x | y << 16 and routes at once.
    int OnTouchCallback(int code, int64_t packed, int64_t value);
    // The same with the samples the event carries (its arrival, or those of
    // the moves merged into it, oldest first).
    void RoutePointer(int code, int64_t packed, int64_t value, const InputSample* samples,
                      int32_t count);
    // Routes a merged pointer move: every position of its trail (its
    // points' ids the clock values they arrived at) is a speed sample and
    // the path the elements that work move by move take whole.
    void RoutePointerPath(InputEvent& event, InputBlock& trail);
    // Routes one pointer event (also message 1).
    void OnTouch(int code, int x, int y);
    // Signed finger speed on the axis (1 x, 0 y): pixels x 1024 / ms.
    int GetTouchSpeed(int axis);
    // OnMultiTouch at once; answers 0.
    int OnMultiTouchCallback(TouchSet* set);
    // Feeds the recogniser and the page.
    void OnMultiTouch(TouchSet* set);
    // A merged move of a finger set: the recogniser takes every step of its
    // trail (steps of set->count points, oldest first) before the set, the
    // page the set.
    void OnMultiTouchPath(TouchSet* set, const TouchPoint* trail, int64_t steps);

    // ---- Page slides ----
    // Starts a slide towards another page root; 1, or 0 while one exists.
    int SetCurSceneForAnimate(CBaseSprite* element, int start, int value1, int direction,
                              int value2);
    // Takes the pointer event while a slide exists (1), else 0.
    int TrackSlide(int code, int x);
    // Advances the release animation by at most 30 pixels.
    void StepSlide();
    // Positions both pages for drawing.
    void ApplySlide();
    // Draws the slide frame; 1 drawn, 0 when no slide is shown.
    int PaintSlide();
    // Completes or abandons the slide and deletes the record.
    void EndSlide();

    // ---- Helpers shared by the engine's files ----
    // Makes the drive folders (and the current application's cache folders).
    void CreateFolders();
    // Dispatches a page event (the root's OnSpriteEvent) when there is a
    // root; its answer, or 0.
    int PageEvent(int message, _tagDISPPARAMS* params);
    // Dispatches a plug-in event (the root's OnPluginEvent, no result).
    int PluginEvent(int message, _tagDISPPARAMS* params);

private:
    void SetAppState(int state);
    void PurgeImages(int texturesOnly);
    void MarkGLReleased(int released);

    // Tells the host, once for each cause, that an event was refused (or
    // that waiting moves were dropped for one), after a Push.
    void NoteInputPush(bool admitted);
    // Routes one event that waited, with its block (a trail, a text).
    void RouteInput(InputEvent& event, InputBlock& block);

    // The kind of page work (PageTurn in engine_tick.cpp) that goes first in
    // this frame: one left waiting by the last frame's budget.
    int m_firstTurn = 0;
    InputQueue m_input;
};

// CEngine::SetRootSprite of the instance, for the page runtime.
void Engine_SetRootSprite(CBaseSprite* element);
// Points the script host's services at the engine and the elements.
void Engine_InstallScriptServices();
// Gives the element layer the recogniser's strokes, the resource fetcher
// and the finger speed.
void Engine_InstallElementServices();

// The shell's text-input overlay, which the input turn hands typed text to:
// op an InputTextOp, the units UTF-16.
using EngineTextSink = void (*)(int op, const char16_t* text, int64_t units);
void Engine_SetTextSink(EngineTextSink sink);
// Queues typed text on the running engine (CEngine::QueueText): 1 queued,
// 0 refused (the host told), -1 when no engine runs.
int Engine_QueueText(int op, const char16_t* text, int64_t units);

// The engine's hook handlers (user data: the engine).
int Engine_KeyHook(void* user, int code, int64_t a, int64_t b);
int Engine_PointerHook(void* user, int code, int64_t a, int64_t b);
int Engine_MultiTouchHook(void* user, int code, int64_t a, int64_t b);
int Engine_EventHook(void* user, int code, int64_t a, int64_t b);
