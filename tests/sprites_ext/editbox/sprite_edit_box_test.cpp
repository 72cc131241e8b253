// The edit box on its own: attribute tables, text operations (insert, cut)
// through display indexes, password boxes, the inline input's life with
// the overlay (start, typing, composition, end, deletion and capture loss
// while editing), and what it draws.
#include "sprites_ext/editbox/sprite_edit_box.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/core/app_ledger.h"
#include "platform/port/sys_info.h"
#include "sprites_ext/editbox/edit_box_fixture.h"
#include "support/app_ceiling.h"
#include "support/app_room.h"

namespace {

using edittest::EditBoxFixture;
using edittest::Tag;

class EditBoxTest : public EditBoxFixture {};

std::u16string Clipboard() {
    WChar* text = Sys_GetClipboardText();
    std::u16string out = text ? text : u"(none)";
    Mem_Free(text);
    return out;
}

TEST_F(EditBoxTest, OptionTypeAndReturnTypeAttributes) {
    CSpriteEditBox* box = Make({{"rect", "0,0,60,20"}});
    EXPECT_EQ(box->m_kind, kEditKindInline);
    EXPECT_EQ(box->m_returnType, 6);
    EXPECT_EQ(box->m_maxSize, 256);
    EXPECT_FALSE(box->IsMultiLine());
    EXPECT_EQ(box->GetHandlerCount(), 35);
    EXPECT_STREQ(box->GetTagName(), "edit");
    struct Option {
        const char* text;
        uint32_t options;
    };
    for (const Option& c :
         {Option{"numeric,english", 3}, Option{"abc", 0xFFFF}, Option{"chinese", 4},
          Option{"numeric,all", 0xFFFF}, Option{"Numeric", 0xFFFF}}) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(box->SetProperty("option", c.text, 1));
        EXPECT_EQ(box->m_inputOptions, c.options);
    }
    struct Return {
        const char* text;
        int64_t type;
    };
    for (const Return& c : {Return{"gonext", 4}, Return{"send", 5}, Return{"donesearch", 6},
                            Return{"nothing", 6}, Return{"go", 1}, Return{"whatever", 1}}) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(box->SetProperty("returntype", c.text, 1));
        EXPECT_EQ(box->m_returnType, c.type);
    }
    // Long texts are gone through in pieces: words across and after their
    // ends, a later word before an earlier one, and a 0 byte that ends the
    // text before a word.
    const std::string pad(4094, 'x');
    struct LongReturn {
        std::string text;
        int64_t type;
    };
    for (const LongReturn& c :
         {LongReturn{pad + "search", 2}, LongReturn{pad + "xjoin", 3},
          LongReturn{pad + pad + "next" + pad + "go", 4}, LongReturn{"done" + pad + pad + "send", 6},
          LongReturn{pad + std::string("go\0send", 7), 1}, LongReturn{pad + pad + pad, 1}}) {
        SCOPED_TRACE(c.text.size());
        EXPECT_TRUE(box->SetProperty("returntype", c.text.c_str(), 1));
        EXPECT_EQ(box->m_returnType, c.type);
    }
    struct Kind {
        const char* text;
        int64_t kind;
    };
    for (const Kind& c : {Kind{"SIP", kEditKindSip}, Kind{"System", kEditKindInline},
                          Kind{"dialog", kEditKindDialog}}) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(box->SetProperty("type", c.text, 1));
        EXPECT_EQ(box->m_kind, c.kind);
    }
    EXPECT_TRUE(box->SetProperty("password", "1", 1));
    EXPECT_TRUE(box->IsPassword());
    auto* copy = static_cast<CSpriteEditBox*>(box->Clone());
    EXPECT_EQ(copy->m_kind, kEditKindDialog);
    EXPECT_EQ(copy->m_returnType, 1);
    EXPECT_EQ(copy->request(), nullptr);
    delete copy;
}

