// The system module's engine and application functions: the design-size
// scale rules of StartAPP, application switching and its refusals, and the
// engine values the other functions write.
#include "engine/core/engine.h"
#include "network/download/download_component.h"
#include "network/download/download_man.h"
#include "network/upload/upload_component.h"
#include "network/upload/upload_man.h"
#include "platform/component/component.h"
#include "platform/port/sys_info.h"
#include "script_api/library_fixture.h"
#include "script_api/system/system_engine_values.h"
#include "sprites/services/sprite_scale.h"
#include "support/vfs_root.h"

namespace {

using librarytest::LibraryTest;

// Each test starts and ends with Sprite_ResetScale because StartAPP changes the sprite scale, font
// scale and page scaling, and a scale left over from one test would change what the next one
// measures.
class SystemEngineTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        Sprite_ResetScale();
    }
    void TearDown() override {
        Sprite_ResetScale();
        LibraryTest::TearDown();
    }
    // The bridge's screen readers are captureless lambdas, so the size lives in the two static
    // ints; each call overwrites them, so every installed reader reports the latest size. Starting
    // from ObjC() keeps the bridge's other functions as they were installed.
    static void SetScreen(int width, int height) {
        static int w, h;
        w = width;
        h = height;
        ObjCBridge bridge = ObjC();
        bridge.GetScreenWidth = [] { return w; };
        bridge.GetScreenHeight = [] { return h; };
        ObjC_Install(bridge);
    }
};

// The expected scale is the smaller of the screen-to-design ratios of width and height, and the
// font scale multiplies it by a factor chosen by range. For example, 480x800 against 640x960 gives
// min(0.75, 0.833) = 0.75, which lies between 0.6 and 0.8, so the font scale is 0.75 x 1.15 =
// 0.8625. With 640x1136 against 320x480 the scale is min(2.0, 2.37) = 2.0 and the font scale is
// 2.2.
TEST_F(SystemEngineTest, StartAppScalesToTheDesignSize) {
    const struct {
        int screenW, screenH;
        const char* args;
        float scale, fontScale;
    } cases[] = {
        {640, 1136, "320, 480", 2.0f, 2.2f},     // above 1.4: x 1.1
        {640, 1136, "640, 1136", 1.0f, 1.0f},    // unchanged from 0.8 to 1.4
        {320, 480, "640, 960", 0.5f, 0.6f},      // below 0.6: x 1.2
        {480, 800, "640, 960", 0.75f, 0.8625f},  // 0.6 to 0.8: x 1.15
        {480, 780, "480, 0", 1.0f, 1.0f},        // no design size: unchanged
        {480, 780, "-1, 480", 1.0f, 1.0f},
    };
    CScript* page = NewHost();
    for (const auto& c : cases) {
        // Each case starts from scale 1, not from the scale the previous case left.
        Sprite_ResetScale();
        SetScreen(c.screenW, c.screenH);
        ASSERT_EQ(Run(page, std::string("StartAPP('demo', ") + c.args + ")"), "") << c.args;
        EXPECT_FLOAT_EQ(Sprite_GetScale(), c.scale) << c.args;
        EXPECT_FLOAT_EQ(Sprite_GetFontScale(), c.fontScale) << c.args;
        EXPECT_EQ(Eval(page, "GetAppName()"), "demo") << c.args;
    }
    // Without design-size arguments StartAPP leaves the scale at 1 and page scaling at 0, and it
    // still switches the application name.
    Sprite_ResetScale();
    ASSERT_EQ(Run(page, "StartAPP('other')"), "");
    EXPECT_FLOAT_EQ(Sprite_GetScale(), 1.0f);
    EXPECT_EQ(Sprite_GetPageScaling(), 0);
    EXPECT_EQ(Eval(page, "GetAppName()"), "other");
}

