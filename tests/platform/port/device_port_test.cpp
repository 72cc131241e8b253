// The device port's forwarding, clamps, formats and fixed answers, seen
// through a recording bridge table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/port/port_fixed.h"
#include "platform/port/port_network.h"
#include "platform/port/port_services.h"
#include "platform/port/sys_info.h"
#include "platform/threads/hook.h"
#include "support/fake_clock.h"
#include "support/vfs_root.h"

namespace {

// The last argument each recording bridge callback received, kept so tests can check what the port
// forwarded. volume starts at -1, so a forwarded 0 differs from a setter that was never called.
struct Recorded {
    int volume = -1;
    std::string calendarStart, calendarEnd, calendarTitle;
    int64_t alarm = 0;
    std::vector<std::string> sms;
    std::string dialled;
    std::string appointmentName, appointmentBody, appointmentExtra;
    int64_t appointmentSeconds = 0;
    std::string clipboard;
    std::string albumPath;
    int wifiProbes = 0;
};
// The bridge lambdas capture nothing, so they reach this record through a global. RecordingBridge
// resets it before each use.
Recorded g;

// Builds a value-initialised bridge whose getters give fixed answers and whose actions write into
// g. Entries it never sets, such as GetDocumentPath, stay empty; the album test copies that one in
// from the bridge already installed.
ObjCBridge RecordingBridge() {
    // Resetting here gives every fixture SetUp, and every later direct call, a clean record.
    // Calling this again in the album test therefore also clears what was recorded before it.
    g = Recorded{};
    ObjCBridge b{};
    b.GetScreenWidth = [] { return 640; };
    b.GetScreenHeight = [] { return 1096; };
    b.GetDeviceModel = []() -> const char* { return "iphone6Plus"; };
    b.GetPlatformVersion = [] { return "_iPhone_8.1"; };
    b.GetSignalLevel = [] { return 80; };
    b.GetBatteryState = [] { return 1; };
    b.GetBatteryLevel = [] { return 42; };
    b.GetIMEI = [] { return "012418001234560"; };
    b.GetNetworkCode = [] { return "00"; };
    // Records the value after the port has clamped it, which is what the volume test compares.
    b.SetSysVolume = [](int v) { g.volume = v; };
    // Keeps only the title, both formatted time texts and the alarm; the note and the meter are
    // ignored.
    b.AddCalendarEvent = [](const char* title, const char*, const char* start, const char* end,
                            int64_t alarm, const WorkMeter*) -> int64_t {
        g.calendarTitle = title;
        g.calendarStart = start;
        g.calendarEnd = end;
        g.alarm = alarm;
        return 7;
    };
    // Joins recipients and body with '|' so each call leaves one string. The recipient list
    // arrives as narrow text with its commas kept.
    b.SendSMS = [](const char* to, const char* body) {
        g.sms.push_back(std::string(to) + "|" + body);
        return 1;
    };
    b.OpenCallDialog = [](const char* number) {
        g.dialled = number;
        return 1;
    };
    b.AppendAppointment = [](int64_t seconds, const char* name, const char* body, const char* extra) {
        g.appointmentSeconds = seconds;
        g.appointmentName = name;
        g.appointmentBody = body;
        g.appointmentExtra = extra;
    };
    b.SetClipBoardData = [](const char* text) {
        g.clipboard = text;
        return 1;
    };
    // Answers with UTF-8 text, which the port must turn back into wide characters for the caller.
    b.GetClipBoardData = []() -> const char* { return "剪贴板"; };
    b.SavePhotoToAlbum = [](const char* path) {
        g.albumPath = path;
        return 1;
    };
    // Counts calls so the WLAN test can check that exactly one probe was started.
    b.StartWiFi = [] { ++g.wifiProbes; };
    return b;
}

// Every test gets a fresh recording bridge. The SMS time is reset on both sides, so a refused or
// throttled send in one test cannot affect the next one.
class DevicePort : public ::testing::Test {
protected:
    void SetUp() override {
        ObjC_Install(RecordingBridge());
        Sys_ResetSmsTime();
    }
    // Removing the bridge after each test means later tests that use no fixture see no shell at
    // all.
    void TearDown() override {
        ObjC_Reset();
        Sys_ResetSmsTime();
    }
};

// Prefills the buffer with '#', so any unit the call does not write is visible. It returns the
// text up to the first terminator and expects the call to answer 1.
std::u16string Info(int index) {
    WChar out[64];
    for (WChar& c : out) c = u'#';
    EXPECT_EQ(Sys_GetInfo(index, out, 64), 1);
    return out;
}

}  // namespace

