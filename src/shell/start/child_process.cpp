/*
 * Tools are started with posix_spawnp over two pipes, and each gets a watcher thread that feeds
 * its input, reads its output up to the bound, reaps it and posts the result to the main-thread
 * queue. One registry under one mutex holds each tool's process id, watcher thread, reaped flag
 * and id. Stop and stop-all signal only entries not yet reaped, under that mutex, and Reap takes
 * the same mutex for its waitpid, so a process id is never signalled after the system may have
 * reused it. Entries already reaped are pruned when the next tool starts.
 */
#include "shell/start/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/log.h"
#include "shell/start/main_thread_queue.h"

extern char** environ;

namespace {

struct Running {
    pid_t pid;
    std::thread thread;
    // Shared with the watcher, which sets it once the tool is reaped; a pruned entry's watcher
    // still holds it.
    std::shared_ptr<bool> reaped;  // under Children::lock
    // Ids start at 1 and only grow, so 0 can mean "no tool" in ChildProcess_Start.
    int64_t id;                    // never reused, unlike a process id
};

struct Children {
    std::mutex lock;
    std::vector<Running> running;
    int64_t lastId = 0;
};

Children& All() {
    static Children children;
    return children;
}

// Retries a write cut short by a signal, and always closes the pipe so the tool reads end of
// input.
void WriteInput(int fd, const std::string& input) {
    size_t done = 0;
    while (done < input.size()) {
        ssize_t n = write(fd, input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the tool closed its input: the rest is not wanted
        done += static_cast<size_t>(n);
    }
    close(fd);
}

// Waits for the end without reaping, then reaps under the lock: a stop
// never signals a process id that was already given back to the system.
void Reap(pid_t pid, const std::shared_ptr<bool>& reaped, int* status) {
    siginfo_t info;
    // WNOWAIT leaves the tool a zombie, so its process id stays taken until the waitpid below runs
    // under the lock.
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> hold(All().lock);
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
    *reaped = true;
}

// Input is written on a thread of its own while this one reads output, so neither side blocks the
// other when a pipe fills.
void Watch(pid_t pid, int inFd, int outFd, std::string input, std::shared_ptr<bool> reaped,
           ChildDone done) {
    std::thread writer;
    if (inFd >= 0) {
        try {
            writer = std::thread(WriteInput, inFd, std::move(input));
        } catch (...) {
            // Without a writer the input closes at once, and the tool reads end of input.
            close(inFd);
        }
    }
    ChildResult result;
    char buffer[4096];
    while (outFd >= 0) {
        ssize_t n = read(outFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Output past the bound is still read and dropped, so the tool never stalls on a full
        // pipe; with 100 bytes of room left and 4096 read, 100 are kept.
        size_t room = kChildMaxOutput - result.output.size();
        result.output.append(buffer, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
    }
    if (outFd >= 0) close(outFd);
    if (writer.joinable()) writer.join();
    int status = 0;
    Reap(pid, reaped, &status);
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    MainQueue_Post([done, result] { done(result); });
}

}  // namespace

bool ChildProcess_OnPath(const std::string& program) {
    // A name with a slash is not looked up; an unset PATH falls back to /usr/bin:/bin.
    if (program.empty() || program.find('/') != std::string::npos) return false;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= lets a trailing colon yield an empty entry, searched as "."; PATH "a::b" checks a,
    // then ., then b.
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        std::string dir =
            dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string file = (dir.empty() ? "." : dir) + "/" + program;
        struct stat st;
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
            return true;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return false;
}

bool ChildProcess_Start(const std::vector<std::string>& argv, const std::string& input,
                        bool capture, ChildDone done, int64_t* id) {
    if (id) *id = 0;
    if (argv.empty()) return false;
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    // Close-on-exec keeps these ends out of the tool; dup2 makes the copies at 0 and 1 without
    // that flag.
    if (pipe2(inPipe, O_CLOEXEC) != 0) return false;
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        close(inPipe[0]);
        close(inPipe[1]);
        return false;
    }
    std::vector<char*> args;
    std::vector<std::string> copies(argv);
    for (std::string& a : copies) args.push_back(&a[0]);
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    if (capture) posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The tool's ends close here, so the watcher's read sees end of file once the tool and its
    // children let go of output.
    close(inPipe[0]);
    close(outPipe[1]);
    if (!capture) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    if (rc != 0) {
        close(inPipe[1]);
        if (outPipe[0] >= 0) close(outPipe[0]);
        Sys_Log(kLogWarning, "%s could not be started", argv[0].c_str());
        return false;
    }
    Children& c = All();
    std::lock_guard<std::mutex> hold(c.lock);
    for (auto it = c.running.begin(); it != c.running.end();) {
        // A reaped tool's watcher has nothing left but posting its answer.
        if (*it->reaped && it->thread.joinable()) {
            it->thread.detach();
            it = c.running.erase(it);
        } else {
            ++it;
        }
    }
    // Making the watcher thread can throw; the tool is then ended and reaped here.
    try {
        auto reaped = std::make_shared<bool>(false);
        c.running.push_back(Running{
            pid, std::thread(Watch, pid, inPipe[1], outPipe[0], input, reaped, std::move(done)),
            reaped, ++c.lastId});
        if (id) *id = c.lastId;
    } catch (...) {
        // No watcher: end the tool rather than leave it unanswered.
        close(inPipe[1]);
        if (outPipe[0] >= 0) close(outPipe[0]);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    return true;
}

void ChildProcess_Stop(int64_t id) {
    // Reaping happens under the lock, so a tool not yet reaped still owns
    // its process id.
    std::lock_guard<std::mutex> hold(All().lock);
    for (const Running& r : All().running)
        if (r.id == id && !*r.reaped) kill(r.pid, SIGTERM);
}

void ChildProcess_StopAll() {
    std::vector<Running> ending;
    {
        Children& c = All();
        std::lock_guard<std::mutex> hold(c.lock);
        // The registry is emptied under the lock, but the joins happen outside it, because each
        // watcher's Reap must take the lock to finish.
        ending.swap(c.running);
    }
    for (Running& r : ending) {
        {
            std::lock_guard<std::mutex> hold(All().lock);
            if (!*r.reaped) kill(r.pid, SIGTERM);
        }
        if (r.thread.joinable()) r.thread.join();
    }
}
