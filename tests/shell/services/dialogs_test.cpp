// Native dialogs: cancelled without a host responder, answered through the
// main-thread queue with one, and zenity dialogs (a fake zenity first on
// PATH) with a desktop window.
#include "shell/services/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "platform/port/port_request.h"
#include "shell/bridge/objc_device.h"
#include "shell/start/host_state.h"
#include "shell/start/main_thread_queue.h"
#include "shell/start/child_process.h"
#include "support/fake_tools.h"
#include "support/shell_home.h"
#include "support/vfs_root.h"
#include "support/virtual_display.h"

namespace {

std::vector<std::string> g_answers;

void OnContacts(ContactRequest*, void*, int64_t status, ContactEntry* list) {
    std::string text = std::to_string(status);
    for (; list; list = list->next)
        text += "|" + testsupport::Narrow(list->name) + "=" + testsupport::Narrow(list->number);
    g_answers.push_back(text);
}

void OnDone(EditRequest*, void*, int64_t status, const WChar* text) {
    g_answers.push_back("done " + std::to_string(status) + " " + (text ? testsupport::Narrow(text) : "-"));
}

}  // namespace

TEST(Dialogs, ContactPickerCancelsWithoutAResponder) {
    testsupport::ShellHome home;
    g_answers.clear();
    ContactRequest* request = ContactDialog_Create(u"Pick", OnContacts, nullptr);
    EXPECT_EQ(ContactDialog_Open(request), 1);
    EXPECT_TRUE(g_answers.empty());  // the answer comes later
    MainQueue_Drain();
    EXPECT_EQ(g_answers, (std::vector<std::string>{"1"}));
    Dialogs_SetContactResponder([](const std::string& title) {
        ContactDialogAnswer a;
        a.chosen = title == "Pick";
        a.entries = {{"A", "111"}, {"B", "222"}};
        return a;
    });
    ContactDialog_Open(request);
    MainQueue_Drain();
    EXPECT_EQ(g_answers.back(), "0|A=111|B=222");
    ContactDialog_Free(request);
}

TEST(Dialogs, EditDialogAnswersOkOrCancel) {
    testsupport::ShellHome home;
    g_answers.clear();
    EditDescriptor d{};
    d.title = u"Name";
    d.text = u"old";
    d.done = OnDone;
    EditRequest* request = EditBox_Create(&d);
    EditDialog_Open(request);
    MainQueue_Drain();
    Dialogs_SetEditResponder([](int, int maxLength, const std::string& title, const std::string& text) {
        return EditDialogAnswer{true, title + ":" + text + ":" + std::to_string(maxLength)};
    });
    EditDialog_Open(request);
    MainQueue_Drain();
    EXPECT_EQ(g_answers, (std::vector<std::string>{"done 1 -", "done 0 Name:old:256"}));
    EditBox_Free(request);
}

namespace {

// Waits for a desktop tool's answer to reach the main thread.
void AwaitAnswer() {
    size_t before = g_answers.size();
    while (g_answers.size() == before) {
        ASSERT_TRUE(MainQueue_WaitForTask(60000));
        MainQueue_Drain();
    }
}

}  // namespace

namespace {

// The user at the virtual display: waits (two minutes at most) for the window
// of that title, gives it the focus and presses the keys.
int UserTypes(const std::string& title, const std::vector<std::string>& keys) {
    return testsupport::VirtualDisplay::TypeInto(title, keys);
}

bool WindowShown(const std::string& title) {
    return testsupport::VirtualDisplay::Run({"xdotool", "search", "--name", "^" + title + "$"}) ==
           0;
}

void OnDoneOf(EditRequest*, void* user, int64_t status, const WChar* text) {
    g_answers.push_back(std::string(static_cast<const char*>(user)) + " " +
                        std::to_string(status) + " " +
                        (text ? testsupport::Narrow(text) : "-"));
}

}  // namespace

