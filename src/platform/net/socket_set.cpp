#include "platform/net/socket_set.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/base_class.h"
#include "platform/files/descriptor_gate.h"
#include "platform/net/tls_stream.h"
#include "platform/threads/thread.h"

namespace {
// A host name for the certificate check and SNI: DNS names are shorter.
constexpr int kTlsHostBytes = 256;
}  // namespace

struct SocketSet : BaseClass {
    std::mutex callbackMutex;  // the callback and its user data change together
    SocketEventCallback callback = nullptr;
    void* user = nullptr;
    std::atomic<int> sockets[kSocketSlots];
    std::atomic<int64_t> states[kSocketSlots];
    // Only sockets with a connect under way are watched: on this system an
    // unconnected socket polls as hung up and would report noise.
    std::atomic<bool> watched[kSocketSlots];
    // An error the thread's peek took off a socket (reading it clears it
    // here), kept for the owner's next Socket_Send or Socket_Recv.
    std::atomic<int> pendingError[kSocketSlots];
    ThreadHandle thread = 0;
    std::atomic<int> running{1};
    // The longest the next wait for readable sockets may last (the owner's
    // nearest deadline); back to the default after each wait.
    std::atomic<int> waitLimitMs{100};
    // Set when the callback itself frees the set: the thread releases it.
    std::atomic<bool> releaseOnExit{false};
    // Wakes the thread out of its wait, so freeing never waits out a poll and
    // a connect started elsewhere is watched at once.
    int wakeFd = -1;
    // Closed sockets whose descriptors only the thread gives back, between
    // passes: while it may still be polling or peeking one, its number cannot
    // be reused by anything opened meanwhile.
    std::mutex closeMutex;
    std::vector<int> toClose;

    // TLS. Streams, hosts and the context change only under tlsMutex; the
    // thread never holds it while the callback runs, so the owner's calls
    // from inside the callback (and an abort from another thread) may take it.
    std::mutex tlsMutex;
    SSL_CTX* tlsContext = nullptr;
    int tlsGeneration = -1;  // the settings the context was made with
    SSL* tls[kSocketSlots] = {};
    bool tlsWanted[kSocketSlots] = {};  // the handshake starts when the connect completes
    bool tlsWantWrite[kSocketSlots] = {};
    char tlsHost[kSocketSlots][kTlsHostBytes] = {};

    SocketSet() {
        for (int i = 0; i < kSocketSlots; ++i) {
            sockets[i] = -1;
            states[i] = kSocketStateIdle;
            watched[i] = false;
            pendingError[i] = 0;
        }
    }
    ~SocketSet() override {
        for (SSL* stream : tls) Tls_Close(stream);
        Tls_FreeContext(tlsContext);
        for (int fd : toClose) Descriptors_Close(fd);
        if (wakeFd >= 0) close(wakeFd);
    }
};

namespace {
constexpr int kWritePollMs = 1;
constexpr int kReadPollMs = 100;

// The set whose thread this is, so calls from inside the callback are known.
thread_local const SocketSet* t_servedSet = nullptr;

bool OnOwnThread(const SocketSet* set) { return t_servedSet == set; }

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// The open socket of a valid slot, else -1.
int SocketOf(const SocketSet* set, int slot) {
    if (!set || slot < 0 || slot >= kSocketSlots) return -1;
    return set->sockets[slot].load();
}

void Wake(SocketSet* set) {
    if (OnOwnThread(set)) return;
    uint64_t one = 1;
    ssize_t ignored = write(set->wakeFd, &one, sizeof one);
    (void)ignored;
}

void Report(SocketSet* set, int slot, int event) {
    if (!set->running.load()) return;
    SocketEventCallback callback;
    void* user;
    {
        std::lock_guard<std::mutex> hold(set->callbackMutex);
        callback = set->callback;
        user = set->user;
    }
    if (callback) callback(set, slot, event, 0, user);
}

void CloseDeferred(SocketSet* set) {
    std::vector<int> closing;
    {
        std::lock_guard<std::mutex> hold(set->closeMutex);
        closing.swap(set->toClose);
    }
    for (int fd : closing) Descriptors_Close(fd);
}

void CloseAll(SocketSet* set) {
    for (int slot = 0; slot < kSocketSlots; ++slot) Socket_Close(set, slot);
    std::lock_guard<std::mutex> hold(set->callbackMutex);
    set->callback = nullptr;
    set->user = nullptr;
}

// Still the socket the poll was about? The callback may have closed or
// reopened the slot since.
bool Same(const SocketSet* set, int slot, int fd) { return set->sockets[slot].load() == fd; }

// The error a finished connect left on its socket (0: it connected).
int ConnectError(int fd, short revents) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0 && (revents & (POLLERR | POLLHUP))) error = ECONNREFUSED;
    return error;
}

