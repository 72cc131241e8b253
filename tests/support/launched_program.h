#pragma once
// A program a test starts as its own process (the launcher, run as a user
// runs it): its input is /dev/null and what it prints goes to a file the
// test reads, never to the test's own output.
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// Starts words[0] with the words after it as its arguments, its output and
// errors into the file out (made anew): its id, or -1 when it did not start.
pid_t LaunchProgram(const std::vector<std::string>& words, const std::string& out);

// A wait status as an exit status: the program's own, or 128 + the signal
// that ended it.
int ExitStatusOf(int waitStatus);

// Runs the program as LaunchProgram starts it, to its end: its exit status
// (as ExitStatusOf gives it) and its peak resident size in KiB in *peakKb;
// -1 when it did not start. A process made as a copy of this one counts
// that copy's size in its own peak, and a test process may be hundreds of
// megabytes, so a shell starts the program and leaves it at once: this
// process takes it over (as the reaper of its orphaned descendants, for
// that while) and waits for it.
int RunForPeak(const std::vector<std::string>& words, const std::string& out, long* peakKb);

}  // namespace testsupport
