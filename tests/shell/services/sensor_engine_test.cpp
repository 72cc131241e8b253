// The sensor service on a fake industrial I/O folder: polled readings in the
// engine's units, thresholds per kind, restarts, failures and kinds outside
// 0..2.
#include "shell/services/sensor_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/port/port_request.h"
#include "shell/start/host_timers.h"
#include "support/fake_clock.h"
#include "support/shell_home.h"

namespace {

std::vector<std::vector<int64_t>> g_readings;

void Record(int64_t, int64_t kind, void*, int64_t x, int64_t y, int64_t z) {
    g_readings.push_back({kind, x, y, z});
}

class SensorEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_readings.clear();
        engine_->setIioRoot(home_.file("iio"));
        // An accelerometer whose raw counts are milli-g (scale in m/s^2 a
        // count), and a magnetometer in a second device.
        home_.write("iio/iio:device0/name", "accel\n");
        home_.write("iio/iio:device0/in_accel_scale", "0.00980665\n");
        Accelerate(0, 0, -1000);
        home_.write("iio/iio:device1/in_magn_x_raw", "100\n");
        home_.write("iio/iio:device1/in_magn_y_raw", "-20\n");
        home_.write("iio/iio:device1/in_magn_z_raw", "7\n");
    }
    void Accelerate(int x, int y, int z) {
        home_.write("iio/iio:device0/in_accel_x_raw", std::to_string(x) + "\n");
        home_.write("iio/iio:device0/in_accel_y_raw", std::to_string(y) + "\n");
        home_.write("iio/iio:device0/in_accel_z_raw", std::to_string(z) + "\n");
    }
    void Magnetise(int x) { home_.write("iio/iio:device1/in_magn_x_raw", std::to_string(x) + "\n"); }
    // One poll period.
    void Poll() {
        clock_.advance(kSensorPollMs);
        HostTimers_RunDue();
    }

    testsupport::FakeClock clock_;
    testsupport::ShellHome home_;
    SensorEngine* engine_ = SensorEngine::sharedInstance();
};

}  // namespace

TEST_F(SensorEngineTest, AccelerometerInTenthsOfGAboveItsThresholds) {
    ASSERT_NE(Sensor_Start(0, 0, nullptr, Record), nullptr);
    Sensor_SetAccuracy(0, 5, 5, 5);
    const struct {
        int x, y, z;  // milli-g
        bool reported;
    } steps[] = {
        {0, 0, -1000, true},    // the first reading always
        {400, 0, -1000, false},  // less than half a g on every axis
        {300, 200, -600, false},
        {500, 0, -1000, true},  // exactly the threshold counts
        {500, 0, -1000, false},
        {-270, 0, -1000, true},
    };
    size_t expected = 0;
    for (const auto& s : steps) {
        Accelerate(s.x, s.y, s.z);
        Poll();
        if (s.reported) ++expected;
        ASSERT_EQ(g_readings.size(), expected) << s.x << "," << s.y << "," << s.z;
    }
    EXPECT_EQ(g_readings[0], (std::vector<int64_t>{0, 0, 0, -10}));
    EXPECT_EQ(g_readings[2], (std::vector<int64_t>{0, -2, 0, -10}));  // -2.7 truncated

    // No poll between polls, and none once stopped.
    clock_.advance(kSensorPollMs - 1);
    Accelerate(2000, 0, 0);
    HostTimers_RunDue();
    EXPECT_EQ(g_readings.size(), expected);
    Sensor_Stop(0);
    Poll();
    Poll();
    EXPECT_EQ(g_readings.size(), expected);
    EXPECT_FALSE(engine_->isRunning(0));
}

TEST_F(SensorEngineTest, ARestartZeroesTheLastValuesButKeepsTheThresholds) {
    Sensor_Start(0, 0, nullptr, Record);
    Sensor_SetAccuracy(0, 100, 100, 100);
    Poll();
    ASSERT_EQ(g_readings.size(), 1u);
    EXPECT_EQ(engine_->last(0).valueZ, -10);
    Sensor_Stop(0);
    EXPECT_EQ(engine_->last(0).valueZ, -10);
    Sensor_Start(0, 0, nullptr, Record);
    EXPECT_EQ(engine_->last(0).valueZ, 0);
    EXPECT_EQ(engine_->last(0).thresholdZ, 100);
    Poll();  // far below the thresholds, but the first since the start
    EXPECT_EQ(g_readings.size(), 2u);

    // Starting a running kind again keeps its stream and its values.
    engine_->start(1);
    engine_->didUpdateDeviceMotion(3.14159265 / 2, -3.14159265 / 4, 0);
    engine_->start(1);
    EXPECT_FLOAT_EQ(engine_->last(1).valueX, 90);
}

TEST_F(SensorEngineTest, HeadingNeedsMoreThanItsThresholdAndStopsWithoutAMagnetometer) {
    Sensor_Start(2, 0, nullptr, Record);
    Sensor_SetAccuracy(2, 3, 3, 3);
    Poll();
    Magnetise(103);  // by 3: not more than 3
    Poll();
    Magnetise(104);
    Poll();
    ASSERT_EQ(g_readings.size(), 2u);
    EXPECT_EQ(g_readings[0], (std::vector<int64_t>{2, 100, -20, 7}));  // raw values
    EXPECT_EQ(g_readings[1], (std::vector<int64_t>{2, 104, -20, 7}));

    // The magnetometer goes away: the compass stops, the accelerometer is untouched.
    Sensor_Start(0, 0, nullptr, Record);
    home_.write("iio/iio:device1/in_magn_x_raw", "not a number\n");
    Poll();
    EXPECT_FALSE(engine_->isRunning(2));
    EXPECT_TRUE(engine_->isRunning(0));
}

TEST_F(SensorEngineTest, MotionIsInDegreesAndOtherKindsAreIgnored) {
    Sensor_Start(1, 0, nullptr, Record);
    engine_->inject(1, 3.14159265 / 2, -3.14159265 / 4, 0);
    ASSERT_EQ(g_readings.size(), 1u);
    EXPECT_EQ(g_readings[0], (std::vector<int64_t>{1, 90, -45, 0}));
    // Device motion has no source here: polls bring nothing.
    Poll();
    EXPECT_EQ(g_readings.size(), 1u);

    for (int kind : {-1, 3}) {
        engine_->start(kind);
        engine_->setAccuracy(kind, 9, 9, 9);
        engine_->inject(kind, 1, 1, 1);
        EXPECT_FALSE(engine_->isRunning(kind));
    }
    for (int kind : {0, 1, 2}) EXPECT_EQ(engine_->last(kind).thresholdX, 0) << kind;
    EXPECT_EQ(g_readings.size(), 1u);
}
