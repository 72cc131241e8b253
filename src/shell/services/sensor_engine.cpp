#include "shell/services/sensor_engine.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/base/log.h"
#include "platform/port/port_request.h"
#include "shell/bridge/objc_device.h"

namespace {

struct SensorValue {
    float value[3] = {0, 0, 0};
    int32_t threshold[3] = {0, 0, 0};
};

struct SensorState {
    bool started[kSensorKinds] = {};
    bool fired[kSensorKinds] = {};
    SensorValue last[kSensorKinds];
};

SensorState& Sensors() {
    static SensorState state;
    return state;
}

bool ValidKind(int kind) { return kind >= 0 && kind < kSensorKinds; }

int32_t ClampThreshold(int64_t v) {
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

struct LocationState {
    bool enabled = true;
    bool running = false;
    bool hasFix = false;
    int64_t time = 0;
    double values[6] = {};  // accuracy, longitude, latitude, speed, course, altitude
};

LocationState& Location() {
    static LocationState state;
    return state;
}

int64_t ToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483648LL;
    return static_cast<int64_t>(v);
}

void Deliver() {
    LocationState& l = Location();
    time_t t = static_cast<time_t>(l.time);
    struct tm local;
    char text[80] = "";  // room for any int fields, so the compiler sees no cut
    if (localtime_r(&t, &local))
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    Location_Deliver(text, ToInt32(l.values[0]), ToInt32(l.values[1] * 1000000.0),
                     ToInt32(l.values[2] * 1000000.0), ToInt32(l.values[3]), ToInt32(l.values[4]),
                     ToInt32(l.values[5]));
}

}  // namespace

void objC_StartSensorListener(int kind) {
    if (!ValidKind(kind)) return;
    SensorState& s = Sensors();
    if (s.started[kind]) return;
    s.started[kind] = true;
    s.fired[kind] = false;
    for (float& v : s.last[kind].value) v = 0;
}

void objC_UnRegisterSensorEvent(int kind) {
    if (ValidKind(kind)) Sensors().started[kind] = false;
}

void objC_SetSensorAccuracy(int kind, int64_t x, int64_t y, int64_t z) {
    if (!ValidKind(kind)) return;
    int32_t* t = Sensors().last[kind].threshold;
    t[0] = ClampThreshold(x);
    t[1] = ClampThreshold(y);
    t[2] = ClampThreshold(z);
}

void SensorEngine_Reading(int kind, double x, double y, double z) {
    if (!ValidKind(kind)) return;
    SensorState& s = Sensors();
    if (!s.started[kind]) return;
    double v[3] = {x, y, z};
    if (kind == 0) {
        for (double& a : v) a *= 10;
    } else if (kind == 1) {
        for (double& a : v) a = a * 180 / 3.14159265;
    }
    SensorValue& last = s.last[kind];
    bool report = !s.fired[kind];
    for (int i = 0; i < 3 && !report; ++i) {
        double change = std::fabs(v[i] - last.value[i]);
        double threshold = last.threshold[i];
        report = kind == 2 ? change > threshold : change >= threshold;
    }
    if (!report) return;
    for (int i = 0; i < 3; ++i) last.value[i] = static_cast<float>(v[i]);
    s.fired[kind] = true;
    Sensor_Dispatch(kind, last.value[0], last.value[1], last.value[2]);
}

void SensorEngine_HeadingFailed() {
    Sensors().started[2] = false;
    Sys_Log(kLogWarning, "locationManager::didFailWithError %s", "heading unavailable");
}

bool SensorEngine_IsRunning(int kind) { return ValidKind(kind) && Sensors().started[kind]; }
void SensorEngine_Reset() { Sensors() = SensorState{}; }

int objC_Is_GPSReady() { return Location().enabled ? 1 : 0; }

int objC_GPS_Start() {
    Location().running = true;
    return objC_Is_GPSReady();
}

int objC_GPS_Stop() {
    LocationState& l = Location();
    if (!l.running) return 1;
    if (!l.enabled) return 0;  // as on the device: disabled services keep running
    l.running = false;
    return 1;
}

int objC_GPS_GetState() { return Location().running ? 1 : 0; }

void objC_GPS_GetLastKnownData() {
    if (Location().hasFix) Deliver();
}

void LocationEngine_SetEnabled(bool enabled) { Location().enabled = enabled; }

void LocationEngine_Fix(int64_t time, double accuracy, double longitude, double latitude,
                        double speed, double course, double altitude) {
    LocationState& l = Location();
    l.hasFix = true;
    l.time = time;
    double values[6] = {accuracy, longitude, latitude, speed, course, altitude};
    for (int i = 0; i < 6; ++i) l.values[i] = values[i];
    if (l.running) Deliver();
}

void LocationEngine_Failed() {
    Location().running = false;
    Sys_Log(kLogWarning, "locationManager::didFailWithError %s", "location unavailable");
}

void LocationEngine_Reset() { Location() = LocationState{}; }
