// Native dialog and text-input stand-ins: cancelled without a host
// responder, answered through the main-thread queue with one.
#include "shell/services/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "platform/port/port_request.h"
#include "shell/start/main_thread_queue.h"
#include "support/shell_home.h"
#include "support/vfs_root.h"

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

void OnChange(EditRequest*, void*, int64_t status, const WChar* text, int64_t change) {
    g_answers.push_back("change " + std::to_string(status) + " " + testsupport::Narrow(text) + " " +
                        std::to_string(change));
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

TEST(Dialogs, TextInputReportsChangesAndItsEnd) {
    testsupport::ShellHome home;
    g_answers.clear();
    EditDescriptor d{};
    d.text = u"ab";
    d.maxLength = 5;
    d.change = OnChange;
    d.layout.returnType = 1;
    EditRequest* request = EditBox_CreateInline(&d);
    EditBox_Show(request, 1);
    EXPECT_TRUE(Dialogs_EditInput().active);
    Dialogs_TypeText("abc");
    Dialogs_TypeText("abcdefg");  // longer than the maximum: cut
    Dialogs_PressReturn();        // single line: editing ends
    EXPECT_FALSE(Dialogs_EditInput().active);
    EXPECT_EQ(g_answers, (std::vector<std::string>{"change 2 abc 1", "change 2 abcde 2",
                                                   "change 0 abcde 0"}));
    d.layout.lineMode = 1;
    d.layout.returnType = 6;
    EditRequest* multi = EditBox_CreateInline(&d);
    EditBox_Show(multi, 1);
    Dialogs_PressReturn();  // multi-line with the default return key: a line break
    EXPECT_EQ(g_answers.back(), "change 2 ab\n 1");
    EditBox_Show(multi, 0);
    EXPECT_EQ(g_answers.back(), "change 0 ab\n 0");
    EditBox_Free(request);
    EditBox_Free(multi);
}
