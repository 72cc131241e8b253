// The drawing view's canvas and device state as the engine sees them through
// the bridge: rotations, the device following the canvas, network events and
// the host probe.
#include "shell/window/zerith_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/port/port_network.h"
#include "platform/port/sys_info.h"
#include "shell/services/network_monitor.h"
#include "support/event_recorder.h"
#include "support/shell_home.h"

namespace {
constexpr int kEventDevice = 4;
constexpr int kEventNetwork = 261;
using P = std::pair<int64_t, int64_t>;
}  // namespace

TEST(ZerithView, RotationSwapsTheCanvasAtTheNextFrameAndTheDeviceFollows) {
    testsupport::ShellHome home;
    testsupport::EventRecorder events;
    ZerithView& view = home.view();
    std::vector<bool> device;
    view.setDeviceFollower([&device](bool landscape) { device.push_back(landscape); });
    view.setCanvas(640, 1096, 40, false);
    Sys_RotateScreen(0);
    EXPECT_EQ(Sys_GetScreenWidth(), 640);  // queued for the frame
    view.rotateScreenOnTimer();
    EXPECT_EQ(Sys_GetScreenWidth(), 1136);
    EXPECT_EQ(Sys_GetScreenHeight(), 640);
    Sys_RotateScreen(0);  // already landscape: nothing
    view.rotateScreenOnTimer();
    Sys_RotateScreen(1);  // portrait at once
    EXPECT_EQ(Sys_GetScreenWidth(), 640);
    EXPECT_EQ(Sys_GetScreenHeight(), 1096);
    Sys_RotateScreen(1);  // already portrait: nothing
    Sys_RotateScreen(2);  // any other value toggles
    view.rotateScreenOnTimer();
    EXPECT_TRUE(view.landscape);
    EXPECT_EQ(events.of(kEventDevice), (std::vector<P>{{11, 0}, {11, 0}, {11, 0}}));
    EXPECT_EQ(device, (std::vector<bool>{true, false, true}));
}

TEST(ZerithView, NetworkChangesAreReportedAsEvents) {
    testsupport::ShellHome home;
    int64_t level = 0;
    Sys_GetInfo(1, &level, 1);
    EXPECT_EQ(level, 100);  // WLAN with full signal by default
    testsupport::EventRecorder events;
    home.view().reachabilityChanged(1);
    home.view().reachabilityChanged(0);
    EXPECT_EQ(events.of(kEventNetwork), (std::vector<P>{{7, 0x10001}, {1, 0}, {7, 0}, {-1, 0}}));
    // With a fixed network state the host probe answers from it.
    NetworkMonitor_SetOverride(0);
    EXPECT_EQ(Wlan_HaveLogin(nullptr), 1);
    NetworkMonitor_SetOverride(2);
    Wlan_HaveLogin(nullptr);
    EXPECT_EQ(events.of(kEventWlan), (std::vector<P>{{0, 0}, {0, 1}}));
}