// Each pair is the requested volume and the value the shell must receive. For example, 150 is
// clamped to 100 and -5 to 0, while 37 passes unchanged.
TEST_F(DevicePort, VolumeIsClampedBeforeTheShellSeesIt) {
    const std::pair<int64_t, int> cases[] = {{150, 100}, {-5, 0}, {0, 0}, {100, 100}, {37, 37}};
    for (const auto& c : cases) {
        EXPECT_EQ(Sys_SetVolume(c.first), 1);
        EXPECT_EQ(g.volume, c.second) << c.first;
    }
}

// Indices 0, 4 and 7 fill wide text. Index 1 writes one number (the signal level), and index 2
// writes two: battery state, then level.
TEST_F(DevicePort, SystemInformationTable) {
    EXPECT_EQ(Info(0), u"Pellor's Simulator");
    EXPECT_EQ(Info(4), u"012418001234560");
    EXPECT_EQ(Info(7), u"00");
    // Prefilled with -1 so the test can see which slots a call wrote.
    int64_t values[2] = {-1, -1};
    EXPECT_EQ(Sys_GetInfo(1, values, 1), 1);
    EXPECT_EQ(values[0], 80);
    EXPECT_EQ(Sys_GetInfo(2, values, 2), 1);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 42);
    // A known index answers 1 even without a buffer; index 3 and others 0 and write nothing.
    for (int index : {0, 1, 2, 4, 5, 6, 7}) EXPECT_EQ(Sys_GetInfo(index, nullptr, 0), 1);
    // Unknown indices must return 0 and leave "xyz" and its terminator intact.
    WChar untouched[4] = {u'x', u'y', u'z', 0};
    for (int index : {3, 8, 9, 10, -1}) {
        EXPECT_EQ(Sys_GetInfo(index, untouched, 4), 0);
        EXPECT_EQ(std::u16string(untouched), u"xyz");
    }
    // Texts are cut to the buffer, terminator included.
    WChar small[5];
    // A buffer of 5 units keeps four characters plus the terminator.
    EXPECT_EQ(Sys_GetInfo(0, small, 5), 1);
    EXPECT_EQ(std::u16string(small), u"Pell");
}

// The platform text is model + "_" + width "x" height + version. Here the version already begins
// with '_', which gives the single underscore before it.
TEST_F(DevicePort, PlatformStringAndScreen) {
    WChar text[kPlatformStringBytes];
    EXPECT_EQ(Sys_GetPlatformString(text), 1);
    EXPECT_EQ(std::u16string(text), u"iphone6Plus_640x1096_iPhone_8.1");
    Rect r;
    EXPECT_EQ(Sys_GetScreenRect(&r), 1);
    EXPECT_EQ(r, (Rect{0, 0, 640, 1096}));
    // A null rectangle is refused with 0 and nothing is written.
    EXPECT_EQ(Sys_GetScreenRect(nullptr), 0);
    ObjC_Reset();  // no model: the device's printf form of a missing text
    // With no bridge, the missing model prints as "(null)", the screen reads 0x0 and no version is
    // appended.
    EXPECT_EQ(Sys_GetPlatformString(text), 1);
    EXPECT_EQ(std::u16string(text), u"(null)_0x0");
}

// Month, day, hour and minute are padded to two digits and seconds are always 00. Missing parts
// become zeros, so "2014" with an empty time gives "2014-00-00 00:00:00".
TEST_F(DevicePort, CalendarDatesAreFormattedWithPadding) {
    const struct {
        const char* date;
        const char* time;
        const char* text;
    } cases[] = {
        {"2014-7-3", "9:5", "2014-07-03 09:05:00"},
        {"2014-12-31", "23:59", "2014-12-31 23:59:00"},
        {"2014", "", "2014-00-00 00:00:00"},
        {nullptr, nullptr, "0000-00-00 00:00:00"},
    };
    for (const auto& c : cases) {
        char out[64];
        Calendar_FormatDateTime(c.date, c.time, out, sizeof out);
        EXPECT_STREQ(out, c.text);
    }
    // Both start and end are formatted before reaching the shell; the alarm value 15 passes
    // through unchanged.
    EXPECT_EQ(Calendar_SaveEvent("T", "N", "2014-7-3", "9:5", "2014-7-3", "10:0", 15), 1);
    EXPECT_EQ(g.calendarStart, "2014-07-03 09:05:00");
    EXPECT_EQ(g.calendarEnd, "2014-07-03 10:00:00");
    EXPECT_EQ(g.alarm, 15);
}