// A socket that failed or was closed by its peer is reported once: it leaves
// the watch, and the error waits for the owner's next send or receive.
void Unwatch(SocketSet* set, int slot, int error) {
    if (error) set->pendingError[slot] = error;
    set->watched[slot] = false;
}

// What a step of a TLS handshake leads to, for the caller to report once
// the lock is let go.
enum class TlsStep { kNone, kConnected, kFailed };

// One step of the slot's handshake; under tlsMutex.
TlsStep StepHandshake(SocketSet* set, int slot) {
    bool wantWrite = false;
    int result = Tls_Handshake(set->tls[slot], set->tlsHost[slot], &wantWrite);
    set->tlsWantWrite[slot] = wantWrite;
    if (result == kTlsPending) return TlsStep::kNone;
    if (result == 1) {
        set->states[slot] = kSocketStateSendPending;
        return TlsStep::kConnected;
    }
    set->states[slot] = kSocketStateIdle;
    Unwatch(set, slot, EPROTO);
    return TlsStep::kFailed;
}

// Makes the slot's stream, its handshake to start with a write (the
// ClientHello); under tlsMutex. A context out of date with the CA setting
// is made again first. False (the slot failed) when no stream can be made.
bool BeginTls(SocketSet* set, int slot, int fd) {
    set->tlsWanted[slot] = false;
    int generation = Tls_SettingsGeneration();
    if (!set->tlsContext || set->tlsGeneration != generation) {
        Tls_FreeContext(set->tlsContext);
        set->tlsContext = Tls_NewContext();
        set->tlsGeneration = generation;
    }
    set->tls[slot] = Tls_NewStream(set->tlsContext, fd, set->tlsHost[slot]);
    if (!set->tls[slot]) {
        set->states[slot] = kSocketStateIdle;
        Unwatch(set, slot, EPROTO);
        return false;
    }
    set->states[slot] = kSocketStateHandshaking;
    set->tlsWantWrite[slot] = true;
    set->watched[slot] = true;
    return true;
}

// A finished handshake is reported as a finished plain connect is:
// connected, then writable (unless the callback changed the slot).
void ReportTlsStep(SocketSet* set, int slot, int fd, TlsStep step) {
    if (step == TlsStep::kFailed) {
        Report(set, slot, kSocketEventData);
    } else if (step == TlsStep::kConnected) {
        Report(set, slot, kSocketEventConnected);
        if (Same(set, slot, fd) && set->states[slot].load() == kSocketStateSendPending) {
            set->states[slot] = kSocketStateIdle;
            Report(set, slot, kSocketEventWritable);
        }
    }
}

// A slot whose handshake is under way, stepped when its socket is ready the
// way the stream asked for (readable, or writable when wantWrite says so),
// or at once when the socket failed or hung up (the step then fails).
void DriveHandshake(SocketSet* set, int slot, int fd, bool writable, short revents) {
    TlsStep step = TlsStep::kNone;
    {
        std::lock_guard<std::mutex> hold(set->tlsMutex);
        bool broken = (revents & (POLLERR | POLLHUP)) != 0;
        if (!Same(set, slot, fd) || set->states[slot].load() != kSocketStateHandshaking ||
            (set->tlsWantWrite[slot] != writable && !broken))
            return;
        step = StepHandshake(set, slot);
    }
    ReportTlsStep(set, slot, fd, step);
}

// A connect that completed on a slot waiting for TLS starts its handshake;
// false for a plain slot.
bool ConnectedToTls(SocketSet* set, int slot, int fd) {
    TlsStep step;
    {
        std::lock_guard<std::mutex> hold(set->tlsMutex);
        if (!Same(set, slot, fd) || !set->tlsWanted[slot]) return false;
        step = BeginTls(set, slot, fd) ? StepHandshake(set, slot) : TlsStep::kFailed;
    }
    ReportTlsStep(set, slot, fd, step);
    return true;
}

