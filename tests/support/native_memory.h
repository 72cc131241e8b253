#pragma once
// The bytes the process holds from its allocator right now: what a test reads
// before and after a page's call to see how much native memory the call kept
// or reached. Under the address sanitizer its allocator answers; otherwise
// the C library's counters do.
#include <malloc.h>

#include <cstdint>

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

}  // namespace testsupport
