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
        Sprite_ResetScale();
        SetScreen(c.screenW, c.screenH);
        ASSERT_EQ(Run(page, std::string("StartAPP('demo', ") + c.args + ")"), "") << c.args;
        EXPECT_FLOAT_EQ(Sprite_GetScale(), c.scale) << c.args;
        EXPECT_FLOAT_EQ(Sprite_GetFontScale(), c.fontScale) << c.args;
        EXPECT_EQ(Eval(page, "GetAppName()"), "demo") << c.args;
    }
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
    engine->m_cleanBarFlag = 1;
    engine->m_cleanBarHeight = 40;
    CScript* page = NewHost();
    ASSERT_EQ(Run(page, "StartAPP('demo', 640, 1136)"), "");
    EXPECT_FLOAT_EQ(Sprite_GetScale(), 1.0f);  // min(640, 1096 + 40) / 640
}

TEST_F(SystemEngineTest, StartAppRefusesNamesThatLeaveTheModuleFolder) {
    CScript* page = NewHost();
    ASSERT_EQ(Run(page, "StartAPP('demo')"), "");
    for (const char* name : {"../x", "a/b", "a\\\\b", "C:x", "..", ""}) {
        ASSERT_EQ(Run(page, std::string("StartAPP('") + name + "', 320, 480)"), "") << name;
        EXPECT_EQ(Eval(page, "GetAppName()"), "demo") << name;
        EXPECT_FLOAT_EQ(Sprite_GetScale(), 1.0f) << name;
    }
}

TEST_F(SystemEngineTest, StopAppIgnoresLetterCaseAndOtherNames) {
    CScript* page = NewHost();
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
    EXPECT_EQ(Run(page, R"(
        SetSystemInterval(3)
        SetRefreshInterval(7)
        IsUserKeyScheme(2)
        SetDownloadImage(5)
        PageChanged()
        SetEffect(5)
        SetSupportCleanBar(1, 20)
        check{
          {"machine info 2", function() return GetMachineInfo(2) end, {"0", "100"}},
          {"machine info 11", function() return GetMachineInfo(11) end, {""}},
          {"machine info -1", function() return GetMachineInfo(-1) end, {""}},
          {"machine info 0", function() return GetMachineInfo(0) end, {""}},
          {"machine info 8", function() return GetMachineInfo(8) end, {"0"}},
          {"machine info 3", function() return GetMachineInfo(3) end, {""}},
          {"install", function() return InstallApp("MODULE:\\x.zip") end, {0}},
          {"passive", function() return AppPassiveStart() end, {false}},
          {"write logs", function() return WriteLogs(8, "%s%n") end, {}},
          {"monitor 3 args", function() return MonitorStart(1, 10, 0) end, {0}},
          {"start param", function() return GetAppStartParamString() end, {""}},
          {"tick", function() return type(GetTickTime()) end, {"number"}},
        }
        expect_error("write logs level", function() WriteLogs("x", "y") end, "number expected")
    )"),
              "");
    EXPECT_EQ(engine->m_tickInterval, 3);
    EXPECT_EQ(engine->m_pageChanged, 1);
    EXPECT_EQ(engine->m_effectType, 5);
    EXPECT_EQ(engine->m_effectRect.w, 0);
    EXPECT_EQ(engine->m_cleanBarFlag, 1);
    EXPECT_EQ(engine->m_cleanBarHeight, 20);
    EXPECT_EQ(System_EngineValues().refreshInterval, 7);
    EXPECT_EQ(System_EngineValues().userKeyScheme, 1);
    ASSERT_EQ(Run(page, "SetEffect(7, 1, 2, 30, 40)"), "");
    EXPECT_EQ(engine->m_effectType, 7);
    EXPECT_EQ(engine->m_effectRect.h, 40);
    ASSERT_EQ(Run(page, "Exit()"), "");
    EXPECT_EQ(Sys_IsExitRequested(), 1);
    Sys_ClearExitRequest();
}

}  // namespace
