// Element tree functions that make one call on a button, wall, window,
// globe, calendar or date picker.
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_elements.h"
#include "script_api/element_tree/element_tree_functions.h"
#include "sprites/button/sprite_button.h"
#include "sprites_ext/calendar/sprite_calendar.h"
#include "sprites_ext/datepicker/sprite_data_picker.h"
#include "sprites_ext/globe/sprite_globe.h"
#include "sprites_ext/wall/sprite_wall.h"
#include "sprites_ext/window/sprite_window.h"

namespace elementtree {

namespace {

// Units of the calendar's formatted date, terminator included.
constexpr int64_t kDateTextUnits = 128;

CSpriteWall* ArgWall(lua_State* L) {
    return Binding_As<CSpriteWall>(Arg_Element(L, 1), "CSpriteWall");
}

CSpriteWindow* ArgWindow(lua_State* L) {
    return Binding_As<CSpriteWindow>(Arg_Element(L, 1), "CSpriteWindow");
}

}  // namespace

int ButtonIsChecked(lua_State* L) {
    CSpriteButton* button = Binding_As<CSpriteButton>(Arg_Element(L, 1), "CSpriteButton");
    lua_pushboolean(L, button && button->IsChecked());
    return 1;
}

int WallFlip(lua_State* L) {
    if (CSpriteWall* wall = ArgWall(L)) wall->Flip();
    return 0;
}

// wall, duration: the zoom runs over that many milliseconds; 0 or less
// does nothing.
int WallAnimate(lua_State* L) {
    CSpriteWall* wall = ArgWall(L);
    int64_t duration = Arg_Integer(L, 2);
    if (wall && duration > 0) wall->Animate(duration);
    return 0;
}

int WindowOpen(lua_State* L) {
    if (CSpriteWindow* window = ArgWindow(L)) window->SetProperty_OpenWindow(1, 1);
    return 0;
}

int WindowClose(lua_State* L) {
    if (CSpriteWindow* window = ArgWindow(L)) window->SetProperty_OpenWindow(0, 1);
    return 0;
}

// globe, vx, vy: a non-zero speed replaces the stored one.
int GlobePlay(lua_State* L) {
    CSpriteGlobe* globe = Binding_As<CSpriteGlobe>(Arg_Element(L, 1), "CSpriteGlobe");
    double vx = Arg_Number(L, 2);
    double vy = Arg_Number(L, 3);
    if (globe) globe->Play(vx, vy);
    return 0;
}

// calendar -> the selected date in its pattern, nil for another class
int CalendarGetSelDate(lua_State* L) {
    CSpriteCalendar* calendar = Binding_As<CSpriteCalendar>(Arg_Element(L, 1), "CSpriteCalendar");
    WChar text[kDateTextUnits] = {};
    if (!calendar || !calendar->FormatSelDate(text, kDateTextUnits)) {
        lua_pushnil(L);
        return 1;
    }
    Push_WText(L, text);
    return 1;
}

// date picker -> its date text, nil for another class
int DatePickerGetSelDate(lua_State* L) {
    CSpriteDataPicker* picker =
        Binding_As<CSpriteDataPicker>(Arg_Element(L, 1), "CSpriteDataPicker");
    if (!picker) {
        lua_pushnil(L);
        return 1;
    }
    Push_WText(L, picker->GetSelDate());
    return 1;
}

}  // namespace elementtree
