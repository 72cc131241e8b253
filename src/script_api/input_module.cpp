// The input module: synthetic pointer and key events, a point inside an
// element, and calls into the current page's script; with the event-kind and
// key-code constants.
#include "script_api/binding.h"
#include "script_api/binding_modules.h"

namespace {

const ScriptConstant kConstants[] = {
    {5, "KTM_MOUSEDOWN"},
    {6, "KTM_MOUSEUP"},
    {7, "KTM_MOUSEMOVE"},
    {8, "KTM_MOUSELONGPRESS"},
    {9, "KTM_KEYDOWN"},
    {10, "KTM_KEYUP"},
    {11, "KTM_KEYLONGPRESS"},
    {12, "KTM_KEYSYSTEM"},
    {0, "ApKeyExitApp"},
    {1, "ApKeyCode_F1"},
    {2, "ApKeyCode_F2"},
    {3, "ApKeyCode_Enter"},
    {4, "ApKeyCode_Cancel"},
    {5, "ApKeyCode_Dial"},
    {6, "ApKeyCode_Hangup"},
    {7, "ApKeyCode_Left"},
    {8, "ApKeyCode_Right"},
    {9, "ApKeyCode_Up"},
    {10, "ApKeyCode_Down"},
    {11, "ApKeyCode_Char0"},
    {12, "ApKeyCode_Char1"},
    {13, "ApKeyCode_Char2"},
    {14, "ApKeyCode_Char3"},
    {15, "ApKeyCode_Char4"},
    {16, "ApKeyCode_Char5"},
    {17, "ApKeyCode_Char6"},
    {18, "ApKeyCode_Char7"},
    {19, "ApKeyCode_Char8"},
    {20, "ApKeyCode_Char9"},
    {21, "ApKeyCode_CharA"},
    {22, "ApKeyCode_CharB"},
    {23, "ApKeyCode_VolumeUp"},
    {24, "ApKeyCode_VolumeDown"},
    {25, "ApKeyCode_Backspace"},
    {26, "ApKeyCode_Delete"},
    {0, nullptr},
};

const ScriptFunction kFunctions[] = {
    {nullptr, nullptr},
};

int Open(lua_State* L) { return Binding_OpenModule(L, kConstants, kFunctions); }

}  // namespace

const ScriptModule kInputModule = {"input", Open, nullptr, nullptr};
