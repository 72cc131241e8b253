// The network manager's queues and scheduler: what is refused, the order of
// commands and resources, immediate answers, and the fixed quotas of one
// scheduling pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/cache/file_container.h"
#include "network/pipe/net_manager.h"
#include "platform/threads/completion_queue.h"
#include "support/pipe_fixture.h"

namespace {
std::vector<std::string> CommandOrder(CHttpPipe* pipe) {
    std::vector<std::string> out;
    for (CPtrList::iterator it = pipe->m_commands.Begin(); it != pipe->m_commands.End(); ++it) {
        out.push_back(static_cast<CCmd*>(*it)->m_address);
    }
    return out;
}
std::vector<int64_t> ResourceOrder(CHttpPipe* pipe) {
    std::vector<int64_t> out;
    for (CPtrList::iterator it = pipe->m_resources.Begin(); it != pipe->m_resources.End(); ++it) {
        out.push_back(static_cast<CResource*>(*it)->m_priority);
    }
    return out;
}

class PipeQueueTest : public PipeFixture {
protected:
    void SetUp() override {
        PipeFixture::SetUp();
        // Nothing leaves the queues until a test lets a pass run.
        manager()->SetPassBudget(0);
        Network(1);
    }
};
}  // namespace

TEST_F(PipeQueueTest, AddressesAndLocalPathsAreChecked) {
    struct Case {
        const char* url;
        const char16_t* local;
        int64_t result;
    } cases[] = {
        {"HTTP://127.0.0.1/a", u"CACHE:\\a.txt", 1},   // scheme in capitals
        {"https://127.0.0.1/b", u"", 1},
        {"127.0.0.1/c", u"CACHE:\\c.txt", 0},          // no scheme
        {"", u"CACHE:\\d.txt", 0},
        {"ftp://127.0.0.1/e", u"CACHE:\\e.txt", 0},
        {"http://127.0.0.1/f", u"CACHE:\\..\\..\\f.txt", 0},  // leaves the root
        {"http://127.0.0.1/g", u"/etc/passwd", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Command(0, c.url, "", c.local, 7, nullptr, 0), c.result) << c.url;
    }
    std::u16string longPath = u"CACHE:\\" + std::u16string(1100, u'x');
    EXPECT_EQ(Command(0, "http://127.0.0.1/h", "", longPath, 7, nullptr, 0), 0);
    EXPECT_EQ(manager()->QueuedCommands(), 2);
    EXPECT_EQ(Pump(), 0);  // refusals have no answer
}

TEST_F(PipeQueueTest, UrgentCommandsGoFirstLastQueuedFirst) {
    Command(0, "http://127.0.0.1/a", "", u"", 1, nullptr, 0);
    Command(0, "http://127.0.0.1/b", "", u"", 1, nullptr, 0, 7);
    Command(0, "http://127.0.0.1/c", "", u"", 1, nullptr, 0, 7);
    Command(0, "http://127.0.0.1/d", "", u"CACHE:\\d.txt", 1, nullptr, 1);  // no file yet
    EXPECT_EQ(CommandOrder(manager()),
              (std::vector<std::string>{"http://127.0.0.1/c", "http://127.0.0.1/b",
                                        "http://127.0.0.1/a", "http://127.0.0.1/d"}));
}

TEST_F(PipeQueueTest, AnExistingLocalFileAnswersAtOnce) {
    ASSERT_EQ(FileContainer_Write(u"CACHE:\\page.txt", "old", 3), 1);
    EXPECT_EQ(Command(0, "http://127.0.0.1/page", "", u"CACHE:\\page.txt", 106, UserValue(1), 1), 1);
    EXPECT_EQ(manager()->QueuedCommands(), 0);  // no request at all
    ASSERT_TRUE(WaitForAnswers(1));
    EXPECT_EQ(answers()[0].message, 106);
    EXPECT_EQ(answers()[0].user, UserValue(1));
    // With flag 8 the file is revalidated as well.
    EXPECT_EQ(Command(0, "http://127.0.0.1/page", "", u"CACHE:\\page.txt", 106, UserValue(2), 9), 1);
    ASSERT_EQ(manager()->QueuedCommands(), 1);
    EXPECT_EQ(static_cast<CCmd*>(manager()->m_commands.GetHead())->m_kind, kCmdRefresh);
    ASSERT_TRUE(WaitForAnswers(2));
    EXPECT_EQ(answers()[1].message, 106);
}

