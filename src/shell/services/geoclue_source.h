#pragma once
// Location fixes from GeoClue, the desktop's location service on the system
// bus, through its GClueSimple client. Everything runs on the GLib main
// context that the frame loop iterates (glib_loop.h): fixes and a failure
// arrive on the main thread, between frames.
//
// The system bus connection is made not to end the process when the bus goes
// away: a vanished location service is a failure like any other.
#include <functional>
#include <string>

#include "shell/services/location_reading.h"

class GeoClueSource {
public:
    using FixHandler = std::function<void(const LocationReading&)>;
    using FailureHandler = std::function<void(const std::string& reason)>;

    GeoClueSource() = default;
    ~GeoClueSource();
    GeoClueSource(const GeoClueSource&) = delete;
    GeoClueSource& operator=(const GeoClueSource&) = delete;

    // Asks GeoClue for updates (a running request is stopped first). Every
    // fix it gives goes to onFix; when the service cannot be reached or
    // refuses, onFailure is told once and nothing follows.
    void Start(FixHandler onFix, FailureHandler onFailure);
    // Stops the updates; no handler is called afterwards.
    void Stop();
    bool running() const { return session_ != nullptr; }

private:
    struct Session;
    Session* session_ = nullptr;
};
