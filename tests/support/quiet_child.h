#pragma once
// Servers a test starts (message bus, web servers) write nothing to the test's
// own output: a test process that dies would otherwise leave them holding the
// pipe the test runner reads, and the runner would wait for them for ever.
#include <fcntl.h>
#include <spawn.h>

namespace testsupport {

// Adds to the actions: the child's standard output and error go to /dev/null.
inline void QuietChildOutput(posix_spawn_file_actions_t* actions) {
    posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
}

}  // namespace testsupport
