// The web engine's helper processes never outlive the program that started
// them, even one that cannot act on its connection closing: the program is
// run again as a child that opens a view, stops its helpers and exits.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/services/web_browser/wpe_web_view.h"
#include "support/fake_geoclue.h"
#include "support/temp_root.h"

extern char** environ;

namespace {

constexpr const char* kChildFile = "ENGINE_WPE_HELPERS_FILE";

// A process that is gone, or dead and waiting to be reaped.
bool Ended(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

// The child's part: a view that has drawn, so its helpers run; they are
// stopped, noted, and the program ends.
void ChildPart(const char* file) {
    std::unique_ptr<WpeWebView> view = WpeWebView::make();
    ASSERT_TRUE(view);
    view->setFrame(0, 0, 32, 32);
    view->setOnScreen(true);
    view->loadHTMLString("<body style='background:red'>");
    std::unique_ptr<WpeWebView>* held = &view;
    ASSERT_TRUE(testsupport::IterateGLibUntil(
        [](void* data) {
            return (*static_cast<std::unique_ptr<WpeWebView>*>(data))->framesShown() > 0;
        },
        held));
    std::vector<int> helpers = WpeWebView_HelperProcesses();
    ASSERT_FALSE(helpers.empty());
    std::ofstream out(file);
    for (int pid : helpers) {
        kill(pid, SIGSTOP);
        out << pid << "\n";
    }
    // The view is left as a program that simply exits leaves it.
    view.release();
}

}  // namespace

TEST(WpeHelpers, EndWithTheProgramThatStartedThem) {
    if (const char* file = std::getenv(kChildFile)) return ChildPart(file);
    if (!WpeWebView::canStart())
        GTEST_SKIP() << "the WPE web engine (libWPEBackend-fdo-1.0) cannot start here";
    testsupport::TempRoot dir;
    const std::string file = dir.file("helpers");
    std::vector<std::string> env;
    // The child runs this one test: a shard of ctest's split would hand it
    // to another shard and the child would run nothing.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("GTEST_SHARD_", 0) != 0 &&
            std::string(*e).rfind("GTEST_TOTAL_SHARDS=", 0) != 0)
            env.emplace_back(*e);
    env.push_back(std::string(kChildFile) + "=" + file);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=WpeHelpers.EndWithTheProgramThatStartedThem";
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::vector<int> helpers;
    std::ifstream in(file);
    for (int pid; in >> pid;) helpers.push_back(pid);
    ASSERT_FALSE(helpers.empty());
    // The kill comes with the child's exit; a long limit for a busy machine.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int pid : helpers) {
        while (!Ended(pid) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(Ended(pid)) << "helper " << pid << " outlived its program";
    }
    for (int pid : helpers)
        if (!Ended(pid)) kill(pid, SIGKILL);
}
