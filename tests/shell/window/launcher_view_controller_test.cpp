// The root view controller's text-input overlay against a recording edit
// request: the return-key table and rule, the length limit (lifted while
// composing), the cut before the caret, the refused units, and an end that
// always arrives through the main-thread queue.
#include "shell/window/launcher_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/port/port_request.h"
#include "shell/start/main_thread_queue.h"
#include "support/shell_home.h"
#include "support/vfs_root.h"

namespace {

std::vector<std::string> g_heard;

void OnChange(EditRequest*, void*, int64_t status, const WChar* text, int64_t change) {
    g_heard.push_back(std::to_string(status) + " " + testsupport::Narrow(text) + " " +
                      std::to_string(change));
}

void OnKeyboard(void*, int64_t height) {
    g_heard.push_back("keyboard " + std::to_string(height));
}

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override { g_heard.clear(); }
    void TearDown() override {
        for (EditRequest* r : requests) EditBox_FreeInline(r);
        MainQueue_Drain();
    }
    // An inline request shown with the text.
    EditRequest* Open(const char16_t* text, int64_t maxLength = 256, int64_t lineMode = 0,
                      int64_t returnType = 6) {
        EditDescriptor d{};
        d.text = text;
        d.maxLength = maxLength;
        d.change = OnChange;
        d.keyboard = OnKeyboard;
        d.layout.lineMode = lineMode;
        d.layout.returnType = returnType;
        EditRequest* r = EditBox_CreateInline(&d);
        requests.push_back(r);
        EditBox_Show(r, 1);
        return r;
    }
    LauncherViewController& overlay() { return home.controller(); }

    testsupport::ShellHome home;
    std::vector<EditRequest*> requests;
};

TEST_F(OverlayTest, ReturnKeyTable) {
    struct Case {
        int64_t type;
        int key;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 6}, Case{3, 3}, Case{4, 4}, Case{5, 7}, Case{6, 0},
                          Case{0, 9}, Case{7, 9}}) {
        EXPECT_EQ(LauncherViewController_ReturnKey(c.type), c.key) << c.type;
    }
    Open(u"ab", 10, 0, 2);
    EXPECT_EQ(overlay().returnKey(), 6);
    EXPECT_EQ(overlay().maxSize, 11);
    EXPECT_EQ(overlay().lastSize, 2);
    EXPECT_EQ(overlay().keyboardType(), LauncherViewController::kKeyboardEmail);
}

TEST_F(OverlayTest, ReturnEndsSingleLinesAndSendButBreaksDefaultMultiLines) {
    Open(u"ab");
    overlay().insertText(u"\n");
    EXPECT_FALSE(overlay().isEditing());
    EXPECT_EQ(g_heard, (std::vector<std::string>{"0 ab 0"})) << "no line break, code 0";

    g_heard.clear();
    Open(u"ab", 256, 1, 6);
    overlay().insertText(u"\n");
    EXPECT_TRUE(overlay().isEditing());
    EXPECT_EQ(g_heard, (std::vector<std::string>{"2 ab\n 1"}));

    g_heard.clear();
    Open(u"ab", 256, 1, 5);
    overlay().insertText(u"\r");
    EXPECT_FALSE(overlay().isEditing());
    EXPECT_EQ(g_heard, (std::vector<std::string>{"0 ab 0"}));
}

TEST_F(OverlayTest, LengthLimitWithAndWithoutComposition) {
    Open(u"abcde", 5);
    overlay().insertText(u"f");
    EXPECT_EQ(overlay().text(), u"abcde") << "a sixth unit is refused";
    // "xy" over the last unit (r = 1) makes six: refused too.
    EXPECT_FALSE(overlay().shouldChangeTextInRange(4, 1, u"xy"));
    overlay().deleteBackward();
    EXPECT_EQ(g_heard.back(), "2 abcd -1");
    // A composition may run past the limit once it began; the engine hears
    // each of its changes. Its commit is cut before the caret and reported
    // as one change more.
    const size_t heard = g_heard.size();
    overlay().setMarkedText(u"x");
    overlay().setMarkedText(u"xyz");
    EXPECT_EQ(overlay().text(), u"abcdxyz");
    EXPECT_EQ(std::vector<std::string>(g_heard.begin() + heard, g_heard.end()),
              (std::vector<std::string>{"2 abcdx 1", "2 abcdxyz 2"}))
        << "each change of the composition is heard";
    overlay().insertText(u"XYZ");
    EXPECT_EQ(overlay().text(), u"abcdX");
    EXPECT_EQ(overlay().caret(), 5);
    EXPECT_EQ(g_heard.back(), "2 abcdX -2");
    EXPECT_EQ(overlay().lastSize, 5);
    // A composition taken back is heard going.
    overlay().deleteBackward();
    overlay().setMarkedText(u"q");
    overlay().setMarkedText(u"");
    EXPECT_EQ(overlay().text(), u"abcd");
    EXPECT_EQ(std::vector<std::string>(g_heard.end() - 3, g_heard.end()),
              (std::vector<std::string>{"2 abcd -1", "2 abcdq 1", "2 abcd -1"}));
    EXPECT_EQ(g_heard.size(), heard + 6);
}

