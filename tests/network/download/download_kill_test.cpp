// Downloads killed with SIGKILL: a child process runs a "Download" task and
// a "DownloadEx" task from a slow nginx and is killed in mid-body; the next
// start resumes both and ends with files whose MD5 is the source's, no "~"
// or ".ves" file left, and one "finished" event each. A second child saves
// the three task lists in a loop and is killed at random moments: every list
// always parses whole.
//
// The children are forked before this process starts any thread, and run
// only engine calls and _exit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
#include "support/nginx_server.h"
#include "support/vfs_root.h"

namespace {
using testsupport::NginxServer;
using testsupport::PatternBytes;

constexpr size_t kFileBytes = 600000;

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
    if (!NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
    testsupport::VfsRoot root;
    NginxServer nginx("location /slow/ { limit_rate 300k; }\n");
    ASSERT_TRUE(nginx.ok());
    std::string file = PatternBytes(kFileBytes, 31);
    nginx.Put("/slow/a.bin", file);
    nginx.Put("/slow/b.bin", file);
    const std::u16string user = u"DOWNLOAD:\\user.bin";
    const std::u16string segmented = u"DOWNLOAD:\\seg.bin";

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        World world;
        bool ok = world.Start() &&
                  CDownloadMan::GetInstance()->Append(nginx.Url("/slow/a.bin").c_str(), "", "",
                                                      user.c_str(), u"u", 0, "", 0) > 0 &&
                  CDownloadExMan::GetInstance()->AppendEx(nginx.Url("/slow/b.bin").c_str(),
                                                          segmented.c_str(), u"s", "", "", 0, "",
                                                          "", "") > 0;
        while (ok) World::Frame();
        _exit(1);
    }
    // Killed once both files are well under way and the segmented one's
    // state file records some of it (its bytes reach the disk just before
    // their record does: a kill in between resumes from the record before).
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((SizeOf(user + u"~") < 150000 || SizeOf(segmented + u"~") < 150000 ||
            RecordedDone(segmented + u".ves") <= 0) &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(SizeOf(user + u"~"), 150000);
    ASSERT_LT(SizeOf(user + u"~"), static_cast<int64_t>(kFileBytes));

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
    ASSERT_TRUE(Until([&] { return Finished(task->m_id) && Finished(exTask->m_id); }, 60000));
    EXPECT_EQ(Md5Of(user), Md5Of(segmented));
    unsigned char digest[16];
    Md5_Buffer(file.data(), static_cast<int64_t>(file.size()), digest);
    EXPECT_EQ(Md5Of(user), std::string(reinterpret_cast<char*>(digest), 16));
    EXPECT_FALSE(File_Exists((user + u"~").c_str()));
    EXPECT_FALSE(File_Exists((segmented + u"~").c_str()));
    EXPECT_FALSE(File_Exists((segmented + u".ves").c_str()));
    EXPECT_EQ(Finished(task->m_id), 1);
    EXPECT_EQ(Finished(exTask->m_id), 1);
    // Resumed where they stopped: the second requests start past the start.
    // nginx logs a request once its answer went out: the two killed ones
    // and the two resumed ones.
    ASSERT_TRUE(nginx.WaitForLog(4));
    auto log = nginx.Log();
    int resumed = 0;
    std::string ranges;
    for (const auto& line : log) {
        resumed += line.range.rfind("bytes=", 0) == 0 && line.range != "bytes=0-";
        ranges += line.path + " " + line.range + " " + std::to_string(line.status) + "; ";
    }
    EXPECT_EQ(resumed, 2) << ranges;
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
