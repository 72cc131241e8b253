#pragma once
// How elements reach their page's scripts. The script host (CScript) lives
// in the engine layer above; elements only hold a pointer to it and call
// page functions by name through this table, which the engine layer fills at
// start-up (tests install a fake). Each entry is one call form of the host:
// it calls the named global function with the listed arguments and answers
// the host's result for that form (the number the function returned, 1 when
// it returned no number, the form's error value on a script error, the
// form's fixed value when the host has no script state).
//
// Elements call an entry only when the handler is set and the element has a
// host; an entry left null is treated as a handler that is not set, so the
// element answers its default.
#include <cstdint>

class CBaseSprite;
class CScript;
struct TouchSet;
struct _tagDISPPARAMS;

// The out record of the plug-in event form.
struct SpritePluginResult {
    int64_t handled;  // 1 once the function ran (or failed)
    int64_t value;    // its result
    // In: the sender wants no result, so the event is a notification: one
    // that arrives too late in a frame to run waits for the next (handled
    // stays 0).
    int64_t notice = 0;
};

struct SpriteScriptOps {
    // Build hooks and OnTick: (element).
    int (*callSprite)(CScript* host, const char* function, CBaseSprite* element);
    // The "SetProperty" hook: (element, attribute name, value text).
    int (*callSpriteStrings)(CScript* host, const char* function, CBaseSprite* element,
                             const char* attribute, const char* value);
    // OnDraw (the value is the canvas handle), keys, OnSetEnable,
    // OnSetVisible, OnSetActive: (element, value).
    int (*callSpriteInt)(CScript* host, const char* function, CBaseSprite* element, int64_t value);
    // Pointer and gesture handlers: (element, x, y); the host converts the
    // point into page units.
    int (*callSpritePoint)(CScript* host, const char* function, CBaseSprite* element, int64_t x,
                           int64_t y);
    // Two-finger handlers: (element, x1, y1, x2, y2).
    int (*callSpriteTwoPoints)(CScript* host, const char* function, CBaseSprite* element,
                               int64_t x1, int64_t y1, int64_t x2, int64_t y2);
    // OnTouchEvent: (element, touch table made from the set).
    int (*callTouch)(CScript* host, const char* function, CBaseSprite* element,
                     const TouchSet* touches);
    // OnSetFocus and OnLostFocus: (element, a, b).
    int (*callSpriteIntInt)(CScript* host, const char* function, CBaseSprite* element, int64_t a,
                            int64_t b);
    int (*callSpriteIntInt2)(CScript* host, const char* function, CBaseSprite* element, int64_t a,
                             int64_t b);
    // Swipe handlers: (element, text) with the handler's event name.
    int (*callIntString)(CScript* host, const char* function, CBaseSprite* element,
                         const char* text);
    // OnEffect: (element, b, c).
    int (*callInt3)(CScript* host, const char* function, CBaseSprite* element, int64_t b,
                    int64_t c);
    // OnSpriteEvent: (message, parameter list).
    int (*callOnSpriteEvent)(CScript* host, const char* function, int64_t message,
                             _tagDISPPARAMS* params);
    // OnPluginEvent: (message, parameter list); fills out.
    int (*callOnPluginEvent)(CScript* host, const char* function, int64_t message,
                             _tagDISPPARAMS* params, SpritePluginResult* out);
    // A page root that owns its host ends it: cancels the host's timers and
    // deletes it.
    void (*destroyHost)(CScript* host);
    // Property animation callbacks: every value of the list (the host's
    // variant call, no results kept); 1 when the function ran.
    int (*callVariant)(CScript* host, const char* function, _tagDISPPARAMS* params);
    // Handlers with more values than the fixed forms carry ("OnSightMove"):
    // (element, then every value of the list); the handler rule.
    int (*callParams)(CScript* host, const char* function, CBaseSprite* element,
                      _tagDISPPARAMS* params);
    // Handlers that answer an element ("OnJoinItem"): (element, other). The
    // function's first result read as a whole handle, never through a 32-bit
    // number; null unless it names an element that is still alive.
    CBaseSprite* (*callSpriteForSprite)(CScript* host, const char* function, CBaseSprite* element,
                                        CBaseSprite* other);
    // Handlers that take a truth value ("OnExpand"): (element, boolean). The
    // element travels whole, as in every form that passes one.
    int (*callSpriteBool)(CScript* host, const char* function, CBaseSprite* element, bool value);
};

// Installs the table (copied); null installs the empty table.
void SpriteScript_SetOps(const SpriteScriptOps* ops);
const SpriteScriptOps& SpriteScript_Ops();
