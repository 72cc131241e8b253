// Due notices as desktop notifications: a private session bus with a fake
// notification service that records Notify and plays the user's click.
#include "shell/services/notification_engine.h"

#include <gtest/gtest.h>

#include "platform/port/port_services.h"
#include "shell/bridge/shell_bridge.h"
#include "support/event_recorder.h"
#include "support/fake_clock.h"
#include "support/fake_geoclue.h"
#include "support/fake_notifications.h"
#include "support/private_bus.h"
#include "support/shell_home.h"

namespace {

// Carries the recorder and the target count through the void pointer that IterateGLibUntil hands
// to Arrived.
struct Wait {
    const testsupport::EventRecorder* events;
    size_t count;
};

// Uses at least rather than exactly, so an extra event of kind 264 ends the wait instead of
// stalling it.
bool Arrived(void* data) {
    auto* w = static_cast<Wait*>(data);
    return w->events->of(264).size() >= w->count;
}

}  // namespace

TEST(Notifications, DueNoticesAreShownAndOpenedByTheirAction) {
    testsupport::PrivateBus bus(testsupport::BusKind::kSession);
    if (!bus.ok())
        GTEST_SKIP() << "no private bus (is the package dbus installed?): " << bus.error();
    testsupport::FakeNotifications server(bus.address());
    ASSERT_TRUE(server.ok());
    testsupport::FakeClock clock;
    testsupport::ShellHome home;
    testsupport::EventRecorder events;
    // The check follows FakeNotifications, so the engine has to find the fake service on the
    // private bus.
    EXPECT_TRUE(NotificationEngine::sharedInstance()->serviceAvailable());

    Sys_AppendAppointment(u"a", u"5", u"Time to go", u"http://link/a");
    Sys_AppendAppointment(u"b", u"6", u"No link here", u"");
    Sys_AppendAppointment(u"c", u"7", u"Cancelled", u"x");
    Sys_AppendAppointment(u"c", u"8", u"Cancelled too", u"y");
    Sys_DeleteAppointment(u"c");  // one delete, both of that id
    // Ten seconds past the start puts every appended appointment past due before the single tick
    // below.
    clock.advance(10 * 1000);
    Shell_BeforeTick();
    std::vector<testsupport::NotifyCall> calls = server.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].body, "Time to go");
    EXPECT_EQ(calls[1].body, "No link here");
    ASSERT_GE(calls[0].actions.size(), 2u);
    EXPECT_EQ(calls[0].actions[0], "default");
    EXPECT_TRUE(events.of(264).empty());  // shown, not yet opened
    EXPECT_FALSE(home.exists("Documents/File/umpush.txt"));

    // The click travels over the bus, so its effect is only seen after the GLib loop has run.
    server.Invoke(calls[0].id, "default");
    Wait first{&events, 1};
    ASSERT_TRUE(testsupport::IterateGLibUntil(Arrived, &first));
    EXPECT_EQ(events.of(264), (std::vector<std::pair<int64_t, int64_t>>{{0, 0}}));
    EXPECT_EQ(home.read("Documents/File/umpush.txt"), "http://link/a");

    server.Invoke(calls[1].id, "default");
    // The count rises to 2 here: a click on a notice without a link is still recorded.
    Wait second{&events, 2};
    ASSERT_TRUE(testsupport::IterateGLibUntil(Arrived, &second));
    EXPECT_EQ(home.read("Documents/File/umpush.txt"), "http://link/a");  // an empty link: untouched
    // The notices already shown for a and b are not sent again on a later tick either.
    Shell_BeforeTick();
    EXPECT_EQ(server.calls().size(), 2u);  // the cancelled ones never come
}