TEST_F(PipeQueueTest, ResourcesQueueByPriorityAndOnce) {
    EXPECT_EQ(Resource("http://127.0.0.1/1", u"CACHE:\\1", 1, 102, nullptr), 1);
    EXPECT_EQ(Resource("http://127.0.0.1/5", u"CACHE:\\5", 5, 102, nullptr), 1);
    EXPECT_EQ(Resource("http://127.0.0.1/3", u"CACHE:\\3", 3, 102, nullptr), 1);
    EXPECT_EQ(Resource("http://127.0.0.1/0", u"CACHE:\\0", 0, 102, nullptr), 1);
    EXPECT_EQ(ResourceOrder(manager()), (std::vector<int64_t>{5, 3, 1, 0}));
    // The same image again is not queued twice; with a priority it moves up.
    EXPECT_EQ(Resource("http://127.0.0.1/0", u"CACHE:\\0", 0, 102, nullptr), 0);
    EXPECT_EQ(ResourceOrder(manager()), (std::vector<int64_t>{5, 3, 1, 0}));
    EXPECT_EQ(Resource("http://127.0.0.1/0", u"CACHE:\\0", 3, 102, nullptr), 0);
    EXPECT_EQ(ResourceOrder(manager()), (std::vector<int64_t>{0, 5, 3, 1}));
    EXPECT_EQ(Resource("ftp://127.0.0.1/x", u"CACHE:\\x", 1, 102, nullptr), 0);
    EXPECT_EQ(Resource("http://127.0.0.1/y", u"CACHE:\\..\\..\\y", 1, 102, nullptr), 0);
}

namespace {
struct HookLog {
    std::vector<std::string> calls;
    std::vector<int64_t> activeAtCall;
} g_hookLog;

int LogSystem(CHttpPipe* p) {
    g_hookLog.calls.push_back("system");
    g_hookLog.activeAtCall.push_back(p->ActiveCount());
    return 0;
}
int LogUpload(CHttpPipe* p) {
    g_hookLog.calls.push_back("upload");
    g_hookLog.activeAtCall.push_back(p->ActiveCount());
    return 0;
}
int LogUser(CHttpPipe* p) {
    g_hookLog.calls.push_back("user");
    g_hookLog.activeAtCall.push_back(p->ActiveCount());
    return 0;
}
}  // namespace

TEST_F(PipeQueueTest, OnePassStartsFourCommandsThenTheTransfersAndTwoResources) {
    NetTransferHooks hooks{};
    hooks.startSystemDownload = LogSystem;
    hooks.startUpload = LogUpload;
    hooks.startUserDownload = LogUser;
    NetManager_SetTransferHooks(&hooks);
    g_hookLog = {};
    // The servers keep every request waiting, so everything started stays
    // in flight. The pictures come from two servers of their own, in turn:
    // the commands' server leaves two request records free, and a server
    // that holds one leaves them too.
    testsupport::HttpRouteServer pictures, pictures2;
    ASSERT_TRUE(pictures.ok());
    ASSERT_TRUE(pictures2.ok());
    for (int i = 0; i < 10; ++i) {
        std::string path = "/c" + std::to_string(i);
        server.On(path, [](const testsupport::HttpRouteServer::Request&, int) {
            return std::string(testsupport::HttpRouteServer::kHold);
        });
        Command(0, server.Url(path), "", u"", 1, nullptr, 0);
    }
    for (int i = 0; i < 4; ++i) {
        std::string path = "/r" + std::to_string(i);
        testsupport::HttpRouteServer& from = i % 2 ? pictures2 : pictures;
        from.On(path, [](const testsupport::HttpRouteServer::Request&, int) {
            return std::string(testsupport::HttpRouteServer::kHold);
        });
        Resource(from.Url(path), u"CACHE:\\r" + std::u16string(1, u'0' + i), 1, 102, nullptr);
    }
    manager()->SetPassBudget(1);
    ASSERT_TRUE(PumpUntil([&] { return manager()->PassesRun() == 1; }));
    // Four commands, then the system download's turn, two resources (the
    // six request records are now in use), the upload's and the user
    // download's turns.
    EXPECT_EQ(manager()->QueuedCommands(), 6);
    EXPECT_EQ(manager()->QueuedResources(), 2);
    EXPECT_EQ(manager()->ActiveCount(), 6);
    EXPECT_EQ(g_hookLog.calls, (std::vector<std::string>{"system", "upload", "user"}));
    EXPECT_EQ(g_hookLog.activeAtCall, (std::vector<int64_t>{4, 6, 6}));
    // A second pass finds no free request record: nothing more starts.
    manager()->SetPassBudget(1);
    ASSERT_TRUE(PumpUntil([&] { return manager()->PassesRun() == 2; }));
    EXPECT_EQ(manager()->QueuedCommands(), 6);
    EXPECT_EQ(manager()->ActiveCount(), 6);
    NetManager_SetTransferHooks(nullptr);
}

