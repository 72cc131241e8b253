#pragma once
// Scheduled notices (appointments). A notice waits in the calendar store
// until its time; the frame loop (runDue) then shows it as a desktop
// notification through libnotify with its body and a default action, and
// activating that action stores the notice's link in "umpush.txt" of the
// application root and sends event 264. Without a notification service on
// the session bus a notice is not seen at a desktop, so it is not opened;
// headless (no user at all) it counts as opened at once. libnotify's answers
// arrive on the GLib main context, which the frame loop iterates. Main
// thread.
#include <cstdint>
#include <string>
#include <vector>

struct Appointment;
struct NoticeShown;

class NotificationEngine {
public:
    static NotificationEngine* sharedInstance();

    // A notice with an id, a body and a link, due in seconds from now.
    void newNote(const std::string& id, const std::string& body, const std::string& link,
                 double seconds);
    // Cancels every scheduled notice of the id.
    void deleteNote(const std::string& id);
    // Writes a received notice's link into "umpush.txt"; an empty link
    // changes nothing.
    void saveToFile(const std::string& link);
    // Tells the engine a notice was opened: event 264 with 0 and 0.
    void notify();
    // Shows (or, without a service, opens) every notice whose time has
    // come, oldest first; how many came due.
    int runDue();
    // Whether a notification service answers on the session bus.
    bool serviceAvailable() const;

    // Closes what is shown and lets go of libnotify (tests, shutdown).
    void reset();
    // A shown notification went away: it is let go.
    void forget(NoticeShown* shown);

private:
    bool show(const Appointment& notice);

    bool initialised_ = false;
    std::vector<NoticeShown*> shown_;
};