// A request 10 ms after the last one is still sent. Once the tick drops to 100, below the last
// request at 5010, the send is refused and nothing reaches the shell.
TEST_F(DevicePort, SmsRequestsAndAWrappedClock) {
    testsupport::FakeClock clock;
    clock.setTickMs(5000);
    EXPECT_EQ(Sys_SendSms(0, u"10086,10010", "hi"), 1);
    clock.advance(10);
    EXPECT_EQ(Sys_SendSms(0, u"10086", "again"), 1);
    // ASSERT stops the test before g.sms[0] is read when fewer than two sends were recorded.
    ASSERT_EQ(g.sms.size(), 2u);
    EXPECT_EQ(g.sms[0], "10086,10010|hi");
    clock.setTickMs(100);  // the 32-bit tick wrapped below the last request
    EXPECT_EQ(Sys_SendSms(0, u"1", "x"), 0);
    EXPECT_EQ(g.sms.size(), 2u);
}

TEST_F(DevicePort, DialNumbersAreKeptWholeOrRefused) {
    DialRequest request{};
    std::u16string number = u"+8613800138000";
    // copy writes no terminator; the value-initialised request supplies the zero after the number.
    number.copy(request.number, number.size());
    ASSERT_NE(Dial_SetNumber(&request), nullptr);
    // A second call returns the same narrow text, and Sys_Dial then forwards it unchanged.
    EXPECT_STREQ(Dial_SetNumber(&request), "+8613800138000");
    EXPECT_EQ(Sys_Dial(), 1);
    EXPECT_EQ(g.dialled, "+8613800138000");
    // Sixteen three-byte units need 48 bytes: refused rather than cut into another number.
    DialRequest wide{};
    for (int i = 0; i < 16; ++i) wide.number[i] = u'一';
    EXPECT_EQ(Dial_SetNumber(&wide), nullptr);
    g.dialled.clear();
    // The refused number also replaces the earlier one, so Sys_Dial has nothing to dial and the
    // shell is not called.
    EXPECT_EQ(Sys_Dial(), 0);
    EXPECT_EQ(g.dialled, "");
    // No terminator inside the request: nothing is read past it.
    DialRequest unterminated;
    // The request is deliberately left uninitialised and then filled entirely with '1', so no
    // terminator exists anywhere in it.
    for (WChar& c : unterminated.number) c = u'1';
    EXPECT_EQ(Dial_SetNumber(&unterminated), nullptr);
    EXPECT_EQ(Dial_SetNumber(nullptr), nullptr);
}

// The seconds arrive as text and are parsed, so "90" becomes 90. A null extra reaches the shell as
// an empty string, while a null name refuses the whole call.
TEST_F(DevicePort, AppointmentsAndClipboardCrossInUtf8) {
    EXPECT_EQ(Sys_AppendAppointment(u"note", u"90", u"正文", nullptr), 1);
    EXPECT_EQ(g.appointmentSeconds, 90);
    EXPECT_EQ(g.appointmentName, "note");
    EXPECT_EQ(g.appointmentBody, "正文");
    EXPECT_EQ(g.appointmentExtra, "");
    EXPECT_EQ(Sys_AppendAppointment(nullptr, u"90", u"b", u"e"), 0);
    // A long body is cut at a whole character within 511 bytes.
    std::u16string body(300, u'中');
    EXPECT_EQ(Sys_AppendAppointment(u"n", u"1", body.c_str(), u""), 1);
    // 300 characters of three UTF-8 bytes each make 900 bytes. 511 / 3 leaves 170 whole
    // characters, which is 510 bytes.
    EXPECT_EQ(g.appointmentBody.size(), 510u);

    EXPECT_EQ(Sys_SetClipboardText(u"复制"), 1);
    EXPECT_EQ(g.clipboard, "复制");
    EXPECT_EQ(Sys_SetClipboardText(nullptr), 0);
    // The clipboard text comes back as a heap copy that the caller releases with Mem_Free.
    WChar* text = Sys_GetClipboardText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"剪贴板");
    Mem_Free(text);
}

