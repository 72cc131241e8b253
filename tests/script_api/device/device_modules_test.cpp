// The device service modules and the system module's late answers on the
// headless shell: answers arrive at the next frame, only for pages that are
// still open, and the fixed answers of the services this platform lacks.
#include <gst/gst.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/port/port_request.h"
#include "script_api/system/shell_library_fixture.h"
#include "shell/services/camera_engine.h"
#include "shell/services/dialogs.h"
#include "shell/services/file_explore.h"
#include "shell/services/sensor_engine.h"
#include "support/event_recorder.h"

namespace {

using librarytest::ShellLibraryTest;

// Script text that each test below runs in its page. The device functions are given the callback
// name record, and every call to it appends its argument list to got. gotText renders the first
// four arguments of each recorded call through describe, joined by spaces, with calls separated by
// semicolons, so one call with the single argument 0 reads "0 nil nil nil".
constexpr const char* kRecorder = R"(
    got = {}
    function record(...) got[#got + 1] = {...} end
    function gotText()
      local out = {}
      for i, call in ipairs(got) do
        local parts = {}
        for j = 1, 4 do parts[j] = describe(call[j]) end
        out[i] = table.concat(parts, " ")
      end
      return table.concat(out, ";")
    end
)";

// Services this platform lacks answer at once with fixed values. Where a row's expected list
// carries n, the count of results is compared as well as their values.
TEST_F(ShellLibraryTest, FixedDeviceModuleAnswers) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        check{
          {"GetAlarmType", function() return GetAlarmType() end, {0}},
          {"SetAlarm", function() return SetAlarm(1, 2) end, {nil, n = 1}},
          {"StartAlarmApp", function() return StartAlarmApp() end, {nil, n = 1}},
          {"GetAlarm", function() return GetAlarm() end, {nil, n = 1}},
          {"GetCalendarType", function() return GetCalendarType() end, {2}},
          {"StartCalendar", function() return StartCalendar() end, {0}},
          {"GPS_Open", function() return GPS_Open() end, {}},
          {"GPS_GetLastKnownData", function() return GPS_GetLastKnownData() end,
            {0, 0, nil, 0, 0, 0, 0, n = 7}},
          {"sensor kind 2", function() return StartSensorListener("record", 2) end, {nil, n = 1}},
          {"mail outside root", function() return sendEmail("a@b", "", "", "s", "b", "../x") end, {false}},
        }
    )"),
              "");
}

TEST_F(ShellLibraryTest, CalendarEventDatesAreFormattedWhole) {
    // The lambda captures nothing, so these statics are how it hands the arguments it received
    // back to the test body.
    static std::string start, end;
    static int64_t alarm = 0;
    ObjCBridge bridge = ObjC();
    bridge.AddCalendarEvent = [](const char*, const char*, const char* s, const char* e,
                                 int64_t minutes, const WorkMeter*) -> int64_t {
        start = s;
        end = e;
        alarm = minutes;
        return 1;
    };
    // The replacement bridge must be installed before the host is made, so that the script call
    // below reaches the capturing lambda.
    ObjC_Install(bridge);
    CScript* page = NewHost();
    // Single-digit parts are zero-padded and seconds are appended: '2024-1-5' with '9:3' becomes
    // "2024-01-05 09:03:00". The "1" is the lambda's own return value passed back to the script.
    EXPECT_EQ(Eval(page, "AddCalendarEvent('t', 'n', '2024-1-5', '9:3', '2024-12-31', '23:59')"),
              "1");
    EXPECT_EQ(start, "2024-01-05 09:03:00");
    EXPECT_EQ(end, "2024-12-31 23:59:00");
    // No minutes argument is passed from the script, yet the bridge receives 5.
    EXPECT_EQ(alarm, 5);
}

TEST_F(ShellLibraryTest, ContactPickerCancelAnswersAtTheNextFrame) {
    CScript* page = NewHost();
    ASSERT_EQ(Run(page, std::string(kRecorder) + R"(
        expect("opened", OpenContactDialog("record", "Pick"), true)
    )"),
              "");
    // OpenContactDialog only queues its answer. Nothing reaches record until a frame runs.
    EXPECT_EQ(Eval(page, "#got"), "0");  // never inside the call
    NextFrame();
    // With no responder installed, the callback receives the single value 0.
    EXPECT_EQ(Eval(page, "gotText()"), "0 nil nil nil");

    // A responder that picks two entries. The callback then gets 1 and a table indexed from 0
    // whose entries carry name and tel fields.
    Dialogs_SetContactResponder([](const std::string&) {
        ContactDialogAnswer a;
        a.chosen = true;
        a.entries = {{"Ann", "111"}, {"Bo", "222"}};
        return a;
    });
    // got is emptied so that gotText shows only this second answer.
    ASSERT_EQ(Run(page, "got = {} OpenContactDialog('record')"), "");
    NextFrame();
    EXPECT_EQ(Eval(page, "gotText()"),
              "1 {[0]={[\"name\"]=\"Ann\",[\"tel\"]=\"111\"},[1]={[\"name\"]=\"Bo\",[\"tel\"]="
              "\"222\"}} nil nil");
}

TEST_F(ShellLibraryTest, AClosedPageGetsNoLateAnswer) {
    CScript* page = NewHost();
    ASSERT_EQ(Run(page, std::string(kRecorder) + "OpenContactDialog('record')"), "");
    // The dialog's answer is still queued when the page goes away.
    DestroyHost(page);
    CScript* next = NewHost();  // may take the closed state's place
    ASSERT_EQ(Run(next, kRecorder), "");
    NextFrame();
    // The queued answer is dropped even though the new host may sit where the closed one was.
    EXPECT_EQ(Eval(next, "#got"), "0");
}

