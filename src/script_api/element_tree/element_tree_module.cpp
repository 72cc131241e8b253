// The element tree module: the page-event, touch-kind and download-state
// constants, then the functions that build, search and change element trees
// and drive the page history.
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/containers/item_family.h"
#include "script_api/element_tree/element_tree_functions.h"
#include "script_api/list/list_functions.h"
#include "sprites/classes/sprite_class_table.h"

namespace {

using namespace elementtree;

// Pairs of a value and the script name it is published under, ending with the {0, nullptr} row, so
// new entries go above it. Three families share the table: page events (MSG_), touch kinds
// (TOUCH_) and download states (PMSG_). Their values overlap: 0 is both MSG_ACTIVATE and
// TOUCH_CANCEL, and 5 is both MSG_ADJUST and TOUCH_DOWN. A script must therefore compare a value
// only against names of the family it came from. The rows are not sorted by value: MSG_PERMISSION,
// 28, follows 0x8000.
const ScriptConstant kConstants[] = {
    {0, "MSG_ACTIVATE"},
    {1, "MSG_DEACTIVATE"},
    {2, "MSG_SMS"},
    {3, "MSG_MINIMIZED"},
    {4, "MSG_MAXIMIZED"},
    {5, "MSG_ADJUST"},
    {6, "MSG_EXCEPTIVEKEY"},
    {7, "MSG_DIALNET"},
    {8, "MSG_HTTPPIPE"},
    {9, "MSG_SCREENROTATE"},
    {10, "MSG_SLIDEDIRECTION"},
    {11, "MSG_TURNBACKLIGHT"},
    {12, "MSG_SCREENLOCK"},
    {13, "MSG_WLAN"},
    {14, "MSG_AIRPLANE"},
    {15, "MSG_SD"},
    {16, "MSG_CONTACTS"},
    {17, "MSG_APPINSTALL"},
    {18, "MSG_APPUNINSTALL"},
    {19, "MSG_VOICEINPUT"},
    {20, "MSG_STRINGEVENT"},
    {22, "MSG_CLICKPUSHMSG"},
    {23, "MSG_SEARCHCONTACTS"},
    {24, "MSG_CONTACTSGROUP"},
    {25, "MSG_EACHCONTACTSGROUPINFO"},
    {26, "MSG_NOTIFYEVENT"},
    {1000, "MSG_USER"},
    {0x5000, "MSG_CACHEDATA_RELOAD"},
    {0x8000, "MSG_NETWORK_ERROR"},
    {28, "MSG_PERMISSION"},
    {0, "TOUCH_CANCEL"},
    {5, "TOUCH_DOWN"},
    {6, "TOUCH_UP"},
    {7, "TOUCH_MOVE"},
    {8, "TOUCH_LONGPRESS"},
    {2, "PMSG_DOWNLOAD_FINISHED"},
    {3, "PMSG_DOWNLOAD_FAILED"},
    {4, "PMSG_DOWNLOAD_ALARM"},
    {0, nullptr},
};

// Script names paired with the C functions behind them, ending at the {nullptr, nullptr} row. A
// script name need not match its C name: SpriteCombobox_AddItem calls ComboAddItem. Two C
// functions are bound twice, so both spellings reach the same code. CalendarGetSelDate answers
// SpriteCalendar_GetSelDate and SpriteCalendar_GetSelData, and DatePickerGetSelDate answers
// SpriteDatePicker_GetSelDate and SpriteDataPicker_GetSelData. Dropping either row takes a name
// away from scripts. Most entries are declared in element_tree_functions.h, but SpriteGroup_Adjust
// and the three Layout functions come from the itemfamily and gridlist namespaces. A function
// declared in the header reaches scripts only once it has a row here.
const ScriptFunction kFunctions[] = {
    // Structure and lookup.
    {"GetRootSprite", GetRootSprite},
    {"GetParentSprite", GetParentSprite},
    {"GetSpriteParent", GetSpriteParent},
    {"GetFirstChildSprite", GetFirstChildSprite},
    {"GetNextSprite", GetNextSprite},
    {"GetPrevSprite", GetPrevSprite},
    {"GetChildSprite", GetChildSprite},
    {"FindChildSprite", FindChildSprite},
    {"FindChildSpriteByClass", FindChildSpriteByClass},
    {"IsKindOfSprite", IsKindOfSprite},
    {"GetSpriteLevel", GetSpriteLevel},
    {"GetTailCaptureSprite", GetTailCaptureSprite},
    {"CreateSprite", CreateSprite},
    {"AddChildSprite", AddChildSprite},
    {"RemoveChildSprite", RemoveChildSprite},
    {"ClearChildSprite", ClearChildSprite},
    {"WalkThroughSprite", WalkThroughSprite},
    {"TraceSpritesTree", TraceSpritesTree},
    // Markup and templates.
    {"LoadSprite", LoadSprite},
    {"LoadSpriteFromString", LoadSpriteFromString},
    {"LoadSpriteFromNode", LoadSpriteFromNode},
    {"LoadSpriteFromSprite", LoadSpriteFromSprite},
    {"BindingPlateforJson", BindingPlateforJson},
    // Attributes, names and data.
    {"SetSpriteProperty", SetSpriteProperty},
    {"GetSpriteProperty", GetSpriteProperty},
    {"GetSpriteText", GetSpriteText},
    {"SetSpriteLabelText", SetSpriteLabelText},
    {"SetSpriteImageUrl", SetSpriteImageUrl},
    {"SetSpriteExtendStyle", SetSpriteExtendStyle},
    {"SetSpriteName", SetSpriteName},
    {"GetSpriteName", GetSpriteName},
    {"SetSpriteData", SetSpriteData},
    {"GetSpriteData", GetSpriteData},
    {"SetSpriteFont", SetSpriteFont},
    // State and events.
    {"SetSpriteEnable", SetSpriteEnable},
    {"IsSpriteEnable", IsSpriteEnable},
    {"SetSpriteVisible", SetSpriteVisible},
    {"IsSpriteVisible", IsSpriteVisible},
    {"SetSpriteActive", SetSpriteActive},
    {"IsSpriteActive", IsSpriteActive},
    {"SetSpriteNear", SetSpriteNear},
    {"IsSpriteNear", IsSpriteNear},
    {"SetSpriteState", SetSpriteState},
    {"HasSpriteFocus", HasSpriteFocus},
    {"SetSpriteFocus", SetSpriteFocus},
    {"KillSpriteFocus", KillSpriteFocus},
    {"SetSpriteCapture", SetSpriteCapture},
    {"ReleaseSpriteCapture", ReleaseSpriteCapture},
    {"SendSpriteEvent", SendSpriteEvent},
    {"AdjustSprite", AdjustSprite},
    {"SpritePlayEffect", SpritePlayEffect},
    // Key navigation.
    {"SetSpriteLayoutType", SetSpriteLayoutType},
    {"SetSpriteOnKeyVisible", SetSpriteOnKeyVisible},
    // Geometry.
    {"GetSpriteRect", GetSpriteRect},
    {"SetSpriteRect", SetSpriteRect},
    {"GetSpriteFactScreenRect", GetSpriteFactScreenRect},
    {"ComputeRect", ComputeRect},
    {"RelativeToAbsolutePoint", RelativeToAbsolutePoint},
    // Page history.
    {"LoadScene", LoadScene},
    {"SceneBack", SceneBack},
    {"SceneForward", SceneForward},
    {"SetCurScene", SetCurScene},
    {"SetCurSceneForAnimate", SetCurSceneForAnimate},
    {"GetCurScene", GetCurScene},
    {"GetCurSceneList", GetCurSceneList},
    {"GetCurSceneDirPath", GetCurSceneDirPath},
    {"GetCurFocusSprite", GetCurFocusSprite},
    {"FreeSprite", FreeSprite},
    {"FreeListSprite", FreeListSprite},
    {"ScreenRotate", ScreenRotate},
    {"GetCurState", GetCurState},
    {"PrintPageKeylistSprite", PrintPageKeylistSprite},
    {"ImmediatelyDrawSprite", ImmediatelyDrawSprite},
    // Text areas, edit boxes and the rich-text editor.
    {"SetSpriteEditText", SetSpriteEditText},
    {"SpriteTextArea_GetSelectText", SpriteTextArea_GetSelectText},
    {"SpriteTextArea_CleanSelectText", SpriteTextArea_CleanSelectText},
    {"SpriteTextArea_SelectAllText", SpriteTextArea_SelectAllText},
    {"SpriteEditBox_StartEditInput", SpriteEditBox_StartEditInput},
    {"SpriteEditBox_EndEditInput", SpriteEditBox_EndEditInput},
    {"SpriteEditBox_OpenThirdInput", SpriteEditBox_OpenThirdInput},
    {"SpriteEditBox_CloseThirdInput", SpriteEditBox_CloseThirdInput},
    {"SpriteEditBox_SetThirdInputPos", SpriteEditBox_SetThirdInputPos},
    {"SpriteEditBox_GetThirdInputPos", SpriteEditBox_GetThirdInputPos},
    {"SpriteEditBox_InsertText", SpriteEditBox_InsertText},
    {"SpriteEditBox_CutText", SpriteEditBox_CutText},
    {"SpriteTextEdit_InsertText", SpriteTextEdit_InsertText},
    {"SpriteTextEdit_Reset", SpriteTextEdit_Reset},
    // Items of combo boxes, globes and radio groups.
    {"SpriteCombobox_GetItemCount", ComboGetItemCount},
    {"SpriteCombobox_GetItemIndex", ComboGetItemIndex},
    {"SpriteCombobox_AddItem", ComboAddItem},
    {"SpriteCombobox_InsertItem", ComboInsertItem},
    {"SpriteCombobox_RemoveItem", ComboRemoveItem},
    {"SpriteCombobox_ClearItem", ComboClearItem},
    {"SpriteCombobox_LoadItem", ComboLoadItem},
    {"SpriteCombobox_SetCurItem", ComboSetCurItem},
    {"SpriteCombobox_GetCurItem", ComboGetCurItem},
    {"SpriteGlobe_LoadItem", GlobeLoadItem},
    {"SpriteGroup_GetItemCount", GroupGetItemCount},
    {"SpriteGroup_GetItem", GroupGetItem},
    {"SpriteGroup_GetCheckedIndex", GroupGetCheckedIndex},
    {"SpriteGroup_LoadRadio", GroupLoadRadio},
    {"SpriteGroup_Adjust", itemfamily::Adjust},
    // Grid list layout snapshots.
    {"LayoutSnapshot", gridlist::LayoutSnapshot},
    {"LayoutPlay", gridlist::LayoutPlay},
    {"LayoutRelease", gridlist::LayoutRelease},
    // Single calls on widgets.
    {"SpriteButton_IsChecked", ButtonIsChecked},
    {"SpriteWall_Flip", WallFlip},
    {"SpriteWall_Animate", WallAnimate},
    {"SpriteWindow_Open", WindowOpen},
    {"SpriteWindow_Close", WindowClose},
    {"SpriteGlobe_Play", GlobePlay},
    {"SpriteCalendar_GetSelDate", CalendarGetSelDate},
    {"SpriteCalendar_GetSelData", CalendarGetSelDate},
    {"SpriteDatePicker_GetSelDate", DatePickerGetSelDate},
    {"SpriteDataPicker_GetSelData", DatePickerGetSelDate},
    {nullptr, nullptr},
};

// Hands the constant table and the function table to Binding_OpenModule in one call, so both are
// opened for the same state L. It returns whatever that call returns, unchanged.
int Open(lua_State* L) { return Binding_OpenModule(L, kConstants, kFunctions); }

// Builds the sprite class tables and passes on the result of BuildSpriteClassTables, so a failure
// there becomes the module's Init result.
int Init() { return BuildSpriteClassTables(); }

// Frees the class tables that Init built. It returns nothing, so the teardown cannot report a
// failure.
void Exit() { FreeSpriteClassTables(); }

}  // namespace

// Binds the name "element tree" to Open, Init and Exit, in that field order. The tables and the
// three functions sit in an unnamed namespace, so this record is how code outside this file
// reaches them.
const ScriptModule kElementTreeModule = {"element tree", Open, Init, Exit};
