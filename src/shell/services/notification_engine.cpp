/*
 * Keeps timed notices in the calendar store and shows them as desktop notifications through
 * libnotify when a notification service is on the session bus. newNote and deleteNote edit the
 * stored appointments; runDue takes out the notices whose time has come, saves the store and shows
 * them in order of time. Each shown notification gets a NoticeShown record, tracked in shown_,
 * that its callbacks receive: opening it writes its link to umpush.txt in the documents folder and
 * dispatches event 264, and closing it frees the record. When no service can show a notice, a run
 * without a desktop window opens it at once and a run with one only logs it.
 */
#include "shell/services/notification_engine.h"

#include <gio/gio.h>
#include <libnotify/notify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "platform/base/log.h"
#include "platform/threads/hook.h"
#include "platform/time/clock.h"
#include "shell/bridge/objc_device.h"
#include "shell/services/calendar_store.h"
#include "shell/start/host_state.h"
#include "shell/start/shell_files.h"

// One per shown notification, made by show and freed by forget; its address is the data both
// callbacks receive, so it must live as long as the notification can fire them.
struct NoticeShown {
    NotifyNotification* notification;
    std::string link;
    gulong closedHandler;
};

namespace {

constexpr int kEventNotice = 264;
const char kAppName[] = "orbisoft";
const char kService[] = "org.freedesktop.Notifications";
constexpr int kBusTimeoutMs = 1000;

// Whether the session bus can be reached without starting anything: an
// address in the environment or the user's bus socket. (GLib would
// otherwise try to launch a bus for an X display.)
bool SessionBusConfigured() {
    // A non-empty address variable is enough; otherwise a socket named "bus" must exist in the
    // runtime folder.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 &&
           S_ISSOCK(st.st_mode);
}

// Calls a method of the bus daemon: with listed null the reply is read as one boolean, otherwise
// as a name list and result says whether listed is in it. Returns false, leaving result as it was,
// when no reply comes within kBusTimeoutMs.
bool BusAnswers(GDBusConnection* bus, const char* method, GVariant* args, bool* result,
                const char* listed) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
        nullptr, G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, nullptr);
    if (!reply) return false;
    if (!listed) {
        gboolean has = FALSE;
        g_variant_get(reply, "(b)", &has);
        *result = has != FALSE;
    } else {
        GVariantIter* names = nullptr;
        const char* name = nullptr;
        g_variant_get(reply, "(as)", &names);
        *result = false;
        while (g_variant_iter_loop(names, "&s", &name))
            if (g_strcmp0(name, listed) == 0) *result = true;
        g_variant_iter_free(names);
    }
    g_variant_unref(reply);
    return true;
}

void OnAction(NotifyNotification*, char*, gpointer data) {
    auto* shown = static_cast<NoticeShown*>(data);
    NotificationEngine* engine = NotificationEngine::sharedInstance();
    // The link is written before event 264 is dispatched, so it is already in the file when the
    // event goes out.
    engine->saveToFile(shown->link);
    engine->notify();
}

void OnClosed(NotifyNotification*, gpointer data) {
    // Closing frees the record; forget ignores a record it no longer tracks.
    NotificationEngine::sharedInstance()->forget(static_cast<NoticeShown*>(data));
}

}  // namespace

NotificationEngine* NotificationEngine::sharedInstance() {
    static NotificationEngine engine;
    return &engine;
}

void NotificationEngine::newNote(const std::string& id, const std::string& body,
                                 const std::string& link, double seconds) {
    Appointment note;
    note.id = id;
    note.body = body;
    note.link = link;
    // Seconds are truncated toward zero: 90.7 seconds from now fires 90 seconds from now.
    note.fireAt = Sys_Time() + static_cast<int64_t>(seconds);
    CalendarStore_Get().appointments.push_back(note);
    CalendarStore_Save();
}

void NotificationEngine::deleteNote(const std::string& id) {
    auto& notes = CalendarStore_Get().appointments;
    size_t before = notes.size();
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [&](const Appointment& a) { return a.id == id; }),
                notes.end());
    // Every appointment with the id goes; the store is written only when something was removed.
    if (notes.size() != before) CalendarStore_Save();
}