TEST_F(DevicePort, NetworkStopAndWlanAnswers) {
    // Static because the hook callback captures nothing.
    static std::vector<std::pair<int64_t, int64_t>> seen;
    seen.clear();
    // The hook records only WLAN events with their two arguments. It is removed straight after
    // Net_Stop, so later events are not counted.
    HookEntry* hook = Hook_AddEvent(5, [](void*, int code, int64_t a, int64_t b) {
        if (code == kEventWlan) seen.emplace_back(a, b);
        return 0;
    }, nullptr);
    Net_Stop();
    Hook_RemoveEvent(hook);
    ASSERT_EQ(seen.size(), 1u);
    // Net_Stop must raise exactly one WLAN event, with the arguments 2 and 0.
    EXPECT_EQ(seen[0], std::make_pair(int64_t{2}, int64_t{0}));

    // Asking with a null argument answers 1 and starts one WLAN probe through the shell.
    EXPECT_EQ(Wlan_HaveLogin(nullptr), 1);
    EXPECT_EQ(g.wifiProbes, 1);
    WlanRecord records[2];
    int64_t count = 0;
    // The list holds a single fixed record, whatever the buffer size.
    EXPECT_EQ(Wlan_GetAvailable(records, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(records[0].name, "CMCC");
    EXPECT_STREQ(records[0].network, "CMCC");
    EXPECT_EQ(records[0].values[2], 4);

    EXPECT_EQ(Wlan_GetProbeUrl(), nullptr);
    std::string longUrl = "http://portal/" + std::string(300, 'a');
    Wlan_SetUrl("http://a", longUrl.c_str());
    ASSERT_NE(Wlan_GetProbeUrl(), nullptr);
    // The probe URL, the second argument, is kept only up to its first 255 characters.
    EXPECT_EQ(std::string(Wlan_GetProbeUrl()), longUrl.substr(0, 255));
    // A null first argument with an empty URL clears the stored probe URL again.
    Wlan_SetUrl(nullptr, "");
    EXPECT_EQ(Wlan_GetProbeUrl(), nullptr);
}

TEST_F(DevicePort, AlbumSaveOnlyForExistingFilesInsideTheRoot) {
    testsupport::VfsRoot root;
    ObjCBridge b = RecordingBridge();
    b.GetDocumentPath = ObjC().GetDocumentPath;  // keep the temporary root
    ObjC_Install(b);
    root.write("photos/a.png", "png");
    EXPECT_EQ(Album_SavePhoto(u"ORBITA:\\photos\\a.png"), 1);
    EXPECT_EQ(g.albumPath, root.file("photos/a.png"));
    g.albumPath.clear();
    EXPECT_EQ(Album_SavePhoto(u"ORBITA:\\photos\\missing.png"), 0);
    EXPECT_EQ(Album_SavePhoto(u"ORBITA:\\..\\..\\etc\\passwd"), 0);
    EXPECT_EQ(Album_SavePhoto(nullptr), 0);
    EXPECT_EQ(g.albumPath, "");
}

// Runs without a fixture and with no bridge, so every answer checked here comes from the port
// itself.
TEST(DevicePortFixed, AnswersOfAbsentFeatures) {
    ObjC_Reset();
    EXPECT_EQ(Sys_HasSystemSettings(), 1);
    EXPECT_EQ(Camera_IsSupported(), 1);
    EXPECT_EQ(Net_SetBearer(3), 1);
    EXPECT_EQ(Net_GetStatus(), 1);
    EXPECT_EQ(Calendar_GetType(), 2);
    EXPECT_EQ(Alarm_GetType(), 0);
    EXPECT_EQ(Sys_SetBrightness(50), 0);
    EXPECT_EQ(Sys_GetBrightness(), -1);
    EXPECT_EQ(Sys_GetFontScale(), 1);
    EXPECT_EQ(Alarm_Set(1, 2), -1);
    EXPECT_EQ(Sys_GetLanguage(), nullptr);
    EXPECT_EQ(Sys_GetPhoneNumber(), nullptr);
    EXPECT_EQ(Net_FetchPageSync("http://x", nullptr), nullptr);
    EXPECT_EQ(Wlan_IsPortal("x"), 0);
    // The requested value comes back unchanged.
    EXPECT_EQ(Wlan_SetWifiEnable(7), 7);
    // The first argument comes back unchanged.
    EXPECT_EQ(Sys_DownloadNotify(42, "u", 1, 2, "add", 3), 42);
    EXPECT_EQ(Lib_Open("libc.so.6"), nullptr);
    EXPECT_EQ(Lib_Close(nullptr), 0);
    int64_t limit = 0, keep = 0;
    Sys_GetFontPoolLimits(&limit, &keep);
    EXPECT_EQ(limit, 80);
    EXPECT_EQ(keep, 50);
    // Without a shell: no model, no calendar, an empty start parameter.
    EXPECT_EQ(Calendar_GetEvents(), nullptr);
    // Without a shell the start parameter is an empty heap string, not null, and still has to be
    // freed.
    char* param = Sys_GetAppStartParam();
    ASSERT_NE(param, nullptr);
    EXPECT_STREQ(param, "");
    Mem_Free(param);
    EXPECT_EQ(Sys_IsExitRequested(), 0);
    Sys_RequestExit();
    EXPECT_EQ(Sys_IsExitRequested(), 1);
    // Clearing the flag keeps the exit request from leaking into later tests.
    Sys_ClearExitRequest();
}