TEST_F(EditBoxTest, InsertTextFillsUpToMaxSize) {
    CSpriteEditBox* box =
        Make({{"rect", "0,0,60,20"}, {"max-size", "5"}, {"OnTextChanged", "Changed"}});
    EXPECT_EQ(box->InsertText(u""), 0);
    EXPECT_EQ(box->InsertText(u"abc"), 1);
    EXPECT_EQ(Text(box), u"abc");
    box->m_caret = 1;
    EXPECT_EQ(box->InsertText(u"XYZ"), 1) << "only two units fit";
    EXPECT_EQ(Text(box), u"aXYbc");
    EXPECT_EQ(box->m_caret, 3);
    EXPECT_EQ(box->InsertText(u"Q"), 1) << "a full box takes nothing and still answers 1";
    EXPECT_EQ(Text(box), u"aXYbc");
    EXPECT_EQ(Changes(), (std::vector<int64_t>{3, 5, 5}));

    CSpriteEditBox* full = Make({{"rect", "0,0,60,20"}});
    const std::u16string text(256, u'x');
    full->SetText(text.c_str(), 1);
    EXPECT_EQ(full->InsertText(u"y"), 1);
    EXPECT_EQ(Text(full), text);
}

TEST_F(EditBoxTest, CutTextMovesTheSelectionToTheClipboard) {
    struct Case {
        const char* name;
        std::u16string before;  // stored in front of "abcdefg"
    };
    for (const Case& c : {Case{"plain", u""}, Case{"after an emoticon", Tag(u"sun")}}) {
        SCOPED_TRACE(c.name);
        CSpriteEditBox* box = Make({{"rect", "0,0,60,20"}, {"OnTextChanged", "Changed"}});
        box->SetText((c.before + u"abcdefg").c_str(), 1);
        // A face tag shows as a picture and is no unit of the display text.
        const int64_t shift = c.before.empty() ? 0 : 0;
        box->m_selecting = 1;
        box->m_selStart = 2 + shift;
        box->m_selEnd = 5 + shift;
        box->m_format.EnableSelection(1);
        box->m_format.SetSelection(box->m_selStart, box->m_selEnd);
        box->m_caret = 6 + shift;
        Draw();
        EXPECT_EQ(box->CutText(), 1);
        EXPECT_EQ(Text(box), c.before + u"abfg");
        EXPECT_EQ(box->m_caret, 3 + shift);
        EXPECT_EQ(Clipboard(), u"cde");
        EXPECT_EQ(std::u16string(box->m_cutText), u"cde");
        EXPECT_TRUE(box->m_selecting) << "the selection stays on";
        EXPECT_EQ(box->m_reportedLength, static_cast<int64_t>(c.before.size()) + 4);
        page.root()->RemoveChild(box);
        delete box;
    }
}

TEST_F(EditBoxTest, CutTextRefusesBadSelectionsAndPasswords) {
    CSpriteEditBox* box = Make({{"rect", "0,0,60,20"}, {"text", "abcdefg"}});
    struct Range {
        int64_t start, end;
    };
    for (const Range& r : {Range{3, 3}, Range{5, 2}, Range{-1, 2}, Range{2, 8}}) {
        box->m_selStart = r.start;
        box->m_selEnd = r.end;
        EXPECT_EQ(box->CutText(), 0) << r.start << ".." << r.end;
    }
    EXPECT_EQ(Text(box), u"abcdefg");

    CSpriteEditBox* secret = Make({{"rect", "0,0,60,20"}, {"password", "1"}, {"text", "hunter2"}});
    Sys_SetClipboardText(u"before");
    secret->SelectAllText();
    Draw();
    EXPECT_EQ(secret->GetSelectedText(), nullptr);
    EXPECT_EQ(secret->CutText(), 0);
    EXPECT_EQ(Text(secret), u"hunter2");
    EXPECT_EQ(Clipboard(), u"before");
}

