#include "shell/services/geoclue_source.h"

#include <gclue-simple.h>

#include <cfloat>
#include <utility>

#include "platform/time/clock.h"

namespace {
// How the program names itself to the service.
constexpr const char* kDesktopId = "orbisoft-sample";
}  // namespace

// One request to the service. Its asynchronous steps hold it as their user
// data, so it lives until the last of them has come back, also after Stop.
struct GeoClueSource::Session {
    GeoClueSource::FixHandler onFix;
    GeoClueSource::FailureHandler onFailure;
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    GClueSimple* simple = nullptr;
    gulong notifyId = 0;
    int pending = 0;
    bool stopped = false;

    ~Session() {
        if (simple && notifyId) g_signal_handler_disconnect(simple, notifyId);
        if (simple) g_object_unref(simple);
        if (bus) g_object_unref(bus);
        g_object_unref(cancellable);
    }

    // After a step came back: false when the session is over (and freed
    // once nothing else is pending).
    static bool StepBack(Session* s) {
        --s->pending;
        if (!s->stopped) return true;
        if (s->pending == 0) delete s;
        return false;
    }

    // Tells the failure once; the session ends. The handler may stop the
    // source, so nothing of the session is touched afterwards.
    static void Fail(Session* s, GError* error) {
        std::string reason = error && error->message ? error->message : "no location service";
        if (error) g_error_free(error);
        FailureHandler handler = std::move(s->onFailure);
        s->onFix = nullptr;
        if (handler) handler(reason);
    }

    static void Deliver(Session* s) {
        GClueLocation* location = s->simple ? gclue_simple_get_location(s->simple) : nullptr;
        if (!location || !s->onFix) return;
        LocationReading fix;
        fix.latitude = gclue_location_get_latitude(location);
        fix.longitude = gclue_location_get_longitude(location);
        fix.accuracy = gclue_location_get_accuracy(location);
        // The service marks an unknown altitude with the lowest double.
        double altitude = gclue_location_get_altitude(location);
        fix.altitude = altitude <= -DBL_MAX ? 0 : altitude;
        fix.speed = gclue_location_get_speed(location);
        fix.course = gclue_location_get_heading(location);
        fix.time = Sys_Time();
        GVariant* stamp = gclue_location_get_timestamp(location);
        if (stamp && g_variant_is_of_type(stamp, G_VARIANT_TYPE("(tt)"))) {
            guint64 seconds = 0, micros = 0;
            g_variant_get(stamp, "(tt)", &seconds, &micros);
            if (seconds > 0 && seconds < static_cast<guint64>(INT64_MAX))
                fix.time = static_cast<int64_t>(seconds);
        }
        FixHandler handler = s->onFix;
        handler(fix);
    }

    static void OnLocation(GObject*, GParamSpec*, gpointer data) {
        auto* s = static_cast<Session*>(data);
        if (!s->stopped) Deliver(s);
    }

    static void OnSimple(GObject*, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<Session*>(data);
        GError* error = nullptr;
        GClueSimple* simple = gclue_simple_new_finish(result, &error);
        if (!StepBack(s)) {
            if (simple) g_object_unref(simple);
            if (error) g_error_free(error);
            return;
        }
        if (!simple) return Fail(s, error);
        s->simple = simple;
        s->notifyId = g_signal_connect(simple, "notify::location", G_CALLBACK(OnLocation), s);
        Deliver(s);
    }

    static void OnBus(GObject*, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<Session*>(data);
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        if (!StepBack(s)) {
            if (bus) g_object_unref(bus);
            if (error) g_error_free(error);
            return;
        }
        if (!bus) return Fail(s, error);
        // A bus that goes away is the service's failure, not the program's end.
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        s->bus = bus;
        ++s->pending;
        gclue_simple_new(kDesktopId, GCLUE_ACCURACY_LEVEL_EXACT, s->cancellable, OnSimple, s);
    }
};

GeoClueSource::~GeoClueSource() {
    Stop();
}

void GeoClueSource::Start(FixHandler onFix, FailureHandler onFailure) {
    Stop();
    auto* s = new Session();
    s->onFix = std::move(onFix);
    s->onFailure = std::move(onFailure);
    session_ = s;
    ++s->pending;
    g_bus_get(G_BUS_TYPE_SYSTEM, s->cancellable, Session::OnBus, s);
}

void GeoClueSource::Stop() {
    Session* s = session_;
    if (!s) return;
    session_ = nullptr;
    s->stopped = true;
    s->onFix = nullptr;
    s->onFailure = nullptr;
    g_cancellable_cancel(s->cancellable);
    if (s->pending == 0) delete s;
}
