// Uploads killed with SIGKILL: a child process sends a large file to the
// receiver and is killed in mid-transfer; the next start finds the task
// paused and a waiting multipart task still multipart, and Resume asks the
// server where to go on and ends with its copy equal to the source and one
// whole journal record. A second child finishes tasks and saves the list in
// a loop and is killed at random moments: the list always parses whole and
// the journal holds whole records only.
//
// The children are forked before this process starts any thread, and run
// only engine calls and _exit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "network/download/task_list.h"
#include "network/download/transfer_hooks.h"
#include "network/pipe/http_pipe.h"
#include "network/pipe/http_pipe_component.h"
#include "network/pipe/net_manager.h"
#include "network/upload/upload_journal.h"
#include "network/upload/upload_man.h"
#include "platform/base/math.h"
#include "platform/component/component.h"
#include "platform/files/vfs.h"
#include "platform/threads/completion_queue.h"
#include "platform/threads/hook.h"
#include "support/nginx_server.h"
#include "support/upload_server.h"
#include "support/vfs_root.h"

namespace {
using testsupport::PatternBytes;
using testsupport::UploadServer;

// With 30720-byte slices, the size the range tests cut to, this file takes a little over 102
// slices, so ten sent slices leave most of it unsent when the child is killed.
constexpr size_t kFileBytes = 3 * 1024 * 1024;

// The network manager with the "Upload" component, as the engine has it.
struct World {
    CToy* pipe = nullptr;
    CToy* upload = nullptr;

    // Each step returns false at the first failure and leaves the later steps undone; Stop is not
    // run for a failed start.
    bool Start() {
        Component_Init();
        Downloads_Install();
        if (RegisterHttpPipeComponent() != 1) return false;
        if (Component_CreateObject(u"HttpPipe", nullptr, &pipe) != 1) return false;
        Hook_DispatchEvent(kEventNetworkState, 7, 1);
        return Component_CreateObject(u"Upload", nullptr, &upload) == 1;
    }
    // One engine turn on the calling thread: every queued completion record is popped (the records
    // themselves are not read here), then event 13 is dispatched; Until and the child's loop call
    // this over and over to move the transfers along.
    static void Frame() {
        CompletionRecord record;
        while (CompletionQueue_Pop(CompletionQueue_Get(), &record)) {
        }
        Hook_DispatchEvent(13, 0, 0);
    }
    // Shuts the components down, destroys the upload manager singleton and clears the network
    // manager's transfer hooks, so a later Start in the same process begins from nothing.
    void Stop() {
        Component_Shutdown();
        CUploadMan::Destroy();
        NetManager_SetTransferHooks(nullptr);
    }
};

// The condition is checked before each turn, so one that already holds returns true without
// running a frame; false means the deadline came first.
bool Until(const std::function<bool()>& done, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        World::Frame();
        std::this_thread::yield();
    }
    return true;
}

// Host path of a VFS path, or an empty string when the path cannot be resolved.
std::string Real(const std::u16string& path) {
    WChar real[kVfsPathUnits];
    return Vfs_ResolvePath(path.c_str(), real, kVfsPathUnits) ? testsupport::Narrow(real) : "";
}

// Counts slice posts only; the position queries to the same server are left out, so the kill waits
// for file data to flow.
int Slices(const UploadServer& server) {
    int n = 0;
    for (const auto& request : server.Requests()) n += request.path == "/up/UGC_FileUpload.html";
    return n;
}

// The state is read under the manager lock, and -1 for an unknown id never matches a real state.
int32_t StateOf(int64_t id) {
    XCritSecHold hold(CUploadMan::GetLock());
    CUpload* task = CUploadMan::GetInstance()->Find(id);
    return task ? task->m_state : -1;
}
}  // namespace

