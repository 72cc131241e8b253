// Element tree functions on the texts of labels and buttons.
#include "engine/script/lua_port.h"
#include "engine/script/script_charge.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_elements.h"
#include "script_api/element_tree/element_tree_functions.h"
#include "sprites/button/sprite_button.h"
#include "sprites/image/sprite_image.h"
#include "sprites/label/sprite_label.h"

namespace elementtree {

// e -> a label's or button's text (buttons, check boxes, radios, combo
// boxes, date pickers), else the empty text
int GetSpriteText(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    if (auto* label = Binding_As<CSpriteLabel>(e, "CSpriteLabel"))
        Push_WText(L, label->m_text);
    else if (auto* button = Binding_As<CSpriteButton>(e, "CSpriteButton"))
        Push_WText(L, button->m_text);
    else
        lua_pushliteral(L, "");
    return 1;
}

// e, text: only a label takes it.
int SetSpriteLabelText(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    const char* text = Arg_Text(L, 2);
    auto* label = Binding_As<CSpriteLabel>(e, "CSpriteLabel");
    if (!label) return 0;
    WChar* wide = Str_Utf8ToWDup(text);
    const int set = wide ? label->SetProperty_Text(wide, 1, -1) : 0;
    Mem_Free(wide);
    // The label's text is charged to its application as it is copied; one
    // that does not fit leaves the label as it was, and the page hears why.
    if (!set) luaL_error(L, "SetSpriteLabelText: the text does not fit in the page's memory");
    return 0;
}

// e, url: only an image (or a class built on it) takes it. The image keeps
// the url, charged to the page's application, room asked for first: one it
// cannot keep is the memory error, and the image keeps its old src (a page
// that believes a picture set would wait for it).
int SetSpriteImageUrl(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    const char* url = Arg_Text(L, 2);
    auto* image = Binding_As<CSpriteImage>(e, "CSpriteImage");
    if (!image || !url || !*url) return 0;
    if (!ScriptCharge_MakeRoom(Binding_HostState(L), static_cast<uint64_t>(Str_Len(url)) + 1))
        return LuaPort_MemoryError(L);
    if (!image->SetProperty_Src(url, 1)) return LuaPort_MemoryError(L);
    return 0;
}

}  // namespace elementtree
