#pragma once
// Pins the local time zone for the life of the object (dates and log lines
// are local time), then puts the previous setting back.
#include <string>

namespace testsupport {

class ScopedTimeZone {
public:
    // A POSIX zone text such as "UTC0" or "CST-8".
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    void use(const char* zone);

private:
    bool hadZone_ = false;
    std::string oldZone_;
};

}  // namespace testsupport
