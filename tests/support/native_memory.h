#pragma once
// The bytes the process holds from its allocator right now: what a test reads
// before and after a page's call to see how much native memory the call kept
// or reached. Under the address sanitizer its allocator answers; otherwise
// the C library's counters do.
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTSUPPORT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TESTSUPPORT_ASAN 1
#endif

#ifdef TESTSUPPORT_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace testsupport {

inline uint64_t NativeBytesInUse() {
#ifdef TESTSUPPORT_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// The most the process held above what it held when the sampler began, read
// every 200 microseconds on a thread of its own until Stop: a page's run
// reaches its peak between the test's own looks.
class PeakSampler {
public:
    PeakSampler() : before_(NativeBytesInUse()), peak_(before_), thread_([this] {
        while (!done_.load()) {
            const uint64_t now = NativeBytesInUse();
            if (now > peak_.load()) peak_.store(now);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }) {}
    ~PeakSampler() { Stop(); }
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;

    // Ends the sampling (again: nothing more) and answers the peak.
    uint64_t Stop() {
        done_.store(true);
        if (thread_.joinable()) thread_.join();
        return peak_.load() - before_;
    }

private:
    const uint64_t before_;
    std::atomic<uint64_t> peak_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace testsupport
