#include "graphics/codec/svg_worker_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "graphics/core/app_ledger.h"
#include "platform/base/host_notes.h"

extern char** environ;

namespace {

// A document whose request ended the worker (a crash, its CPU time, the
// deadline), by its caller's key, and the fewest pixels of a drawing that
// did: the picture asks again at every paint, and a document that ended one
// worker is not given to the next at that size or larger (more pixels never
// cost less), so that it costs one budget, not one a frame. The document at
// measure: 0 pixels. The pictures named when it ended were told why; when
// one asks again, it fails without a second line.
constexpr int kEndedNames = 4;
struct Ended {
    uint64_t key = 0;
    uint64_t pixels = 0;
    bool used = false;
    uint64_t named[kEndedNames] = {};  // NameKey of the last pictures that ended it
    int namedNext = 0;
};
constexpr int kEndedKept = 256;

struct State {
    std::mutex lock;
    Ended ended[kEndedKept];
    int endedNext = 0;
    // NameKey of the last pictures told as failed by the renderer's own
    // answer (no memory, an error): such a picture is not told again when
    // its document later ends a worker for another picture.
    uint64_t told[kEndedKept] = {};
    int toldNext = 0;
    SvgWorkerLimits limits;
    std::string program;
    pid_t pid = 0;
    int socket = -1;
    // The running worker's /proc/<pid>/statm, its hard limits, and the soft
    // limits last set.
    int statm = -1;
    rlim_t cpuHard = RLIM_INFINITY, spaceHard = RLIM_INFINITY;
    rlim_t cpuSet = 0, spaceSet = 0;
    SvgWorkerCounts counts;
};

// Never destroyed: a picture may be drawn while the process ends.
State& S() {
    static State* state = new State;
    return *state;
}

// The machine's clock, not the engine's: the deadline is about another
// process on this machine, whatever time pages are shown.
int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

enum class Io { kDone, kLate, kBroken };

// Waits until fd is ready for events, or the deadline passes.
Io WaitFor(int fd, short events, int64_t deadline) {
    for (;;) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) return Io::kLate;
        pollfd p{fd, events, 0};
        int n = poll(&p, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
        if (n > 0) return Io::kDone;
        if (n < 0 && errno != EINTR) return Io::kBroken;
    }
}

// Each waits only when the socket is not ready: an answer that is already
// there costs no wait.
Io SendAll(int fd, const void* data, size_t length, int64_t deadline) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < length) {
        ssize_t n = send(fd, p + done, length - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Io::kBroken;
        Io ready = WaitFor(fd, POLLOUT, deadline);
        if (ready != Io::kDone) return ready;
    }
    return Io::kDone;
}

Io ReceiveAll(int fd, void* data, size_t length, int64_t deadline) {
    auto* p = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < length) {
        ssize_t n = recv(fd, p + done, length - done, MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Io::kBroken;
        Io ready = WaitFor(fd, POLLIN, deadline);
        if (ready != Io::kDone) return ready;
    }
    return Io::kDone;
}

void Note(const char* name, const char* text) {
    HostNotes_Once(name && *name ? name : "an SVG picture", 0, text);
}

bool Executable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

std::string ProgramPath(const State& s) {
    if (!s.program.empty()) return s.program;
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string beside(self, static_cast<size_t>(n));
        size_t slash = beside.rfind('/');
        if (slash != std::string::npos) {
            beside = beside.substr(0, slash + 1) + kSvgWorkerProgram;
            if (Executable(beside)) return beside;
        }
    }
#ifdef ENGINE_SVG_WORKER_BUILT
    if (Executable(ENGINE_SVG_WORKER_BUILT)) return ENGINE_SVG_WORKER_BUILT;
#endif
    return std::string();
}

