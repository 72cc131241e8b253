#pragma once
// A stand-in for the desktop's notification service on a private bus: it
// owns "org.freedesktop.Notifications", records every Notify call and, when
// the test asks, emits ActionInvoked and NotificationClosed as a user's
// click would. It serves on a thread of its own with its own GLib main
// context, since libnotify calls it synchronously from the shell's thread.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct NotifyCall {
    uint32_t id;
    std::string appName;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;  // key, label, key, label...
};

class FakeNotifications {
public:
    // Connects to the bus address and owns the service name; ok() tells.
    explicit FakeNotifications(const std::string& address);
    ~FakeNotifications();
    FakeNotifications(const FakeNotifications&) = delete;
    FakeNotifications& operator=(const FakeNotifications&) = delete;

    bool ok() const { return ok_; }
    std::vector<NotifyCall> calls() const;
    // The user activates an action of a shown notification (which then closes).
    void Invoke(uint32_t id, const std::string& action);

    struct Impl;

private:
    void Serve(std::string address);

    Impl* impl_ = nullptr;
    std::thread thread_;
    mutable std::mutex lock_;
    std::condition_variable ready_;
    bool started_ = false;
    bool ok_ = false;
    std::vector<NotifyCall> calls_;
    uint32_t nextId_ = 1;
};

}  // namespace testsupport
