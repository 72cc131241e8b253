// Downloads killed with SIGKILL: a child process runs a "Download" task and
// a "DownloadEx" task from servers that stop sending half way through the
// body until the child is killed, so the kill lands in mid-body however
// busy the machine; the next start resumes both and ends with files whose
// MD5 is the source's, no "~" or ".ves" file left, and one "finished" event
// each. A second child saves the three task lists in a loop and is killed at
// random moments: every list always parses whole.
//
// The children are forked before this process starts any thread (the
// servers' included: the first child reads their addresses from a pipe),
// and run only engine calls and _exit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/download/download_man.h"
#include "network/download/task_list.h"
#include "network/download/transfer_hooks.h"
#include "network/download_ex/download_ex.h"
#include "network/download_ex/download_ex_man.h"
#include "network/pipe/http_pipe.h"
#include "network/pipe/http_pipe_component.h"
#include "network/pipe/net_manager.h"
#include "platform/base/math.h"
#include "platform/component/component.h"
#include "platform/files/file.h"
#include "platform/text/md5.h"
#include "platform/threads/completion_queue.h"
#include "platform/threads/hook.h"
#include "support/http_route_server.h"
#include "support/nginx_server.h"
#include "support/vfs_root.h"

namespace {
using testsupport::HttpRouteServer;
using testsupport::PatternBytes;

constexpr size_t kFileBytes = 600000;
// A first answer stops after this many bytes of the body until the test
// opens its gate, after the kill.
constexpr size_t kHeldAt = 300000;
// What each temporary file holds before the kill: both managers write what
// arrives in blocks of at most 64 KB, so the held body reaches the disk but
// for less than a block.
constexpr int64_t kWrittenBeforeKill = 150000;
static_assert(kWrittenBeforeKill + 65536 <= static_cast<int64_t>(kHeldAt),
              "the held body holds more than the bytes waited for");
// The limit of every wait for an event, far past what it takes at any load.
constexpr int kWaitLimitMs = 600000;

// The first byte a request's "Range" asks for; 0 without one.
int64_t RangeStart(const HttpRouteServer::Request& request) {
    const std::string range = request.Header("Range");
    return range.rfind("bytes=", 0) == 0 ? std::strtoll(range.c_str() + 6, nullptr, 10) : 0;
}

// Serves the file at the target honouring a range; the first answer holds
// at kHeldAt until the gate "held" opens.
void ServeHeld(HttpRouteServer* server, const std::string& target, const std::string& file) {
    server->On(target, [file](const HttpRouteServer::Request& request, int count) {
        const int64_t total = static_cast<int64_t>(file.size());
        const int64_t start = RangeStart(request);
        if (start >= total) return HttpRouteServer::Response(416, "");
        const std::string range = "Content-Range: bytes " + std::to_string(start) + "-" +
                                  std::to_string(total - 1) + "/" + std::to_string(total) + "\r\n";
        const std::string body = file.substr(static_cast<size_t>(start));
        std::string answer = HttpRouteServer::Response(206, body, range);
        if (count == 1 && start < static_cast<int64_t>(kHeldAt)) {
            const size_t held =
                answer.size() - body.size() + (kHeldAt - static_cast<size_t>(start));
            answer.insert(held, HttpRouteServer::Gate("held"));
        }
        return answer;
    });
}

// The network manager with both download components, as the engine has it.
struct World {
    CToy* pipe = nullptr;
    CToy* download = nullptr;
    CToy* ex = nullptr;

    bool Start() {
        Component_Init();
        Downloads_Install();
        if (RegisterHttpPipeComponent() != 1) return false;
        if (Component_CreateObject(u"HttpPipe", nullptr, &pipe) != 1) return false;
        Hook_DispatchEvent(kEventNetworkState, 7, 1);
        return Component_CreateObject(u"Download", nullptr, &download) == 1 &&
               Component_CreateObject(u"DownloadEx", nullptr, &ex) == 1;
    }
    // One frame of the main thread.
    static void Frame() {
        CompletionRecord record;
        while (CompletionQueue_Pop(CompletionQueue_Get(), &record)) {
        }
        Hook_DispatchEvent(13, 0, 0);
    }
    void Stop() {
        Component_Shutdown();
        CDownloadMan::Destroy();
        CDownloadExMan::Destroy();
        NetManager_SetTransferHooks(nullptr);
    }
};

std::mutex g_mutex;
std::vector<std::pair<int64_t, int64_t>> g_events;

int RecordEvent(void*, int code, int64_t a, int64_t b) {
    if (code == 262) {
        std::lock_guard<std::mutex> hold(g_mutex);
        g_events.emplace_back(a, b);
    }
    return 0;
}

int Finished(int64_t id) {
    std::lock_guard<std::mutex> hold(g_mutex);
    int n = 0;
    for (const auto& e : g_events) n += e.first == kDownloadEventFinished && e.second == id;
    return n;
}

std::string Md5Of(const std::u16string& path) {
    unsigned char digest[16];
    if (Md5_File(path.c_str(), digest) != 1) return "<none>";
    return std::string(reinterpret_cast<char*>(digest), 16);
}

bool Until(const std::function<bool()>& done, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        World::Frame();
        std::this_thread::yield();
    }
    return true;
}

