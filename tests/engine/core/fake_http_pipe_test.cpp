// The stand-in network component that the page runtime's tests fetch
// through: its answers must arrive the way the network's do.
#include "support/fake_http_pipe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/component/component.h"
#include "support/vfs_root.h"

namespace {

// Points at the current fixture's heard_ from SetUp until TearDown, because the plain-function
// callbacks have no way to reach the fixture.
std::vector<std::pair<int, void*>>* g_heard = nullptr;

// The handle returned here is only what the component system stores; OnMessage does not read it.
void* Create(const WChar*) { return g_heard; }
int Release(void*) { return 1; }
// Each message is recorded with the object passed as its first parameter, which the page loader
// uses to carry its user pointer.
int OnMessage(void*, int message, _tagDISPPARAMS* params, _tagVARIANT*) {
    g_heard->emplace_back(message, Params_GetObject(params, 0));
    return 1;
}

class FakeHttpPipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_heard = &heard_;
        ASSERT_EQ(Component_Init(), 1);
        pipe_.reset(new testsupport::FakeHttpPipe());
        ASSERT_EQ(Component_Register(u"Listener", Create, Release, nullptr, nullptr, nullptr,
                                     OnMessage, 0, nullptr, nullptr),
                  1);
        ASSERT_EQ(Component_CreateObject(u"Listener", nullptr, &listener_), 1);
        ASSERT_EQ(Component_CreateObject(u"HttpPipe", nullptr, &http_), 1);
        int64_t ids[1] = {-1};
        ASSERT_EQ(Component_GetIDsOfNames(http_, u"AppendCommand", 1, ids), 1);
        append_ = ids[0];
    }
    void TearDown() override {
        // Teardown runs in the reverse order of setup: the pipe goes before the component system
        // shuts down.
        pipe_.reset();
        Component_Shutdown();
        g_heard = nullptr;
    }
    // AppendCommand with the page loader's arguments; the result value.
    int64_t Get(const char* url, const char16_t* local, int event, void* user, int count = 8) {
        _tagVARIANT a[8];
        Variant_SetLong(&a[0], 0);
        Variant_SetUtf8(&a[1], url);
        Variant_SetBytes(&a[2], nullptr, 0);
        Variant_SetWStr(&a[3], local);
        Variant_SetObject(&a[4], listener_);
        Variant_SetInt(&a[5], event);
        Variant_SetObject(&a[6], user);
        Variant_SetInt(&a[7], 1);
        _tagDISPPARAMS params{count, a};
        _tagVARIANT result;
        // The result is preset to -7 so a call that never writes a result can be told apart from
        // the 0 and 1 answers.
        Variant_SetLong(&result, -7);
        Component_Invoke(http_, append_, &params, &result);
        return result.llVal;
    }

    testsupport::VfsRoot root_;
    std::vector<std::pair<int, void*>> heard_;
    std::unique_ptr<testsupport::FakeHttpPipe> pipe_;
    CToy* listener_ = nullptr;
    CToy* http_ = nullptr;
    int64_t append_ = -1;
};

TEST_F(FakeHttpPipeTest, AnswersArriveThroughTheFrameStep) {
    pipe_->Serve("http://h/page.xml", "<root/>");
    int user = 0;
    EXPECT_EQ(Get("http://h/page.xml", u"CACHE:\\p.txt", 106, &user), 1);
    EXPECT_EQ(Get("http://h/none.xml", u"CACHE:\\n.txt", 108, nullptr), 1);
    EXPECT_TRUE(heard_.empty());  // nothing before the frame step
    // The served body is already in cache2 before the pump, so the file is written when the
    // request is queued and only the notification waits.
    EXPECT_EQ(root_.read("cache2/p.txt"), "<root/>");
    // Pump delivers both queued answers and returns how many it delivered.
    EXPECT_EQ(pipe_->Pump(), 2);
    ASSERT_EQ(heard_.size(), 2u);
    EXPECT_EQ(heard_[0], std::make_pair(106, static_cast<void*>(&user)));
    // The unserved address answers with its event number plus 0x8000, and no cache file is written
    // for it.
    EXPECT_EQ(heard_[1].first, 108 + 0x8000);
    EXPECT_FALSE(root_.exists("cache2/n.txt"));
    // A file that is there already answers at once, without a fetch.
    pipe_->Forget("http://h/page.xml");
    EXPECT_EQ(Get("http://h/page.xml", u"CACHE:\\p.txt", 106, nullptr), 1);
    EXPECT_EQ(pipe_->Pump(), 1);
    EXPECT_EQ(heard_.back().first, 106);
    EXPECT_TRUE(pipe_->requests().back().answeredFromCache);
}

TEST_F(FakeHttpPipeTest, RefusesWhatTheNetworkRefuses) {
    // A non-http scheme is refused with 0, just as a request made while the network is down is
    // refused.
    EXPECT_EQ(Get("ftp://h/x", u"CACHE:\\x.txt", 106, nullptr), 0);
    pipe_->SetNetworkUp(false);
    EXPECT_EQ(Get("http://h/x", u"CACHE:\\x.txt", 106, nullptr), 0);
    // With only six arguments nothing is done: the result keeps its preset -7 and nothing is
    // queued.
    EXPECT_EQ(Get("http://h/x", u"CACHE:\\x.txt", 106, nullptr, 6), -7);  // too few: nothing
    EXPECT_EQ(pipe_->Pump(), 0);
    EXPECT_TRUE(heard_.empty());
}

}  // namespace
