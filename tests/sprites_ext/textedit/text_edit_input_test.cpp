// The editor's touches and ticks: links and anchors, drag scrolling, the
// caret of the "edit" model and its blink, and the rolling of tall text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/font/font_handle.h"
#include "sprites/services/sprite_script.h"
#include "text_edit_fixture.h"

namespace {

using texteditest::TextEditTest;

// Ten lines of text under a link to an anchor at the end.
std::string TallText(const char* link) {
    std::string text = std::string("[url=") + link + "]go[/url]";
    for (int i = 1; i <= 10; ++i) text += "[br]line " + std::to_string(i);
    return text + "[anchor=end]";
}

class TextEditInput : public TextEditTest {
protected:
    int64_t LineHeight() { return edit->GetFont()->GetHeight(); }
    std::vector<std::string> UrlCalls() {
        std::vector<std::string> out;
        for (const auto& call : page.script.calls) {
            if (call.function == "Url" && call.form == "IntString" && !call.texts.empty())
                out.push_back(call.texts[0]);
        }
        return out;
    }
    CSpriteTextEdit* edit = nullptr;
};

TEST_F(TextEditInput, ALinkCallsThePageWithItsAddress) {
    edit = Add({{"rect", "0,0,200,60"},
                {"text", "[url=page.xml?b=c,d]link[/url] plain"},
                {"OnUrl", "Url"}});
    CTNode* link = edit->GetRoot()->m_firstChild;
    page.Press(3, 3);
    EXPECT_EQ(edit->m_pressedLink, link);
    EXPECT_EQ(link->m_value2 & kTNodeLinkPressed, kTNodeLinkPressed);
    EXPECT_TRUE(edit->IsPressed());
    page.Release(3, 3);
    EXPECT_EQ(UrlCalls(), std::vector<std::string>{"page.xml?b=c,d"});
    EXPECT_EQ(link->m_value2, kTNodeLinkVisited);
    EXPECT_FALSE(edit->IsPressed());

    // A press on plain text follows nothing.
    page.Tap(190, 3);
    EXPECT_EQ(UrlCalls().size(), 1u);
    // A press that moves scrolls instead of following the link.
    page.Press(3, 3);
    page.root()->OnMouseMove(4, 3);
    EXPECT_EQ(link->m_value2, kTNodeLinkVisited);
    page.Release(4, 3);
    EXPECT_EQ(UrlCalls().size(), 1u);
}

TEST_F(TextEditInput, AHashLinkScrollsToItsAnchorAndCallsNothing) {
    edit = Add({{"rect", "0,0,200,40"}, {"text", TallText("#END").c_str()}, {"OnUrl", "Url"}});
    page.Tap(3, 3);
    EXPECT_EQ(edit->m_scrollY, -10 * LineHeight());
    EXPECT_EQ(edit->m_scrollX, 0);
    EXPECT_TRUE(UrlCalls().empty());

    edit->SetProperty("text", TallText("#nowhere").c_str(), 1);
    edit->Reset();
    page.Tap(3, 3);
    EXPECT_EQ(edit->m_scrollY, 0);
    EXPECT_TRUE(UrlCalls().empty());
}

TEST_F(TextEditInput, AHandlerThatReplacesTheDocumentLeavesNothingDangling) {
    // Under ASan: the handler frees the link the release came from.
    edit = Add({{"rect", "0,0,200,60"},
                {"text", "[url=first]one[/url]"},
                {"OnUrl", "Url"},
                {"model", "edit"}});
    static CSpriteTextEdit* target;
    static SpriteScriptOps recording;
    target = edit;
    recording = SpriteScript_Ops();
    SpriteScriptOps ops = recording;
    ops.callIntString = [](CScript* host, const char* function, CBaseSprite* element,
                           const char* text) {
        const int result = recording.callIntString(host, function, element, text);
        target->SetProperty("text", "[url=second]two[/url] more", 1);
        return result;
    };
    SpriteScript_SetOps(&ops);
    page.Tap(3, 3);
    EXPECT_EQ(UrlCalls(), std::vector<std::string>{"first"});
    EXPECT_EQ(edit->m_pressedLink, nullptr);
    EXPECT_EQ(edit->m_caretNode, nullptr);
    // The new document works as the old did.
    page.Tap(3, 3);
    EXPECT_EQ(UrlCalls(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(edit->InsertText("!"), 1);
    SpriteScript_SetOps(&recording);
}

TEST_F(TextEditInput, DragsScrollWithinTheContent) {
    edit = Add({{"rect", "0,0,200,40"}, {"text", TallText("x").c_str()}});
    const int64_t end = 40 - edit->m_contentHeight;
    ASSERT_LT(end, -50);
    page.Press(100, 30);
    page.root()->OnMouseMove(103, 10);  // mostly up: a vertical drag
    EXPECT_EQ(edit->m_dragAxis, kTextEditAxisY);
    EXPECT_EQ(edit->m_scrollY, -20);
    page.root()->OnMouseMove(150, 12);  // the axis stays
    EXPECT_EQ(edit->m_scrollX, 0);
    EXPECT_EQ(edit->m_scrollY, -18);
    page.root()->OnMouseMove(150, -2000);
    EXPECT_EQ(edit->m_scrollY, end);
    page.root()->OnMouseMove(150, 3000);
    EXPECT_EQ(edit->m_scrollY, 0);
    page.Release(150, 3000);

    // Across, the same with the widths of an unwrapped line.
    edit->SetProperty("wrap", "false", 1);
    edit->SetProperty("text", "a long line that is far wider than the box", 1);
    ASSERT_GT(edit->m_contentWidth, 200);
    page.Press(100, 10);
    page.root()->OnMouseMove(60, 12);
    EXPECT_EQ(edit->m_dragAxis, kTextEditAxisX);
    EXPECT_EQ(edit->m_scrollX, -40);
    page.root()->OnMouseMove(-5000, 12);
    EXPECT_EQ(edit->m_scrollX, 200 - edit->m_contentWidth);
    page.Release(-5000, 12);

    // Content that fits never moves; without "mov" nothing does.
    edit->SetProperty("text", "short", 1);
    edit->Reset();
    page.Press(100, 10);
    page.root()->OnMouseMove(100, -50);
    EXPECT_EQ(edit->m_scrollY, 0);
    page.Release(100, -50);
    edit->SetProperty("text", TallText("x").c_str(), 1);
    edit->SetProperty("mov", "false", 1);
    page.Press(100, 30);
    page.root()->OnMouseMove(100, 0);
    EXPECT_EQ(edit->m_scrollY, 0);
    page.Release(100, 0);
}

TEST_F(TextEditInput, TheEditModelPlacesABlinkingCaret) {
    edit = Add({{"rect", "0,0,200,60"}, {"text", "abc[br]def"}});
    page.Tap(1, 2);
    EXPECT_EQ(edit->m_caretHeight, 0) << "the text model has no caret";
    EXPECT_EQ(edit->m_caretNode, edit->GetRoot()->m_firstChild);

    edit->SetProperty("model", "EDIT", 1);
    EXPECT_EQ(edit->m_model, kTextEditModelEdit);
    const int64_t line = LineHeight();
    page.Tap(1, line + 2);
    EXPECT_EQ(edit->m_caretX, 0);
    EXPECT_EQ(edit->m_caretY, line + 2);
    EXPECT_EQ(edit->m_caretHeight, line - 3);
    EXPECT_EQ(edit->m_caretNode, edit->GetRoot()->m_firstChild->m_nextSibling->m_nextSibling);
    EXPECT_TRUE(edit->CaretShown());
    // The tick turns it off and on every half second.
    page.Tick(300);
    EXPECT_TRUE(edit->CaretShown());
    page.Tick(300);
    EXPECT_FALSE(edit->CaretShown());
    page.Tick(510);
    EXPECT_TRUE(edit->CaretShown());

    struct Case {
        const char* value;
        int64_t model;
    } models[] = {
        {"text", kTextEditModelText}, {"Edit", kTextEditModelEdit}, {"other", kTextEditModelOther}};
    for (const Case& c : models) {
        edit->SetProperty("model", c.value, 1);
        EXPECT_EQ(edit->m_model, c.model) << c.value;
    }
}

// Ticks every 10 ms until the time given, noting when the offset changed.
struct Roll {
    std::vector<std::pair<int64_t, int64_t>> changes;  // (ms since start, new offset)
};

Roll RollFor(testsupport::ElementPage& page, CSpriteTextEdit* edit, int64_t ms) {
    Roll roll;
    int64_t last = edit->m_scrollY;
    for (int64_t t = 10; t <= ms; t += 10) {
        page.Tick(10);
        if (edit->m_scrollY != last) {
            last = edit->m_scrollY;
            roll.changes.emplace_back(t, last);
        }
    }
    return roll;
}

TEST_F(TextEditInput, LoopRollingRestsAtTheTopAndAtTheEnd) {
    edit = Add(
        {{"rect", "0,0,200,40"}, {"text", TallText("x").c_str()}, {"roll", "loop"}, {"step", "4"}});
    const int64_t end = 40 - edit->m_contentHeight;
    const Roll roll = RollFor(page, edit, 60000);
    ASSERT_GT(roll.changes.size(), 4u);
    // The first tick finds the text at the top: it rests 2.6 s from there.
    EXPECT_EQ(roll.changes[0], std::make_pair(int64_t{2610}, int64_t{-4}));
    EXPECT_EQ(roll.changes[1], std::make_pair(int64_t{2710}, int64_t{-8}));
    // At the end it rests 2.1 s, then jumps back to the top.
    size_t atEnd = 0;
    while (atEnd < roll.changes.size() && roll.changes[atEnd].second != end) ++atEnd;
    ASSERT_LT(atEnd + 1, roll.changes.size());
    EXPECT_EQ(roll.changes[atEnd + 1].second, 0);
    EXPECT_EQ(roll.changes[atEnd + 1].first - roll.changes[atEnd].first, 2100);
    // And then it goes round again.
    int tops = 0;
    for (const auto& change : roll.changes) tops += change.second == 0 ? 1 : 0;
    EXPECT_GE(tops, 2);
}

TEST_F(TextEditInput, AutoRollingStopsAtTheEndAndPressesHoldIt) {
    edit = Add(
        {{"rect", "0,0,200,40"}, {"text", TallText("x").c_str()}, {"roll", "AUTO"}, {"step", "6"}});
    const int64_t end = 40 - edit->m_contentHeight;
    page.Tick(10);
    page.Tick(2700);
    page.Tick(10);
    ASSERT_LT(edit->m_scrollY, 0);
    // A finger on the text stops it.
    page.Press(100, 30);
    const int64_t held = edit->m_scrollY;
    page.Tick(500);
    page.Tick(500);
    EXPECT_EQ(edit->m_scrollY, held);
    page.Release(100, 30);
    const Roll roll = RollFor(page, edit, 30000);
    ASSERT_FALSE(roll.changes.empty());
    EXPECT_EQ(roll.changes.back().second, end);
    EXPECT_EQ(edit->m_scrollY, end);

    // Text that fits does not roll; nor does a zero step.
    edit->SetProperty("text", "short", 1);
    edit->Reset();
    EXPECT_TRUE(RollFor(page, edit, 5000).changes.empty());
    edit->SetProperty("text", TallText("x").c_str(), 1);
    edit->SetProperty("step", "0", 1);
    EXPECT_TRUE(RollFor(page, edit, 5000).changes.empty());
}

TEST_F(TextEditInput, LayoutResetAndAutoextend) {
    edit = Add({{"rect", "0,0,200,40"}, {"text", TallText("x").c_str()}, {"autoextend", "1"}});
    EXPECT_EQ(edit->m_rect.h, edit->m_contentHeight);
    EXPECT_EQ(edit->m_contentHeight, 11 * LineHeight());
    edit->m_scrollY = -30;
    edit->m_scrollX = -5;
    edit->Reset();
    EXPECT_EQ(edit->m_scrollY, 0);
    EXPECT_EQ(edit->m_scrollX, 0);
    EXPECT_EQ(Text(edit), TallText("x"));
    edit->m_scrollY = -30;
    EXPECT_EQ(edit->Layout(0, nullptr), 1);
    EXPECT_EQ(edit->m_scrollY, 0);
    // A positive step brings the text back to the top.
    edit->m_scrollY = -30;
    edit->SetProperty("step", "3", 1);
    EXPECT_EQ(edit->m_scrollY, 0);
    // "top" is kept negated.
    edit->SetProperty("top", "7", 1);
    EXPECT_EQ(edit->m_top, -7);
}

}  // namespace
