// Late device requests: one current request per kind, shell answers routed
// to it, and the mended edges (long contact fields, stale frees, sensor kinds,
// folders outside the root).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/port/port_request.h"
#include "support/vfs_root.h"

namespace {

// Follows next links from the head and copies each name and number in list order; a null list
// gives an empty vector.
std::vector<std::pair<std::u16string, std::u16string>> Entries(const ContactEntry* list) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (; list; list = list->next) out.emplace_back(list->name, list->number);
    return out;
}

// Each bridge call appends one line of text, so a test can compare the whole call sequence at
// once.
struct Calls {
    std::vector<std::string> log;
};
Calls g;

// Each recorder writes its kind and its arguments separated by '|'. GetDocumentPath is left unset
// here and copied in by the fixture.
ObjCBridge RecordingBridge() {
    g = Calls{};
    ObjCBridge b{};
    b.FileExplore = [](const char* folder, const char* ext) {
        g.log.push_back(std::string("explore:") + folder + "|" + ext);
    };
    b.CancelFileExplore = [] { g.log.push_back("cancel"); };
    b.OpenCameraDialog = [](const char* folder, int encoding) {
        g.log.push_back("camera:" + std::string(folder) + "|" + std::to_string(encoding));
    };
    b.OpenAlbumDialog = [](const char* folder, int flag, int count) {
        g.log.push_back("album:" + std::string(folder) + "|" + std::to_string(flag) + "|" +
                        std::to_string(count));
    };
    b.StartSensorListener = [](int kind) { g.log.push_back("start:" + std::to_string(kind)); };
    b.UnRegisterSensorEvent = [](int kind) { g.log.push_back("stop:" + std::to_string(kind)); };
    b.SetSensorAccuracy = [](int kind, int64_t x, int64_t, int64_t) {
        g.log.push_back("accuracy:" + std::to_string(kind) + "|" + std::to_string(x));
    };
    // Keeps the style, the maximum length and the narrowed title; the last text argument is
    // ignored.
    b.EditDialogInit = [](int style, int max, const char16_t* title, const char16_t*) {
        g.log.push_back("dialog:" + std::to_string(style) + "|" + std::to_string(max) + "|" +
                        testsupport::Narrow(title));
    };
    return b;
}

class PortRequest : public ::testing::Test {
protected:
    void SetUp() override {
        ObjCBridge b = RecordingBridge();
        // root_ is built with the fixture, before SetUp runs, so the path copied here belongs to
        // it.
        b.GetDocumentPath = ObjC().GetDocumentPath;  // the temporary root
        ObjC_Install(b);
    }
    // Drops every current request, so no request and no callback outlive the test.
    void TearDown() override { PortRequests_Reset(); }
    testsupport::VfsRoot root_;
};

}  // namespace

// Entries are separated by ';' and name and number by ','. The final ';' is optional and a missing
// number becomes empty. Empty text gives no entries, so Entries sees a null list.
TEST(ContactList, ParsesEntriesInTextOrder) {
    const struct {
        const char16_t* text;
        std::vector<std::pair<std::u16string, std::u16string>> entries;
    } cases[] = {
        {u"Ann,123;Bob,456;", {{u"Ann", u"123"}, {u"Bob", u"456"}}},
        {u"Ann,123;Bob,456", {{u"Ann", u"123"}, {u"Bob", u"456"}}},
        {u"", {}},
        {u"Ann;", {{u"Ann", u""}}},
        {u"Ann;Bob,456;", {{u"Ann", u""}, {u"Bob", u"456"}}},
        {u",123;", {{u"", u"123"}}},
        // Names and numbers past 15 units stay whole and never spill into the next entry.
        {u"Maximilian Alexander Long,13800138000138;Bo,1;",
         {{u"Maximilian Alexander Long", u"13800138000138"}, {u"Bo", u"1"}}},
    };
    for (const auto& c : cases) {
        ContactEntry* list = Contacts_ParseList(c.text);
        EXPECT_EQ(Entries(list), c.entries) << testsupport::Narrow(c.text);
        // Every result is freed, including the null list of the empty case.
        Contacts_FreeList(list);
    }
}

