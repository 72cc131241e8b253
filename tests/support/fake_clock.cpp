#include "support/fake_clock.h"

#include <time.h>

#include <atomic>
#include <thread>

namespace testsupport {

namespace {
std::atomic<int64_t> g_nowUs{0};
std::atomic<int64_t> g_stepUs{0};
// Only the test's own thread (the one that asked for steps, which runs the
// engine) moves the clock by reading it: the engine's watchdog and worker
// threads look at the clock on their own schedule, and their looks would
// move it by amounts that depend on how busy the machine is.
std::atomic<std::thread::id> g_stepper{};
// followCpuTime: the clock's time less the stepper's CPU time.
std::atomic<bool> g_followCpu{false};
std::atomic<int64_t> g_cpuOffsetUs{0};

int64_t CpuUs() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return int64_t{used.tv_sec} * 1000000 + used.tv_nsec / 1000;
}

int64_t ReadFake() {
    if (std::this_thread::get_id() != g_stepper.load()) return g_nowUs.load();
    if (g_followCpu.load()) {
        const int64_t now = g_cpuOffsetUs.load() + CpuUs();
        g_nowUs.store(now);
        return now;
    }
    return g_nowUs.fetch_add(g_stepUs.load());
}
}  // namespace

FakeClock::FakeClock(int64_t startUs) {
    g_nowUs = startUs;
    g_stepUs = 0;
    g_followCpu = false;
    previous_ = Sys_SetClock(ReadFake);
}

FakeClock::~FakeClock() {
    g_stepUs = 0;
    g_followCpu = false;
    Sys_SetClock(previous_);
}

void FakeClock::stepPerRead(int64_t us) {
    g_stepper = std::this_thread::get_id();
    g_stepUs = us;
}

void FakeClock::followCpuTime() {
    g_stepper = std::this_thread::get_id();
    g_cpuOffsetUs = g_nowUs.load() - CpuUs();
    g_followCpu = true;
}

void FakeClock::advanceUs(int64_t us) { g_nowUs += us; }

void FakeClock::set(int64_t us) { g_nowUs = us; }

int64_t FakeClock::nowUs() const { return g_nowUs.load(); }

void FakeClock::setTickMs(uint32_t tick) {
    int64_t ms = g_nowUs.load() / 1000;
    int64_t upper = ms - static_cast<int64_t>(static_cast<uint32_t>(ms));
    g_nowUs = (upper + tick) * 1000;
}

}  // namespace testsupport