TEST_F(SystemEngineTest, StartAppCountsTheStatusBarOnlyWithoutTheLayoutFlag) {
    SetScreen(640, 1096);
    CEngine* engine = CEngine::GetInstance();
    ASSERT_NE(engine, nullptr);
    // The bar flag and height are set on the engine singleton before StartAPP reads them. Leaving
    // the 40 out would give a height ratio of 1096 / 1136 (about 0.965), which would then be the
    // smaller ratio and bring the scale below 1.
    engine->m_cleanBarFlag = 1;
    engine->m_cleanBarHeight = 40;
    CScript* page = NewHost();
    ASSERT_EQ(Run(page, "StartAPP('demo', 640, 1136)"), "");
    EXPECT_FLOAT_EQ(Sprite_GetScale(), 1.0f);  // min(640, 1096 + 40) / 640
}

TEST_F(SystemEngineTest, StartAppRefusesNamesThatLeaveTheModuleFolder) {
    CScript* page = NewHost();
    ASSERT_EQ(Run(page, "StartAPP('demo')"), "");
    // A name too long for its task lists' paths is refused whole, never cut:
    // the application and the scale stay as they were.
    const std::string tooLong = std::string(2048, 'x');
    // The C++ text "a\\\\b" reaches Lua as a\\b, which Lua reads as a back slash between a and b.
    // Each refused call still runs without a script error. The messages stream name.size() rather
    // than the name, so the 2048-character name does not flood the output.
    for (std::string name : {"../x", "a/b", "a\\\\b", "C:x", "..", "", tooLong.c_str()}) {
        ASSERT_EQ(Run(page, "StartAPP('" + name + "', 320, 480)"), "") << name.size();
        EXPECT_EQ(Eval(page, "GetAppName()"), "demo") << name.size();
        EXPECT_FLOAT_EQ(Sprite_GetScale(), 1.0f) << name.size();
    }
}

TEST_F(SystemEngineTest, StopAppIgnoresLetterCaseAndOtherNames) {
    CScript* page = NewHost();
    // StopAPP compares names without regard to letter case. A name that differs in more than case
    // is ignored, and stopping when no application is running raises no error.
    EXPECT_EQ(Run(page, R"(
        StartAPP('Demo')
        StopAPP('other')
        expect("other name", GetAppName(), "Demo")
        StopAPP('dEMO')
        expect("stopped", GetAppName(), nil)
        StopAPP('dEMO')
    )"),
              "");
}

// StartAPP hands the application's own task lists to the upload and
// download managers; StopAPP hands both back their default lists.
TEST_F(SystemEngineTest, StartAppAndStopAppSwitchTheTaskLists) {
    // The component system and both components are registered before StartAPP, so that the
    // managers exist to receive the lists. The test ends by destroying the host, shutting down the
    // components and destroying the manager instances, so later tests start without them.
    Component_Init();
    ASSERT_EQ(RegisterUploadComponent(), 1);
    ASSERT_EQ(RegisterDownloadComponent(), 1);
    CScript* page = NewHost();
    ASSERT_EQ(Run(page, "StartAPP('demo')"), "");
    ASSERT_NE(CUploadMan::PeekInstance(), nullptr);
    EXPECT_EQ(testsupport::Narrow(CUploadMan::PeekInstance()->GetListPath()),
              "MODULE:\\demo/uploadtask.xml");
    EXPECT_NE(CDownloadMan::PeekInstance(), nullptr);
    ASSERT_EQ(Run(page, "StopAPP('demo')"), "");
    ASSERT_NE(CUploadMan::PeekInstance(), nullptr);
    // After StopAPP the upload manager still exists, but its list path is no longer the
    // application's own.
    EXPECT_NE(testsupport::Narrow(CUploadMan::PeekInstance()->GetListPath()),
              "MODULE:\\demo/uploadtask.xml");
    DestroyHost(page);
    Component_Shutdown();
    CUploadMan::Destroy();
    CDownloadMan::Destroy();
}

