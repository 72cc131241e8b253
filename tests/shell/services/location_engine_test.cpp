// The location service: fixes from a stand-in for GeoClue on a private bus
// reach the engine in the fix record's order; without the service the fixed
// position serves, and without either updates stop; injected fixes, the last
// known fix, and stopping.
#include "shell/services/location_engine.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/port/port_request.h"
#include "shell/bridge/objc_device.h"
#include "support/fake_clock.h"
#include "support/fake_geoclue.h"
#include "support/private_bus.h"
#include "support/shell_home.h"
#include "support/time_zone.h"

namespace {

bool HasFix(void*) {
    return Location_GetLastKnown() != nullptr;
}
bool Stopped(void*) {
    return Location_GetState() == 0;
}

struct Expected {
    const char* time;
    int64_t accuracy, longitude, latitude, speed, course, altitude;
};

void ExpectFix(const Expected& e) {
    const LocationFix* fix = Location_GetLastKnown();
    ASSERT_NE(fix, nullptr);
    EXPECT_STREQ(fix->time, e.time);
    EXPECT_EQ(fix->accuracy, e.accuracy);
    EXPECT_EQ(fix->longitude, e.longitude);
    EXPECT_EQ(fix->latitude, e.latitude);
    EXPECT_EQ(fix->speed, e.speed);
    EXPECT_EQ(fix->course, e.course);
    EXPECT_EQ(fix->altitude, e.altitude);
}

class LocationEngineTest : public ::testing::Test {
protected:
    testsupport::ScopedTimeZone zone_{"UTC0"};
    testsupport::FakeClock clock_;
    testsupport::ShellHome home_;
    LocationEngine* engine_ = LocationEngine::sharedInstance();
};

}  // namespace

TEST_F(LocationEngineTest, FixesFromTheLocationServiceInTheRecordsOrder) {
    testsupport::PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << bus.error();
    // 2015-01-01 00:00:00 UTC; heading and speed as the service gives them.
    testsupport::FakeGeoClue service(bus.address(),
                                     {39.916527, 116.397128, 5.5, 43.7, 1.9, 270.2, 1420070400});
    ASSERT_TRUE(service.ok());
    EXPECT_EQ(Location_Start(), 1);
    EXPECT_EQ(Location_GetState(), 1);
    ASSERT_TRUE(testsupport::IterateGLibUntil(HasFix, nullptr));
    ExpectFix({"2015-01-01 00:00:00", 5, 116397128, 39916527, 1, 270, 43});
    EXPECT_TRUE(service.started());

    // Every further fix follows, an unknown altitude as 0.
    service.Move({-33.8675, 151.2070, 12, -1.7976931348623157e308, -1, -1, 1420070461});
    ASSERT_TRUE(testsupport::IterateGLibUntil(
        [](void*) {
            const LocationFix* fix = Location_GetLastKnown();
            return fix && fix->latitude < 0;
        },
        nullptr));
    ExpectFix({"2015-01-01 00:01:01", 12, 151207000, -33867500, -1, -1, 0});

    // Stopped: the client is given back to the service; the last fix is
    // still known.
    EXPECT_EQ(Location_Stop(), 1);
    EXPECT_EQ(Location_GetState(), 0);
    ASSERT_TRUE(testsupport::IterateGLibUntil(
        [](void* fake) {
            const auto& calls = static_cast<testsupport::FakeGeoClue*>(fake)->calls();
            return !calls.empty() && calls.back() == "DeleteClient";
        },
        &service));
    ExpectFix({"2015-01-01 00:01:01", 12, 151207000, -33867500, -1, -1, 0});
}

TEST_F(LocationEngineTest, WithoutTheServiceTheFixedPositionServesElseUpdatesStop) {
    testsupport::PrivateBus bus;  // a bus on which nobody offers locations
    ASSERT_TRUE(bus.ok()) << bus.error();
    LocationReading fixed;
    fixed.latitude = 51.5;
    fixed.longitude = -0.125;
    fixed.accuracy = 30;
    engine_->setFixedPosition(fixed);
    EXPECT_EQ(Location_Start(), 1);
    ASSERT_TRUE(testsupport::IterateGLibUntil(HasFix, nullptr));
    // Stamped with the engine's clock (the fake clock's fixed moment).
    ExpectFix({"2026-12-10 21:49:17", 30, -125000, 51500000, -1, -1, 0});
    EXPECT_EQ(Location_GetState(), 1);
    EXPECT_EQ(Location_Stop(), 1);

    engine_->setFixedPosition(std::nullopt);
    Location_Start();
    ASSERT_TRUE(testsupport::IterateGLibUntil(Stopped, nullptr));  // a location error
}

TEST_F(LocationEngineTest, InjectedFixesTheLastKnownFixAndStopping) {
    EXPECT_EQ(Location_GetLastKnown(), nullptr);  // no fix yet: nothing delivered
    EXPECT_EQ(Location_Stop(), 1);                // not running: YES
    EXPECT_EQ(Location_IsReady(), 1);
    LocationReading fix;
    fix.time = 1420070400;
    fix.longitude = 116.397128;
    fix.latitude = 39.916527;
    engine_->locationManagerDidUpdateToLocation(fix);
    EXPECT_NE(Location_GetLastKnown(), nullptr);  // the shell hands over its last fix
    engine_->setEnabled(false);
    EXPECT_EQ(Location_Start(), 1);  // it runs, though the device says it is off
    EXPECT_EQ(objC_GPS_Start(), 0);
    EXPECT_EQ(Location_Stop(), 0);  // disabled services keep running
    EXPECT_EQ(Location_GetState(), 1);
    engine_->setEnabled(true);
    EXPECT_EQ(Location_Stop(), 1);
    EXPECT_EQ(Location_GetState(), 0);
    Location_Start();
    engine_->locationManagerDidFailWithError("gone");
    EXPECT_EQ(Location_GetState(), 0);
}