// Only the request created last is current, and Contacts_Deliver answers it. Shell flag 1 becomes
// status 0 with the parsed entries, and a null text with flag 0 becomes status 1.
TEST_F(PortRequest, ContactPickerAnswersTheCurrentRequest) {
    static std::vector<std::string> answers;
    answers.clear();
    ContactCallback record = [](ContactRequest*, void* user, int64_t status, ContactEntry* list) {
        // The user pointer is the label given at creation, which shows which request was answered.
        std::string text = static_cast<const char*>(user) + std::string(":") + std::to_string(status);
        for (; list; list = list->next)
            text += "|" + testsupport::Narrow(list->name) + "=" + testsupport::Narrow(list->number);
        answers.push_back(text);
    };
    ContactRequest* first = ContactDialog_Create(u"pick", record, const_cast<char*>("first"));
    ContactRequest* second = ContactDialog_Create(u"pick", record, const_cast<char*>("second"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Freeing the replaced request leaves the current one alone, and a second free is ignored.
    ContactDialog_Free(first);
    ContactDialog_Free(first);
    Contacts_Deliver("Ann,123;Bob,456;", 1);
    // Empty text with flag 1 still answers, with status 0 and no entries.
    Contacts_Deliver("", 1);
    Contacts_Deliver(nullptr, 0);
    EXPECT_EQ(answers, (std::vector<std::string>{"second:0|Ann=123|Bob=456", "second:0", "second:1"}));
    ContactDialog_Free(second);
    // With second freed there is no current request, so the answer count stays at 3.
    Contacts_Deliver("Ann,1;", 1);  // no current request: nothing happens
    EXPECT_EQ(answers.size(), 3u);
}

// A picker's answer goes to the request that opened it (by its serial), also
// when a newer request is current; a request that is gone gets nothing.
TEST_F(PortRequest, AnswersBySerialReachTheirOwnRequest) {
    static std::vector<std::string> answers;
    answers.clear();
    ContactCallback record = [](ContactRequest*, void* user, int64_t status, ContactEntry*) {
        answers.push_back(static_cast<const char*>(user) + std::string(":") + std::to_string(status));
    };
    ContactRequest* first = ContactDialog_Create(u"pick", record, const_cast<char*>("first"));
    // Read straight after creation, the serial names this request even after a newer one becomes
    // current.
    const int64_t firstSerial = Contacts_CurrentSerial();
    ContactRequest* second = ContactDialog_Create(u"pick", record, const_cast<char*>("second"));
    const int64_t secondSerial = Contacts_CurrentSerial();
    EXPECT_NE(firstSerial, secondSerial);
    // Reaches first although second is current, and reports status 0.
    Contacts_DeliverTo(firstSerial, "Ann,1;", 1);
    Contacts_DeliverTo(secondSerial, nullptr, 0);
    ContactDialog_Free(first);
    // first was freed, so this late answer reaches no one.
    Contacts_DeliverTo(firstSerial, "Ann,1;", 1);  // gone: nothing
    EXPECT_EQ(answers, (std::vector<std::string>{"first:0", "second:1"}));
    ContactDialog_Free(second);

    static std::vector<std::string> done;
    done.clear();
    // One descriptor serves both requests; only the user label changes between the two creates.
    EditDescriptor d{};
    d.done = [](EditRequest*, void* user, int64_t status, const WChar* text) {
        done.push_back(static_cast<const char*>(user) + std::string(":") + std::to_string(status) +
                       ":" + (text ? testsupport::Narrow(text) : "-"));
    };
    d.user = const_cast<char*>("a");
    EditRequest* a = EditBox_Create(&d);
    const int64_t aSerial = EditBox_CurrentSerial();
    d.user = const_cast<char*>("b");
    EditRequest* b = EditBox_Create(&d);
    // Goes to a by serial, so the done callback gets status 0 and the text "typed".
    EditDialog_ResultTo(aSerial, "typed", 1);
    // A null text reaches the callback as null, which the record shows as '-'.
    EditDialog_Result(nullptr, 0);  // the current one: b
    EditBox_Free(a);
    // a is gone, so nothing is recorded.
    EditDialog_ResultTo(aSerial, "late", 1);
    EXPECT_EQ(done, (std::vector<std::string>{"a:0:typed", "b:1:-"}));
    EditBox_Free(b);
}

TEST_F(PortRequest, FileSearchResolvesItsFolderAndEndsOnTheLastAnswer) {
    static std::vector<std::string> hits;
    hits.clear();
    FileSearchDescriptor d{u"ORBITA:\\photos\\", u"jpg", nullptr,
                           [](FileSearchRequest*, void*, const FileSearchHit* hit) {
                               hits.push_back(testsupport::Narrow(hit->path) + "|" +
                                              std::to_string(hit->percent) + "|" +
                                              std::to_string(hit->done));
                           }};
    ASSERT_NE(Sys_FileExplore(&d), nullptr);
    ASSERT_EQ(g.log.size(), 1u);
    EXPECT_EQ(g.log[0], "explore:" + root_.path() + "/photos/|jpg");
    Sys_OnFileExploreResult("/a.jpg", 3, 2, 50);
    // This answer comes back marked done, and the request ends with it.
    Sys_OnFileExploreResult("/b.jpg", 4, 2, 100);
    Sys_OnFileExploreResult("/c.jpg", 4, 2, 100);  // the request ended: dropped
    EXPECT_EQ(hits, (std::vector<std::string>{"/a.jpg|50|0", "/b.jpg|100|1"}));

    // A folder outside the root is searched as nothing at all.
    g.log.clear();
    // Both the ".." climb and the absolute path still call the shell, but with an empty folder, so
    // nothing outside the root is searched.
    FileSearchDescriptor outside = d;
    outside.folder = u"ORBITA:\\..\\..\\etc\\";
    Sys_FileExplore(&outside);
    outside.folder = u"/etc/";
    Sys_FileExplore(&outside);
    EXPECT_EQ(g.log, (std::vector<std::string>{"explore:|jpg", "explore:|jpg"}));

    // A callback may cancel its own search.
    hits.clear();
    // The callback sets done on its own request. That ends the search, so the second answer is
    // dropped and only one "hit" is recorded.
    FileSearchDescriptor cancelling{u"ORBITA:\\", nullptr, nullptr,
                                    [](FileSearchRequest* r, void*, const FileSearchHit*) {
                                        hits.push_back("hit");
                                        r->done = 1;
                                    }};
    Sys_FileExplore(&cancelling);
    Sys_OnFileExploreResult("/x", 1, 5, 20);
    Sys_OnFileExploreResult("/y", 1, 5, 40);
    EXPECT_EQ(hits, (std::vector<std::string>{"hit"}));
}

// A request is valid only when its folder stays under the root. Creating a new camera or album
// request replaces the current one, and results go to whichever is current.
TEST_F(PortRequest, CameraFoldersStayInsideTheRoot) {
    static std::vector<std::string> results;
    results.clear();
    CameraCallback record = [](CameraRequest*, void*, const CameraResult* r, int64_t) {
        results.push_back(testsupport::Narrow(r->first) + "|" + testsupport::Narrow(r->second) +
                          "|" + std::to_string(r->value2) + "|" + std::to_string(r->time > 0));
    };
    // Without a folder the default one is made.
    CameraDescriptor d{nullptr, 1, nullptr, record, 0};
    CameraRequest* request = Camera_Begin(&d);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(root_.exists("photos"));
    EXPECT_EQ(Camera_Open(request), 1);
    EXPECT_EQ(g.log.back(), "camera:" + root_.path() + "/photos/|1");
    // The fourth argument becomes value2, and the result's time is set to a positive value.
    Camera_NotifyResult("", "", 0, 1);
    EXPECT_EQ(results, (std::vector<std::string>{"||1|1"}));

    // Each folder leaves the root once ".." is applied, the third by climbing past "a", so both
    // camera and album requests are refused.
    for (const char16_t* folder : {u"ORBITA:\\..\\outside\\", u"/tmp/", u"ORBITA:\\a\\..\\..\\b\\"}) {
        CameraDescriptor bad{folder, 0, nullptr, record, 0};
        EXPECT_EQ(Camera_Begin(&bad), nullptr) << testsupport::Narrow(folder);
        EXPECT_EQ(Album_Open(&bad), nullptr);
    }
    // A folder of 260 units is refused whole rather than cut.
    std::u16string tooLong = u"ORBITA:\\" + std::u16string(260, u'a') + u"\\";
    CameraDescriptor longFolder{tooLong.c_str(), 0, nullptr, record, 0};
    EXPECT_EQ(Camera_Begin(&longFolder), nullptr);

    // The last descriptor field, 9, reaches the shell as the count.
    CameraDescriptor album{u"ORBITA:\\pick\\", 0, nullptr, record, 9};
    CameraRequest* picked = Album_Open(&album);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(g.log.back(), "album:" + root_.path() + "/pick/|1|9");
    Camera_Free(request);  // replaced earlier: freeing it leaves the album request current
    // Goes to the album request; the fourth argument 0 becomes value2.
    Camera_NotifyResult("a.png", "b", 2, 0);
    EXPECT_EQ(results.back(), "a.png|b|0|1");
    Camera_Free(picked);
    // With no current request the result is dropped.
    Camera_NotifyResult("c.png", "d", 0, 0);
    EXPECT_EQ(results.size(), 2u);
}

// Creating an alternate edit box sets dialog style 1, and creating an inline one sets style 0.
// Results, changes and keyboard heights go to whichever request is current.
TEST_F(PortRequest, EditRequestsCarryTextsAndModes) {
    static std::vector<std::string> events;
    events.clear();
    EditDescriptor d{};
    d.title = u"Title";
    d.text = u"abc";
    d.done = [](EditRequest*, void*, int64_t status, const WChar* text) {
        events.push_back("done:" + std::to_string(status) + ":" + (text ? testsupport::Narrow(text) : "-"));
    };
    d.change = [](EditRequest*, void*, int64_t status, const WChar* text, int64_t change) {
        events.push_back("change:" + std::to_string(status) + ":" + testsupport::Narrow(text) + ":" +
                         std::to_string(change));
    };
    d.keyboard = [](void*, int64_t height) { events.push_back("keyboard:" + std::to_string(height)); };
    EditRequest* alt = EditBox_CreateAlt(&d);
    ASSERT_NE(alt, nullptr);
    EXPECT_EQ(EditBox_GetDialogStyle(), 1);
    EXPECT_EQ(EditDialog_OpenAlt(alt), 1);
    // OpenAlt forwards style 1, a maximum of 256 and the narrowed title.
    EXPECT_EQ(g.log.back(), "dialog:1|256|Title");
    EditDialog_Result("好", 1);
    // A null result text reaches done as null with status 1.
    EditDialog_Result(nullptr, 0);
    // Creating the inline request makes it current, so the changes and keyboard heights below
    // reach its callbacks.
    EditRequest* inline_ = EditBox_CreateInline(&d);
    EXPECT_EQ(EditBox_GetDialogStyle(), 0);
    EditBox_OnChange("abcd", 1, 1);
    EditBox_OnChange("abcd", 5, 0);
    EditBox_OnKeyboardHeight(432);
    // alt is no longer current, so freeing it leaves the inline request receiving the next
    // keyboard height.
    EditBox_FreeAlt(alt);  // not current: the inline request stays
    EditBox_OnKeyboardHeight(0);
    EXPECT_EQ(events, (std::vector<std::string>{"done:0:好", "done:1:-", "change:2:abcd:1",
                                                "change:0:abcd:0", "keyboard:432", "keyboard:0"}));
    EditBox_FreeInline(inline_);
    // With the inline request freed, the height reaches no callback and the event count stays at
    // 6.
    EditBox_OnKeyboardHeight(1);
    EXPECT_EQ(events.size(), 6u);

    // Texts longer than their fields are cut to them.
    std::u16string longText(20000, u'x');
    d.text = longText.c_str();
    EditRequest* big = EditBox_Create(&d);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(WStr_Len(big->text), kEditTextUnits - 1);
    EditBox_Free(big);
}

// There is one slot for each sensor kind 0 to 2. Readings are cut toward zero, so -2.7 gives -2
// and 2.7 gives 2. Values beyond int64 saturate at its limits and NaN gives 0.
TEST_F(PortRequest, SensorsOneSlotPerKindAndTruncatedReadings) {
    static std::vector<std::string> readings;
    readings.clear();
    SensorCallback record = [](int64_t zero, int64_t kind, void* user, int64_t x, int64_t y, int64_t z) {
        readings.push_back(std::to_string(zero) + ":" + std::to_string(kind) + ":" +
                           static_cast<const char*>(user) + ":" + std::to_string(x) + "," +
                           std::to_string(y) + "," + std::to_string(z));
    };
    SensorSlot* first = Sensor_Start(0, 0, const_cast<char*>("a"), record);
    // A second start of the same kind returns the first slot, keeps the user "a" and does not call
    // the shell again.
    SensorSlot* again = Sensor_Start(0, 0, const_cast<char*>("b"), record);
    EXPECT_EQ(first, again);  // the first slot and its callback stay
    EXPECT_EQ(g.log, (std::vector<std::string>{"start:0"}));
    Sensor_Dispatch(0, -2.7, 2.7, 0.0);
    Sensor_Dispatch(0, 1e300, -1e300, std::nan(""));
    EXPECT_EQ(readings[0], "0:0:a:-2,2,0");
    EXPECT_EQ(readings[1], "0:0:a:9223372036854775807,-9223372036854775808,0");

    // Kinds outside 0..2 are refused everywhere.
    for (int kind : {-1, 3, 1000}) {
        EXPECT_EQ(Sensor_Start(kind, 0, nullptr, record), nullptr);
        EXPECT_EQ(Sensor_GetSlot(kind), nullptr);
        Sensor_SetAccuracy(kind, 1, 1, 1);
        Sensor_Dispatch(kind, 1, 1, 1);
        Sensor_Stop(kind);
    }
    EXPECT_EQ(Sensor_IsSupported(0), 1);
    EXPECT_EQ(Sensor_IsSupported(1), 1);
    EXPECT_EQ(Sensor_IsSupported(2), 0);
    // With no slot for kind 1 nothing is forwarded; kind 0 has a slot and passes its accuracy on.
    Sensor_SetAccuracy(1, 5, 5, 5);  // no slot for kind 1: not forwarded
    Sensor_SetAccuracy(0, 5, 5, 5);
    Sensor_Stop(0);
    // The second stop finds no slot and forwards nothing, and the dispatch after it delivers no
    // reading.
    Sensor_Stop(0);
    Sensor_Dispatch(0, 1, 1, 1);
    EXPECT_EQ(g.log, (std::vector<std::string>{"start:0", "accuracy:0|5", "stop:0"}));
    EXPECT_EQ(readings.size(), 2u);
}

// Each delivery replaces the stored fix, so only the later time and longitude remain. Stopping
// returns 1 and clears the fix.
TEST_F(PortRequest, LocationKeepsTheLastFix) {
    EXPECT_EQ(Location_GetLastKnown(), nullptr);
    Location_Deliver("2015-01-02 03:04:05", 10, 116397000, 39909000, 1, 2, 3);
    Location_Deliver("2015-01-02 03:04:06", 11, 116397001, 39909001, 4, 5, 6);
    const LocationFix* fix = Location_GetLastKnown();
    ASSERT_NE(fix, nullptr);
    EXPECT_STREQ(fix->time, "2015-01-02 03:04:06");
    EXPECT_EQ(fix->longitude, 116397001);
    EXPECT_EQ(fix->altitude, 6);
    EXPECT_EQ(Location_Stop(), 1);  // the fixed bridge never runs: stopped
    EXPECT_EQ(Location_GetLastKnown(), nullptr);
}
