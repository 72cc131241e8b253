/*
 * Imitates the desktop location service on a private D-Bus connection. Impl registers the manager
 * object, the single client object and one location object per fix, and all of them share one
 * vtable. Each registration carries a small Target that is cut loose before teardown, so late
 * callbacks fail cleanly. Move adds a fix and signals a started client. IterateGLibUntil drives
 * the thread's main context, so the handlers run while a test waits.
 */
#include "support/fake_geoclue.h"

#include <gio/gio.h>

#include <map>

namespace testsupport {

namespace {

// Register looks up interface descriptions in this text, so an object can only be registered for
// an interface named here.
const char kIntrospection[] = R"XML(<node>
 <interface name="org.freedesktop.GeoClue2.Manager">
  <property name="InUse" type="b" access="read"/>
  <property name="AvailableAccuracyLevel" type="u" access="read"/>
  <method name="GetClient"><arg name="client" type="o" direction="out"/></method>
  <method name="CreateClient"><arg name="client" type="o" direction="out"/></method>
  <method name="DeleteClient"><arg name="client" type="o" direction="in"/></method>
  <method name="AddAgent"><arg name="id" type="s" direction="in"/></method>
 </interface>
 <interface name="org.freedesktop.GeoClue2.Client">
  <property name="Location" type="o" access="read"/>
  <property name="DistanceThreshold" type="u" access="readwrite"/>
  <property name="TimeThreshold" type="u" access="readwrite"/>
  <property name="DesktopId" type="s" access="readwrite"/>
  <property name="RequestedAccuracyLevel" type="u" access="readwrite"/>
  <property name="Active" type="b" access="read"/>
  <method name="Start"/>
  <method name="Stop"/>
  <signal name="LocationUpdated"><arg name="old" type="o"/><arg name="new" type="o"/></signal>
 </interface>
 <interface name="org.freedesktop.GeoClue2.Location">
  <property name="Latitude" type="d" access="read"/>
  <property name="Longitude" type="d" access="read"/>
  <property name="Accuracy" type="d" access="read"/>
  <property name="Altitude" type="d" access="read"/>
  <property name="Speed" type="d" access="read"/>
  <property name="Heading" type="d" access="read"/>
  <property name="Description" type="s" access="read"/>
  <property name="Timestamp" type="(tt)" access="read"/>
 </interface>
</node>)XML";

const char kService[] = "org.freedesktop.GeoClue2";
const char kManagerPath[] = "/org/freedesktop/GeoClue2/Manager";
// Every GetClient or CreateClient call returns this same client path.
const char kClientPath[] = "/org/freedesktop/GeoClue2/Client/1";

// For example, fix 3 is served at ".../Location/3".
std::string LocationPath(int n) {
    return "/org/freedesktop/GeoClue2/Location/" + std::to_string(n);
}

}  // namespace

struct FakeGeoClue::Impl {
    // What a registration hands its callbacks. GDBus may still run a call it
    // queued before the object was unregistered, after the service is gone:
    // the target is cleared first and freed by GDBus once nothing uses it.
    struct Target {
        // This is set to null by ~Impl before unregistering. After that, the handlers answer with
        // an error instead of touching freed state.
        Impl* impl;
    };

    FakeGeoClue* owner = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* info = nullptr;
    std::vector<guint> registrations;
    std::vector<Target*> targets;
    std::map<std::string, FakeFix> fixes;  // by object path
    // A value of 0 means no fix yet, and CurrentPath then answers "/".
    int current = 0;                       // number of the current fix
    // Holds the values written through OnSet, keyed by property name. Each entry holds a reference
    // that ~Impl releases.
    std::map<std::string, GVariant*> clientProperties;