void WritablePass(SocketSet* set, const pollfd* fds, const int* slots, int n) {
    for (int i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLOUT | POLLERR | POLLHUP))) continue;
        int slot = slots[i];
        if (!Same(set, slot, fds[i].fd)) continue;
        if (set->states[slot].load() == kSocketStateHandshaking) {
            DriveHandshake(set, slot, fds[i].fd, true, fds[i].revents);
            continue;
        }
        if (set->states[slot].load() == kSocketStateConnecting) {
            // A refused or failed connect is an error to collect, not a
            // connection: one data event, and Socket_Recv answers -1.
            if (int error = ConnectError(fds[i].fd, fds[i].revents)) {
                set->states[slot] = kSocketStateIdle;
                Unwatch(set, slot, error);
                Report(set, slot, kSocketEventData);
                continue;
            }
            if (ConnectedToTls(set, slot, fds[i].fd)) continue;
            set->states[slot] = kSocketStateSendPending;
            Report(set, slot, kSocketEventConnected);
        }
        if (Same(set, slot, fds[i].fd) && set->states[slot].load() == kSocketStateSendPending) {
            set->states[slot] = kSocketStateIdle;
            Report(set, slot, kSocketEventWritable);
        }
    }
}

// Readability of a slot with an established stream: what the peek found
// is reported after the lock is let go. False for a plain slot.
bool ReadableTls(SocketSet* set, int slot, int fd) {
    int peek;
    {
        std::lock_guard<std::mutex> hold(set->tlsMutex);
        if (!set->tls[slot] || !Same(set, slot, fd)) return set->tls[slot] != nullptr;
        peek = Tls_Peek(set->tls[slot]);
        if (peek == kTlsClosed) Unwatch(set, slot, 0);
        if (peek == kTlsFailed) Unwatch(set, slot, EPROTO);
    }
    if (peek == kTlsClosed)
        Report(set, slot, kSocketEventClosed);
    else if (peek != kTlsPending)
        Report(set, slot, kSocketEventData);
    return true;
}

// Established streams holding decrypted bytes that the socket no longer
// shows (the owner stopped reading early): their slots count as readable.
bool FindBuffered(SocketSet* set, const pollfd* fds, const int* slots, int n, bool* buffered) {
    bool any = false;
    std::lock_guard<std::mutex> hold(set->tlsMutex);
    for (int i = 0; i < n; ++i) {
        int slot = slots[i];
        buffered[i] = fds[i].fd >= 0 && set->tls[slot] &&
                      set->states[slot].load() != kSocketStateHandshaking &&
                      Tls_HasBuffered(set->tls[slot]);
        any = any || buffered[i];
    }
    return any;
}

