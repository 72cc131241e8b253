// The resource fetcher through the stand-in network component: requests go
// out with the fetcher's observer and event 102, the answers come back
// through the completion queue and the frame step, and the cached picture
// is marked loaded or failed.
#include "engine/core/http_task.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "graphics/pixmap/pixmap.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "support/engine_env.h"
#include "support/fake_http_pipe.h"

using testsupport::EngineEnv;
using testsupport::FakeHttpPipe;
using testsupport::RecordingElements;

namespace {
class HttpTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = env.engine();
        engine->Init(nullptr);
        task = engine->m_httpTask;
        ASSERT_NE(task, nullptr);
        ASSERT_NE(task->Pipe(), nullptr);
        engine->m_pageRoot = page;
    }

    void TearDown() override { engine->m_pixmapPool->ReleasePixmap(nullptr, &observer); }

    // A cached picture of the path, as an image element leaves it when its
    // file is missing.
    CPixmap* Cached(const WChar* path) {
        CPixmap* pixmap = engine->m_pixmapPool->GetPixmap(path, &observer);
        EXPECT_NE(pixmap, nullptr);
        return pixmap;
    }

    EngineEnv env;
    FakeHttpPipe pipe;
    RecordingElements elements;
    CEngine* engine = nullptr;
    CHttpTask* task = nullptr;
    CPixmapObserver observer;
    CBaseSprite* page = RecordingElements::Element(1);
};
}  // namespace

TEST_F(HttpTaskTest, AFetchedImageIsStoredMarkedLoadedAndThePageRepainted) {
    const WChar path[] = u"CACHE:\\image\\photo.png";
    pipe.Serve("http://example.invalid/photo.png", "picture bytes");
    CPixmap* pixmap = Cached(path);
    EXPECT_EQ(task->FetchImage(page, "http://example.invalid/photo.png", path, 1), 1);
    ASSERT_EQ(pipe.requests().size(), 1u);
    const FakeHttpPipe::Request& r = pipe.requests()[0];
    EXPECT_EQ(r.kind, "resource");
    EXPECT_EQ(r.localFile, path);
    EXPECT_EQ(r.observer, task->Observer());
    EXPECT_EQ(r.eventId, 102);
    EXPECT_TRUE(pixmap->IsLoading());

    engine->m_paintFlags = 0;
    EXPECT_EQ(pipe.Pump(), 1);  // as the frame step hands the finished request back
    EXPECT_EQ(env.read("cache2/image/photo.png"), "picture bytes");
    EXPECT_FALSE(pixmap->IsLoading());
    EXPECT_FALSE(pixmap->IsFailed());
    EXPECT_TRUE(engine->m_paintFlags & kPaintFullRepaint);
}

TEST_F(HttpTaskTest, AFailedFetchMarksTheImageFailedAndLeavesOtherPagesAlone) {
    const WChar path[] = u"CACHE:\\image\\missing.png";
    CPixmap* pixmap = Cached(path);
    ASSERT_EQ(task->FetchImage(page, "http://example.invalid/missing.png", path, 1), 1);
    engine->m_pageRoot = RecordingElements::Element(2);  // the page changed meanwhile
    engine->m_paintFlags = 0;
    EXPECT_EQ(pipe.Pump(), 1);
    EXPECT_FALSE(pixmap->IsLoading());
    EXPECT_TRUE(pixmap->IsFailed());
    EXPECT_EQ(engine->m_paintFlags, 0u);
}

TEST_F(HttpTaskTest, ARequestThatWasNotQueuedDoesNotLeaveTheImageWaiting) {
    const WChar path[] = u"CACHE:\\image\\refused.png";
    CPixmap* pixmap = Cached(path);
    pipe.SetNetworkUp(false);
    EXPECT_EQ(task->FetchImage(page, "http://example.invalid/refused.png", path, 1), 0);
    EXPECT_FALSE(pixmap->IsLoading());
    EXPECT_TRUE(pixmap->IsFailed());
    EXPECT_EQ(pipe.Pump(), 0);
    // Without an address nothing is asked at all.
    pixmap->SetFailed(false);
    EXPECT_EQ(task->FetchImage(page, "", path, 1), -1);
    EXPECT_EQ(pipe.requests().size(), 1u);
    EXPECT_TRUE(pixmap->IsFailed());
    // (the leak checker sees that both records were freed)
}

TEST_F(HttpTaskTest, ThumbnailsWithoutAThumbnailComponentAreEmpty) {
    char* answer = task->FetchThumbnail(page, "photo-1");
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "");
    Mem_Free(answer);
}

TEST_F(HttpTaskTest, ErrorsArePostedToTheReportAddress) {
    engine->ReportError("no address yet");
    EXPECT_TRUE(pipe.requests().empty());
    pipe.SetReportErrorUrl("http://example.invalid/report");
    engine->ReportError("script error: boom");
    ASSERT_EQ(pipe.requests().size(), 1u);
    const FakeHttpPipe::Request& r = pipe.requests()[0];
    EXPECT_EQ(r.kind, "command");
    EXPECT_EQ(r.method, 1);
    EXPECT_EQ(r.url, "http://example.invalid/report");
    EXPECT_EQ(r.body, "script error: boom");
    EXPECT_EQ(r.localFile, u"");
    EXPECT_EQ(r.observer, nullptr);
    EXPECT_EQ(r.flags, 0);
}