    ~Impl() {
        // The targets are cleared before anything is unregistered or freed, so a call that is
        // already queued finds a null impl.
        for (Target* target : targets) target->impl = nullptr;
        for (guint id : registrations) g_dbus_connection_unregister_object(connection, id);
        for (auto& p : clientProperties) g_variant_unref(p.second);
        if (info) g_dbus_node_info_unref(info);
        if (connection) {
            // Answers already given go out before the service leaves.
            g_dbus_connection_flush_sync(connection, nullptr, nullptr);
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
    }

    std::string CurrentPath() const { return current ? LocationPath(current) : "/"; }

    void Register(const char* path, const char* interface) {
        // The vtable is static because GDBus keeps the pointer for as long as the registration
        // lasts.
        static const GDBusInterfaceVTable vtable = {OnCall, OnGet, OnSet, {nullptr}};
        GDBusInterfaceInfo* iface = g_dbus_node_info_lookup_interface(info, interface);
        // On success, GDBus owns the target and frees it through the destroy function once the
        // registration is gone.
        auto* target = new Target{this};
        guint id = g_dbus_connection_register_object(
            connection, path, iface, &vtable, target,
            [](gpointer data) { delete static_cast<Target*>(data); }, nullptr);
        // On failure the target is deleted here and is never listed, so ~Impl neither clears nor
        // unregisters it.
        if (!id) {
            delete target;
            return;
        }
        registrations.push_back(id);
        targets.push_back(target);
    }

    void AddFix(const FakeFix& fix) {
        // Numbering starts at 1, so the first fix lives at Location/1. Earlier fixes stay
        // registered and readable.
        ++current;
        std::string path = LocationPath(current);
        fixes[path] = fix;
        Register(path.c_str(), "org.freedesktop.GeoClue2.Location");
    }

    void Announce(const std::string& old) {
        g_dbus_connection_emit_signal(
            connection, nullptr, kClientPath, "org.freedesktop.GeoClue2.Client", "LocationUpdated",
            g_variant_new("(oo)", old.c_str(), CurrentPath().c_str()), nullptr);
    }

    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                       gpointer data) {
        auto* self = static_cast<Target*>(data)->impl;
        if (!self) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.UnknownObject", "the service has left");
            return;
        }
        // Every method name is recorded, including ones that only get an empty reply, such as
        // DeleteClient or AddAgent.
        self->owner->calls_.push_back(method);
        std::string name = method;
        if (name == "GetClient" || name == "CreateClient") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kClientPath));
        } else if (name == "Start") {
            // Start replies before announcing, then signals from "/" to the current fix, so a new
            // client gets the fix at once.
            self->owner->started_ = true;
            g_dbus_method_invocation_return_value(invocation, nullptr);
            self->Announce("/");
        } else {
            if (name == "Stop") self->owner->started_ = false;
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    static GVariant* OnGet(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                           const gchar* property, GError** error, gpointer data) {
        auto* self = static_cast<Target*>(data)->impl;
        if (!self) {
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "the service has left");
            return nullptr;
        }
        std::string name = property;
        // Only location object paths are keys in fixes. Reads on the manager or client objects
        // fall through to the checks below.
        auto fix = self->fixes.find(path);
        if (fix != self->fixes.end()) {
            const FakeFix& f = fix->second;
            if (name == "Latitude") return g_variant_new_double(f.latitude);
            if (name == "Longitude") return g_variant_new_double(f.longitude);
            if (name == "Accuracy") return g_variant_new_double(f.accuracy);
            if (name == "Altitude") return g_variant_new_double(f.altitude);
            if (name == "Speed") return g_variant_new_double(f.speed);
            if (name == "Heading") return g_variant_new_double(f.heading);
            if (name == "Description") return g_variant_new_string("");
            // The first timestamp field holds the fix's seconds and the second is always 0.
            if (name == "Timestamp")
                return g_variant_new("(tt)", static_cast<guint64>(f.timestamp), guint64{0});
            return nullptr;
        }
        // InUse and Active both mirror started_, which Start sets and Stop clears.
        if (name == "InUse") return g_variant_new_boolean(self->owner->started_);
        if (name == "AvailableAccuracyLevel") return g_variant_new_uint32(8);
        if (name == "Location") return g_variant_new_object_path(self->CurrentPath().c_str());
        if (name == "Active") return g_variant_new_boolean(self->owner->started_);
        auto kept = self->clientProperties.find(name);
        // A value written earlier is returned with an extra reference, since the caller takes
        // ownership of the returned variant.
        if (kept != self->clientProperties.end()) return g_variant_ref(kept->second);
        if (name == "DesktopId") return g_variant_new_string("");
        // Any other unwritten property, such as DistanceThreshold, reads as the unsigned value 0.
        return g_variant_new_uint32(0);
    }

    static gboolean OnSet(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* property, GVariant* value, GError** error, gpointer data) {
        auto* self = static_cast<Target*>(data)->impl;
        if (!self) {
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "the service has left");
            return FALSE;
        }
        // The subscript creates a null slot on the first write. A later write releases the old
        // value before keeping the new one.
        GVariant*& slot = self->clientProperties[property];
        if (slot) g_variant_unref(slot);
        slot = g_variant_ref(value);
        return TRUE;
    }
};

FakeGeoClue::FakeGeoClue(const std::string& address, const FakeFix& first) : impl_(new Impl()) {
    impl_->owner = this;
    GError* error = nullptr;
    // The message-bus flag makes the connection register with the bus before it is used, which
    // RequestName below needs.
    impl_->connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    // Every early return leaves ok_ false.
    if (!impl_->connection) {
        g_clear_error(&error);
        return;
    }
    impl_->info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    if (!impl_->info) return;
    // The objects are registered before the name is requested, so they already answer when the
    // name appears on the bus.
    impl_->Register(kManagerPath, "org.freedesktop.GeoClue2.Manager");
    impl_->Register(kClientPath, "org.freedesktop.GeoClue2.Client");
    impl_->AddFix(first);
    GVariant* reply = g_dbus_connection_call_sync(
        impl_->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", kService, 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // Any other reply, such as the name already being taken, leaves ok() false.
    ok_ = answer == 1;  // the primary owner
}

FakeGeoClue::~FakeGeoClue() {
    delete impl_;
}

void FakeGeoClue::Move(const FakeFix& fix) {
    // The old path is read before AddFix moves current on, so the signal names the fix being
    // replaced.
    std::string old = impl_->CurrentPath();
    impl_->AddFix(fix);
    if (started_) impl_->Announce(old);
}

namespace {
gboolean OnTimeout(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    // Removing the source makes the timeout fire only once.
    return G_SOURCE_REMOVE;
}
// Wakes the wait now and then: a condition may be met on another thread
// (GDBus's own), which wakes nothing here.
gboolean OnRecheck(gpointer) {
    // Continuing keeps this source waking the loop every kRecheckMs until the wait removes it.
    return G_SOURCE_CONTINUE;
}
constexpr guint kRecheckMs = 5;
}  // namespace

bool IterateGLibUntil(bool (*done)(void* data), void* data, int timeoutMs) {
    bool timedOut = false;
    guint timer = g_timeout_add(static_cast<guint>(timeoutMs), OnTimeout, &timedOut);
    guint recheck = g_timeout_add(kRecheckMs, OnRecheck, nullptr);
    while (!done(data) && !timedOut) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(recheck);
    // After a timeout the timer source has already removed itself, so it is removed here only when
    // it has not fired.
    if (!timedOut) g_source_remove(timer);
    // done() is checked once more, so the result still reports a condition that was met just as
    // time ran out.
    return done(data);
}

}  // namespace testsupport
