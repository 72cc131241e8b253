// Element tree functions of the text elements: the text area's selection,
// the edit box's native and external input, and the rich-text editor's
// insertion and scroll reset. Each checks the element's class first.
#include "engine/script/lua_port.h"
#include "platform/base/mem.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_elements.h"
#include "script_api/element_tree/element_tree_functions.h"
#include "sprites_ext/editbox/sprite_edit_box.h"
#include "sprites_ext/textarea/sprite_text_area.h"
#include "sprites_ext/textedit/sprite_text_edit.h"

namespace elementtree {

namespace {

CSpriteTextArea* ArgTextArea(lua_State* L) {
    return Binding_As<CSpriteTextArea>(Arg_Element(L, 1), "CSpriteTextArea");
}

CSpriteEditBox* ArgEditBox(lua_State* L) {
    return Binding_As<CSpriteEditBox>(Arg_Element(L, 1), "CSpriteEditBox");
}

CSpriteTextEdit* ArgTextEdit(lua_State* L) {
    return Binding_As<CSpriteTextEdit>(Arg_Element(L, 1), "CSpriteTextEdit");
}

// A text the element did not take left it as it was: the deadline stopped
// it (the time error), or the page's memory had no room for it (the memory
// error), so that a page never takes a set that did not happen for one that
// did.
int RaiseNotTaken(lua_State* L) {
    LuaPort_CheckBudget(L);
    return LuaPort_MemoryError(L);
}

}  // namespace

// text area or edit box, text: the text replaces the element's own and is
// laid out again; an edit box then reports the change to OnTextChanged with
// the new length (the length it last reported would be stale). A text not
// taken raises and reports nothing.
int SetSpriteEditText(lua_State* L) {
    CSpriteTextArea* area = ArgTextArea(L);
    const char* text = Arg_Text(L, 2);
    if (!area) return 0;
    WChar* wide = Binding_ToWideMetered(L, text);
    if (!wide) return LuaPort_MemoryError(L);
    const int set = area->SetText(wide, 1);
    Mem_Free(wide);
    if (set == CSpriteTextArea::kTextNotTaken) return RaiseNotTaken(L);
    if (auto* box = Binding_As<CSpriteEditBox>(area, "CSpriteEditBox")) {
        box->m_reportedLength = box->TextLength();
        box->FireTextChanged();
    }
    return 0;
}

// text area -> the selected text, the empty text when none
int SpriteTextArea_GetSelectText(lua_State* L) {
    CSpriteTextArea* area = ArgTextArea(L);
    Push_BuiltWText(L, area ? area->GetSelectedText() : nullptr);
    return 1;
}

int SpriteTextArea_CleanSelectText(lua_State* L) {
    if (CSpriteTextArea* area = ArgTextArea(L)) area->CleanSelectText();
    return 0;
}

int SpriteTextArea_SelectAllText(lua_State* L) {
    if (CSpriteTextArea* area = ArgTextArea(L)) area->SelectAllText();
    return 0;
}

// edit box -> 1 when the native input opened, 0 for another class
int SpriteEditBox_StartEditInput(lua_State* L) {
    CSpriteEditBox* box = ArgEditBox(L);
    lua_pushinteger(L, box ? box->StartEditInput() : 0);
    return 1;
}

int SpriteEditBox_EndEditInput(lua_State* L) {
    CSpriteEditBox* box = ArgEditBox(L);
    lua_pushinteger(L, box ? box->EndEditInput() : 0);
    return 1;
}

int SpriteEditBox_OpenThirdInput(lua_State* L) {
    CSpriteEditBox* box = ArgEditBox(L);
    if (box) box->OpenThirdInput();
    lua_pushinteger(L, box ? 1 : 0);
    return 1;
}

int SpriteEditBox_CloseThirdInput(lua_State* L) {
    CSpriteEditBox* box = ArgEditBox(L);
    if (box) box->CloseThirdInput();
    lua_pushinteger(L, box ? 1 : 0);
    return 1;
}

// edit box, position -> the caret, -1 outside external input or for another class
int SpriteEditBox_SetThirdInputPos(lua_State* L) {
    CSpriteEditBox* box = ArgEditBox(L);
    int64_t position = Arg_Integer(L, 2);
    lua_pushinteger(L, static_cast<lua_Integer>(box ? box->SetThirdInputPos(position) : -1));
    return 1;
}

int SpriteEditBox_GetThirdInputPos(lua_State* L) {
    CSpriteEditBox* box = ArgEditBox(L);
    lua_pushinteger(L, static_cast<lua_Integer>(box ? box->GetThirdInputPos() : -1));
    return 1;
}

// edit box, text -> 1 when inserted, 0 for an empty text or another class;
// a text the box did not take raises, as SetSpriteEditText's
int SpriteEditBox_InsertText(lua_State* L) {
    CSpriteEditBox* box = ArgEditBox(L);
    const char* text = Arg_Text(L, 2);
    int result = 0;
    if (box) {
        WChar* wide = Binding_ToWideMetered(L, text);
        if (!wide) return LuaPort_MemoryError(L);
        result = box->InsertText(wide);
        Mem_Free(wide);
        if (result == CSpriteTextArea::kTextNotTaken) return RaiseNotTaken(L);
    }
    lua_pushinteger(L, result);
    return 1;
}

// edit box -> 1 when the selection was cut, 0 without one; a cut the box's
// text could not take raises
int SpriteEditBox_CutText(lua_State* L) {
    CSpriteEditBox* box = ArgEditBox(L);
    const int result = box ? box->CutText() : 0;
    if (result == CSpriteTextArea::kTextNotTaken) return RaiseNotTaken(L);
    lua_pushinteger(L, result);
    return 1;
}

// rich-text editor, tagged text -> 1 when taken, 0 otherwise
int SpriteTextEdit_InsertText(lua_State* L) {
    CSpriteTextEdit* edit = ArgTextEdit(L);
    const char* text = Arg_Text(L, 2);
    lua_pushinteger(L, edit ? edit->InsertText(text) : 0);
    return 1;
}

// rich-text editor: scrolled back to the start (no relayout, no repaint)
int SpriteTextEdit_Reset(lua_State* L) {
    if (CSpriteTextEdit* edit = ArgTextEdit(L)) {
        edit->m_scrollX = 0;
        edit->m_scrollY = 0;
    }
    return 0;
}

}  // namespace elementtree