// The desktop camera is GStreamer's test source here; each answer comes once
// the capture thread is done and the next frame runs.
TEST_F(ShellLibraryTest, CameraReportsTheFormatName) {
    // The test skips rather than fails where GStreamer or its test source is unavailable.
    if (!gst_init_check(nullptr, nullptr, nullptr)) GTEST_SKIP() << "GStreamer cannot start";
    GstElementFactory* source = gst_element_factory_find("videotestsrc");
    if (!source) GTEST_SKIP() << "GStreamer's videotestsrc is missing (gstreamer1.0-plugins-base)";
    gst_object_unref(source);
    // Each capture yields one 64 by 48 frame from the test source in place of a real camera.
    CameraEngine::sharedInstance()->setCameraSource(
        "videotestsrc num-buffers=1 ! video/x-raw,width=64,height=48");
    CScript* page = NewHost();
    // Each pair is a requested format and the name the callback gets as its second argument.
    // STREAM and gif both report PNG, and lower-case requests are accepted.
    const std::pair<const char*, const char*> cases[] = {
        {"jpg", "JPG"}, {"STREAM", "PNG"}, {"bmp", "BMP"}, {"gif", "PNG"}, {"PNG", "PNG"}};
    ASSERT_EQ(Run(page, kRecorder), "");
    for (const auto& c : cases) {
        ASSERT_EQ(
            Run(page, std::string("got = {} expect('open', OpenCameraDialog('record', '', '") +
                          c.first + "'), 1)"),
            "")
            << c.first;
        // Waiting for the capture thread first guarantees that its answer is queued before
        // NextFrame delivers it. Without this wait, the check could run before the thread
        // finishes.
        CameraEngine::sharedInstance()->join();
        NextFrame();
        EXPECT_EQ(Eval(page, "got[1] and got[1][2]"), c.second) << c.first;
    }
    // A save path that climbs out of the root opens nothing and answers 0. The album dialog opens
    // and answers 1.
    EXPECT_EQ(Eval(page, "OpenCameraDialog('record', '../outside')"), "0");
    EXPECT_EQ(Eval(page, "OpenAlbumDialog('record')"), "1");
    // The engine is a shared instance, so the test source is cleared to keep it out of later
    // tests.
    CameraEngine::sharedInstance()->setCameraSource("");
}

TEST_F(ShellLibraryTest, SensorReadingsReachTheRegisteredPageOnly) {
    CScript* page = NewHost();
    // Both registrations for kind 0 hand back the same value.
    ASSERT_EQ(Run(page, std::string(kRecorder) + R"(
        first = StartSensorListener("record", 0)
        second = StartSensorListener("other", 0)
        expect("one registration", first, second)
    )"),
              "");
    // The reading reaches record at once, with no frame needed. Fractions are cut toward zero, so
    // 1.9 and -2.7 arrive as 1 and -2.
    Sensor_Dispatch(0, 1.9, -2.7, 3.0);
    EXPECT_EQ(Eval(page, "gotText()"), "1 -2 3 nil");
    DestroyHost(page);
    CScript* next = NewHost();
    ASSERT_EQ(Run(next, kRecorder), "");
    Sensor_Dispatch(0, 4, 5, 6);  // the page that registered is closed
    EXPECT_EQ(Eval(next, "#got"), "0");
    // Unregistering kind 1, which was never registered, is harmless. Afterwards slot 0 is empty.
    ASSERT_EQ(Run(next, "UnRegisterSensorEvent(0) UnRegisterSensorEvent(1)"), "");
    EXPECT_EQ(Sensor_GetSlot(0), nullptr);
}

TEST_F(ShellLibraryTest, FileSearchHitsArriveOnTheMainThread) {
    // Two files in the application root, only one of which has the extension searched for.
    std::ofstream(home_.root() + "/a.txt") << "abc";
    std::ofstream(home_.root() + "/b.dat") << "x";
    CScript* page = NewHost();
    ASSERT_EQ(
        Run(page, std::string(kRecorder) + "FileExplore('MODULE:\\\\..\\\\', 'txt', 'record')"),
        "");
    ASSERT_EQ(Run(page, "FileExplore('ORBITA:\\\\', 'txt', 'record')"), "");
    // The search runs off the main thread, so each round waits up to 50 ms for a queued task and
    // then runs a frame. The loop stops when the last recorded call carries 100 as its third
    // argument, or after 60 seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Eval(page, "got[#got] and got[#got][3] or 0") != "100" &&
           std::chrono::steady_clock::now() < end) {
        MainQueue_WaitForTask(50);
        NextFrame();
    }
    EXPECT_EQ(Eval(page, "got[#got][3]"), "100");
    EXPECT_NE(Eval(page, "gotText()").find("a.txt"), std::string::npos);
    EXPECT_EQ(Eval(page, "gotText()").find("b.dat"), std::string::npos);
    // The file search is shut down before the fixture goes away.
    FileExplore_Shutdown();
}

TEST_F(ShellLibraryTest, ContactsExportArrivesAsEvent272) {
    testsupport::EventRecorder events;
    CScript* page = NewHost();
    // GetContacts answers nil at once. The export reaches the page later as event 272, so tasks
    // and frames are pumped until the recorder holds it, and exactly one such event is expected.
    EXPECT_EQ(Eval(page, "GetContacts()"), "nil");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (events.of(272).empty() && std::chrono::steady_clock::now() < end) {
        MainQueue_WaitForTask(50);
        NextFrame();
    }
    EXPECT_EQ(events.of(272).size(), 1u);
}

}  // namespace