void ReadablePass(SocketSet* set, const pollfd* fds, const int* slots, int n,
                  const bool* buffered) {
    for (int i = 0; i < n; ++i) {
        if (fds[i].fd < 0) continue;
        if (!buffered[i] && !(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
        int slot = slots[i];
        if (!Same(set, slot, fds[i].fd) || !set->watched[slot].load()) continue;
        if (set->states[slot].load() == kSocketStateHandshaking) {
            DriveHandshake(set, slot, fds[i].fd, false, fds[i].revents);
            continue;
        }
        if (ReadableTls(set, slot, fds[i].fd)) continue;
        char byte;
        ssize_t got = recv(fds[i].fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got == 0) {
            Unwatch(set, slot, 0);
            Report(set, slot, kSocketEventClosed);
        } else if (got < 0 && !WouldBlock(errno)) {
            Unwatch(set, slot, errno);
            Report(set, slot, kSocketEventData);
        } else {
            Report(set, slot, kSocketEventData);
        }
    }
}

void Serve(SocketSet* set) {
    // poll rather than select: descriptors of any size are safe.
    pollfd fds[kSocketSlots + 1];
    int slots[kSocketSlots];
    while (set->running.load()) {
        CloseDeferred(set);
        int n = 0;
        for (int slot = 0; slot < kSocketSlots; ++slot) {
            int fd = set->sockets[slot].load();
            if (fd < 0 || !set->watched[slot].load()) continue;
            fds[n] = {fd, POLLOUT, 0};
            slots[n++] = slot;
        }
        int writable = poll(fds, static_cast<nfds_t>(n), kWritePollMs);
        if (!set->running.load()) break;
        if (writable > 0) WritablePass(set, fds, slots, n);

        // Slots closed or left by the callback drop out of the wait (a
        // negative descriptor is skipped) before their descriptors are given back.
        for (int i = 0; i < n; ++i) {
            bool still = Same(set, slots[i], fds[i].fd) && set->watched[slots[i]].load();
            fds[i] = {still ? fds[i].fd : -1, POLLIN, 0};
        }
        CloseDeferred(set);
        fds[n] = {set->wakeFd, POLLIN, 0};
        int limit = set->waitLimitMs.exchange(kReadPollMs);
        bool buffered[kSocketSlots];
        if (FindBuffered(set, fds, slots, n, buffered)) limit = 0;
        int readable = poll(fds, static_cast<nfds_t>(n + 1), limit);
        if (!set->running.load()) break;
        if (readable < 0) continue;
        if (readable > 0 || limit == 0) {
            if (fds[n].revents & POLLIN) {
                uint64_t count;
                ssize_t ignored = read(set->wakeFd, &count, sizeof count);
                (void)ignored;
            }
            ReadablePass(set, fds, slots, n, buffered);
        }
        // Every pass ends with the owner's turn, busy sockets or not, so
        // one chatty peer cannot hold back the owner's other work.
        Report(set, 0, kSocketEventIdle);
    }
}

void* SelectThread(void* argument) {
    auto* set = static_cast<SocketSet*>(argument);
    t_servedSet = set;
    Serve(set);
    CloseDeferred(set);
    if (set->releaseOnExit.load()) {
        Thread_Detach(Thread_Self());
        delete set;
    }
    return nullptr;
}

bool ResolveIPv4(const char* host, in_addr* address) {
    if (inet_pton(AF_INET, host, address) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    bool ok = false;
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr) continue;
        *address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
        ok = true;
    }
    freeaddrinfo(found);
    return ok;
}
}  // namespace

SocketSet* SocketSet_Create() {
    auto* set = new SocketSet;
    if (!set) return nullptr;
    set->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (set->wakeFd >= 0) set->thread = Thread_Create(SelectThread, set);
    if (!set->thread) {
        delete set;
        return nullptr;
    }
    return set;
}

void SocketSet_Callback(SocketSet* set, SocketEventCallback callback, void* user) {
    if (!set || !callback) return;
    std::lock_guard<std::mutex> hold(set->callbackMutex);
    set->callback = callback;
    set->user = user;
}

int Socket_Open(SocketSet* set) {
    if (!set) return -1;
    for (int slot = 0; slot < kSocketSlots; ++slot) {
        if (set->sockets[slot].load() >= 0) continue;
        // Every request is a page's, or made for one: its socket counts
        // among the pages' descriptors, and past their share it is not made.
        int fd = Descriptors_Socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        set->states[slot] = kSocketStateIdle;
        set->watched[slot] = false;
        set->pendingError[slot] = 0;
        set->sockets[slot] = fd;
        return slot;
    }
    return -1;
}

int Socket_Connect(SocketSet* set, int slot, const char* host, int port) {
    int fd = SocketOf(set, slot);
    if (fd < 0 || !host || port < 1 || port > 65535) return 0;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    if (!ResolveIPv4(host, &peer.sin_addr)) return 0;
    // A non-blocking connect finishes later; the thread reports when it does.
    int ignored = connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    (void)ignored;
    set->states[slot] = kSocketStateConnecting;
    set->watched[slot] = true;
    Wake(set);
    return 1;
}

int Socket_StartTls(SocketSet* set, int slot, const char* host) {
    int fd = SocketOf(set, slot);
    if (fd < 0 || !host || !*host) return 0;
    size_t length = strlen(host);
    if (length >= kTlsHostBytes) return 0;
    {
        std::lock_guard<std::mutex> hold(set->tlsMutex);
        if (set->tls[slot] || set->tlsWanted[slot]) return 0;
        memcpy(set->tlsHost[slot], host, length + 1);
        // Not connected yet: the handshake waits for the connect.
        if (!set->watched[slot].load() || set->states[slot].load() == kSocketStateConnecting) {
            set->tlsWanted[slot] = true;
            return 1;
        }
        // Connected already: the thread's next pass takes the first step
        // (never this call, which may come from inside the callback).
        if (!BeginTls(set, slot, fd)) return 0;
    }
    Wake(set);
    return 1;
}

