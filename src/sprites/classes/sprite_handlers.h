#pragma once
// Handler slots: the script functions a page names in an element's handler
// attributes, indexed by handler id. Ids 0-32 belong to every element;
// element classes append their own after those of their base class. Each
// id has its attribute name and the call form through which the script host
// calls it (sprite_script.h).
#include <cstdint>

enum SpriteHandlerId : int {
    kHandlerPreBuildChildren = 0,
    kHandlerBuildChildrenFinished = 1,
    kHandlerPrePropertySetting = 2,
    kHandlerSetProperty = 3,
    kHandlerPropertySettingFinished = 4,
    kHandlerOnDraw = 5,
    kHandlerOnKeyDown = 6,
    kHandlerOnKeyUp = 7,
    kHandlerOnKeyLongPress = 8,
    kHandlerOnMouseDown = 9,
    kHandlerOnMouseUp = 10,
    kHandlerOnMouseMove = 11,
    kHandlerOnMouseLongPress = 12,
    kHandlerOnGestureBegin = 13,
    kHandlerOnGestureMove = 14,
    kHandlerOnGestureEnd = 15,
    kHandlerOnDualDown = 16,
    kHandlerOnDualUp = 17,
    kHandlerOnDualMove = 18,
    kHandlerOnTouchEvent = 19,
    kHandlerOnGestureSingleLeft = 20,
    kHandlerOnGestureSingleRight = 21,
    kHandlerOnGestureDoubleLeft = 22,
    kHandlerOnGestureDoubleRight = 23,
    kHandlerOnTick = 24,
    kHandlerOnSetFocus = 25,
    kHandlerOnLostFocus = 26,
    kHandlerOnSetEnable = 27,
    kHandlerOnSetVisible = 28,
    kHandlerOnSetActive = 29,
    kHandlerOnSpriteEvent = 30,
    kHandlerOnPluginEvent = 31,
    kHandlerOnEffect = 32,
    // The number of ids every element has.
    kSpriteBaseHandlerCount = 33,
};

// A class has at most this many ids (the count is kept in 8 bits).
constexpr int kSpriteMaxHandlerCount = 255;

// How the script host calls a handler (the arguments after the function name).
enum SpriteHandlerForm : int {
    kFormSprite,           // element
    kFormSpriteStrings,    // element, attribute name, value text
    kFormSpriteInt,        // element, one value
    kFormSpritePoint,      // element, x, y (in page units)
    kFormSpriteTwoPoints,  // element, x1, y1, x2, y2
    kFormTouch,            // element, touch table
    kFormEventName,        // element, the handler's own attribute name
    kFormSpriteIntInt,     // element, a, b (focus gained)
    kFormSpriteIntInt2,    // element, a, b (focus lost)
    kFormSpriteEvent,      // message, parameter list
    kFormPluginEvent,      // message, parameter list, result record
    kFormInt3,             // element, effect index, percent
};

// The attribute name of a base id; null outside 0-32.
const char* SpriteHandler_Name(int id);
// The call form of a base id; kFormSprite outside 0-32.
SpriteHandlerForm SpriteHandler_Form(int id);
// The base id of an attribute name (case-sensitive), or -1.
int SpriteHandler_IdOf(const char* name);
