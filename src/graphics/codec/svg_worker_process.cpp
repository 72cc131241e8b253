// The SVG workers as processes: found, started and greeted, their limits
// set from outside before each request, ended and reaped. Nothing here
// waits: a greeting is read as it comes, and an ended worker is reaped when
// it has gone.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "graphics/codec/svg_worker_state.h"

extern char** environ;

namespace svgworker {

namespace {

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

// What is kept of a worker that goes.
void Forget(Worker& w) {
    if (w.socket >= 0) close(w.socket);
    if (w.errors >= 0) close(w.errors);
    if (w.statm >= 0) close(w.statm);
    // The request it served is its client's to end (what became of it is
    // told from it).
    const Exchange served = w.x;
    w = Worker{};
    w.x = served;
}

// A pid to reap later; one is reaped now when there is no place for it (it
// was killed: its end is near).
void ReapLater(State& s, pid_t pid) {
    for (pid_t& slot : s.dying) {
        if (slot == 0) {
            slot = pid;
            return;
        }
    }
    int status = 0;
    while (waitpid(s.dying[0], &status, 0) < 0 && errno == EINTR) {
    }
    s.dying[0] = pid;
}

// What the worker holds now, and the soft limits it was started with.
bool ReadLimits(Worker& w) {
    char statm[64];
    snprintf(statm, sizeof statm, "/proc/%d/statm", static_cast<int>(w.pid));
    w.statm = open(statm, O_RDONLY | O_CLOEXEC);
    rlimit cpu{}, space{};
    if (w.statm < 0 || prlimit(w.pid, RLIMIT_CPU, nullptr, &cpu) != 0 ||
        prlimit(w.pid, RLIMIT_AS, nullptr, &space) != 0)
        return false;
    w.cpuHard = cpu.rlim_max;
    w.spaceHard = space.rlim_max;
    return true;
}

// The worker's address space now (what it holds between pictures).
uint64_t AddressSpace(const Worker& w) {
    char text[128] = {};
    ssize_t n = pread(w.statm, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    unsigned long long pages = 0;
    if (sscanf(text, "%llu", &pages) != 1) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The worker's environment: the engine's, and its allocator told to back
// its heap with large pages where the system offers them (each page the
// process takes costs CPU time as it is first touched, and a document with
// large pictures takes tens of megabytes; in large pages far less). Any
// tunable the engine was given stays. False when there is no memory for it.
bool WorkerEnvironment(std::vector<std::string>* text, std::vector<char*>* pointers) {
    constexpr char kName[] = "GLIBC_TUNABLES=";
    constexpr char kLargePages[] = "glibc.malloc.hugetlb=1";
    try {
        bool tuned = false;
        for (char** e = environ; e && *e; ++e) {
            if (std::strncmp(*e, kName, sizeof kName - 1) == 0) {
                text->push_back(std::string(*e) + ":" + kLargePages);
                tuned = true;
            } else {
                text->push_back(*e);
            }
        }
        if (!tuned) text->push_back(std::string(kName) + kLargePages);
        for (std::string& entry : *text) pointers->push_back(&entry[0]);
        pointers->push_back(nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

bool Process_Spawn(State& s, Worker& w, const char* name) {
    const std::string program = ProgramPath(s);
    if (program.empty()) {
        Note(name, "the SVG renderer's program (svg_worker) was not found beside the engine; the "
                   "picture shows as failed");
        return false;
    }
    const char* cannot = "the SVG renderer's program could not be started; the picture shows as "
                         "failed";
    std::vector<std::string> environment;
    std::vector<char*> variables;
    if (!WorkerEnvironment(&environment, &variables)) {
        Note(name, cannot);
        return false;
    }
    int pair[2], errors[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        Note(name, cannot);
        return false;
    }
    if (pipe2(errors, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(pair[0]);
        close(pair[1]);
        Note(name, cannot);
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
    int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, variables.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pair[1]);
    close(errors[1]);
    if (failed) {
        close(pair[0]);
        close(errors[0]);
        Note(name, cannot);
        return false;
    }
    w = Worker{};
    w.pid = pid;
    w.socket = pair[0];
    w.errors = errors[0];
    w.startBy = NowMs() + s.limits.startMs;
    return true;
}

Greeting Process_Greet(State& s, Worker& w) {
    while (w.greeted < sizeof w.greeting) {
        ssize_t n = recv(w.socket, w.greeting + w.greeted, sizeof w.greeting - w.greeted,
                         MSG_DONTWAIT);
        if (n > 0) {
            w.greeted += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Greeting::kBroken;
        return NowMs() >= w.startBy ? Greeting::kLate : Greeting::kWaiting;
    }
    SvgWireRequest greeting;
    greeting.kind = kSvgWireReady;
    SvgWireAnswer answer;
    if (!SvgWire_GetAnswer(w.greeting, greeting, &answer)) return Greeting::kNonsense;
    if (!ReadLimits(w)) return Greeting::kFailed;
    close(w.errors);
    w.errors = -1;
    w.ready = true;
    ++s.counts.started;
    return Greeting::kReady;
}

void Process_End(State& s, Worker& w) {
    const pid_t pid = w.pid;
    Forget(w);
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) ReapLater(s, pid);
}

bool Process_Exited(Worker& w, int* status) {
    if (w.pid <= 0) return false;
    if (waitpid(w.pid, status, WNOHANG) != w.pid) return false;
    Forget(w);
    return true;
}

void Process_Reap(State& s) {
    for (pid_t& pid : s.dying) {
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) pid = 0;
    }
    // A worker that ended while it waited for work is started again when
    // next needed (one that is starting is watched by its greeting).
    for (Worker& w : s.workers) {
        if (w.pid <= 0 || !w.ready || w.x.job) continue;
        int status = 0;
        if (Process_Exited(w, &status)) ++s.counts.ended;
    }
}

std::string Process_Ending(int status, bool endedHere, const char* why) {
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
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kSvgWireExitNoMemory) {
        snprintf(text, sizeof text, "ended for want of memory it could not have");
    } else if (WIFEXITED(status)) {
        snprintf(text, sizeof text, "ended (status %d)", WEXITSTATUS(status));
    } else {
        snprintf(text, sizeof text, "ended");
    }
    return text;
}

std::string Process_FirstLine(Worker& w) {
    if (!w.said.empty() || w.errors < 0) return w.said;
    char text[512];
    ssize_t n = read(w.errors, text, sizeof text - 1);
    if (n <= 0) return std::string();
    std::string line(text, static_cast<size_t>(n));
    size_t end = line.find('\n');
    if (end != std::string::npos) line.resize(end);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    w.said = line;
    return line;
}

bool Process_SetLimits(State& s, Worker& w, uint64_t granted) {
    // CPU time: what it has used, the request's time, and some seconds of
    // the limit's granularity; the worker's own timer ends it sooner. The
    // limit moves on only once the worker comes near it.
    clockid_t clock;
    timespec used{};
    if (clock_getcpuclockid(w.pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return false;
    const rlim_t needed = static_cast<rlim_t>(used.tv_sec) + 2 + (s.limits.cpuMs + 999) / 1000;
    if (w.cpuSet < needed) {
        rlim_t seconds = needed + 8;
        if (w.cpuHard != RLIM_INFINITY && seconds > w.cpuHard) seconds = w.cpuHard;
        rlimit cpu{seconds, w.cpuHard};
        if (prlimit(w.pid, RLIMIT_CPU, &cpu, nullptr) != 0) return false;
        w.cpuSet = seconds;
    }
    const uint64_t held = AddressSpace(w);
    if (held == 0) return false;
    rlim_t bytes = held + granted;
    if (w.spaceHard != RLIM_INFINITY && bytes > w.spaceHard) bytes = w.spaceHard;
    if (bytes != w.spaceSet) {
        rlimit space{bytes, w.spaceHard};
        if (prlimit(w.pid, RLIMIT_AS, &space, nullptr) != 0) return false;
        w.spaceSet = bytes;
    }
    return true;
}

}  // namespace svgworker