// An insert or a cut whose new text the box cannot take (its application at
// its ceiling) answers so, and the box, its caret, the clipboard and
// OnTextChanged are as they were; once there is room the same calls do
// their work.
TEST_F(EditBoxTest, AnEditTheTextCannotTakeLeavesTheBoxAsItWas) {
    const uint64_t ceiling = AppLedger_Ceiling();
    AppLedger_SetCeiling(uint64_t{8} << 20);
    AppLedger_SetCurrent("edit-box-ceiling");
    const int32_t app = AppLedger_Current();
    CSpriteEditBox* box = Make({{"rect", "0,0,60,20"}, {"OnTextChanged", "Changed"}});
    box->SetText(u"abcdefg", 1);
    box->m_selecting = 1;
    box->m_selStart = 2;
    box->m_selEnd = 5;
    box->m_format.EnableSelection(1);
    box->m_format.SetSelection(2, 5);
    box->m_caret = 6;
    Draw();
    Sys_SetClipboardText(u"before");
    const std::vector<int64_t> changes = Changes();
    {
        testsupport::AppRoom full(app, 0);
        EXPECT_EQ(box->InsertText(u"xyz"), CSpriteTextArea::kTextNotTaken);
        EXPECT_EQ(box->CutText(), CSpriteTextArea::kTextNotTaken);
    }
    EXPECT_EQ(Text(box), u"abcdefg");
    EXPECT_EQ(box->m_caret, 6);
    EXPECT_EQ(Clipboard(), u"before");
    EXPECT_EQ(Changes(), changes);
    EXPECT_EQ(box->CutText(), 1);
    EXPECT_EQ(Text(box), u"abfg");
    EXPECT_EQ(Clipboard(), u"cde");
    EXPECT_EQ(box->InsertText(u"xyz"), 1);
    EXPECT_EQ(Text(box), u"abfxyzg");
    page.root()->RemoveChild(box);
    delete box;
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
}

// A cut puts its text on the clipboard before it takes it out of the box:
// when the box then cannot take the rest (a long text with a short
// selection, the copies of which fit while the rest does not), the
// clipboard's earlier text is put back and the box is as it was.
TEST_F(EditBoxTest, ACutWhoseRestTheBoxCannotTakePutsTheClipboardBack) {
    testsupport::AppCeiling own("edit-box-cut-rest", uint64_t{8} << 20);
    const int32_t app = own.app();
    CSpriteEditBox* box = Make({{"rect", "0,0,60,20"}, {"OnTextChanged", "Changed"}});
    const std::u16string rest(100000, u'x');
    box->SetText((rest + u"cut").c_str(), 1);
    const int64_t end = box->m_format.GetDisplayLength();
    box->m_selecting = 1;
    box->m_selStart = end - 3;
    box->m_selEnd = end;
    box->m_format.EnableSelection(1);
    box->m_format.SetSelection(box->m_selStart, box->m_selEnd);
    Draw();
    Sys_SetClipboardText(u"before");
    const std::vector<int64_t> changes = Changes();
    {
        testsupport::AppRoom room(app, 16 << 10);
        EXPECT_EQ(box->CutText(), CSpriteTextArea::kTextNotTaken);
    }
    EXPECT_EQ(Text(box), rest + u"cut");
    EXPECT_EQ(Clipboard(), u"before");
    EXPECT_EQ(Changes(), changes);
    EXPECT_EQ(box->CutText(), 1);
    EXPECT_EQ(Text(box), rest);
    EXPECT_EQ(Clipboard(), u"cut");
    page.root()->RemoveChild(box);
    delete box;
}

// Typing through the overlay: every change reaches the box (and the page
// script), each change of a composition too, and its commit one more;
// return ends a single-line input.
TEST_F(EditBoxTest, InlineInputFollowsTheOverlay) {
    CSpriteEditBox* box =
        Make({{"rect", "0,0,60,20"}, {"text", "ab"}, {"OnTextChanged", "Changed"}});
    ASSERT_EQ(box->StartEditInput(), 1);
    ASSERT_NE(box->request(), nullptr);
    EXPECT_TRUE(overlay().isEditing());
    EXPECT_EQ(overlay().text(), u"ab");
    EXPECT_EQ(overlay().caret(), 2);
    EXPECT_EQ(CBaseSprite::GetTailCaptureSprite(page.root()), box)
        << "an inline input holds the pointer";

    overlay().insertText(u"c");
    EXPECT_EQ(Text(box), u"abc");
    EXPECT_EQ(box->m_caret, 3);
    overlay().setMarkedText(u"zh");
    EXPECT_EQ(Text(box), u"abczh") << "the composition is heard as it grows";
    overlay().setMarkedText(u"zhong");
    EXPECT_EQ(Text(box), u"abczhong");
    overlay().insertText(u"\x4E2D");
    EXPECT_EQ(Text(box), u"abc\x4E2D") << "the commit takes its place";
    EXPECT_EQ(box->m_caret, 4);
    overlay().deleteBackward();
    EXPECT_EQ(Text(box), u"abc");
    EXPECT_EQ(Changes(), (std::vector<int64_t>{3, 5, 8, 4, 3}));

    overlay().insertText(u"\n");
    EXPECT_FALSE(overlay().isEditing());
    EXPECT_EQ(box->request(), nullptr) << "the return key ended the input";
    EXPECT_EQ(Text(box), u"abc");
    EXPECT_EQ(CBaseSprite::GetTailCaptureSprite(page.root()), nullptr);
}