// The real zenity on a virtual display, typed into as a user would: the
// dialog shows the request's text, one edit dialog is open at a time, a
// second request waits for it, and each answer reaches its own request.
TEST(Dialogs, DesktopEditDialogsAnswerTheirOwnRequests) {
    testsupport::ShellHome home;
    testsupport::VirtualDisplay display;
    if (!display.ok() || !ChildProcess_OnPath("zenity") || !ChildProcess_OnPath("xdotool"))
        GTEST_SKIP() << "needs Xvfb, zenity and xdotool: " << display.error();
    Host_SetDesktopWindow(true);
    g_answers.clear();
    EditDescriptor first{};
    first.title = u"First";
    first.text = u"--old";
    first.done = OnDoneOf;
    first.user = const_cast<char*>("first");
    EditDescriptor second = first;
    second.title = u"Second";
    second.text = u"two";
    second.user = const_cast<char*>("second");
    EditRequest* a = EditBox_Create(&first);
    EditDialog_Open(a);
    EditRequest* b = EditBox_Create(&second);
    EditDialog_Open(b);  // b is current now; a's dialog is still open
    EditDialog_Open(b);  // asked again while it waits: still one answer
    EXPECT_EQ(UserTypes("First", {"End", "space", "m", "o", "r", "e"}), 0);
    EXPECT_FALSE(WindowShown("Second"));  // it waits for the first
    UserTypes("First", {"Return"});
    AwaitAnswer();
    EXPECT_EQ(g_answers, (std::vector<std::string>{"first 0 --old more"}));
    // Now the second opens, with its own text; Escape cancels it.
    // (xdotool may report the window that went as an error: only what the
    // dialog answered counts.)
    UserTypes("Second", {"Escape"});
    AwaitAnswer();
    EXPECT_EQ(g_answers, (std::vector<std::string>{"first 0 --old more", "second 1 -"}));
    // A third request while one waits takes its place; the one it replaced
    // is cancelled at once.
    EditDialog_Open(a);
    EditDescriptor third = first;
    third.title = u"Third";
    third.user = const_cast<char*>("third");
    EditRequest* c = EditBox_Create(&third);
    EditDialog_Open(b);
    EditDialog_Open(c);
    AwaitAnswer();
    EXPECT_EQ(g_answers.back(), "second 1 -");
    UserTypes("First", {"Return"});
    AwaitAnswer();
    EXPECT_EQ(g_answers.back(), "first 0 --old");
    UserTypes("Third", {"ctrl+a", "x", "Return"});
    AwaitAnswer();
    EXPECT_EQ(g_answers.back(), "third 0 x");
    EXPECT_EQ(g_answers.size(), 5u);
    EditBox_Free(a);
    EditBox_Free(b);
    EditBox_Free(c);
}

TEST(Dialogs, DesktopContactDialogIsAZenityChecklist) {
    testsupport::ShellHome home;
    home.write("Library/Contacts/contacts.vcf",
               "BEGIN:VCARD\nN:A;\nTEL:111\nTEL:999\nEND:VCARD\n"
               "BEGIN:VCARD\nN:--B;x\nTEL:22-2\nEND:VCARD\n"
               "BEGIN:VCARD\nN:C;\nEND:VCARD\n");
    testsupport::FakeTools tools;
    tools.add("zenity",
              "printf '%s\\n' \"$@\" > \"$FAKE_TOOLS/args\"\n"
              "cat > \"$FAKE_TOOLS/rows\"\n"
              "printf '1,0,7,x\\n'");
    Host_SetDesktopWindow(true);
    g_answers.clear();
    ContactRequest* request = ContactDialog_Create(u"Pick", OnContacts, nullptr);
    ContactDialog_Open(request);
    AwaitAnswer();
    // Unknown row numbers are ignored; the order is the dialog's.
    EXPECT_EQ(g_answers.back(), "0|--Bx=222|A=111");
    EXPECT_EQ(tools.dir().read("rows"), "FALSE\n0\nA\n111\nFALSE\n1\n--Bx\n222\n");
    EXPECT_NE(tools.dir().read("args").find("--checklist\n"), std::string::npos);
    ContactDialog_Free(request);
}

