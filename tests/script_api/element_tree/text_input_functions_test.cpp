// The text element functions from a page script on real text areas, edit
// boxes and rich-text editors, and on elements of other classes.
#include "script_api/page_fixture.h"
#include "sprites_ext/textedit/sprite_text_edit.h"

namespace {

using librarytest::PageTest;

// Each test runs its Lua in the page root kept in home_. SetUp builds that page with one element
// of each class the text functions are tried on: a text area, an edit box, a rich-text editor and
// a plain node that none of them handles.
class TextInputTest : public PageTest {
protected:
    void SetUp() override {
        // The names "area", "box", "rich" and "plain" are the ones the scripts look up with
        // FindChildSprite. The edit box starts as "hello", five characters, which the caret
        // numbers in the first test start from.
        WritePage("home",
                  "<textarea name='area' rect='0,0,200,100' text='some text'/>"
                  "<edit name='box' rect='0,100,200,40' text='hello'/>"
                  "<textedit name='rich' rect='0,140,200,100'/>"
                  "<node name='plain'/>");
        // Navigate answers 1 when the page is shown. A fatal failure here ends SetUp, so no test
        // body runs with home_ left null.
        ASSERT_EQ(Navigation()->Navigate(Url("home").c_str(), 0, 1), 1);
        home_ = Current();
        ASSERT_NE(home_, nullptr);
    }
    CBaseSprite* home_ = nullptr;
};

// The caret numbers count characters, not bytes. "hello" puts the caret at 5, and 99 is clamped
// back to 5. " w\195\182rld" is seven bytes but six characters, because ö is two UTF-8 bytes, so
// the caret lands on 5 + 6 = 11. The position calls answer -1 whenever external input is not open
// or the element is a text area. Once the input is closed, the caret reads -1 again.
TEST_F(TextInputTest, EditBoxInputAndOtherClasses) {
    // Run answers the empty string only when every check and expect in the chunk passes. Otherwise
    // it answers the failure text, which then shows in the test output.
    EXPECT_EQ(Run(home_, R"(
        local scene = GetCurScene()
        local area, box = FindChildSprite(scene, "area"), FindChildSprite(scene, "box")
        local rich, plain = FindChildSprite(scene, "rich"), FindChildSprite(scene, "plain")
        check{
          {"start on a text area", function() return SpriteEditBox_StartEditInput(area) end, {0}},
          {"end on a node", function() return SpriteEditBox_EndEditInput(plain) end, {0}},
          {"open on a node", function() return SpriteEditBox_OpenThirdInput(plain) end, {0}},
          {"close on none", function() return SpriteEditBox_CloseThirdInput(0) end, {0}},
          {"caret outside external input", function() return SpriteEditBox_GetThirdInputPos(box) end, {-1}},
          {"set outside external input", function() return SpriteEditBox_SetThirdInputPos(box, 1) end, {-1}},
          {"caret of a text area", function() return SpriteEditBox_GetThirdInputPos(area) end, {-1}},
          {"set on a text area", function() return SpriteEditBox_SetThirdInputPos(area, 1) end, {-1}},
          {"open", function() return SpriteEditBox_OpenThirdInput(box) end, {1}},
          {"caret at the end", function() return SpriteEditBox_GetThirdInputPos(box) end, {5}},
          {"caret moved", function() return SpriteEditBox_SetThirdInputPos(box, 2) end, {2}},
          {"caret clamped", function() return SpriteEditBox_SetThirdInputPos(box, 99) end, {5}},
          {"insert", function() return SpriteEditBox_InsertText(box, " w\195\182rld") end, {1}},
          {"caret after the insert", function() return SpriteEditBox_GetThirdInputPos(box) end, {11}},
          {"insert nothing", function() return SpriteEditBox_InsertText(box, "") end, {0}},
          {"insert into a text area", function() return SpriteEditBox_InsertText(area, "x") end, {0}},
          {"cut without selection", function() return SpriteEditBox_CutText(box) end, {0}},
          {"cut a text area", function() return SpriteEditBox_CutText(area) end, {0}},
          {"close", function() return SpriteEditBox_CloseThirdInput(box) end, {1}},
          {"caret after close", function() return SpriteEditBox_GetThirdInputPos(box) end, {-1}},
          {"end", function() return SpriteEditBox_EndEditInput(box) end, {1}},
          {"selection of a node", function() return SpriteTextArea_GetSelectText(plain) end, {""}},
          {"nothing selected", function() return SpriteTextArea_GetSelectText(area) end, {""}},
          {"select all", function() return SpriteTextArea_SelectAllText(area) end, {n = 0}},
          {"clean", function() return SpriteTextArea_CleanSelectText(area) end, {n = 0}},
          {"select on a node", function() return SpriteTextArea_SelectAllText(plain) end, {n = 0}},
          {"rich insert", function() return SpriteTextEdit_InsertText(rich, "hello <b>bold</b>") end, {1}},
          {"rich insert into an edit box", function() return SpriteTextEdit_InsertText(box, "x") end, {0}},
          {"rich insert into none", function() return SpriteTextEdit_InsertText(0, "x") end, {0}},
          {"reset a node", function() return SpriteTextEdit_Reset(plain) end, {n = 0}},
        }
        expect_error("position is required", function() SpriteEditBox_SetThirdInputPos(box) end, "bad argument #2")
    )"),
              "");
    // dynamic_cast gives null if "rich" was not built as a CSpriteTextEdit. The ASSERT then stops
    // before the scroll fields are touched.
    auto* rich = dynamic_cast<CSpriteTextEdit*>(home_->FindChildByName("rich", nullptr, 0));
    ASSERT_NE(rich, nullptr);
    // The table's "reset a node" only showed that Reset returns nothing. Setting both offsets away
    // from zero here lets the next lines see that Reset on a real editor puts them back to 0.
    rich->m_scrollX = -7;
    rich->m_scrollY = -9;
    EXPECT_EQ(Run(home_, "SpriteTextEdit_Reset(FindChildSprite(GetCurScene(), 'rich'))"), "");
    EXPECT_EQ(rich->m_scrollX, 0);
    EXPECT_EQ(rich->m_scrollY, 0);
}

// A page sets the text of a text area and of an edit box; the edit box
// reports the new length to its OnTextChanged handler, once per call.
TEST_F(TextInputTest, SetSpriteEditTextReplacesTheTextAndReportsIt) {
    // Only the edit box has an OnTextChanged handler. The page script appends "text/length" to
    // changes on each call, so the order and count of calls can be read back as one joined string.
    WritePage("edit",
              "<textarea name='area' rect='0,0,200,100' text='some text'/>"
              "<edit name='box' rect='0,100,200,40' text='hello' OnTextChanged='Changed'/>"
              "<label name='label' rect='0,140,200,20' text='label'/>",
              "changes = {}\n"
              "function Changed(e, length) changes[#changes + 1] = GetSpriteProperty(e, 'text') .. '/' .. length end\n");
    // Navigating shows the "edit" page in place of home. The script below therefore runs in
    // Current(), not home_.
    ASSERT_EQ(Navigation()->Navigate(Url("edit").c_str(), 0, 1), 1);
    CBaseSprite* page = Current();
    ASSERT_NE(page, nullptr);
    // "reported" expects exactly two entries, one per SetSpriteEditText on the box.
    // "w\195\182rld!" reports 6, its character count and not its seven bytes, and the empty text
    // reports 0.
    EXPECT_EQ(Run(page, R"(
        local scene = GetCurScene()
        local area, box = FindChildSprite(scene, "area"), FindChildSprite(scene, "box")
        local label = FindChildSprite(scene, "label")
        check{
          {"area set", function() return SetSpriteEditText(area, "new area") end, {n = 0}},
          {"area text", function() return GetSpriteProperty(area, "text") end, {"new area"}},
          {"box set", function() return SetSpriteEditText(box, "w\195\182rld!") end, {n = 0}},
          {"box text", function() return GetSpriteProperty(box, "text") end, {"w\195\182rld!"}},
          {"box emptied", function() return SetSpriteEditText(box, "") end, {n = 0}},
          {"reported", function() return table.concat(changes, ",") end, {"w\195\182rld!/6,/0"}},
          {"label untouched", function() return SetSpriteEditText(label, "x") end, {n = 0}},
          {"label text", function() return GetSpriteText(label) end, {"label"}},
          {"none", function() return SetSpriteEditText(0, "x") end, {n = 0}},
        }
        expect_error("text is required", function() SetSpriteEditText(box) end, "bad argument #2")
    )"),
              "");
}

}  // namespace
