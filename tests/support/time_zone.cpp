/*
 * Saves TZ, or notes that it was unset, then sets the given zone and puts the old setting back on
 * destruction; tzset after each change makes the C library read TZ again.
 */
#include "support/time_zone.h"

#include <cstdlib>
#include <ctime>

namespace testsupport {

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    const char* old = getenv("TZ");
    hadZone_ = old != nullptr;
    if (old) oldZone_ = old;
    use(zone);
}

ScopedTimeZone::~ScopedTimeZone() {
    if (hadZone_)
        setenv("TZ", oldZone_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

void ScopedTimeZone::use(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

}  // namespace testsupport