// Why a worker ended, from its wait status, for the host's note.
std::string Ending(int status, bool endedHere, const char* why) {
    char text[160];
    if (endedHere) {
        snprintf(text, sizeof text, "%s", why);
    } else if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* what = sig == SIGXCPU   ? "ran out of its CPU time"
                           : sig == SIGSEGV ? "crashed (a fault, or its stack ran out)"
                           : sig == SIGABRT ? "aborted (a panic, or memory it could not have)"
                           : sig == SIGKILL ? "was killed"
                           : sig == SIGSYS  ? "made a call it may not make"
                                            : "ended by a signal";
        snprintf(text, sizeof text, "%s (signal %d)", what, sig);
    } else if (WIFEXITED(status)) {
        snprintf(text, sizeof text, "ended (status %d)", WEXITSTATUS(status));
    } else {
        snprintf(text, sizeof text, "ended");
    }
    return text;
}

// What is kept of a worker that was reaped.
void Forget(State& s) {
    if (s.socket >= 0) close(s.socket);
    if (s.statm >= 0) close(s.statm);
    s.pid = 0;
    s.socket = -1;
    s.statm = -1;
    s.cpuSet = s.spaceSet = 0;
}

// Ends the worker and reaps it. A worker that broke its socket is given
// until graceUntil to end by itself, so that its own end is the one told.
int Reap(State& s, int64_t graceUntil) {
    if (s.pid <= 0) return 0;
    if (graceUntil > NowMs()) {
        int exited = static_cast<int>(syscall(SYS_pidfd_open, s.pid, 0));
        if (exited >= 0) {
            WaitFor(exited, POLLIN, graceUntil);
            close(exited);
        }
    }
    kill(s.pid, SIGKILL);
    int status = 0;
    while (waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
    }
    Forget(s);
    return status;
}

// A worker that ended while it waited for work is reaped, to be started
// again.
void ReapIfEnded(State& s) {
    if (s.pid <= 0) return;
    int status = 0;
    if (waitpid(s.pid, &status, WNOHANG) == s.pid) {
        Forget(s);
        ++s.counts.ended;
    }
}

// The first line a worker that did not start wrote on its standard error
// (the dynamic loader's reason, for one), read without waiting.
std::string FirstLine(int fd) {
    char text[512];
    ssize_t n = read(fd, text, sizeof text - 1);
    if (n <= 0) return std::string();
    std::string line(text, static_cast<size_t>(n));
    size_t end = line.find('\n');
    if (end != std::string::npos) line.resize(end);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return line;
}

