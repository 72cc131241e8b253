#include "support/fake_clock.h"

#include <atomic>

namespace testsupport {

namespace {
std::atomic<int64_t> g_nowUs{0};

int64_t ReadFake() { return g_nowUs.load(); }
}  // namespace

FakeClock::FakeClock(int64_t startUs) {
    g_nowUs = startUs;
    previous_ = Sys_SetClock(ReadFake);
}

FakeClock::~FakeClock() { Sys_SetClock(previous_); }

void FakeClock::advanceUs(int64_t us) { g_nowUs += us; }

void FakeClock::set(int64_t us) { g_nowUs = us; }

int64_t FakeClock::nowUs() const { return g_nowUs.load(); }

void FakeClock::setTickMs(uint32_t tick) {
    int64_t ms = g_nowUs.load() / 1000;
    int64_t upper = ms - static_cast<int64_t>(static_cast<uint32_t>(ms));
    g_nowUs = (upper + tick) * 1000;
}

}  // namespace testsupport