// An emoticon typed becomes a face tag; the overlay takes the stored text;
// one backspace removes the whole tag.
TEST_F(EditBoxTest, FaceTagsKeepTheCaretsInStep) {
    CSpriteEditBox* box = Make({{"rect", "0,0,60,20"}, {"text", "ab"}});
    ASSERT_EQ(box->StartEditInput(), 1);
    overlay().insertText(u"\x263A");
    EXPECT_EQ(Text(box), u"ab" + Tag(u"sun"));
    EXPECT_EQ(overlay().text(), Text(box));
    EXPECT_EQ(box->m_nativeCaret, static_cast<int64_t>(Text(box).size()));
    EXPECT_EQ(overlay().caret(), box->m_nativeCaret);
    overlay().insertText(u"z");
    EXPECT_EQ(Text(box), u"ab" + Tag(u"sun") + u"z");
    overlay().deleteBackward();
    overlay().deleteBackward();
    EXPECT_EQ(Text(box), u"ab") << "the broken tag went whole";
    EXPECT_EQ(overlay().text(), u"ab");
    EXPECT_EQ(box->m_nativeCaret, 2);
    EXPECT_EQ(box->m_caret, 2);
}

TEST_F(EditBoxTest, EndEditInputAnswersThroughTheQueue) {
    CSpriteEditBox* box =
        Make({{"rect", "0,0,60,20"}, {"text", "ab"}, {"OnTextChanged", "Changed"}});
    ASSERT_EQ(box->StartEditInput(), 1);
    overlay().insertText(u"c");
    EXPECT_EQ(box->EndEditInput(), 1);
    EXPECT_NE(box->request(), nullptr) << "nothing answered inside the call";
    EXPECT_FALSE(overlay().isEditing());
    EXPECT_EQ(MainQueue_Drain(), 1);
    EXPECT_EQ(box->request(), nullptr);
    EXPECT_EQ(Text(box), u"abc");
    EXPECT_EQ(Changes(), (std::vector<int64_t>{3, 3}));
}

TEST_F(EditBoxTest, CaptureLossEndsTheInputLater) {
    CSpriteEditBox* box = Make({{"rect", "0,0,60,20"}, {"text", "ab"}});
    specialtest::CFillSprite* other = AddFill(0xFF000000, "0,30,10,10");
    ASSERT_EQ(box->StartEditInput(), 1);
    CBaseSprite::SetCapture(other);
    EXPECT_FALSE(overlay().isEditing());
    EXPECT_NE(box->request(), nullptr);
    MainQueue_Drain();
    EXPECT_EQ(box->request(), nullptr);
    CBaseSprite::ReleaseCapture(other);
}

