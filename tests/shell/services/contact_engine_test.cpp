// The address-book export: its text format, and event 272 sent from the
// export thread but delivered on the main thread.
#include "shell/services/contact_engine.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/port/port_services.h"
#include "shell/bridge/objc_device.h"
#include "shell/start/main_thread_queue.h"
#include "support/event_recorder.h"
#include "support/shell_home.h"

namespace {
constexpr int kEventContacts = 272;

// Drains the main-thread queue until a task ran or the wait gave up.
void AwaitMainThreadTask() {
    ContactEngine_Join();
    ASSERT_TRUE(MainQueue_WaitForTask(10000));
    MainQueue_Drain();
}
}  // namespace

TEST(ContactExport, LinesPerPhoneNumber) {
    const struct {
        const char* book;
        const char* text;
    } cases[] = {
        {"张\t三\t12-34\t56-78\n", "张三/1\n1234\nZ\n张三/2\n5678\nZ\n"},
        {"Smith\tJohn\t555-0100\n", "SmithJohn\n5550100\nS\n"},
        {"\tAnn\t1\n", "Ann\n1\n\n"},  // no last name: no initial
        {"Nobody\tPhone\n", ""},         // people without a number do not appear
        {"# comment\n\nwang\tli\t9\r\n", "wangli\n9\nW\n"},
        {"Émile\tZ\t1\n", "ÉmileZ\n1\n\n"},  // a unit that stands for no letter
        {"Zhu\ta\t2\nAn\tb\t1\n", "Anb\n1\nA\nZhua\n2\nZ\n"},  // name order
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContactEngine_ExportText(ContactEngine_ParseBook(c.book)), c.text) << c.book;
}

TEST(ContactExport, PinyinInitials) {
    const std::pair<char16_t, char> cases[] = {
        {u'一', 'y'}, {u'中', 'z'}, {u'汉', 'h'}, {u'王', 'w'}, {u'李', 'l'},
        {u'张', 'z'}, {u'S', 'S'},  {u'7', '7'},  {u'龥', 'y'},
    };
    for (const auto& c : cases) EXPECT_EQ(objC_GetPinyinInitial(c.first), c.second);
    EXPECT_EQ(objC_GetPinyinInitial(0x00E9), static_cast<char>(0xE9));
}

TEST(ContactExport, EventArrivesOnTheMainThreadAfterTheFileIsWritten) {
    testsupport::ShellHome home;
    home.write("address_book.txt", "张\t三\t12-34\t56-78\nSmith\tJohn\t555\n");
    testsupport::EventRecorder events;
    EXPECT_EQ(Contacts_Request(), 0);
    EXPECT_TRUE(events.of(kEventContacts).empty());  // not from the export thread
    AwaitMainThreadTask();
    ASSERT_EQ(events.of(kEventContacts).size(), 1u);
    EXPECT_EQ(events.events().back().thread, std::this_thread::get_id());
    EXPECT_EQ(home.read("Documents/File/contacts.txt"),
              "SmithJohn\n555\nS\n张三/1\n1234\nZ\n张三/2\n5678\nZ\n");

    // Unchanged book and an existing file: answered at once.
    Contacts_Request();
    EXPECT_EQ(events.of(kEventContacts).size(), 2u);
    EXPECT_EQ(MainQueue_Pending(), 0);

    // One more person: exported again.
    home.write("address_book.txt", "A\tB\t1\n张\t三\t12-34\t56-78\nSmith\tJohn\t555\n");
    Contacts_Request();
    AwaitMainThreadTask();
    EXPECT_EQ(events.of(kEventContacts).size(), 3u);
    EXPECT_EQ(home.read("Documents/File/contacts.txt").substr(0, 7), "AB\n1\nA\n");
}

TEST(ContactExport, NoBookGivesAnEmptyExport) {
    testsupport::ShellHome home;
    testsupport::EventRecorder events;
    Contacts_Request();
    AwaitMainThreadTask();
    EXPECT_EQ(events.of(kEventContacts).size(), 1u);
    EXPECT_TRUE(home.exists("Documents/File/contacts.txt"));
    EXPECT_EQ(home.read("Documents/File/contacts.txt"), "");
}