TEST_F(PipeQueueTest, AFullCompletionRingDelaysAnswersWithoutChangingThem) {
    // Fill the ring with records the manager never posted.
    static int foreign[kCompletionQueueCapacity];
    int posted = 0;
    while (CompletionQueue_Post(&foreign[posted], 0)) ++posted;
    EXPECT_EQ(posted, kCompletionQueueCapacity - 1);
    ASSERT_EQ(FileContainer_Write(u"CACHE:\\p.txt", "x", 1), 1);
    EXPECT_EQ(Command(0, "http://127.0.0.1/p", "", u"CACHE:\\p.txt", 106, UserValue(3), 1), 1);
    // The frame hands over the foreign records (ignored) and then the answer,
    // which is what it would have been with room in the ring.
    ASSERT_TRUE(WaitForAnswers(1));
    EXPECT_EQ(answers()[0].message, 106);
    EXPECT_EQ(answers()[0].user, UserValue(3));
    EXPECT_EQ(Pump(), 0);
}

TEST_F(PipeQueueTest, MoreAnswersInOneFrameThanTheRingHoldsArriveAllInOrder) {
    // A page asking for many files it already has, all answered at once,
    // with one that has no file among them (queued, then refused by the
    // network going down): every answer arrives, with its own outcome.
    const int n = 3 * kCompletionQueueCapacity;
    for (int i = 0; i < n; ++i) {
        const std::u16string local = u"CACHE:\\f" + std::u16string(1, u'a' + i % 26) +
                                     std::u16string(1, u'a' + i / 26) + u".txt";
        if (i != n / 2) ASSERT_EQ(FileContainer_Write(local.c_str(), "x", 1), 1);
        ASSERT_EQ(Command(0, "http://127.0.0.1/f", "", local.c_str(), 106, UserValue(i + 1), 1), 1);
    }
    Network(0);
    ASSERT_TRUE(WaitForAnswers(static_cast<size_t>(n)));
    for (int i = 0; i < n; ++i) {
        const size_t at = static_cast<size_t>(i < n / 2 ? i : i == n / 2 ? n - 1 : i - 1);
        EXPECT_EQ(answers()[at].user, UserValue(i + 1)) << i;
        EXPECT_EQ(answers()[at].message, i == n / 2 ? 106 + 0x8000 : 106) << i;
    }
    EXPECT_EQ(Pump(), 0);
}

TEST_F(PipeQueueTest, OnlyRecordsTheManagerPostedAreDelivered) {
    std::vector<_tagVARIANT> args(2);
    Variant_SetLong(&args[0], 12345);
    Variant_SetInt(&args[1], 0);
    Invoke(u"OnCompleteCmd", &args);
    Variant_SetInt(&args[0], 0);
    Invoke(u"OnCompleteCmd", &args);
    EXPECT_TRUE(answers().empty());
}