namespace {

// Waits (two minutes at most) until a window of that title is on screen.
bool WindowComesUp(const std::string& title) {
    return !testsupport::VirtualDisplay::FindWindow(title).empty();
}

void OnContactsOf(ContactRequest*, void* user, int64_t status, ContactEntry* list) {
    std::string text = std::string(static_cast<const char*>(user)) + " " + std::to_string(status);
    for (; list; list = list->next)
        text += "|" + testsupport::Narrow(list->name) + "=" + testsupport::Narrow(list->number);
    g_answers.push_back(text);
}

}  // namespace

// The real zenity checklist on a virtual display: a second contact request
// while the first dialog is on screen takes the screen. The first dialog
// closes and its request is answered cancelled; the user answers the second
// once, and that answer reaches the second request.
TEST(Dialogs, DesktopContactDialogTakesThePlaceOfTheOpenOne) {
    testsupport::ShellHome home;
    testsupport::VirtualDisplay display;
    if (!display.ok() || !ChildProcess_OnPath("zenity") || !ChildProcess_OnPath("xdotool"))
        GTEST_SKIP() << "needs Xvfb, zenity and xdotool: " << display.error();
    home.write("Library/Contacts/contacts.vcf",
               "BEGIN:VCARD\nN:A;\nTEL:111\nEND:VCARD\n"
               "BEGIN:VCARD\nN:B;\nTEL:222\nEND:VCARD\n");
    Host_SetDesktopWindow(true);
    g_answers.clear();
    ContactRequest* first = ContactDialog_Create(u"One", OnContactsOf, const_cast<char*>("first"));
    ContactDialog_Open(first);
    ASSERT_TRUE(WindowComesUp("One"));
    ContactRequest* second =
        ContactDialog_Create(u"Two", OnContactsOf, const_cast<char*>("second"));
    ContactDialog_Open(second);
    ContactDialog_Open(second);  // asked again while it is shown: still one dialog
    AwaitAnswer();
    EXPECT_EQ(g_answers, (std::vector<std::string>{"first 1"}));
    EXPECT_FALSE(WindowShown("One"));
    // The user ticks a row (the cursor down, its check box, the box's
    // toggle) and presses OK (two tabs on). On a busy machine the dialog may
    // not have placed the list's cursor, or its focus, when the first keys
    // arrive, so the row ticked is the first, the second or none; what
    // counts is that one answer, OK with at most one row, reaches the
    // second request. (How the rows of an answer are read is checked with
    // the recording dialog above.)
    EXPECT_EQ(UserTypes("Two", {"Down", "Right", "space", "Tab", "Tab", "Return"}), 0);
    AwaitAnswer();
    ASSERT_EQ(g_answers.size(), 2u);
    EXPECT_EQ(g_answers[0], "first 1");
    EXPECT_TRUE(g_answers[1] == "second 0|B=222" || g_answers[1] == "second 0|A=111" ||
                g_answers[1] == "second 0")
        << g_answers[1];
    EXPECT_FALSE(WindowShown("Two"));
    ContactDialog_Free(first);
    ContactDialog_Free(second);
}

TEST(Dialogs, TextsAreCutOnCharacterBoundaries) {
    EXPECT_EQ(Dialogs_CutToUnits("abc", 5), "abc");
    EXPECT_EQ(Dialogs_CutToUnits("ab😀c", 3), "ab");  // never half a surrogate pair
    EXPECT_EQ(Dialogs_CutToUnits("ab😀c", 4), "ab😀");
    EXPECT_EQ(Dialogs_CutToUnits("abc", 0), "");
    EXPECT_EQ(Dialogs_CutToBuffer("abcd", 5), "abcd");
    EXPECT_EQ(Dialogs_CutToBuffer("abcd", 4), "abc");
    EXPECT_EQ(Dialogs_CutToBuffer("a张b", 4), "a");  // 张 needs three bytes
    EXPECT_EQ(Dialogs_CutToBuffer("a张b", 5), "a张");
    EXPECT_EQ(Dialogs_CutToBuffer(std::string(300, 'x'), 256).size(), 255u);
}
