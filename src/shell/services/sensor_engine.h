#pragma once
// Sensor and location services fed by the host: the host (or a test) injects
// raw readings and location fixes; the services apply the thresholds and
// report to the engine on the main thread, as the device's services do.
#include <cstdint>

// A raw reading: kind 0 acceleration in g, kind 1 yaw, pitch and roll in
// radians, kind 2 raw heading values. Reported when the kind runs and any
// axis changed by at least its threshold (heading: by more), or first.
void SensorEngine_Reading(int kind, double x, double y, double z);
// A compass failure: heading updates stop.
void SensorEngine_HeadingFailed();
bool SensorEngine_IsRunning(int kind);
void SensorEngine_Reset();

// Whether location services are enabled (they are by default).
void LocationEngine_SetEnabled(bool enabled);
// A fix: time in seconds since 1970, accuracy in metres, degrees, speed,
// course and altitude. It becomes the last known fix and reaches the engine
// while updates run.
void LocationEngine_Fix(int64_t time, double accuracy, double longitude, double latitude,
                        double speed, double course, double altitude);
// A location failure: updates stop.
void LocationEngine_Failed();
void LocationEngine_Reset();
