#pragma once
// The element tree module's script functions, spread over the files named
// after their concern; element_tree_module.cpp lists them in its table.
#include <lua.hpp>

#include <cstdint>

class CBaseSprite;

namespace elementtree {

// ---- Structure and lookup (element_tree_structure.cpp) ----
int GetRootSprite(lua_State* L);
int GetParentSprite(lua_State* L);
int GetSpriteParent(lua_State* L);
int GetFirstChildSprite(lua_State* L);
int GetNextSprite(lua_State* L);
int GetPrevSprite(lua_State* L);
int GetChildSprite(lua_State* L);
int FindChildSprite(lua_State* L);
int FindChildSpriteByClass(lua_State* L);
int IsKindOfSprite(lua_State* L);
int GetSpriteLevel(lua_State* L);
int CreateSprite(lua_State* L);
int AddChildSprite(lua_State* L);
int RemoveChildSprite(lua_State* L);
int ClearChildSprite(lua_State* L);

// ---- Attributes, names, data and state (element_tree_attributes.cpp) ----
int SetSpriteProperty(lua_State* L);
int GetSpriteProperty(lua_State* L);
int SetSpriteExtendStyle(lua_State* L);
int SetSpriteName(lua_State* L);
int GetSpriteName(lua_State* L);
int SetSpriteData(lua_State* L);
int GetSpriteData(lua_State* L);
int SetSpriteFont(lua_State* L);
int SetSpriteEnable(lua_State* L);
int IsSpriteEnable(lua_State* L);
int SetSpriteVisible(lua_State* L);
int IsSpriteVisible(lua_State* L);
int SetSpriteActive(lua_State* L);
int IsSpriteActive(lua_State* L);
int SetSpriteNear(lua_State* L);
int IsSpriteNear(lua_State* L);
int SetSpriteState(lua_State* L);
int SendSpriteEvent(lua_State* L);
int AdjustSprite(lua_State* L);

// ---- Focus, capture, key navigation, effects (element_tree_focus.cpp) ----
int GetTailCaptureSprite(lua_State* L);
int HasSpriteFocus(lua_State* L);
int SetSpriteFocus(lua_State* L);
int KillSpriteFocus(lua_State* L);
int SetSpriteCapture(lua_State* L);
int ReleaseSpriteCapture(lua_State* L);
int SpritePlayEffect(lua_State* L);
int SetSpriteLayoutType(lua_State* L);
int SetSpriteOnKeyVisible(lua_State* L);

// ---- Texts of labels, buttons and images (element_tree_text.cpp) ----
int GetSpriteText(lua_State* L);
int SetSpriteLabelText(lua_State* L);
int SetSpriteImageUrl(lua_State* L);

// ---- Markup, templates, walks (element_tree_load.cpp) ----
int LoadSprite(lua_State* L);
int LoadSpriteFromString(lua_State* L);
int LoadSpriteFromNode(lua_State* L);
int LoadSpriteFromSprite(lua_State* L);
int BindingPlateforJson(lua_State* L);
int WalkThroughSprite(lua_State* L);
int TraceSpritesTree(lua_State* L);

// ---- Page history (element_tree_scene.cpp) ----
int LoadScene(lua_State* L);
int SceneBack(lua_State* L);
int SceneForward(lua_State* L);
int SetCurScene(lua_State* L);
int SetCurSceneForAnimate(lua_State* L);
int GetCurScene(lua_State* L);
int GetCurSceneList(lua_State* L);
int GetCurSceneDirPath(lua_State* L);
int GetCurFocusSprite(lua_State* L);
int FreeSprite(lua_State* L);
int FreeListSprite(lua_State* L);
int ScreenRotate(lua_State* L);
int GetCurState(lua_State* L);
int PrintPageKeylistSprite(lua_State* L);
int ImmediatelyDrawSprite(lua_State* L);

// ---- Geometry (element_tree_geometry.cpp) ----
int GetSpriteRect(lua_State* L);
int SetSpriteRect(lua_State* L);
int GetSpriteFactScreenRect(lua_State* L);
int ComputeRect(lua_State* L);
int RelativeToAbsolutePoint(lua_State* L);

// ---- Text elements (element_tree_text_input.cpp) ----
int SetSpriteEditText(lua_State* L);
int SpriteTextArea_GetSelectText(lua_State* L);
int SpriteTextArea_CleanSelectText(lua_State* L);
int SpriteTextArea_SelectAllText(lua_State* L);
int SpriteEditBox_StartEditInput(lua_State* L);
int SpriteEditBox_EndEditInput(lua_State* L);
int SpriteEditBox_OpenThirdInput(lua_State* L);
int SpriteEditBox_CloseThirdInput(lua_State* L);
int SpriteEditBox_SetThirdInputPos(lua_State* L);
int SpriteEditBox_GetThirdInputPos(lua_State* L);
int SpriteEditBox_InsertText(lua_State* L);
int SpriteEditBox_CutText(lua_State* L);
int SpriteTextEdit_InsertText(lua_State* L);
int SpriteTextEdit_Reset(lua_State* L);
// ---- Combo box, globe and radio group items (element_tree_containers.cpp) ----
int ComboGetItemCount(lua_State* L);
int ComboGetItemIndex(lua_State* L);
int ComboAddItem(lua_State* L);
int ComboInsertItem(lua_State* L);
int ComboRemoveItem(lua_State* L);
int ComboClearItem(lua_State* L);
int ComboLoadItem(lua_State* L);
int ComboSetCurItem(lua_State* L);
int ComboGetCurItem(lua_State* L);
int GlobeLoadItem(lua_State* L);
int GroupGetItemCount(lua_State* L);
int GroupGetItem(lua_State* L);
int GroupGetCheckedIndex(lua_State* L);
int GroupLoadRadio(lua_State* L);

// ---- Single calls on widgets (element_tree_widgets.cpp) ----
int ButtonIsChecked(lua_State* L);
int WallFlip(lua_State* L);
int WallAnimate(lua_State* L);
int WindowOpen(lua_State* L);
int WindowClose(lua_State* L);
int GlobePlay(lua_State* L);
int CalendarGetSelDate(lua_State* L);
int DatePickerGetSelDate(lua_State* L);

// ---- Shared ----
// The targets of a call that takes several elements before its last
// arguments: when the call has exactly tail + 1 arguments and the first is a
// table, every value of that table in traversal order; otherwise the
// arguments before the tail, from the last to the first. Handles of 0 and
// handles that name no live element are skipped; each element is looked up
// again just before it is used, since what runs for one target may free
// another. Argument errors are raised before any target is touched.
using TargetFn = void (*)(CBaseSprite* element, void* user);
void ForEachTarget(lua_State* L, int tail, TargetFn fn, void* user);
// Deletes a live element that is no page root, or, while a handler of an
// element of its tree is running, takes it out of its parent and leaves it
// to the delete list of the next script tick.
void DeleteElement(CBaseSprite* element);

}  // namespace elementtree
