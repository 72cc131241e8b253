/*
 * Serves the desktop notification interface on a private D-Bus from a thread of its own. Serve
 * connects, registers the object described by kIntrospection and requests the well-known name. It
 * then publishes the result and runs a GLib loop until the destructor quits it. OnCall runs on
 * that thread and answers the methods, appending each Notify to calls_ under lock_; the test
 * thread reads that list through calls(). Invoke emits signals from the test thread over the same
 * connection, and the constructor returns only after Serve has reported, whether or not the
 * service came up.
 */
#include "support/fake_notifications.h"

#include <gio/gio.h>

namespace testsupport {

namespace {

const char kIntrospection[] = R"XML(<node>
 <interface name="org.freedesktop.Notifications">
  <method name="Notify">
   <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
   <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
   <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
   <arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
   <arg type="s" direction="out"/><arg type="s" direction="out"/>
   <arg type="s" direction="out"/><arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
 </interface>
</node>)XML";

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";

}  // namespace

// Lives on the Serve thread's stack; impl_ points at it only when the service came up, so other
// threads reach the connection and loop through impl_ under lock_.
struct FakeNotifications::Impl {
    FakeNotifications* owner = nullptr;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* info = nullptr;
    guint registration = 0;

    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* params, GDBusMethodInvocation* call,
                       gpointer data) {
        auto* self = static_cast<Impl*>(data);
        FakeNotifications* owner = self->owner;
        if (g_strcmp0(method, "Notify") == 0) {
            const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
            guint32 replaces = 0;
            gint32 timeout = 0;
            GVariantIter* actions = nullptr;
            GVariant* hints = nullptr;
            // The & formats borrow strings from params, and these are copied into the record
            // before OnCall returns; the action iterator and hints are new owned values, freed
            // right after.
            g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                          &actions, &hints, &timeout);
            NotifyCall record;
            record.appName = app;
            record.summary = summary;
            record.body = body;
            const gchar* action = nullptr;
            while (g_variant_iter_loop(actions, "&s", &action)) record.actions.push_back(action);
            g_variant_iter_free(actions);
            g_variant_unref(hints);
            {
                std::lock_guard<std::mutex> hold(owner->lock_);
                // A nonzero replaces id is reused and leaves the counter alone; otherwise ids
                // count from 1. For example, two fresh calls get 1 and 2, then one replacing 5
                // gets 5.
                record.id = replaces ? replaces : owner->nextId_++;
                owner->calls_.push_back(record);
            }
            g_dbus_method_invocation_return_value(call, g_variant_new("(u)", record.id));
        } else if (g_strcmp0(method, "GetCapabilities") == 0) {
            const gchar* caps[] = {"actions", "body", nullptr};
            g_dbus_method_invocation_return_value(call, g_variant_new("(^as)", caps));
        } else if (g_strcmp0(method, "GetServerInformation") == 0) {
            g_dbus_method_invocation_return_value(
                call, g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
        } else {
            // CloseNotification and any other method get an empty reply.
            g_dbus_method_invocation_return_value(call, nullptr);
        }
    }
};

FakeNotifications::FakeNotifications(const std::string& address) {
    thread_ = std::thread(&FakeNotifications::Serve, this, address);
    std::unique_lock<std::mutex> hold(lock_);
    ready_.wait(hold, [this] { return started_; });
}

void FakeNotifications::Serve(std::string address) {
    Impl impl;
    impl.owner = this;
    impl.context = g_main_context_new();
    // Pushing the new context as thread default makes the connection dispatch incoming calls to
    // this thread's loop.
    g_main_context_push_thread_default(impl.context);
    impl.loop = g_main_loop_new(impl.context, FALSE);
    bool ok = false;
    impl.connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (impl.connection) {
        // Keeps the process running if the bus connection closes.
        g_dbus_connection_set_exit_on_close(impl.connection, FALSE);
        impl.info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        // Static so the table outlives the registration; the user data is impl, valid until Serve
        // unregisters it below.
        static const GDBusInterfaceVTable vtable = {Impl::OnCall, nullptr, nullptr, {nullptr}};
        impl.registration = g_dbus_connection_register_object(
            impl.connection, kPath, impl.info->interfaces[0], &vtable, &impl, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            impl.connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", kService, 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply) {
            guint32 answer = 0;
            g_variant_get(reply, "(u)", &answer);
            g_variant_unref(reply);
            // The service counts as up only when the name request answered 1 and registration
            // succeeded; a failed call leaves ok false.
            ok = answer == 1 && impl.registration != 0;
        }
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Published under the lock before notifying, so the waiting constructor and a later
        // destructor both see a consistent impl_ and ok_.
        impl_ = ok ? &impl : nullptr;
        ok_ = ok;
        started_ = true;
    }
    ready_.notify_all();
    // With no service the thread tears down at once, and the destructor finds impl_ null and only
    // joins.
    if (ok) g_main_loop_run(impl.loop);
    if (impl.registration) g_dbus_connection_unregister_object(impl.connection, impl.registration);
    if (impl.info) g_dbus_node_info_unref(impl.info);
    if (impl.connection) {
        // Flushed before closing so replies and signals already queued reach the bus.
        g_dbus_connection_flush_sync(impl.connection, nullptr, nullptr);
        g_dbus_connection_close_sync(impl.connection, nullptr, nullptr);
        g_object_unref(impl.connection);
    }
    g_main_loop_unref(impl.loop);
    g_main_context_pop_thread_default(impl.context);
    g_main_context_unref(impl.context);
}

FakeNotifications::~FakeNotifications() {
    GMainLoop* loop = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (impl_) loop = impl_->loop;
    }
    if (loop) g_main_loop_quit(loop);
    if (thread_.joinable()) thread_.join();
}

std::vector<NotifyCall> FakeNotifications::calls() const {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
}

void FakeNotifications::Invoke(uint32_t id, const std::string& action) {
    std::lock_guard<std::mutex> hold(lock_);
    // Does nothing when the service did not come up.
    if (!impl_) return;
    g_dbus_connection_emit_signal(impl_->connection, nullptr, kPath, kService, "ActionInvoked",
                                  g_variant_new("(us)", id, action.c_str()), nullptr);
    // ActionInvoked goes first, then NotificationClosed with reason 2; the flush sends both before
    // Invoke returns.
    g_dbus_connection_emit_signal(impl_->connection, nullptr, kPath, kService, "NotificationClosed",
                                  g_variant_new("(uu)", id, 2u), nullptr);
    g_dbus_connection_flush_sync(impl_->connection, nullptr, nullptr);
}

}  // namespace testsupport
