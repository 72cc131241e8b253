#pragma once
// The sensor service behind objC_StartSensorListener,
// objC_UnRegisterSensorEvent and objC_SetSensorAccuracy. Kinds: 0
// accelerometer, 1 device motion, 2 heading; any other kind is ignored.
//
// A reading of a running kind is reported to the engine (Sensor_Dispatch)
// when, on any axis, it moved from the last reported value by at least the
// kind's threshold (heading: by more than it), or when nothing was reported
// since the kind started; a start zeroes the last values, so the first
// reading after it always counts. Units: kind 0 tenths of g, kind 1 degrees
// of yaw, pitch and roll, kind 2 the magnetometer's raw values.
//
// Sources: the accelerometer and the magnetometer of the industrial I/O
// devices (iio_sensors.h), polled every 100 ms while their kind runs. Device
// motion has no source here; the input script's "sensor" command injects
// readings of any kind. Main thread; polls run from the host timers.
#include <cstdint>
#include <string>

#include "shell/services/iio_sensors.h"

// One kind's last reported reading and its thresholds.
struct SensorValue {
    float valueX = 0;
    float valueY = 0;
    float valueZ = 0;
    int32_t thresholdX = 0;
    int32_t thresholdY = 0;
    int32_t thresholdZ = 0;
};

constexpr uint32_t kSensorPollMs = 100;

class SensorEngine {
public:
    // Made on first use, kept for the life of the process.
    static SensorEngine* sharedInstance();

    void start(int kind);
    void stop(int kind);
    // Thresholds of a kind, cut to 32 bits.
    void setAccuracy(int kind, int64_t x, int64_t y, int64_t z);

    // Readings as their sources give them: acceleration in g, the device's
    // attitude in radians, the raw geomagnetic values.
    void accelerometerDidAccelerate(double x, double y, double z);
    void didUpdateDeviceMotion(double yaw, double pitch, double roll);
    void locationManagerDidUpdateHeading(double x, double y, double z);
    // The compass failed: heading updates stop.
    void locationManagerDidFailWithError(const char* description);
    // A reading of a kind in its source's units (the input script).
    void inject(int kind, double x, double y, double z);

    bool isRunning(int kind) const;
    // The record of a valid kind.
    const SensorValue& last(int kind) const;

    // The folder listing the industrial I/O devices (empty: the system's).
    void setIioRoot(const std::string& root);
    // Nothing running, every record zeroed, the default folder (tests).
    void reset();

private:
    SensorEngine() = default;
    // Reports v when the kind's thresholds let it through.
    void report(int kind, bool* started, bool* fired, SensorValue* last, const double v[3]);
    void schedulePoll();
    void poll();

    bool __gravityStarted = false;
    bool __motionStarted = false;
    bool __headingStarted = false;
    bool __gravityFired = false;
    bool __motionFired = false;
    bool __headingFired = false;
    SensorValue lastGravity;
    SensorValue lastMotion;
    SensorValue lastHeading;

    IioSensors source_;
    bool pollScheduled_ = false;
    bool accelMissingLogged_ = false;
    // Polls scheduled before a reset are dropped.
    uint64_t generation_ = 0;
};