// Box a's input is passed over without a word (its capture link cut, as
// moving it in the tree does) when b opens one: a's input then ends with
// a's own text, never taking b's from the overlay nor ending b's input, and
// a tap on a opens a new input for it.
TEST_F(EditBoxTest, AnInputTakenOverEndsWithItsOwnTextAndATapOpensANewOne) {
    CSpriteEditBox* a = Make({{"rect", "0,0,60,20"}, {"text", "A"}});
    CSpriteEditBox* b = Make({{"rect", "0,30,60,20"}, {"text", "B"}});
    ASSERT_EQ(a->StartEditInput(), 1);
    overlay().insertText(u"1");
    page.root()->m_capturedChild = nullptr;
    ASSERT_EQ(b->StartEditInput(), 1);
    overlay().insertText(u"2");
    ASSERT_NE(a->request(), nullptr) << "a was told nothing";

    // The page ends a's input: b's goes on.
    a->EndEditInput();
    MainQueue_Drain();
    EXPECT_EQ(Text(a), u"A1");
    EXPECT_TRUE(overlay().isEditing()) << "b's input was ended with a's";
    overlay().insertText(u"3");
    EXPECT_EQ(Text(b), u"B23");

    // a opens again (b's input ends through the queue), is passed over
    // again, then tapped.
    ASSERT_EQ(a->StartEditInput(), 1);
    MainQueue_Drain();
    page.root()->m_capturedChild = nullptr;
    ASSERT_EQ(b->StartEditInput(), 1);
    ASSERT_NE(a->request(), nullptr);
    // Right of the text: the caret goes to its end.
    a->OnMouseDown(55, 5);
    a->OnMouseUp(55, 5);
    EXPECT_EQ(overlay().text(), u"A1") << "the tap opened a's input";
    overlay().insertText(u"4");
    MainQueue_Drain();
    EXPECT_EQ(Text(a), u"A14");
    EXPECT_EQ(Text(b), u"B23");
}

TEST_F(EditBoxTest, DeletingAnEditedBoxLeavesNothingBehind) {
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how);
        CSpriteEditBox* box = Make({{"rect", "0,0,60,20"}, {"text", "ab"}});
        ASSERT_EQ(box->StartEditInput(), 1);
        overlay().insertText(u"c");
        if (how == 1) box->EndEditInput();  // an end already posted
        page.root()->RemoveChild(box);
        delete box;
        EXPECT_FALSE(overlay().isEditing());
        MainQueue_Drain();  // the freed request hears nothing
        overlay().insertText(u"d");
        EXPECT_EQ(CBaseSprite::GetTailCaptureSprite(page.root()), nullptr);
    }
}

TEST_F(EditBoxTest, DialogKeysEditTheStoredText) {
    CSpriteEditBox* box = Make({{"rect", "0,0,60,20"}, {"type", "dialog"}, {"text", "abc"}});
    ASSERT_EQ(box->StartEditInput(), 1);
    struct Step {
        int64_t key;
        std::u16string text;
        int64_t caret;
    };
    for (const Step& s :
         {Step{25, u"ab", 2}, Step{7, u"ab", 1}, Step{26, u"a", 1}, Step{8, u"a", 1},
          Step{7, u"a", 0}, Step{25, u"a", 0}, Step{9, u"a", 0}}) {
        EXPECT_EQ(box->OnKeyUp(s.key), 1) << s.key;
        EXPECT_EQ(Text(box), s.text) << s.key;
        EXPECT_EQ(box->m_caret, s.caret) << s.key;
    }
    EXPECT_EQ(box->OnKeyUp(99), 0);
}

TEST_F(EditBoxTest, ThirdInputPlacesACaretWithoutARequest) {
    CSpriteEditBox* box = Make({{"rect", "0,0,60,20"}, {"text", "abcd"}});
    EXPECT_EQ(box->SetThirdInputPos(2), -1);
    EXPECT_EQ(box->GetThirdInputPos(), -1);
    box->OpenThirdInput();
    EXPECT_TRUE(box->IsEditing());
    EXPECT_EQ(box->SetThirdInputPos(9), 4);
    EXPECT_EQ(box->SetThirdInputPos(-3), 0);
    EXPECT_EQ(box->GetThirdInputPos(), 0);
    box->CloseThirdInput();
    EXPECT_FALSE(box->IsEditing());
}