int Socket_IsTls(const SocketSet* set, int slot) {
    if (SocketOf(set, slot) < 0) return 0;
    auto* mutableSet = const_cast<SocketSet*>(set);
    std::lock_guard<std::mutex> hold(mutableSet->tlsMutex);
    return set->tls[slot] || set->tlsWanted[slot] ? 1 : 0;
}

int SocketSet_SetExtraCaFile(const char* path) { return Tls_SetExtraCaFile(path); }

int64_t Socket_Send(SocketSet* set, int slot, const void* bytes, int64_t length) {
    int fd = SocketOf(set, slot);
    if (fd < 0 || !bytes || length <= 0) return -1;
    if (set->pendingError[slot].exchange(0)) return -1;
    int64_t sent;
    {
        std::lock_guard<std::mutex> hold(set->tlsMutex);
        if (set->tlsWanted[slot] || set->states[slot].load() == kSocketStateHandshaking) return 0;
        if (set->tls[slot]) {
            sent = Tls_Write(set->tls[slot], bytes, length);
        } else {
            // No SIGPIPE: a peer that went away is an error result, not the
            // end of the process.
            sent = send(fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
            if (sent < 0) sent = WouldBlock(errno) ? 0 : -1;
        }
    }
    if (sent < 0) return -1;
    // Whatever is left goes when the thread reports the socket writable.
    if (sent < length && set->states[slot].load() != kSocketStateConnecting) {
        set->states[slot] = kSocketStateSendPending;
        Wake(set);
    }
    return sent;
}

int64_t Socket_Recv(SocketSet* set, int slot, void* buffer, int64_t size) {
    int fd = SocketOf(set, slot);
    if (fd < 0 || !buffer || size <= 0) return -1;
    if (set->pendingError[slot].exchange(0)) return -1;
    {
        std::lock_guard<std::mutex> hold(set->tlsMutex);
        if (set->tlsWanted[slot] || set->states[slot].load() == kSocketStateHandshaking) return 0;
        if (set->tls[slot]) return Tls_Read(set->tls[slot], buffer, size);
    }
    ssize_t got = recv(fd, buffer, static_cast<size_t>(size), 0);
    if (got >= 0) return got;
    // EACCES and EROFS also read as "nothing yet", as the HTTP client expects.
    int error = errno;
    return WouldBlock(error) || error == EACCES || error == EROFS ? 0 : -1;
}

int Socket_Close(SocketSet* set, int slot) {
    if (!set || slot < 0 || slot >= kSocketSlots) return 0;
    int fd = set->sockets[slot].exchange(-1);
    {
        // The close_notify goes out before the socket is shut down.
        std::lock_guard<std::mutex> hold(set->tlsMutex);
        Tls_Close(set->tls[slot]);
        set->tls[slot] = nullptr;
        set->tlsWanted[slot] = false;
        set->tlsWantWrite[slot] = false;
    }
    set->states[slot] = kSocketStateIdle;
    set->watched[slot] = false;
    set->pendingError[slot] = 0;
    if (fd < 0) return 1;
    // Shut down at once, so the peer sees the close now; the thread gives the
    // descriptor back.
    shutdown(fd, SHUT_RDWR);
    bool queued = false;
    try {
        std::lock_guard<std::mutex> hold(set->closeMutex);
        set->toClose.push_back(fd);
        queued = true;
    } catch (...) {
    }
    if (!queued) Descriptors_Close(fd);  // no memory: closing now is the lesser risk
    Wake(set);
    return 1;
}

void SocketSet_SetWaitLimit(SocketSet* set, int ms) {
    if (!set) return;
    set->waitLimitMs = ms < 1 ? 1 : ms > kReadPollMs ? kReadPollMs : ms;
}

int64_t Socket_GetState(const SocketSet* set, int slot) {
    if (SocketOf(set, slot) < 0) return -1;
    return set->states[slot].load();
}

void SocketSet_Free(SocketSet* set) {
    if (!set) return;
    set->running = 0;
    if (OnOwnThread(set)) {
        CloseAll(set);
        set->releaseOnExit = true;
        return;
    }
    Wake(set);
    Thread_Join(set->thread);
    CloseAll(set);
    delete set;
}
