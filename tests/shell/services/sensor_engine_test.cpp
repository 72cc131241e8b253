// Sensor thresholds and location fixes fed by the host, reaching the port's
// callbacks as the device's services report them.
#include "shell/services/sensor_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/port/port_request.h"
#include "support/shell_home.h"
#include "support/time_zone.h"

namespace {

std::vector<std::vector<int64_t>> g_readings;

void Record(int64_t, int64_t kind, void*, int64_t x, int64_t y, int64_t z) {
    g_readings.push_back({kind, x, y, z});
}

}  // namespace

TEST(SensorEngine, AccelerometerThresholdsInTenthsOfG) {
    testsupport::ShellHome home;
    g_readings.clear();
    ASSERT_NE(Sensor_Start(0, 0, nullptr, Record), nullptr);
    Sensor_SetAccuracy(0, 5, 5, 5);
    const struct {
        double x, y, z;
        bool reported;
    } steps[] = {
        {0.0, 0.0, -1.0, true},   // the first reading always
        {0.4, 0.0, -1.0, false},  // less than half a g on every axis
        {0.3, 0.2, -0.6, false},
        {0.5, 0.0, -1.0, true},   // exactly the threshold counts
        {0.5, 0.0, -1.0, false},
        {-0.27, 0.0, -1.0, true},
    };
    size_t expected = 0;
    for (const auto& s : steps) {
        SensorEngine_Reading(0, s.x, s.y, s.z);
        if (s.reported) ++expected;
        ASSERT_EQ(g_readings.size(), expected) << s.x << "," << s.y << "," << s.z;
    }
    EXPECT_EQ(g_readings[0], (std::vector<int64_t>{0, 0, 0, -10}));
    EXPECT_EQ(g_readings[2], (std::vector<int64_t>{0, -2, 0, -10}));  // -2.7 truncated
}

TEST(SensorEngine, HeadingNeedsMoreThanItsThresholdAndMotionIsInDegrees) {
    testsupport::ShellHome home;
    g_readings.clear();
    Sensor_Start(2, 0, nullptr, Record);
    Sensor_SetAccuracy(2, 3, 3, 3);
    SensorEngine_Reading(2, 10, 10, 10);
    SensorEngine_Reading(2, 13, 10, 10);  // by 3: not more than 3
    SensorEngine_Reading(2, 13.5, 10, 10);
    EXPECT_EQ(g_readings.size(), 2u);
    SensorEngine_HeadingFailed();
    SensorEngine_Reading(2, 100, 100, 100);
    EXPECT_EQ(g_readings.size(), 2u);

    g_readings.clear();
    Sensor_Start(1, 0, nullptr, Record);
    SensorEngine_Reading(1, 3.14159265 / 2, -3.14159265 / 4, 0);
    ASSERT_EQ(g_readings.size(), 1u);
    EXPECT_EQ(g_readings[0], (std::vector<int64_t>{1, 90, -45, 0}));
}

TEST(SensorEngine, StoppedKindsReportNothingAndRestartsReportFirstReadings) {
    testsupport::ShellHome home;
    g_readings.clear();
    Sensor_Start(0, 0, nullptr, Record);
    Sensor_SetAccuracy(0, 100, 100, 100);
    SensorEngine_Reading(0, 1, 1, 1);
    Sensor_Stop(0);
    EXPECT_FALSE(SensorEngine_IsRunning(0));
    SensorEngine_Reading(0, 5, 5, 5);
    Sensor_Start(0, 0, nullptr, Record);
    SensorEngine_Reading(0, 1, 1, 1);  // thresholds kept, but the first reading counts
    EXPECT_EQ(g_readings.size(), 2u);
    for (int kind : {-1, 3}) {
        SensorEngine_Reading(kind, 1, 1, 1);
        EXPECT_FALSE(SensorEngine_IsRunning(kind));
    }
}

TEST(LocationEngine, FixesWhileRunningAndTheLastKnownFix) {
    testsupport::ScopedTimeZone zone("UTC0");
    testsupport::ShellHome home;
    Location_GetLastKnown();
    EXPECT_EQ(Location_GetLastKnown(), nullptr);  // no fix yet: nothing delivered
    EXPECT_EQ(Location_IsReady(), 1);
    LocationEngine_Fix(1420070400, 5.5, 116.397128, 39.916527, 1.9, 270.2, 43.7);
    EXPECT_NE(Location_GetLastKnown(), nullptr);  // the shell hands over its last fix
    EXPECT_EQ(Location_Start(), 1);
    LocationEngine_Fix(1420070401, 6, -0.5, 51.5, 0, 0, -10.9);
    const LocationFix* fix = Location_GetLastKnown();
    ASSERT_NE(fix, nullptr);
    EXPECT_STREQ(fix->time, "2015-01-01 00:00:01");
    EXPECT_EQ(fix->longitude, -500000);
    EXPECT_EQ(fix->latitude, 51500000);
    EXPECT_EQ(fix->altitude, -10);
    EXPECT_EQ(Location_GetState(), 1);
    LocationEngine_SetEnabled(false);
    EXPECT_EQ(Location_Stop(), 0);  // disabled services keep running
    LocationEngine_SetEnabled(true);
    EXPECT_EQ(Location_Stop(), 1);
    EXPECT_EQ(Location_GetState(), 0);
    LocationEngine_Fix(1420070402, 1, 1, 1, 1, 1, 1);
    Location_Start();
    LocationEngine_Failed();
    EXPECT_EQ(Location_GetState(), 0);
}