TEST_F(EditBoxTest, DragScrollsAndFlings) {
    CSpriteEditBox* box = Make({{"rect", "0,0,40,20"}, {"text", "a rather long line of text"}});
    Draw();
    ASSERT_GT(box->m_format.m_layoutWidth, 40);
    // A phone-sized screen: the slop is 10 pixels.
    page.env.state.m_screenRect = CanvasRect{0, 0, 300, 480};
    page.env.touchSpeed[1] = -2000;
    box->OnMouseDown(30, 10);
    EXPECT_EQ(box->OnMouseMove(28, 10), 0) << "within the slop";
    EXPECT_EQ(box->OnMouseMove(10, 10), 1);
    EXPECT_LT(box->m_contentX, 0);
    const int64_t dragged = box->m_contentX;
    box->OnMouseUp(10, 10);
    EXPECT_NE(box->m_flingVelocity, 0);
    for (int i = 0; i < 200 && box->m_flingVelocity != 0; ++i) page.Tick(20);
    EXPECT_EQ(box->m_flingVelocity, 0) << "the fling stops";
    EXPECT_LE(box->m_contentX, dragged);
    EXPECT_GE(box->m_contentX, 20 - box->m_format.m_layoutWidth) << "text stays in reach";
}

TEST_F(EditBoxTest, DrawsCaretPasswordAndComposition) {
    CSpriteEditBox* plain = Make({{"rect", "2,2,60,14"}, {"color", "#FFFFFF"}, {"text", "abc"}});
    CSpriteEditBox* secret =
        Make({{"rect", "2,18,60,14"}, {"color", "#FFFFFF"}, {"password", "1"}, {"text", "abc"}});
    ASSERT_EQ(plain->StartEditInput(), 1);
    overlay().setMarkedText(u"xy");
    // The caret shows steadily for the picture.
    plain->m_format.m_caretOn = 1;
    plain->m_format.m_lastBlinkTime = Sys_GetTickMs();
    Draw();
    EXPECT_EQ(Text(plain), u"abcxy") << "the composition is heard as the box's text";
    EXPECT_EQ(secret->m_format.m_password, 1);
    EXPECT_TRUE(Matches("editbox_caret_password_composition", 0, 2));
}

}  // namespace

namespace {

// The desktop's Delete key removes behind the caret: the box's caret stays,
// and a tag whose first unit went goes whole.
TEST_F(EditBoxTest, ForwardDeleteKeepsTheCaret) {
    CSpriteEditBox* box = Make({{"rect", "0,0,60,20"}, {"text", "abcd"}});
    box->SetText((u"ab" + Tag(u"sun") + u"cd").c_str(), 1);
    ASSERT_EQ(box->StartEditInput(), 1);
    overlay().setSelection(1);
    box->m_nativeCaret = 1;
    overlay().deleteForward();
    EXPECT_EQ(Text(box), u"a" + Tag(u"sun") + u"cd");
    EXPECT_EQ(box->m_nativeCaret, 1);
    overlay().deleteForward();
    EXPECT_EQ(Text(box), u"acd") << "the broken tag went whole";
    EXPECT_EQ(overlay().text(), u"acd");
    EXPECT_EQ(box->m_nativeCaret, 1);
    EXPECT_EQ(overlay().caret(), 1);
    EXPECT_EQ(box->m_caret, 1);
}

}  // namespace

namespace {

// An open inline input is told where its box is, autoup or not, and the
// direction keys move the box's caret, which the overlay then types at.
TEST_F(EditBoxTest, TheInputKnowsItsBoxAndArrowKeysMoveTheTypingPlace) {
    CSpriteEditBox* box =
        Make({{"rect", "6,30,40,12"}, {"text", "abc"}, {"OnTextChanged", "Changed"}});
    ASSERT_EQ(box->StartEditInput(), 1);
    int64_t x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(EditBox_CurrentPlace(&x, &y, &w, &h), 1);
    EXPECT_EQ((std::vector<int64_t>{x, y, w, h}), (std::vector<int64_t>{6, 30, 40, 12}));
    ASSERT_EQ(overlay().caret(), 3);

    EXPECT_EQ(box->OnKeyUp(7), 1);  // left
    EXPECT_EQ(box->m_caret, 2);
    EXPECT_EQ(overlay().caret(), 2);
    overlay().insertText(u"X");
    EXPECT_EQ(Text(box), u"abXc");
    EXPECT_EQ(box->OnKeyUp(7), 1);
    EXPECT_EQ(box->OnKeyUp(7), 1);
    EXPECT_EQ(box->OnKeyUp(8), 1);  // right
    overlay().insertText(u"Y");
    EXPECT_EQ(Text(box), u"abYXc");
    EXPECT_EQ(box->m_caret, 3);
}

}  // namespace
