// The address-book export from a vCard book: its text format, and event 272
// sent from the export thread but delivered on the main thread.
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
const char kBook[] = "Library/Contacts/contacts.vcf";

// Drains the main-thread queue until every export announced itself.
void AwaitExports(size_t expected, const testsupport::EventRecorder& events) {
    ContactEngine::sharedInstance()->join();
    while (events.of(kEventContacts).size() < expected) {
        ASSERT_TRUE(MainQueue_WaitForTask(60000));
        MainQueue_Drain();
    }
}

std::string Export(const std::string& vcf) {
    std::vector<ContactPerson> people = VCard_Read(vcf);
    ContactEngine_SortByName(&people);
    return ContactEngine_ExportText(people);
}

const char kZhang[] =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:张;三;;;\r\nFN:张三\r\n"
    "TEL;TYPE=CELL:12-34\r\nTEL;TYPE=HOME:56-78\r\nEND:VCARD\r\n";
}  // namespace

TEST(ContactExport, VCardBooks) {
    const struct {
        const char* vcf;
        const char* text;
    } cases[] = {
        {kZhang, "张三/1\n1234\nZ\n张三/2\n5678\nZ\n"},
        // 4.0: a "tel:" address, a group prefix, lower-case names
        {"BEGIN:VCARD\nVERSION:4.0\nn:Smith;John;;;\nitem1.TEL;VALUE=uri;TYPE=\"voice,cell\":tel:"
         "555-0100\n"
         "END:VCARD\n",
         "SmithJohn\n5550100\nS\n"},
        // folded lines (CRLF and a space or a tab) and escaped characters
        {"BEGIN:VCARD\r\nVERSION:3.0\r\nN:O\\,Brien\\;x;Pa\r\n "
         "t\\\\;;;\r\nTEL:1\r\n\t23\r\nEND:VCARD\r\n",
         "O,Brien;xPat\\\n123\nO\n"},
        // several TEL, in the card's order
        {"BEGIN:VCARD\nN:Li;Lei\nTEL:3\nTEL:1\nTEL:2\nEND:VCARD\n",
         "LiLei/1\n3\nL\nLiLei/2\n1\nL\nLiLei/3\n2\nL\n"},
        // no N: the formatted name, no initial
        {"BEGIN:VCARD\nVERSION:4.0\nFN:Ann Lee\nTEL:9\nEND:VCARD\n", "Ann Lee\n9\n\n"},
        // no phone: left out
        {"BEGIN:VCARD\nN:Nobody;Phone\nEMAIL:a@b\nEND:VCARD\n", ""},
        // name order across cards; text outside a card is ignored
        {"junk\nBEGIN:VCARD\nN:Zhu;a\nTEL:2\nEND:VCARD\nBEGIN:VCARD\nN:An;b\nTEL:1\nEND:VCARD\n",
         "Anb\n1\nA\nZhua\n2\nZ\n"},
        // a card that never ends, a line without a colon
        {"BEGIN:VCARD\nN:Cut;off\nnonsense\nTEL:1\n", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Export(c.vcf), c.text) << c.vcf;
        // Whether the export runs again is decided by a count that keeps no
        // one: it finds as many people as the reading does.
        EXPECT_EQ(VCard_Count(c.vcf, nullptr, nullptr), VCard_Read(c.vcf).size()) << c.vcf;
    }
}

TEST(ContactExport, OverLongLinesAndHugeCardsAreBounded) {
    std::string vcf = "BEGIN:VCARD\nN:Big;One\nNOTE:" + std::string(kVCardMaxLine + 10, 'x') + "\n";
    for (size_t i = 0; i < kVCardMaxPhones + 5; ++i) vcf += "TEL:" + std::to_string(i) + "\n";
    vcf += "END:VCARD\n";
    std::vector<ContactPerson> people = VCard_Read(vcf);
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0].phones.size(), kVCardMaxPhones);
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
    home.write(kBook, std::string(kZhang) + "BEGIN:VCARD\nN:Smith;John\nTEL:555\nEND:VCARD\n");
    testsupport::EventRecorder events;
    EXPECT_EQ(Contacts_Request(), 0);
    EXPECT_TRUE(events.of(kEventContacts).empty());  // not from the export thread
    AwaitExports(1, events);
    ASSERT_EQ(events.of(kEventContacts).size(), 1u);
    EXPECT_EQ(events.events().back().thread, std::this_thread::get_id());
    EXPECT_EQ(home.read("Documents/File/contacts.txt"),
              "SmithJohn\n555\nS\n张三/1\n1234\nZ\n张三/2\n5678\nZ\n");

    // Unchanged book and an existing file: answered at once.
    Contacts_Request();
    EXPECT_EQ(events.of(kEventContacts).size(), 2u);
    EXPECT_EQ(MainQueue_Pending(), 0);

    // One more person: exported again.
    home.write(kBook, std::string(kZhang) + "BEGIN:VCARD\nN:Smith;John\nTEL:555\nEND:VCARD\n" +
                          "BEGIN:VCARD\nN:A;B\nTEL:1\nEND:VCARD\n");
    Contacts_Request();
    AwaitExports(3, events);
    EXPECT_EQ(home.read("Documents/File/contacts.txt").substr(0, 7), "AB\n1\nA\n");
}

TEST(ContactExport, OverlappingExportsEndWithTheLatestBook) {
    testsupport::ShellHome home;
    std::string book = home.file("book.vcf");
    ContactEngine::sharedInstance()->setBookPath(book);
    testsupport::EventRecorder events;
    std::string vcf;
    for (int i = 1; i <= 4; ++i) {
        vcf += "BEGIN:VCARD\nN:P" + std::to_string(i) + ";x\nTEL:" + std::to_string(i) +
               "\nEND:VCARD\n";
        home.write("book.vcf", vcf);
        objC_GetContacts();  // each a new count: four exports in flight
    }
    AwaitExports(4, events);
    EXPECT_EQ(home.read("Documents/File/contacts.txt"),
              "P1x\n1\nP\nP2x\n2\nP\nP3x\n3\nP\nP4x\n4\nP\n");
}

TEST(ContactExport, NoBookGivesAnEmptyExport) {
    testsupport::ShellHome home;
    testsupport::EventRecorder events;
    Contacts_Request();
    AwaitExports(1, events);
    EXPECT_TRUE(home.exists("Documents/File/contacts.txt"));
    EXPECT_EQ(home.read("Documents/File/contacts.txt"), "");
}
