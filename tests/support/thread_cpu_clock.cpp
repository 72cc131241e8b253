/*
 * Installs ReadCpu as the engine clock, offset so the owning thread's CPU time reads startUs at
 * construction; the three atomics tie that free function to the one owning thread.
 */
#include "support/thread_cpu_clock.h"

#include <time.h>

#include <atomic>
#include <thread>

namespace testsupport {

namespace {
std::atomic<int64_t> g_lastUs{0};
std::atomic<int64_t> g_offsetUs{0};
std::atomic<std::thread::id> g_owner{};

int64_t CpuUs() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return int64_t{used.tv_sec} * 1000000 + used.tv_nsec / 1000;
}

int64_t ReadCpu() {
    if (std::this_thread::get_id() != g_owner.load()) return g_lastUs.load();
    const int64_t now = g_offsetUs.load() + CpuUs();
    g_lastUs.store(now);
    return now;
}
}  // namespace

ThreadCpuClock::ThreadCpuClock(int64_t startUs) {
    g_owner = std::this_thread::get_id();
    // Example: with startUs 1,000,000 and 250 µs of CPU already used, the offset is 999,750, so
    // the first read returns about 1,000,000.
    g_offsetUs = startUs - CpuUs();
    g_lastUs = startUs;
    previous_ = Sys_SetClock(ReadCpu);
}

ThreadCpuClock::~ThreadCpuClock() {
    Sys_SetClock(previous_);
    g_owner = std::thread::id();
}

}  // namespace testsupport
