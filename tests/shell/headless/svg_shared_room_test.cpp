// Large SVG documents shown side by side at a small ceiling, on the launcher
// run as a program of its own: the engine holds a page's documents only as
// its ceiling lets it (each charged before it is read), and the SVG workers
// of the application share its room: together they take no more than what
// the application has left plus one headroom, however many run at once.
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "graphics/codec/svg_worker_client.h"
#include "support/launched_program.h"
#include "support/launcher_harness.h"
#include "support/script_budget.h"
#include "support/temp_root.h"

namespace {

constexpr uint64_t kMb = uint64_t{1} << 20;
constexpr int kDocuments = 16;
constexpr uint64_t kCeilingMb = 64;
constexpr size_t kDocumentBytes = size_t{7} << 20;

// A field of /proc/<pid>/status in bytes ("VmRSS", "RssAnon"), 0 when the
// process has gone.
uint64_t StatusBytes(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string name = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, name.size(), name) == 0)
            return std::strtoull(line.c_str() + name.size(), nullptr, 10) * 1024;
    return 0;
}

std::string Comm(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The SVG workers the process started that run now.
std::vector<pid_t> Workers(pid_t parent) {
    std::vector<pid_t> workers;
    const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d) return workers;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(tasks + "/" + e->d_name + "/children");
        long child = 0;
        while (in >> child)
            if (Comm(static_cast<pid_t>(child)) == kSvgWorkerProgram)
                workers.push_back(static_cast<pid_t>(child));
    }
    closedir(d);
    return workers;
}

// The private memory of an SVG worker that has started and waits for its
// first request: the program beside the launcher, greeting on its socket.
uint64_t IdleWorkerBytes() {
    std::string program = ENGINE_LAUNCHER;
    program = program.substr(0, program.rfind('/') + 1) + kSvgWorkerProgram;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pair[1], 0);
        dup2(pair[1], 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pair[1]);
    char greeting[64];
    const bool greeted = pid > 0 && recv(pair[0], greeting, sizeof greeting, 0) > 0;
    const uint64_t bytes = greeted ? StatusBytes(pid, "RssAnon") : 0;
    close(pair[0]);
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return bytes;
}

class SvgSharedRoom : public ::testing::Test {
protected:
    struct Outcome {
        int status = -1;
        uint64_t launcherPeak = 0;  // the launcher's most resident memory
        // The most the workers held together, each above an idle worker,
        // at one look, and how many there were at most.
        uint64_t workersPeak = 0;
        size_t mostWorkers = 0;
        std::string output;
    };

    SvgSharedRoom() {
        // The documents: each a rectangle and a long description (which
        // reaches the renderer as nothing), in the user's data folder.
        const std::string line = "a long description of a large picture, one of many lines\n";
        for (int i = 0; i < kDocuments; ++i) {
            std::string text =
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"100\">"
                "<rect width=\"60\" height=\"100\" fill=\"#" +
                std::to_string(100000 + i * 37) + "\"/><desc>";
            while (text.size() + line.size() + 16 < kDocumentBytes) text += line;
            text += "</desc></svg>";
            documents_.push_back(text);
        }
    }

    // The page shows the first `shown` documents at once.
    Outcome Run(int shown) {
        std::string body;
        for (int i = 0; i < shown; ++i)
            body += "<image rect=\"" + std::to_string(i % 4 * 60) + "," +
                    std::to_string(i / 4 * 100) + ",60,100\" src=\"USERDATA:\\d" +
                    std::to_string(i) + ".svg\"/>";
        const std::string bundle = testsupport::MakeBundle(
            dir_, {{"vivozi.xml", "<root><body name=\"page\" rect=\"0,0,240,400\">" + body +
                                      "</body></root>"}});
        const std::string home = "home" + std::to_string(++runs_);
        for (int i = 0; i < kDocuments; ++i)
            dir_.write(home + "/Documents/File/userdata/d" + std::to_string(i) + ".svg",
                       documents_[i]);
        const std::vector<std::string> words = {
            ENGINE_LAUNCHER, "--headless", "--device", "soft", "--size", "240x400",
            "--network", "none", "--home", dir_.file(home), "--bundle", bundle, "--frames", "300",
            "--script-memory-mb", std::to_string(kCeilingMb), "--script-time-ms",
            std::to_string(testsupport::kUnreachableBudgetMs)};
        Outcome outcome;
        const pid_t pid = testsupport::LaunchProgram(words, dir_.file(home + ".out"));
        if (pid < 0) return outcome;
        // The workers' memory is looked at while the launcher runs; what is
        // held for a while is seen whatever the machine's load.
        std::atomic<bool> ended{false};
        std::thread watch([&] {
            while (!ended.load()) {
                uint64_t together = 0;
                const std::vector<pid_t> workers = Workers(pid);
                for (pid_t worker : workers) {
                    const uint64_t held = StatusBytes(worker, "RssAnon");
                    together += held > idle_ ? held - idle_ : 0;
                }
                if (together > outcome.workersPeak) outcome.workersPeak = together;
                if (workers.size() > outcome.mostWorkers) outcome.mostWorkers = workers.size();
                // The launcher's own high-water mark, as long as it runs (what
                // the program's end reports would count the test's memory: the
                // launcher was started from this process).
                const uint64_t peak = StatusBytes(pid, "VmHWM");
                if (peak > outcome.launcherPeak) outcome.launcherPeak = peak;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        ended.store(true);
        watch.join();
        outcome.status = testsupport::ExitStatusOf(status);
        outcome.output = dir_.read(home + ".out");
        return outcome;
    }

    std::vector<std::string> documents_;
    uint64_t idle_ = IdleWorkerBytes();
    int runs_ = 0;
    testsupport::TempRoot dir_;
};

// Sixteen documents of 7 MB shown at once at a 64 MB ceiling: the launcher
// holds no more than 96 MB beyond what it holds to show one of them, and the
// workers together never more than the ceiling and the workers' headroom
// beyond what idle workers hold. Before, every document that did not fit was
// read again at every paint before its charge was refused (the launcher
// some 230 MB beyond one document), and each worker was given its document
// twice and the headroom beyond its share of the room (eight workers some
// 210 MB beyond idle ones).
TEST_F(SvgSharedRoom, LargeDocumentsShownAtOnceStayWithinTheRoomOfTheirApplication) {
    ASSERT_GT(idle_, 0u) << "no idle worker to compare with";
    const Outcome one = Run(1);
    ASSERT_EQ(one.status, 0) << one.output;
    const Outcome all = Run(kDocuments);
    ASSERT_EQ(all.status, 0) << all.output;

    EXPECT_LE(all.launcherPeak, one.launcherPeak + 96 * kMb)
        << "one document: " << one.launcherPeak / kMb << " MB, " << kDocuments
        << " documents: " << all.launcherPeak / kMb << " MB";
    EXPECT_LE(all.workersPeak, kCeilingMb * kMb + kSvgWorkerHeadroom)
        << all.mostWorkers << " workers held " << all.workersPeak / kMb
        << " MB together beyond idle ones";
    EXPECT_GT(one.workersPeak, 0u) << "the document was not given to a worker";
}

}  // namespace
