// The drawing view and the root view controller the bridge reaches: before they
// are registered every bridge function that needs them does nothing and
// answers 0; once registered they answer from them.
#include "shell/bridge/registered_views.h"

#include <gtest/gtest.h>

#include "platform/port/port_network.h"
#include "platform/port/sys_info.h"
#include "shell/bridge/objc_device.h"
#include "shell/bridge/shell_bridge.h"
#include "shell/services/network_monitor.h"
#include "shell/window/launcher_view_controller.h"
#include "shell/window/zerith_view.h"
#include "support/event_recorder.h"
#include "support/shell_home.h"

TEST(RegisteredViews, BridgeCallsBeforeRegistrationAnswerNothing) {
    testsupport::ShellHome home;
    ZerithView& view = home.view();
    view.setCanvas(640, 1096, 40, false);
    objC_SetDrawingView(nullptr);
    objC_SetViewController(nullptr);
    testsupport::EventRecorder events;
    const char16_t text[] = u"typed";

    auto everyCall = [&] {
        objC_RotateScreen(0);
        Shell_AfterTick();
        objC_StartWiFi();
        objC_StartEditInput(1, 20, 0, text, 0, 0, 0, 0, 0);
        objC_SetEditText("changed");
        objC_SetEditSelection(2);
    };
    EXPECT_EQ(Sys_GetScreenWidth(), 0);
    EXPECT_EQ(Sys_GetScreenHeight(), 0);
    EXPECT_EQ(objC_GetSignalLevel(), 0);
    EXPECT_EQ(objC_GetBatteryLevel(), 0);
    EXPECT_EQ(objC_GetBatteryState(), 0);
    everyCall();
    EXPECT_FALSE(view.landscape);
    EXPECT_TRUE(events.of(kEventWlan).empty());
    EXPECT_FALSE(home.controller().isEditing());

    objC_SetDrawingView(&view);
    objC_SetViewController(&home.controller());
    EXPECT_EQ(Sys_GetScreenWidth(), 640);
    EXPECT_EQ(Sys_GetScreenHeight(), 1096);
    EXPECT_EQ(objC_GetSignalLevel(), 100);
    EXPECT_EQ(objC_GetBatteryLevel(), 100);  // no battery listed: full
    NetworkMonitor_SetOverride(2);  // the host probe answers from it, at once
    everyCall();
    EXPECT_TRUE(view.landscape);
    EXPECT_EQ(Sys_GetScreenWidth(), 1136);
    EXPECT_EQ(events.of(kEventWlan).size(), 1u);
    EXPECT_TRUE(home.controller().isEditing());
    EXPECT_EQ(home.controller().textUtf8(), "changed");
    EXPECT_EQ(home.controller().caret(), 2);
}