int64_t SizeOf(const std::u16string& path) {
    FileHandle* f = File_Open(path.c_str(), 0);
    if (!f) return 0;
    int64_t size = File_GetSize(f);
    File_Close(f);
    return size;
}
// The done bytes of the first record of a state file, 0 when none.
int64_t RecordedDone(const std::u16string& path) {
    FileHandle* f = File_Open(path.c_str(), 0);
    if (!f) return 0;
    uint8_t record[kExStateRecordBytes] = {};
    int64_t got = File_Read(f, record, kExStateRecordBytes);
    File_Close(f);
    if (got != kExStateRecordBytes) return 0;
    uint64_t done = 0;
    for (int i = 15; i >= 8; --i) done = done << 8 | record[i];
    return static_cast<int64_t>(done);
}
}  // namespace

TEST(DownloadKill, KilledInMidBodyResumesToTheWholeFile) {
    testsupport::VfsRoot root;
    std::string file = PatternBytes(kFileBytes, 31);
    const std::u16string user = u"DOWNLOAD:\\user.bin";
    const std::u16string segmented = u"DOWNLOAD:\\seg.bin";

    int addresses[2];
    ASSERT_EQ(pipe(addresses), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(addresses[1]);
        // The two addresses, a line each, then the end of the pipe.
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(addresses[0], buffer, sizeof buffer)) != 0;)
            if (n > 0) text.append(buffer, static_cast<size_t>(n));
        const size_t split = text.find('\n');
        if (split == std::string::npos) _exit(1);
        const std::string a = text.substr(0, split);
        const std::string b = text.substr(split + 1);
        World world;
        bool ok = world.Start() &&
                  CDownloadMan::GetInstance()->Append(a.c_str(), "", "", user.c_str(), u"u", 0, "",
                                                      0) > 0 &&
                  CDownloadExMan::GetInstance()->AppendEx(b.c_str(), segmented.c_str(), u"s", "",
                                                          "", 0, "", "", "") > 0;
        while (ok) World::Frame();
        _exit(1);
    }
    close(addresses[0]);
    // One server a download: each serves one connection at a time, and
    // each download asks on one connection.
    HttpRouteServer userServer, exServer;
    ServeHeld(&userServer, "/a.bin", file);
    ServeHeld(&exServer, "/b.bin", file);
    const std::string told = userServer.Url("/a.bin") + "\n" + exServer.Url("/b.bin");
    const bool sent =
        write(addresses[1], told.data(), told.size()) == static_cast<ssize_t>(told.size());
    close(addresses[1]);
    // Killed once both answers stopped at their hold and each temporary file
    // holds what arrived, the segmented one's state file recording it (its
    // bytes reach the disk just before their record does: a kill in between
    // resumes from the record before).
    bool held = sent && userServer.WaitAtGate("held", kWaitLimitMs) &&
                exServer.WaitAtGate("held", kWaitLimitMs);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
    while (held && (SizeOf(user + u"~") < kWrittenBeforeKill ||
                    SizeOf(segmented + u"~") < kWrittenBeforeKill ||
                    RecordedDone(segmented + u".ves") <= 0)) {
        if (std::chrono::steady_clock::now() >= end) held = false;
        std::this_thread::yield();
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // The rest of the first answers goes nowhere now.
    userServer.Open("held");
    exServer.Open("held");
    ASSERT_TRUE(held) << "the downloads did not reach their hold";
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(SizeOf(user + u"~"), kWrittenBeforeKill);
    ASSERT_LE(SizeOf(user + u"~"), static_cast<int64_t>(kHeldAt));
    ASSERT_LE(SizeOf(segmented + u"~"), static_cast<int64_t>(kHeldAt));

    HookEntry* hook = Hook_AddEvent(100, RecordEvent, nullptr);
    World world;
    ASSERT_TRUE(world.Start());
    CDownloadMan* manager = CDownloadMan::GetInstance();
    CDownloadExMan* exManager = CDownloadExMan::GetInstance();
    ASSERT_EQ(manager->Count(false), 1);
    ASSERT_EQ(exManager->Count(), 1);
    CDownload* task = manager->GetAt(0, false);
    CDownloadEx* exTask = exManager->GetAt(0);
    EXPECT_EQ(task->m_state, kDownloadStopped);
    EXPECT_EQ(exTask->m_state, kExPaused);
    EXPECT_EQ(task->m_done, SizeOf(user + u"~"));
    manager->Resume(task->m_id, false);
    exManager->ResumeEx(exTask->m_id);
    ASSERT_TRUE(
        Until([&] { return Finished(task->m_id) && Finished(exTask->m_id); }, kWaitLimitMs));
    EXPECT_EQ(Md5Of(user), Md5Of(segmented));
    unsigned char digest[16];
    Md5_Buffer(file.data(), static_cast<int64_t>(file.size()), digest);
    EXPECT_EQ(Md5Of(user), std::string(reinterpret_cast<char*>(digest), 16));
    EXPECT_FALSE(File_Exists((user + u"~").c_str()));
    EXPECT_FALSE(File_Exists((segmented + u"~").c_str()));
    EXPECT_FALSE(File_Exists((segmented + u".ves").c_str()));
    EXPECT_EQ(Finished(task->m_id), 1);
    EXPECT_EQ(Finished(exTask->m_id), 1);
    // Resumed where they stopped: each file's first request starts at its
    // start, and every later one past it.
    for (HttpRouteServer* server : {&userServer, &exServer}) {
        const std::vector<HttpRouteServer::Request> requests = server->Requests();
        std::string ranges;
        for (const auto& request : requests) ranges += request.Header("Range") + "; ";
        ASSERT_GE(requests.size(), 2u) << ranges;
        EXPECT_EQ(RangeStart(requests[0]), 0) << ranges;
        for (size_t i = 1; i < requests.size(); ++i)
            EXPECT_GT(RangeStart(requests[i]), 0) << ranges;
    }
    world.Stop();
    Hook_RemoveEvent(hook);
}

