/*
 * Connects one GeoClueSource to the engine's Location_Deliver and to the objC_GPS_* entry points.
 * __locationStarted marks the engine's updates and watchFix_ the map watcher; the single source
 * runs while either wants it, so stopping one side leaves it running for the other. Every fix
 * passes through locationManagerDidUpdateToLocation, which stores it as the last one, hands it to
 * the engine only while updates run, then to the watcher. A source failure becomes the fixed
 * position delivered as a fix, or else a location error that stops the source and the updates.
 */
#include "shell/services/location_engine.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/base/log.h"
#include "platform/port/port_request.h"
#include "platform/time/clock.h"
#include "shell/bridge/objc_device.h"
#include "shell/start/main_thread_queue.h"

namespace {

// Truncation toward zero into 32 bits, defined for every double.
int64_t ToInt32(double v) {
    // NaN has no integer value and gives 0; values at or past the limits clamp, so 3e9 gives
    // 2147483647, and others truncate, so -1.7 gives -1.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483648LL;
    return static_cast<int64_t>(v);
}

}  // namespace

LocationEngine* LocationEngine::sharedInstance() {
    // Never deleted, so the instance lives until the process ends.
    static LocationEngine* engine = new LocationEngine();
    return engine;
}

bool LocationEngine::isEnabled() const {
    return enabled_;
}

bool LocationEngine::isAvailable() const {
    return __locationStarted;
}

void LocationEngine::startSource() {
    geoclue_.Start([this](const LocationReading& fix) { locationManagerDidUpdateToLocation(fix); },
                   [this](const std::string& reason) { sourceFailed(reason); });
}

bool LocationEngine::startLocation() {
    if (!__locationStarted) {
        __locationStarted = true;
        // The watcher may already run the source; starting it again would restart its request.
        if (!geoclue_.running()) startSource();
    }
    return isEnabled();
}

bool LocationEngine::stopLocation() {
    if (!__locationStarted) return true;
    // While disabled the stop is refused and the updates keep running.
    if (!isEnabled()) return false;
    // The map view may still be following the user on the same source.
    if (!watchFix_) geoclue_.Stop();
    __locationStarted = false;
    return true;
}

void LocationEngine::watchFixes(GeoClueSource::FixHandler onFix,
                                GeoClueSource::FailureHandler onFailure) {
    watchFix_ = std::move(onFix);
    watchFailure_ = std::move(onFailure);
    if (!enabled_) {
        // The failure comes on a later turn, after watchFixes has returned; the lambda reads
        // watchFailure_ then, so a watcher stopped meanwhile is not told and a replacement is.
        MainQueue_Post([this] {
            GeoClueSource::FailureHandler failed = watchFailure_;
            if (failed) failed("location services are disabled");
        });
        return;
    }
    // A fresh request: the service answers it with the current position.
    startSource();
}

void LocationEngine::stopWatching() {
    watchFix_ = nullptr;
    watchFailure_ = nullptr;
    // Running updates keep the source for the engine.
    if (!__locationStarted) geoclue_.Stop();
}

void LocationEngine::getLastLocation() {
    if (location_) deliver(*location_);
}

void LocationEngine::locationManagerDidUpdateToLocation(const LocationReading& fix) {
    location_ = fix;
    // Injected and fixed-position fixes pass here too, so getLastLocation can replay them.
    if (__locationStarted) deliver(fix);
    // A copy: the watcher may stop watching while it is told.
    if (GeoClueSource::FixHandler watcher = watchFix_) watcher(fix);
}

void LocationEngine::locationManagerDidFailWithError(const char* description) {
    geoclue_.Stop();
    __locationStarted = false;
    Sys_Log(kLogWarning, "locationManager::didFailWithError %s", description ? description : "");
    // The watcher is told but stays registered; a later startLocation or watchFixes starts a new
    // request.
    if (GeoClueSource::FailureHandler watcher = watchFailure_)
        watcher(description ? description : "");
}

void LocationEngine::sourceFailed(const std::string& reason) {
    // Ends the failed request, so running() turns false and a later start makes a fresh one.
    geoclue_.Stop();
    if (!fixedPosition_) {
        locationManagerDidFailWithError(reason.c_str());
        return;
    }
    Sys_Log(kLogInfo, "no location service (%s): the fixed position serves", reason.c_str());
    LocationReading fix = *fixedPosition_;
    // The fixed position is stamped with the current time and given once per failure, not
    // repeated.
    fix.time = Sys_Time();
    locationManagerDidUpdateToLocation(fix);
}

void LocationEngine::halt() {
    geoclue_.Stop();
    __locationStarted = false;
    watchFix_ = nullptr;
    watchFailure_ = nullptr;
}

void LocationEngine::setEnabled(bool enabled) {
    enabled_ = enabled;
}

void LocationEngine::setFixedPosition(const std::optional<LocationReading>& position) {
    fixedPosition_ = position;
}

void LocationEngine::reset() {
    halt();
    enabled_ = true;
    location_.reset();
    fixedPosition_.reset();
}

void LocationEngine::deliver(const LocationReading& fix) {
    time_t t = static_cast<time_t>(fix.time);
    struct tm local;
    char text[80] = "";  // room for any int fields, so the compiler sees no cut
    // If localtime_r fails the time text stays empty, yet the numbers below are still delivered.
    if (localtime_r(&t, &local))
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // Coordinates become millionths of a degree before truncation: latitude 48.8566 gives
    // 48856600. An unknown speed or course stays -1.
    Location_Deliver(text, ToInt32(fix.accuracy), ToInt32(fix.longitude * 1000000.0),
                     ToInt32(fix.latitude * 1000000.0), ToInt32(fix.speed), ToInt32(fix.course),
                     ToInt32(fix.altitude));
}

int objC_Is_GPSReady() {
    // Each objC_ entry answers its bool as 1 or 0.
    return LocationEngine::sharedInstance()->isEnabled() ? 1 : 0;
}
int objC_GPS_Start() {
    return LocationEngine::sharedInstance()->startLocation() ? 1 : 0;
}
int objC_GPS_Stop() {
    return LocationEngine::sharedInstance()->stopLocation() ? 1 : 0;
}
int objC_GPS_GetState() {
    return LocationEngine::sharedInstance()->isAvailable() ? 1 : 0;
}
void objC_GPS_GetLastKnownData() {
    LocationEngine::sharedInstance()->getLastLocation();
}
