#pragma once
// The location service behind objC_Is_GPSReady, objC_GPS_Start,
// objC_GPS_Stop, objC_GPS_GetState and objC_GPS_GetLastKnownData. While
// updates run, every new fix reaches the engine (Location_Deliver) as its
// time text ("yyyy-MM-dd HH:mm:ss", local time), accuracy in metres,
// longitude and latitude times 1000000, speed, course and altitude, each
// number truncated to 32 bits.
//
// Sources: GeoClue when it answers (geoclue_source.h); when it cannot be
// reached or refuses, the fixed position the launcher was given, if any;
// with neither, updates stop as after a location error. The input script's
// "fix" command injects fixes. Main thread.
#include <functional>
#include <optional>
#include <string>

#include "shell/services/geoclue_source.h"

class LocationEngine {
public:
    // Made on first use, kept for the life of the process.
    static LocationEngine* sharedInstance();

    // Location services are enabled on the device (they are unless a test
    // says otherwise).
    bool isEnabled() const;
    // Updates run.
    bool isAvailable() const;
    // Starts updates when they are not running; answers isEnabled.
    bool startLocation();
    // YES when not running; NO while location services are disabled (the
    // updates keep running); otherwise stops them and answers YES.
    bool stopLocation();
    // Delivers the last fix, when there is one.
    void getLastLocation();

    // A new fix: it becomes the last one and reaches the engine while
    // updates run.
    void locationManagerDidUpdateToLocation(const LocationReading& fix);
    // A location error: updates stop.
    void locationManagerDidFailWithError(const char* description);

    // Stops updates whatever the state (the shell's shutdown).
    void halt();

    // A second receiver of fixes beside the engine: the map view following
    // the user. From now on every new fix (the location service's, the
    // fixed position's, an injected one) also goes to onFix, and a location
    // error to onFailure (on the main thread's next turn when location
    // services are disabled). The source runs while either the updates or
    // the watcher want it. A new watcher replaces the old one.
    void watchFixes(GeoClueSource::FixHandler onFix, GeoClueSource::FailureHandler onFailure);
    // No more fixes to the watcher; the source stops unless updates run.
    void stopWatching();
    bool watching() const { return static_cast<bool>(watchFix_); }

    void setEnabled(bool enabled);
    // The position used when GeoClue does not answer; none clears it.
    void setFixedPosition(const std::optional<LocationReading>& position);
    // Nothing running, no fix, no fixed position, enabled (tests).
    void reset();

private:
    LocationEngine() = default;
    // GeoClue could not serve: the fixed position, or a location error.
    void sourceFailed(const std::string& reason);
    void deliver(const LocationReading& fix);
    void startSource();

    GeoClueSource::FixHandler watchFix_;
    GeoClueSource::FailureHandler watchFailure_;

    bool __locationStarted = false;
    bool enabled_ = true;
    std::optional<LocationReading> location_;
    std::optional<LocationReading> fixedPosition_;
    GeoClueSource geoclue_;
};
