#pragma once
// A work meter's step for tests of metered work: it counts what the work
// tells it, and answers stop at the call a test names, so a test can see
// that work is told and that it ends where the meter says.
#include <cstdint>

namespace testsupport {

struct Metered {
    uint64_t units = 0;
    int64_t bytes = 0;
    int calls = 0;
    int stopAt = 0;  // the call that answers false (0: none)
};

// The step to give a WorkMeter, with a Metered as its user.
inline bool MeterStep(void* user, uint64_t units, int64_t bytes) {
    auto* m = static_cast<Metered*>(user);
    m->units += units;
    m->bytes += bytes;
    return ++m->calls != m->stopAt;
}

}  // namespace testsupport
