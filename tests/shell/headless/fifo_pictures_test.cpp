// Pictures a page names (and one an SVG document names) that are FIFOs in
// the application's folder, on the launcher run as a program of its own:
// the file layer opens only regular files and never waits in the open, so
// each FIFO fails as a picture while the page's timer runs on. A launcher
// held in open() is told as the failure it is (and ended), not waited for.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/launched_program.h"
#include "support/launcher_harness.h"
#include "support/script_budget.h"
#include "support/temp_root.h"

namespace {

// Pictures named by their page (and one named by an SVG document) that are
// FIFOs in the application's folder: no writer ever comes. The launcher
// runs as a program of its own, watched: a launcher held in open() on a FIFO
// is told as the failure it is (and ended), not waited for.
class FifoPictures : public ::testing::Test {
protected:
    struct Outcome {
        int status = -1;  // the launcher's exit status, 128 + signal when killed
        bool heldInOpen = false;
        std::vector<std::string> lines;
        std::string output;  // what the launcher printed
    };

    // Whether a thread of the process waits for the other end of a FIFO.
    static bool WaitsForAFifo(pid_t pid) {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        bool waits = false;
        DIR* d = opendir(tasks.c_str());
        if (!d) return false;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const std::string wchan = ReadAll(tasks + "/" + e->d_name + "/wchan");
            waits = waits || wchan == "wait_for_partner" || wchan == "fifo_open";
        }
        closedir(d);
        return waits;
    }

    static std::string ReadAll(const std::string& path) {
        std::string text;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return text;
        char block[256];
        ssize_t n;
        while ((n = read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(n));
        close(fd);
        return text;
    }

    Outcome Run(const std::map<std::string, std::string>& framework) {
        const std::string bundle = testsupport::MakeBundle(dir_, framework);
        std::vector<std::string> words = {ENGINE_LAUNCHER, "--headless", "--device", "soft",
                                          "--size", "240x400", "--network", "none", "--home",
                                          dir_.file("home"), "--bundle", bundle, "--frames",
                                          "60", "--script-time-ms",
                                          std::to_string(testsupport::kUnreachableBudgetMs)};
        Outcome outcome;
        const pid_t pid = testsupport::LaunchProgram(words, dir_.file("launcher.out"));
        if (pid < 0) return outcome;
        // The watch: a thread found waiting for a FIFO's writer twice, a
        // second apart, is held there for good; so is a run past ten
        // minutes (60 frames take seconds).
        int status = 0;
        int seen = 0;
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const pid_t ended = waitpid(pid, &status, WNOHANG);
            if (ended == pid) break;
            seen = WaitsForAFifo(pid) ? seen + 1 : 0;
            if (seen >= 2 || std::chrono::steady_clock::now() - start > std::chrono::minutes(10)) {
                outcome.heldInOpen = true;
                kill(pid, SIGKILL);
                while (waitpid(pid, &status, 0) < 0) {
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        outcome.status = testsupport::ExitStatusOf(status);
        outcome.lines = testsupport::ReportLines(dir_, "home");
        outcome.output = dir_.read("launcher.out");
        return outcome;
    }

    testsupport::TempRoot dir_;
};

TEST_F(FifoPictures, AFifoFailsAsAPictureWhileThePageRuns) {
    const std::string page =
        "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
        "<body name=\"page\" rect=\"0,0,240,400\">"
        "<image name=\"png\" rect=\"0,0,32,32\" src=\"MODULE:\\fifo.png\"/>"
        "<image name=\"svg\" rect=\"40,0,32,32\" src=\"MODULE:\\fifo.svg\"/>"
        "<image name=\"named\" rect=\"80,0,32,32\" src=\"MODULE:\\named.svg\"/>"
        "</body></root>";
    const char script[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
ticks = 0
function Tick()
  ticks = ticks + 1
  if ticks == 2 then
    report("scaled fifo " .. ScaleImageAsPng("MODULE:\\scaled.svg", "MODULE:\\s.png", 8, 8))
    report("scaled named " .. ScaleImageAsPng("MODULE:\\named.svg", "MODULE:\\n.png", 8, 8))
  end
  if ticks <= 4 then
    report("tick " .. ticks)
    SetTimer(1, 100, "Tick")
  end
end
SetTimer(1, 100, "Tick")
)LUA";
    // The first start installs the application, its folder made anew; the
    // FIFOs are made in it before the second.
    const std::map<std::string, std::string> bundle = {{"vivozi.xml", page}, {"page.lua", script}};
    const Outcome installed = Run(bundle);
    ASSERT_EQ(installed.status, 0) << installed.output;
    const std::string module = "home/Documents/File/module/";
    ASSERT_EQ(unlink(dir_.file(module + "report.txt").c_str()), 0);
    for (const char* name : {"fifo.png", "fifo.svg", "fifo-ref.png", "scaled.svg"})
        ASSERT_EQ(mkfifo(dir_.file(module + name).c_str(), 0600), 0) << name;
    dir_.write(module + "named.svg",
               "<svg xmlns=\"http://www.w3.org/2000/svg\" "
               "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"32\" height=\"32\">"
               "<rect width=\"32\" height=\"32\" fill=\"#00c800\"/>"
               "<image xlink:href=\"fifo-ref.png\" width=\"16\" height=\"16\"/></svg>");
    const Outcome outcome = Run(bundle);
    EXPECT_FALSE(outcome.heldInOpen) << "the launcher waited in open() on a FIFO";
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(outcome.lines,
              (std::vector<std::string>{"tick 1", "scaled fifo 0", "scaled named 1", "tick 2",
                                        "tick 3", "tick 4"}))
        << outcome.output;
}

}  // namespace
