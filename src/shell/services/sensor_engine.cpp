/*
 * Delivers accelerometer, device-motion and heading readings to the engine through one shared
 * instance. start marks a kind as running and, for the two polled kinds, schedules a host-timer
 * poll. poll reads the industrial I/O source and feeds the same callbacks that inject uses. Every
 * callback goes through report, which filters readings by threshold before Sensor_Dispatch. Each
 * kind keeps a started flag, a fired flag and a SensorValue record. A generation counter lets
 * reset invalidate polls that were already queued.
 */
#include "shell/services/sensor_engine.h"

#include <cmath>

#include "platform/base/log.h"
#include "platform/port/port_request.h"
#include "shell/bridge/objc_device.h"
#include "shell/start/host_timers.h"

namespace {

constexpr int kGravity = 0;
constexpr int kMotion = 1;
constexpr int kHeading = 2;

// Example: a threshold of 5000000000 becomes INT32_MAX.
int32_t ClampThreshold(int64_t v) {
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

}  // namespace

SensorEngine* SensorEngine::sharedInstance() {
    static SensorEngine* engine = new SensorEngine();
    return engine;
}

// Choosing pointers to one kind's flags and record lets a single path serve all three kinds; an
// unknown kind returns before anything changes.
void SensorEngine::start(int kind) {
    bool* started = nullptr;
    bool* fired = nullptr;
    SensorValue* last = nullptr;
    if (kind == kGravity) {
        started = &__gravityStarted, fired = &__gravityFired, last = &lastGravity;
    } else if (kind == kMotion) {
        started = &__motionStarted, fired = &__motionFired, last = &lastMotion;
    } else if (kind == kHeading) {
        started = &__headingStarted, fired = &__headingFired, last = &lastHeading;
    } else {
        return;
    }
    // A running kind keeps its stream and its last values.
    if (*started) return;
    *started = true;
    *fired = false;
    last->valueX = last->valueY = last->valueZ = 0;
    // Lets a missing accelerometer be logged once again on every new start.
    if (kind == kGravity) accelMissingLogged_ = false;
    // Device motion has no polled source, so it only receives injected readings. pollScheduled_
    // keeps the two polled kinds to one shared timer.
    if (kind != kMotion) schedulePoll();
}

// Only the started flag is cleared: a pending poll still fires once but finds nothing to read, and
// the fired flag and values stay until the next start resets them.
void SensorEngine::stop(int kind) {
    if (kind == kGravity) __gravityStarted = false;
    if (kind == kMotion) __motionStarted = false;
    if (kind == kHeading) __headingStarted = false;
}

// Thresholds survive stop and start, because start zeroes only the values.
void SensorEngine::setAccuracy(int kind, int64_t x, int64_t y, int64_t z) {
    SensorValue* record = kind == kGravity ? &lastGravity
                          : kind == kMotion ? &lastMotion
                          : kind == kHeading ? &lastHeading
                                             : nullptr;
    if (!record) return;
    record->thresholdX = ClampThreshold(x);
    record->thresholdY = ClampThreshold(y);
    record->thresholdZ = ClampThreshold(z);
}

void SensorEngine::report(int kind, bool* started, bool* fired, SensorValue* last,
                          const double v[3]) {
    if (!*started) return;
    const double values[3] = {last->valueX, last->valueY, last->valueZ};
    const double thresholds[3] = {double(last->thresholdX), double(last->thresholdY),
                                  double(last->thresholdZ)};
    // Until a kind has fired once, any reading passes. After that, one axis is enough. Example:
    // with threshold 5 and last value 10, a reading of 15 passes for gravity (5 >= 5) but not for
    // heading, which needs more than 5. With threshold 0, gravity passes every reading, while
    // heading passes only a real change.
    bool reported = !*fired;
    for (int i = 0; i < 3 && !reported; ++i) {
        double change = std::fabs(v[i] - values[i]);
        reported = kind == kHeading ? change > thresholds[i] : change >= thresholds[i];
    }
    if (!reported) return;
    // Values are stored as float, so later comparisons use the rounded value.
    last->valueX = static_cast<float>(v[0]);
    last->valueY = static_cast<float>(v[1]);
    last->valueZ = static_cast<float>(v[2]);
    *fired = true;
    Sensor_Dispatch(kind, last->valueX, last->valueY, last->valueZ);
}

void SensorEngine::accelerometerDidAccelerate(double x, double y, double z) {
    // Converts g to tenths of g; for example 0.98 becomes 9.8.
    const double v[3] = {x * 10, y * 10, z * 10};
    report(kGravity, &__gravityStarted, &__gravityFired, &lastGravity, v);
}

void SensorEngine::didUpdateDeviceMotion(double yaw, double pitch, double roll) {
    // Converts radians to degrees; 1.5708 becomes about 90.
    const double toDegrees = 180 / 3.14159265;
    const double v[3] = {yaw * toDegrees, pitch * toDegrees, roll * toDegrees};
    report(kMotion, &__motionStarted, &__motionFired, &lastMotion, v);
}

void SensorEngine::locationManagerDidUpdateHeading(double x, double y, double z) {
    const double v[3] = {x, y, z};
    report(kHeading, &__headingStarted, &__headingFired, &lastHeading, v);
}

void SensorEngine::locationManagerDidFailWithError(const char* description) {
    // After this, poll no longer reads the magnetometer, so a failed read stops heading until the
    // next start.
    __headingStarted = false;
    Sys_Log(kLogWarning, "locationManager::didFailWithError %s", description ? description : "");
}

// Injected readings take the same path as real ones, so they are dropped while the kind is stopped
// and are subject to its thresholds.
void SensorEngine::inject(int kind, double x, double y, double z) {
    if (kind == kGravity) accelerometerDidAccelerate(x, y, z);
    if (kind == kMotion) didUpdateDeviceMotion(x, y, z);
    if (kind == kHeading) locationManagerDidUpdateHeading(x, y, z);
}

bool SensorEngine::isRunning(int kind) const {
    return kind == kGravity ? __gravityStarted
           : kind == kMotion ? __motionStarted
           : kind == kHeading ? __headingStarted
                              : false;
}

// Any kind other than 1 or 2 gets the gravity record.
const SensorValue& SensorEngine::last(int kind) const {
    return kind == kMotion ? lastMotion : kind == kHeading ? lastHeading : lastGravity;
}

void SensorEngine::setIioRoot(const std::string& root) { source_.SetRoot(root); }

void SensorEngine::reset() {
    // The next generation is captured before the assignment, because the assignment zeroes
    // generation_. Restoring it afterwards makes older timer callbacks see a mismatch and return
    // without polling.
    const uint64_t generation = generation_ + 1;
    *this = SensorEngine();
    generation_ = generation;
}

void SensorEngine::schedulePoll() {
    if (pollScheduled_) return;
    pollScheduled_ = true;
    const uint64_t generation = generation_;
    // The lambda captures this, which stays valid because the shared instance is never deleted.
    HostTimers_After(kSensorPollMs, [this, generation] {
        if (generation != generation_) return;
        // The flag is cleared before poll runs so that poll can schedule the next round.
        pollScheduled_ = false;
        poll();
    });
}

void SensorEngine::poll() {
    double v[3];
    if (__gravityStarted) {
        if (source_.ReadAcceleration(v)) {
            accelerometerDidAccelerate(v[0], v[1], v[2]);
        } else if (!accelMissingLogged_) {
            accelMissingLogged_ = true;
            Sys_Log(kLogWarning, "no accelerometer under %s", source_.root().c_str());
        }
    }
    if (__headingStarted) {
        if (source_.ReadMagneticField(v))
            locationManagerDidUpdateHeading(v[0], v[1], v[2]);
        else
            locationManagerDidFailWithError("no magnetometer");
    }
    // Polling continues only while a polled kind is running.
    if (__gravityStarted || __headingStarted) schedulePoll();
}

void objC_StartSensorListener(int kind) { SensorEngine::sharedInstance()->start(kind); }

void objC_UnRegisterSensorEvent(int kind) { SensorEngine::sharedInstance()->stop(kind); }

void objC_SetSensorAccuracy(int kind, int64_t x, int64_t y, int64_t z) {
    SensorEngine::sharedInstance()->setAccuracy(kind, x, y, z);
}