bool Start(State& s, const char* name) {
    const std::string program = ProgramPath(s);
    if (program.empty()) {
        Note(name, "the SVG renderer's program (svg_worker) was not found beside the engine; the "
                   "picture shows as failed");
        return false;
    }
    int pair[2], errors[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    if (pipe2(errors, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(pair[0]);
        close(pair[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    // Until it greets, what the worker says on its standard error is kept
    // to tell why it did not start; then it sends it nowhere: what the
    // renderer prints of its own failures is not the host's to read, the
    // engine tells each failure in one line.
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pair[1]);
    close(errors[1]);
    if (failed) {
        close(pair[0]);
        close(errors[0]);
        Note(name, "the SVG renderer's program could not be started; the picture shows as failed");
        return false;
    }
    s.pid = pid;
    s.socket = pair[0];

    uint8_t header[kSvgWireAnswerBytes];
    SvgWireRequest greeting;
    greeting.kind = kSvgWireReady;
    SvgWireAnswer answer;
    const int64_t deadline = NowMs() + s.limits.startMs;
    Io io = ReceiveAll(s.socket, header, sizeof header, deadline);
    if (io != Io::kDone || !SvgWire_GetAnswer(header, greeting, &answer)) {
        int status = Reap(s, io == Io::kBroken ? NowMs() + 1000 : 0);
        ++s.counts.ended;
        std::string said = FirstLine(errors[0]);
        close(errors[0]);
        std::string note = "the SVG renderer did not start: it " +
                           Ending(status, io == Io::kLate, "did not answer in time") +
                           (said.empty() ? std::string() : " saying \"" + said + "\"") +
                           "; the picture shows as failed";
        Note(name, note.c_str());
        return false;
    }
    close(errors[0]);
    char statm[64];
    snprintf(statm, sizeof statm, "/proc/%d/statm", static_cast<int>(s.pid));
    s.statm = open(statm, O_RDONLY | O_CLOEXEC);
    rlimit cpu{}, space{};
    if (s.statm < 0 || prlimit(s.pid, RLIMIT_CPU, nullptr, &cpu) != 0 ||
        prlimit(s.pid, RLIMIT_AS, nullptr, &space) != 0) {
        Reap(s, 0);
        ++s.counts.ended;
        Note(name, "the SVG renderer's limits could not be read; the picture shows as failed");
        return false;
    }
    s.cpuHard = cpu.rlim_max;
    s.spaceHard = space.rlim_max;
    ++s.counts.started;
    return true;
}

uint64_t PixelsOf(const SvgWireRequest& request) {
    return uint64_t{request.width} * request.height;
}

uint64_t NameKey(const char* name) {
    uint64_t h = 14695981039346656037ull;
    for (const char* p = name ? name : ""; *p; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return h;
}

const Ended* FindEnded(const State& s, uint64_t key, uint64_t pixels) {
    for (const Ended& e : s.ended)
        if (e.used && e.key == key && e.pixels <= pixels) return &e;
    return nullptr;
}

void AddName(Ended& e, const char* name) {
    e.named[e.namedNext] = NameKey(name);
    e.namedNext = (e.namedNext + 1) % kEndedNames;
}

void RememberTold(State& s, const char* name) {
    s.told[s.toldNext] = NameKey(name);
    s.toldNext = (s.toldNext + 1) % kEndedKept;
}

bool Told(const State& s, const char* name) {
    const uint64_t key = NameKey(name);
    for (uint64_t told : s.told)
        if (told == key) return true;
    return false;
}

bool Named(const Ended& e, const char* name) {
    const uint64_t key = NameKey(name);
    for (uint64_t named : e.named)
        if (named == key) return true;
    return false;
}

void RememberEnded(State& s, uint64_t key, uint64_t pixels, const char* name) {
    for (Ended& e : s.ended) {
        if (e.used && e.key == key) {
            if (pixels < e.pixels) e.pixels = pixels;
            AddName(e, name);
            return;
        }
    }
    Ended& e = s.ended[s.endedNext];
    e = Ended{};
    e.key = key;
    e.pixels = pixels;
    e.used = true;
    AddName(e, name);
    s.endedNext = (s.endedNext + 1) % kEndedKept;
}

// Tells the host that the picture fails without a request: its document
// ended a worker before (unless this picture's own ending told it).
bool NoteIfEnded(const State& s, uint64_t key, uint64_t pixels, const char* name) {
    const Ended* ended = FindEnded(s, key, pixels);
    if (!ended) return false;
    if (!Named(*ended, name) && !Told(s, name))
        Note(name, "the SVG renderer ended on this document before, at this size or a smaller "
                   "one; the picture shows as failed");
    return true;
}

// What a request may cost the worker in memory: what the acting
// application's ceiling still leaves, at most the limit.
uint64_t Allowance(const State& s) {
    uint64_t most = s.limits.mostBytes;
    const int32_t app = AppLedger_Acting();
    const uint64_t ceiling = AppLedger_Ceiling();
    if (app >= 0 && ceiling > 0) {
        const uint64_t held = AppLedger_Bytes(app) + kAppLedgerReserve;
        const uint64_t room = ceiling > held ? ceiling - held : 0;
        if (room < most) most = room;
    }
    return most;
}

// The worker's address space now (what it holds between pictures).
uint64_t AddressSpace(const State& s) {
    char text[128] = {};
    ssize_t n = pread(s.statm, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    unsigned long long pages = 0;
    if (sscanf(text, "%llu", &pages) != 1) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The worker's limits for one request, set from outside (the worker may not
// change them: its filter refuses the call). Only the soft limits move, so
// that an engine without privileges can raise them again; each is set only
// when it must change.
bool SetLimits(State& s, uint64_t documentBytes) {
    // CPU time: what it has used, the request's time, and some seconds of
    // the limit's granularity; the worker's own timer ends it sooner. The
    // limit moves on only once the worker comes near it.
    clockid_t clock;
    timespec used{};
    if (clock_getcpuclockid(s.pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return false;
    const rlim_t needed = static_cast<rlim_t>(used.tv_sec) + 2 + (s.limits.cpuMs + 999) / 1000;
    if (s.cpuSet < needed) {
        rlim_t seconds = needed + 8;
        if (s.cpuHard != RLIM_INFINITY && seconds > s.cpuHard) seconds = s.cpuHard;
        rlimit cpu{seconds, s.cpuHard};
        if (prlimit(s.pid, RLIMIT_CPU, &cpu, nullptr) != 0) return false;
        s.cpuSet = seconds;
    }
    const uint64_t held = AddressSpace(s);
    if (held == 0) return false;
    rlim_t bytes = held + kSvgWorkerHeadroom + 2 * documentBytes + Allowance(s);
    if (s.spaceHard != RLIM_INFINITY && bytes > s.spaceHard) bytes = s.spaceHard;
    if (bytes != s.spaceSet) {
        rlimit space{bytes, s.spaceHard};
        if (prlimit(s.pid, RLIMIT_AS, &space, nullptr) != 0) return false;
        s.spaceSet = bytes;
    }
    return true;
}

// One request and its answer header; pixels (draw) read into the rows
// given. The lock is held by the caller.
SvgWorkerResult Ask(State& s, const SvgWireRequest& request, const char* document, uint64_t key,
                    const char* name, SvgWireAnswer* answer, uint8_t* pixels, int64_t stride) {
    if (request.documentBytes > kSvgWireMostDocumentBytes) {
        Note(name, "the document is larger than the SVG renderer takes; the picture shows as "
                   "failed");
        return SvgWorkerResult::kFailed;
    }
    if (NoteIfEnded(s, key, PixelsOf(request), name)) return SvgWorkerResult::kFailed;
    ReapIfEnded(s);
    if (s.pid <= 0 && !Start(s, name)) return SvgWorkerResult::kFailed;
    if (!SetLimits(s, request.documentBytes)) {
        Reap(s, 0);
        ++s.counts.ended;
        Note(name, "the SVG renderer's limits could not be set; the picture shows as failed");
        return SvgWorkerResult::kFailed;
    }
    const int64_t deadline = NowMs() + s.limits.deadlineMs;
    ++s.counts.requests;
    uint8_t header[kSvgWireRequestBytes > kSvgWireAnswerBytes ? kSvgWireRequestBytes
                                                              : kSvgWireAnswerBytes];
    SvgWire_PutRequest(request, header);
    Io io = SendAll(s.socket, header, kSvgWireRequestBytes, deadline);
    if (io == Io::kDone) io = SendAll(s.socket, document, request.documentBytes, deadline);
    if (io == Io::kDone) io = ReceiveAll(s.socket, header, kSvgWireAnswerBytes, deadline);
    bool answered = io == Io::kDone && SvgWire_GetAnswer(header, request, answer);
    if (answered && request.kind == kSvgWireDraw && answer->status == kSvgWireOk) {
        const size_t row = static_cast<size_t>(request.width) * 4;
        if (static_cast<int64_t>(row) == stride) {
            io = ReceiveAll(s.socket, pixels, row * request.height, deadline);
        } else {
            for (uint32_t y = 0; y < request.height && io == Io::kDone; ++y)
                io = ReceiveAll(s.socket, pixels + y * stride, row, deadline);
        }
        answered = io == Io::kDone;
    }
    if (!answered) {
        char late[96];
        snprintf(late, sizeof late, "did not answer within %u ms and was ended",
                 s.limits.deadlineMs);
        const bool endedHere = io != Io::kBroken;
        int status = Reap(s, io == Io::kBroken ? NowMs() + 1000 : 0);
        ++s.counts.ended;
        RememberEnded(s, key, PixelsOf(request), name);
        // A picture is told once, whichever way it failed first: one the
        // renderer stopped, asked again smaller, may end the worker now.
        if (!Told(s, name)) {
            std::string note =
                "the SVG renderer " +
                Ending(status, endedHere, io == Io::kLate ? late : "gave no answer and was ended") +
                "; the picture shows as failed";
            Note(name, note.c_str());
            RememberTold(s, name);
        }
        return SvgWorkerResult::kFailed;
    }
    if (answer->status == kSvgWireNotADocument) return SvgWorkerResult::kNotADocument;
    if (answer->status == kSvgWireNoMemory) {
        char note[160];
        snprintf(note, sizeof note,
                 "the SVG renderer had no memory for a drawing of %u x %u pixels; the picture "
                 "shows as failed",
                 request.width, request.height);
        Note(name, note);
        RememberTold(s, name);
        return SvgWorkerResult::kFailed;
    }
    if (answer->status == kSvgWireStopped) {
        // The same drawing would stop the same way (or run on to a limit):
        // like a document that ended the worker, it is not asked for again
        // at that size or larger, or it costs a drawing at every paint.
        RememberEnded(s, key, PixelsOf(request), name);
        RememberTold(s, name);
        Note(name, "the SVG renderer stopped with an error while drawing it (most often no memory "
                   "for the surfaces of its filters, masks or groups); the picture shows as "
                   "failed");
        return SvgWorkerResult::kFailed;
    }
    return SvgWorkerResult::kOk;
}

}  // namespace

void SvgWorker_SetLimits(const SvgWorkerLimits& limits) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.limits = limits;
    // Under new limits every document has its chance again.
    for (Ended& e : s.ended) e = Ended();
    for (uint64_t& told : s.told) told = 0;
    if (s.limits.cpuMs < 1) s.limits.cpuMs = 1;
    if (s.limits.cpuMs > kSvgWireMostCpuMs) s.limits.cpuMs = kSvgWireMostCpuMs;
}

SvgWorkerLimits SvgWorker_GetLimits() {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.limits;
}

void SvgWorker_SetProgram(const char* path) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.program = path ? path : "";
}

uint64_t SvgWorker_Key(const char* bytes, int64_t length) {
    uint64_t h = 14695981039346656037ull;
    for (int64_t i = 0; i < length; ++i)
        h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    return (h ^ static_cast<uint64_t>(length)) * 1099511628211ull;
}

bool SvgWorker_EndedBefore(uint64_t key, const char* name) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    return NoteIfEnded(s, key, 0, name);
}

SvgWorkerResult SvgWorker_Measure(const char* document, int64_t length, uint64_t key,
                                  const char* name, int64_t* width, int64_t* height) {
    if (!document || length <= 0 || !width || !height) return SvgWorkerResult::kNotADocument;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    SvgWireRequest request;
    request.kind = kSvgWireMeasure;
    request.cpuMs = s.limits.cpuMs;
    request.documentBytes = static_cast<uint64_t>(length);
    SvgWireAnswer answer;
    SvgWorkerResult result = Ask(s, request, document, key, name, &answer, nullptr, 0);
    if (result == SvgWorkerResult::kOk) {
        *width = answer.width;
        *height = answer.height;
    }
    return result;
}

SvgWorkerResult SvgWorker_Draw(const char* document, int64_t length, uint64_t key,
                               const char* name, int64_t width, int64_t height, uint8_t* pixels,
                               int64_t stride) {
    if (!document || length <= 0 || !pixels) return SvgWorkerResult::kNotADocument;
    if (width < 1 || height < 1 || width > kSvgWireMostSide || height > kSvgWireMostSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kSvgWireMostPixels ||
        stride < width * 4)
        return SvgWorkerResult::kNotADocument;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    SvgWireRequest request;
    request.kind = kSvgWireDraw;
    request.cpuMs = s.limits.cpuMs;
    request.documentBytes = static_cast<uint64_t>(length);
    request.width = static_cast<uint32_t>(width);
    request.height = static_cast<uint32_t>(height);
    SvgWireAnswer answer;
    return Ask(s, request, document, key, name, &answer, pixels, stride);
}

void SvgWorker_NoteNoRoom(const char* name, int64_t width, int64_t height) {
    char note[160];
    snprintf(note, sizeof note,
             "a drawing of %lld x %lld pixels does not fit in what its application may still "
             "hold; the picture shows as failed",
             static_cast<long long>(width), static_cast<long long>(height));
    Note(name, note);
}

void SvgWorker_Stop() {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.pid <= 0) return;
    Reap(s, 0);
}

SvgWorkerCounts SvgWorker_GetCounts() {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    SvgWorkerCounts counts = s.counts;
    counts.pid = s.pid > 0 ? static_cast<int>(s.pid) : 0;
    return counts;
}
