// Native dialog stand-ins: cancelled without a host responder, answered
// through the main-thread queue with one.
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