TEST_F(SystemEngineTest, EngineValuesAndAnswers) {
    CScript* page = NewHost();
    CEngine* engine = CEngine::GetInstance();
    ASSERT_NE(engine, nullptr);
    // A WriteLogs level given as a string raises a "number expected" error.
    EXPECT_EQ(Run(page, R"(
        SetSystemInterval(3)
        SetRefreshInterval(7)
        IsUserKeyScheme(2)
        SetDownloadImage(5)
        PageChanged()
        SetEffect(5)
        SetSupportCleanBar(1, 20)
        expect_error("write logs level", function() WriteLogs("x", "y") end, "number expected")
    )"),
              "");
    EXPECT_EQ(engine->m_tickInterval, 3);
    EXPECT_EQ(engine->m_pageChanged, 1);
    EXPECT_EQ(engine->m_effectType, 5);
    // SetEffect with only a type leaves the effect rectangle empty; the five-argument form below
    // sets the rectangle as well.
    EXPECT_EQ(engine->m_effectRect.w, 0);
    EXPECT_EQ(engine->m_cleanBarFlag, 1);
    EXPECT_EQ(engine->m_cleanBarHeight, 20);
    EXPECT_EQ(System_EngineValues().refreshInterval, 7);
    // IsUserKeyScheme(2) is stored as 1.
    EXPECT_EQ(System_EngineValues().userKeyScheme, 1);
    ASSERT_EQ(Run(page, "SetEffect(7, 1, 2, 30, 40)"), "");
    EXPECT_EQ(engine->m_effectType, 7);
    EXPECT_EQ(engine->m_effectRect.h, 40);
    ASSERT_EQ(Run(page, "Exit()"), "");
    EXPECT_EQ(Sys_IsExitRequested(), 1);
    // The exit request is shared state that Exit sets, so it is cleared here so that it does not
    // carry over into later tests.
    Sys_ClearExitRequest();
}

// What GetMachineInfo answers is what the device reports through the shell's
// bridge: each kind reaches its own reading, texts arrive whole in UTF-8,
// and kinds the device has no reading for answer the empty text.
TEST_F(SystemEngineTest, MachineInfoIsWhatTheDeviceReports) {
    ObjCBridge bridge = ObjC();
    bridge.GetSignalLevel = [] { return 80; };
    bridge.GetBatteryState = [] { return 1; };
    bridge.GetBatteryLevel = [] { return 57; };
    bridge.GetIMEI = [] { return "356938035643809"; };
    bridge.GetIMSI = [] { return "460001234567890"; };
    bridge.GetNetworkProvider = [] { return "Carrier \xE4\xB8\xAD"; };
    // A reading the device does not have comes back as null, which GetMachineInfo answers with the
    // empty text.
    bridge.GetNetworkCode = []() -> const char* { return nullptr; };
    ObjC_Install(bridge);
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        check{
          {"signal", function() return GetMachineInfo(1) end, {"80"}},
          {"battery", function() return GetMachineInfo(2) end, {"1", "57"}},
          {"imei", function() return GetMachineInfo(4) end, {"356938035643809"}},
          {"imsi", function() return GetMachineInfo(5) end, {"460001234567890"}},
          {"provider", function() return GetMachineInfo(6) end, {"Carrier \228\184\173"}},
          {"no network code", function() return GetMachineInfo(7) end, {""}},
          {"kind 0", function() return GetMachineInfo(0) end, {""}},
          {"past the kinds", function() return GetMachineInfo(11) end, {""}},
          {"negative", function() return GetMachineInfo(-1) end, {""}},
        }
    )"),
              "");
    // The readings change with the device, not with the page.
    bridge.GetBatteryLevel = [] { return 12; };
    // The changed bridge has to be installed again. The page then reads 12 without being made
    // anew, so GetMachineInfo asks the bridge on each call. select(2, ...) takes the second of the
    // two values that kind 2 returns.
    ObjC_Install(bridge);
    EXPECT_EQ(Eval(page, "select(2, GetMachineInfo(2))"), "12");
}

}  // namespace
