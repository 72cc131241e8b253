#include "support/fake_clock.h"

#include <atomic>

namespace testsupport {

namespace {
std::atomic<int64_t> g_nowUs{0};
std::atomic<int64_t> g_stepUs{0};

int64_t ReadFake() {
    return g_nowUs.fetch_add(g_stepUs.load());
}
}  // namespace

FakeClock::FakeClock(int64_t startUs) {
    g_nowUs = startUs;
    g_stepUs = 0;
    previous_ = Sys_SetClock(ReadFake);
}

FakeClock::~FakeClock() {
    g_stepUs = 0;
    Sys_SetClock(previous_);
}

void FakeClock::stepPerRead(int64_t us) {
    g_stepUs = us;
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
