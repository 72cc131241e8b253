/*
 * Maps each of the 33 base handler ids to its attribute name and the form in which the script host
 * calls it, and finds an id from a name by linear search.
 */
#include "sprites/classes/sprite_handlers.h"

#include "platform/text/str.h"

namespace {

// There is one row per base id, so kHandlers must list them in SpriteHandlerId order: ids index it
// directly, and SpriteHandler_IdOf answers a row's position as its id.
struct HandlerInfo {
    const char* name;
    SpriteHandlerForm form;
};

// Indexed by id.
const HandlerInfo kHandlers[kSpriteBaseHandlerCount] = {
    {"PreBuildChildren", kFormSprite},
    {"BuildChildrenFinished", kFormSprite},
    {"PrePropertySetting", kFormSprite},
    {"SetProperty", kFormSpriteStrings},
    {"PropertySettingFinished", kFormSprite},
    {"OnDraw", kFormSpriteInt},
    {"OnKeyDown", kFormSpriteInt},
    {"OnKeyUp", kFormSpriteInt},
    {"OnKeyLongPress", kFormSpriteInt},
    {"OnMouseDown", kFormSpritePoint},
    {"OnMouseUp", kFormSpritePoint},
    {"OnMouseMove", kFormSpritePoint},
    {"OnMouseLongPress", kFormSpritePoint},
    {"OnGestureBegin", kFormSpritePoint},
    {"OnGestureMove", kFormSpritePoint},
    {"OnGestureEnd", kFormSpritePoint},
    {"OnDualDown", kFormSpriteTwoPoints},
    {"OnDualUp", kFormSpriteTwoPoints},
    {"OnDualMove", kFormSpriteTwoPoints},
    {"OnTouchEvent", kFormTouch},
    {"OnGestureSingleLeft", kFormEventName},
    {"OnGestureSingleRight", kFormEventName},
    {"OnGestureDoubleLeft", kFormEventName},
    {"OnGestureDoubleRight", kFormEventName},
    {"OnTick", kFormSprite},
    {"OnSetFocus", kFormSpriteIntInt},
    {"OnLostFocus", kFormSpriteIntInt2},
    {"OnSetEnable", kFormSpriteInt},
    {"OnSetVisible", kFormSpriteInt},
    {"OnSetActive", kFormSpriteInt},
    {"OnSpriteEvent", kFormSpriteEvent},
    {"OnPluginEvent", kFormPluginEvent},
    {"OnEffect", kFormInt3},
};

}  // namespace

const char* SpriteHandler_Name(int id) {
    if (id < 0 || id >= kSpriteBaseHandlerCount) return nullptr;
    return kHandlers[id].name;
}

// An id out of range answers kFormSprite, the same form as ids 0-2, so only a null from
// SpriteHandler_Name marks an id as invalid.
SpriteHandlerForm SpriteHandler_Form(int id) {
    if (id < 0 || id >= kSpriteBaseHandlerCount) return kFormSprite;
    return kHandlers[id].form;
}

// Exact, case-sensitive match over the base ids only, so an id that a class appends is never found
// here.
int SpriteHandler_IdOf(const char* name) {
    if (!name) return -1;
    for (int id = 0; id < kSpriteBaseHandlerCount; ++id) {
        if (Str_Cmp(kHandlers[id].name, name) == 0) return id;
    }
    return -1;
}