TEST(DownloadKill, ListsKilledWhileSavedAlwaysParse) {
    testsupport::VfsRoot root;
    constexpr int kTasks = 20;
    Math_Srand(34);
    const std::u16string lists[] = {u"MODULE:\\downloadtask.xml", u"MODULE:\\sysdownloadtask.xml",
                                    u"MODULE:\\downloadextask.xml"};
    for (int round = 0; round < 10; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            CDownloadMan* m = CDownloadMan::GetInstance();
            CDownloadExMan* ex = CDownloadExMan::GetInstance();
            for (int i = m->Count(false); i < kTasks; ++i) {
                std::u16string local = u"DOWNLOAD:\\f" + testsupport::Wide(std::to_string(i));
                m->Append("http://h/a", "", "", local.c_str(), u"t", 0, "", 0);
                m->SystemAppend("http://h/a", local.c_str(), u"t", 0);
                ex->m_suspendAll = 1;  // nothing runs
                ex->AppendEx("http://127.0.0.1:1/a", local.c_str(), u"t", "", "", 0, "", "", "");
            }
            ssize_t said = write(ready[1], "g", 1);
            (void)said;
            for (;;) {
                m->SaveUserTasks();
                m->SaveSystemTasks();
                ex->Save();
            }
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        // A delay measured in spins, different each round.
        for (int64_t spin = Math_Rand() % 50000; spin > 0; --spin) std::this_thread::yield();
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        for (const std::u16string& list : lists) {
            mxml_node_t* tree = TaskList_Load(list.c_str());
            ASSERT_NE(tree, nullptr) << round;
            int n = 0;
            for (mxml_node_t* e = TaskList_First(tree); e; e = TaskList_Next(e)) ++n;
            EXPECT_EQ(n, kTasks) << round;
            mxmlDelete(tree);
        }
    }
}
