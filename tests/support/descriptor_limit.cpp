/*
 * Lowers the soft descriptor limit and restores the saved limits only when lowering succeeded.
 * DescriptorsTaken opens /dev/null until open fails and closes each descriptor it got.
 */
#include "support/descriptor_limit.h"

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

DescriptorLimit::DescriptorLimit(uint64_t files) {
    if (getrlimit(RLIMIT_NOFILE, &previous_) != 0) return;
    rlimit lowered = previous_;
    // A count above the hard limit is clamped to it, since a soft limit may not exceed the hard
    // one.
    lowered.rlim_cur = files < previous_.rlim_max ? files : previous_.rlim_max;
    ok_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
}

DescriptorLimit::~DescriptorLimit() {
    if (ok_) setrlimit(RLIMIT_NOFILE, &previous_);
}

DescriptorsTaken::DescriptorsTaken() {
    held_.reserve(4096);
    for (;;) {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        held_.push_back(fd);
    }
}

DescriptorsTaken::~DescriptorsTaken() {
    for (int fd : held_) close(fd);
}

}  // namespace testsupport