void NotificationEngine::saveToFile(const std::string& link) {
    const char* root = Host_DocumentPath();
    // With no link or no documents folder nothing is written.
    if (link.empty() || !*root) return;
    if (!ShellFile_WriteAtomic(std::string(root) + "/umpush.txt", link, 0644))
        Sys_Log(kLogWarning, "the notice's link could not be stored");
}

void NotificationEngine::notify() {
    Hook_DispatchEvent(kEventNotice, 0, 0);
}

bool NotificationEngine::serviceAvailable() const {
    if (!SessionBusConfigured()) return false;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    bool owned = false, activatable = false;
    bool ok = BusAnswers(bus, "NameHasOwner", g_variant_new("(s)", kService), &owned, nullptr);
    // A service that is not running but that the bus can start also counts; that list is asked
    // only when the owner check answered no.
    if (ok && !owned) BusAnswers(bus, "ListActivatableNames", nullptr, &activatable, kService);
    g_object_unref(bus);
    return owned || activatable;
}

bool NotificationEngine::show(const Appointment& notice) {
    if (!serviceAvailable()) return false;
    // notify_init is tried again on each show until it succeeds once.
    if (!initialised_) initialised_ = notify_init(kAppName) != FALSE;
    if (!initialised_) return false;
    NotifyNotification* n = notify_notification_new(kAppName, notice.body.c_str(), nullptr);
    if (!n) return false;
    auto* shown = new NoticeShown{n, notice.link, 0};
    // "default" is the action a click on the notification itself triggers; no free function is
    // given because forget frees the record.
    notify_notification_add_action(n, "default", "Open", OnAction, shown, nullptr);
    shown->closedHandler = g_signal_connect(n, "closed", G_CALLBACK(OnClosed), shown);
    GError* error = nullptr;
    if (!notify_notification_show(n, &error)) {
        Sys_Log(kLogWarning, "the notification could not be shown");
        if (error) g_error_free(error);
        // A notice that failed to show gives back everything it took, so no callback can reach the
        // freed record.
        g_signal_handler_disconnect(n, shown->closedHandler);
        g_object_unref(n);
        delete shown;
        return false;
    }
    shown_.push_back(shown);
    return true;
}

void NotificationEngine::forget(NoticeShown* shown) {
    auto it = std::find(shown_.begin(), shown_.end(), shown);
    if (it == shown_.end()) return;
    shown_.erase(it);
    g_signal_handler_disconnect(shown->notification, shown->closedHandler);
    g_object_unref(shown->notification);
    delete shown;
}

int NotificationEngine::runDue() {
    int64_t now = Sys_Time();
    auto& notes = CalendarStore_Get().appointments;
    std::vector<Appointment> due;
    // A notice due at exactly this second counts.
    for (const Appointment& a : notes)
        if (a.fireAt <= now) due.push_back(a);
    if (due.empty()) return 0;
    // Stable, so notices due at the same second keep their stored order.
    std::stable_sort(due.begin(), due.end(), [](const Appointment& a, const Appointment& b) {
        return a.fireAt < b.fireAt;
    });
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [now](const Appointment& a) { return a.fireAt <= now; }),
                notes.end());
    // The due notices leave the store, and it is saved, before any is shown, so none of them comes
    // due again.
    CalendarStore_Save();
    for (const Appointment& a : due) {
        if (show(a)) continue;
        // Only a notice the user opened counts: at a desktop with no
        // notification service nobody saw it, so it is not opened.
        if (Host_HasDesktopWindow()) {
            Sys_Log(kLogWarning, "a notice came due but no notification service can show it");
            continue;
        }
        // Headless there is no user to show it to: it opens at once, as
        // scripted runs expect.
        saveToFile(a.link);
        notify();
    }
    // The count covers every due notice, those only logged as not shown included.
    return static_cast<int>(due.size());
}

void NotificationEngine::reset() {
    while (!shown_.empty()) forget(shown_.back());
    if (initialised_) notify_uninit();
    initialised_ = false;
}

void objC_AppendAppointment(int64_t seconds, const char* name, const char* body, const char* link) {
    // Null strings become empty ones; seconds is the delay from now.
    NotificationEngine::sharedInstance()->newNote(name ? name : "", body ? body : "",
                                                  link ? link : "", static_cast<double>(seconds));
}

void objC_DeleteAppointment(const char* name) {
    NotificationEngine::sharedInstance()->deleteNote(name ? name : "");
}
