/*
 * Counts descriptors opened under a page scope against a share of the open-file limit, and marks
 * which numbers hold a counted place. Admit takes a place before an open, Opened marks the number
 * or gives the place back, Closing and Close unmark before closing, and Move carries a mark to a
 * new number. The held count and marks are shared by all threads.
 */
#include "platform/files/descriptor_gate.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/base/mem.h"

namespace {

std::atomic<uint64_t> g_held{0};
// Nesting depth of page scopes on this thread; counting applies only while it is above zero.
thread_local int t_pageDepth = 0;

// Which descriptors hold a place, by number: one byte each, grown to the
// highest counted number. A number is counted from its open to its close,
// so no other descriptor can take it meanwhile.
std::mutex g_lock;
unsigned char* g_counted = nullptr;
uint64_t g_countedSize = 0;

bool Mark(int fd) {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto at = static_cast<uint64_t>(fd);
    if (at >= g_countedSize) {
        // The table starts at 256 bytes and doubles until it covers fd: descriptor 300 grows it to
        // 512.
        uint64_t size = g_countedSize ? g_countedSize : 256;
        while (size <= at) size *= 2;
        // The engine's own record, whichever page's open grows it.
        auto* grown = static_cast<unsigned char*>(Mem_ReallocUncharged(g_counted, size));
        if (!grown) return false;
        Mem_Set(grown + g_countedSize, 0, size - g_countedSize);
        g_counted = grown;
        g_countedSize = size;
    }
    g_counted[at] = 1;
    return true;
}

// Unmarks the descriptor; whether it was marked.
bool Unmark(int fd) {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto at = static_cast<uint64_t>(fd);
    if (fd < 0 || at >= g_countedSize || !g_counted[at]) return false;
    g_counted[at] = 0;
    return true;
}

}  // namespace

uint64_t Descriptors_Share() {
    rlimit limit{};
    uint64_t most = kUnlimitedDescriptors;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < kUnlimitedDescriptors)
        most = static_cast<uint64_t>(limit.rlim_cur);
    const uint64_t quarter = most / kEngineDescriptorReserveDivisor;
    // The engine keeps the larger of the fixed reserve and the limit's divided share; a limit no
    // larger than the reserve leaves pages nothing.
    const uint64_t reserve = quarter > kEngineDescriptorReserve ? quarter : kEngineDescriptorReserve;
    return most > reserve ? most - reserve : 0;
}

uint64_t Descriptors_Held() { return g_held.load(); }

bool Descriptors_Take() {
    const uint64_t share = Descriptors_Share();
    uint64_t held = g_held.load();
    do {
        if (held >= share) {
            errno = EMFILE;
            return false;
        }
    } while (!g_held.compare_exchange_weak(held, held + 1));
    return true;
}

void Descriptors_Give() {
    uint64_t held = g_held.load();
    while (held > 0 && !g_held.compare_exchange_weak(held, held - 1)) {
    }
}

PageDescriptors::PageDescriptors() { ++t_pageDepth; }
PageDescriptors::~PageDescriptors() { --t_pageDepth; }

// Saves the thread's page depth and clears it, so opens inside the engine scope go uncounted until
// the saved depth is restored.
EngineDescriptors::EngineDescriptors() : outer_(t_pageDepth) { t_pageDepth = 0; }
EngineDescriptors::~EngineDescriptors() { t_pageDepth = outer_; }

bool Descriptors_ForPage() { return t_pageDepth > 0; }

int Descriptors_Admit() {
    if (!Descriptors_ForPage()) return kDescriptorNotCounted;
    return Descriptors_Take() ? kDescriptorCounted : kDescriptorRefused;
}

bool Descriptors_Opened(int fd, int admitted) {
    if (admitted != kDescriptorCounted) return true;
    if (fd < 0) {
        Descriptors_Give();
        return true;
    }
    if (Mark(fd)) return true;
    Descriptors_Give();
    errno = ENOMEM;
    return false;
}

void Descriptors_Closing(int fd) {
    if (Unmark(fd)) Descriptors_Give();
}

bool Descriptors_IsCounted(int fd) {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto at = static_cast<uint64_t>(fd);
    return fd >= 0 && at < g_countedSize && g_counted[at];
}

void Descriptors_Move(int from, int to) {
    if (!Unmark(from)) return;
    // A place whose new number cannot be marked is given back rather than left unmarked.
    if (to < 0 || !Mark(to)) Descriptors_Give();
}

int Descriptors_Socket(int domain, int type, int protocol) {
    // Sockets are counted whether or not a page scope is active.
    if (!Descriptors_Take()) return -1;
    const int fd = socket(domain, type, protocol);
    // A socket not made gives its place back, keeping socket(2)'s errno.
    if (Descriptors_Opened(fd, kDescriptorCounted)) return fd;
    close(fd);
    errno = ENOMEM;
    return -1;
}

int Descriptors_Close(int fd) {
    // Unmarking before close keeps a number that another thread's open reuses right after close
    // from losing its new mark.
    Descriptors_Closing(fd);
    return close(fd);
}