TEST(UploadKill, KilledInMidTransferResumesWhereTheServerStopped) {
    testsupport::VfsRoot root;
    UploadServer server;
    ASSERT_TRUE(server.ok());
    const std::string source = PatternBytes(kFileBytes, 41);
    const std::u16string local = u"MODULE:\\large.bin";
    // The source is written through its host path relative to the temporary root, so the engine
    // finds it under MODULE:\large.bin.
    root.write(Real(local).substr(root.path().size() + 1), source);
    root.write(Real(u"MODULE:\\form.bin").substr(root.path().size() + 1), "form data");
    // Slow answers keep the transfer going long enough to be killed in it.
    server.Configure(R"({"delay_ms": 15, "sizes": {"id=k": )" + std::to_string(kFileBytes) + "}}");
    const std::u16string remote = testsupport::Wide(server.Url("/up/"));
    const std::u16string form = testsupport::Wide(server.Url("/form"));

    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child builds its own engine, queues the resumable task and then the multipart one, and
    // runs frames until killed; _exit(1) is reached only when setup failed, and then WIFSIGNALED
    // below fails.
    if (child == 0) {
        World world;
        bool ok = world.Start();
        CUploadMan* m = ok ? CUploadMan::GetInstance() : nullptr;
        ok = m &&
             m->Append(remote.c_str(), u"id=k", local.c_str(), u"big", u"", u"", 0, 1, "") > 0 &&
             m->AppendMultipart(form.c_str(), u"MODULE:\\form.bin", u"MODULE:\\reply.txt",
                                "f:form.bin@text/plain", "x:1", "") > 0;
        while (ok) World::Frame();
        _exit(1);
    }
    // Waits up to 60 seconds for ten slice posts; the assertions after the kill catch a timeout.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Slices(server) < 10 && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    int sentBefore = Slices(server);
    ASSERT_GE(sentBefore, 10);
    // The kill must land after at least ten slices but before the whole file is sent, so the
    // transfer was cut in the middle.
    ASSERT_LT(static_cast<size_t>(sentBefore) * kUploadSliceBytes, kFileBytes);

    // Same size for the key but no delay, so the resumed transfer can reach its end within the
    // 60-second wait.
    server.Configure(R"({"sizes": {"id=k": )" + std::to_string(kFileBytes) + "}}");
    World world;
    ASSERT_TRUE(world.Start());
    CUploadMan* manager = CUploadMan::GetInstance();
    // Both tasks come back from the list the child saved, in the order they were appended.
    ASSERT_EQ(manager->Count(), 2);
    int64_t id = manager->GetAt(0)->m_id;
    int64_t formId = manager->GetAt(1)->m_id;
    EXPECT_EQ(StateOf(id), kUploadPaused);
    EXPECT_EQ(StateOf(formId), kUploadPaused);
    {
        XCritSecHold hold(CUploadMan::GetLock());
        CUpload* waiting = manager->Find(formId);
        EXPECT_EQ(waiting->m_kind, kCmdMultipartUpload);
        EXPECT_STREQ(waiting->m_formFields, "x:1");
        EXPECT_EQ(testsupport::Narrow(waiting->m_sendFile), "MODULE:\\form.bin");
    }
    // Requests before this index belong to the killed child; the resumed ones are read from here
    // on.
    size_t before = server.Requests().size();
    ASSERT_EQ(manager->Resume(id), 1);
    ASSERT_TRUE(Until([&] { return StateOf(id) == kUploadFinished; }, 60000));
    auto requests = server.Requests();
    ASSERT_GT(requests.size(), before + 1);
    // Resume first asks the server for its position, then posts a slice from there instead of from
    // offset 0.
    EXPECT_EQ(requests[before].path, "/up/UGC_GetLastUploadPos.html");
    EXPECT_EQ(requests[before + 1].path, "/up/UGC_FileUpload.html");
    EXPECT_EQ(requests[before + 1].query.find("P_START=0&"), std::string::npos)
        << "resumed where the server stopped: " << requests[before + 1].query;
    EXPECT_TRUE(server.Copy("id=k") == source);
    std::string journal = testsupport::ReadHostFile(Real(kUploadJournalPath));
    // One journal record: five 8-byte numbers, then title, remote and local path in UTF-16, so
    // with the three-unit title "big" it is 40 + 2 * (3 + remote units + local units).
    EXPECT_EQ(journal.size(), 8u * 5 + 2 * (3 + remote.size() + local.size()));
    world.Stop();
}

TEST(UploadKill, JournalAndListKilledWhileWrittenStayWhole) {
    testsupport::VfsRoot root;
    // A fixed seed makes the kill delays repeat from run to run.
    Math_Srand(35);
    const std::u16string list = u"MODULE:\\uploadtask.xml";
    for (int round = 0; round < 10; ++round) {
        // The pipe tells the parent when all twenty tasks are appended, so no kill lands before
        // the list holds them.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            CUploadMan* m = CUploadMan::GetInstance();
            for (int i = 0; i < 20; ++i) {
                std::u16string param = u"n=" + testsupport::Wide(std::to_string(i));
                m->Append(u"http://h/up/", param.c_str(), u"MODULE:\\f", u"title", u"", u"", 0, 1,
                          "");
            }
            ssize_t said = write(ready[1], "g", 1);
            (void)said;
            // Each task in turn is finished, which adds a journal record and drops it from the
            // saved list, then set waiting again; so at any kill at most one of the twenty is
            // missing from the list.
            for (int64_t n = 0;; ++n) {
                // Every record has the same size: 40 + 2 * (5 + 12 + 9).
                CUpload* task = m->GetAt(n % 20);
                m->SetState(task, kUploadFinished);
                m->SetState(task, kUploadWaiting);
            }
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        // A random wait of 0 to 49999 yields, so the kill falls at varying points of a list save
        // or a journal write.
        for (int64_t spin = Math_Rand() % 50000; spin > 0; --spin) std::this_thread::yield();
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        // A null tree means the list did not parse; the count of 19 allows for the one task
        // finished at the moment of the kill.
        mxml_node_t* tree = TaskList_Load(list.c_str());
        ASSERT_NE(tree, nullptr) << round;
        int n = 0;
        for (mxml_node_t* e = TaskList_First(tree); e; e = TaskList_Next(e)) ++n;
        EXPECT_GE(n, 19) << round;
        mxmlDelete(tree);
        std::string journal = testsupport::ReadHostFile(Real(kUploadJournalPath));
        // Any record cut short would leave a size that is not a multiple of 92.
        EXPECT_EQ(journal.size() % 92, 0u) << round;
    }
}