TEST_F(OverlayTest, CutBeforeTheCaretKeepsTheTextBehindIt) {
    Open(u"abcd", 5);
    overlay().setSelection(1);
    overlay().setMarkedText(u"1");
    overlay().setMarkedText(u"123");
    EXPECT_EQ(overlay().text(), u"a123bcd");
    overlay().insertText(u"123");
    EXPECT_EQ(overlay().text(), u"a1bcd") << "the excess goes just before the caret";
    EXPECT_EQ(overlay().caret(), 2);
}

TEST_F(OverlayTest, SurrogatesAreRefusedEverydayUnitsPass) {
    Open(u"ab");
    overlay().insertText(u"\xD83D\xDE00");
    EXPECT_EQ(overlay().text(), u"ab") << "an emoji restores the text";
    EXPECT_EQ(overlay().caret(), 2);
    EXPECT_TRUE(g_heard.empty()) << "the engine hears nothing";
    for (const char16_t* unit :
         {u"\xFF0C", u"\xFF01", u"\xFF1F", u"\xF900", u"\xE000", u"\x4E2D"}) {
        overlay().insertText(unit);
        EXPECT_EQ(overlay().text().back(), unit[0]) << static_cast<int>(unit[0]);
    }
    EXPECT_EQ(g_heard.size(), 6u);

    // A new edit that starts with an emoji typed at once.
    g_heard.clear();
    Open(u"abc");
    overlay().insertText(u"\xD83D\xDE00");
    EXPECT_EQ(overlay().text(), u"abc");
    EXPECT_TRUE(g_heard.empty());
}

TEST_F(OverlayTest, HidingAnswersOnlyThroughTheQueueAndOnlyALiveRequest) {
    EditRequest* r = Open(u"ab", 3);
    overlay().insertText(u"c");
    g_heard.clear();
    EditBox_Show(r, 0);
    EXPECT_FALSE(overlay().isEditing());
    EXPECT_TRUE(g_heard.empty()) << "nothing inside the call";
    EXPECT_EQ(MainQueue_Drain(), 1);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"0 abc 0"}));

    // Hidden, then freed before the queue runs: nothing is heard.
    g_heard.clear();
    EditRequest* gone = Open(u"xy");
    EditBox_Show(gone, 0);
    EditBox_FreeInline(gone);
    requests.pop_back();
    MainQueue_Drain();
    EXPECT_TRUE(g_heard.empty());
}

// The end text is cut to the maximum length at whole face tags and whole
// characters: the box never gets broken markup or half a pair.
TEST_F(OverlayTest, AnEndCutKeepsWholeFaceTagsAndCharacters) {
    const std::u16string tag = u"<image:src=file://faceimage/f001.png;rect=0,0,32,32;style=autosize>";
    const int64_t tagLength = static_cast<int64_t>(tag.size());
    struct Case {
        std::u16string text;
        int64_t maxLength;
        std::u16string ended;
    } cases[] = {
        {u"ab" + tag + u"cd", 2 + tagLength - 10, u"ab"},       // inside the tag
        {u"ab" + tag + u"cd", 5, u"ab"},                         // inside its prefix
        {u"ab" + tag + u"cd", 2 + tagLength, u"ab" + tag},       // right behind it
        {u"ab" + tag + u"cd", 3 + tagLength, u"ab" + tag + u"c"},
        {u"a<b" + tag, 3, u"a<b"},                               // a plain '<' is text
        {u"ab\xD83D\xDE00" u"c", 3, u"ab"},                         // between the halves
        {u"ab\xD83D\xDE00" u"c", 4, u"ab\xD83D\xDE00"},
        {u"abc", 3, u"abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::Narrow(c.text.c_str()) + " / " + std::to_string(c.maxLength));
        g_heard.clear();
        EditRequest* r = Open(c.text.c_str(), c.maxLength);
        EditBox_Show(r, 0);
        MainQueue_Drain();
        EXPECT_EQ(g_heard,
                  (std::vector<std::string>{"0 " + testsupport::Narrow(c.ended.c_str()) + " 0"}));
    }
}

TEST_F(OverlayTest, TextAndCaretFromTheEngine) {
    Open(u"hello");
    overlay().setSelection(99);
    EXPECT_EQ(overlay().caret(), 5);
    overlay().setSelection(-4);
    EXPECT_EQ(overlay().caret(), 0);
    EditBox_SetText(u"new");
    EXPECT_EQ(overlay().text(), u"new");
    EXPECT_EQ(overlay().lastSize, 3);
    overlay().insertText(u"!");
    EXPECT_EQ(g_heard.back(), "2 new! 1") << "changes count from the engine's text";
}

TEST_F(OverlayTest, KeyboardHeightOnlyWhileShown) {
    Open(u"a");
    overlay().keyboardDidChangeFrame(300);
    overlay().keyboardDidChangeFrame(0);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"keyboard 300", "keyboard 0"}));
}

TEST_F(OverlayTest, NothingWithoutARegisteredController) {
    overlay().viewDidUnload();
    Open(u"ab");
    EXPECT_FALSE(overlay().isEditing());
    overlay().insertText(u"x");
    EXPECT_TRUE(g_heard.empty());
}

}  // namespace
