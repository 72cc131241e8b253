/*
 * Tests how the engine's HTTP task fetches images through a network component registered as
 * "HttpPipe" and how it updates the cached pixmaps. The stub AppendResource records each request
 * in g_requests and returns g_answer as its result. A test completes a request by sending a
 * message, whose only parameter is the request's record, to the request's observer. The test then
 * checks the pixmap's loading and failed flags, and the engine's paint flags, which are set only
 * while the fetching page is still the page root.
 */
#include "engine/http_task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "graphics/pixmap.h"
#include "graphics/pixmap_pool.h"
#include "platform/component.h"
#include "support/engine_env.h"

using testsupport::EngineEnv;
using testsupport::RecordingElements;

namespace {
// A network component that takes resource requests and answers what the
// test sets; the test delivers the completions itself, as the network
// does, by a message to the request's observer.
struct ResourceRequest {
    // Fields follow AppendResource's parameters 0 through 5 in order; record is the value handed
    // back to the observer on completion.
    std::string address;
    std::u16string path;
    int64_t priority;
    CToy* observer;
    int eventId;
    void* record;
};
std::vector<ResourceRequest> g_requests;
// The long AppendResource returns; SetUp resets it to 1, and 0 makes the task see the request as
// refused.
int64_t g_answer = 1;
// Only its address matters: the factory hands it out as the component's instance.
int g_handle;

int AppendResource(void*, _tagDISPPARAMS* p, _tagVARIANT* result) {
    ResourceRequest r;
    // Null parameters become empty strings, since constructing a std::string from a null pointer
    // is undefined.
    r.address = Params_GetUtf8(p, 0) ? Params_GetUtf8(p, 0) : "";
    r.path = Params_GetWStr(p, 1) ? Params_GetWStr(p, 1) : u"";
    r.priority = Params_GetLong(p, 2);
    r.observer = static_cast<CToy*>(Params_GetObject(p, 3));
    r.eventId = Params_GetInt(p, 4);
    r.record = Params_GetObject(p, 5);
    g_requests.push_back(r);
    // The caller may pass no result slot, so the answer is written only when one is given.
    if (result) Variant_SetLong(result, g_answer);
    return 1;
}
// The table ends with an all-null entry; Ids and Invoke both pass it with a count of 2.
const ComponentMethod kMethods[] = {
    {u"AppendResource", AppendResource, nullptr},
    {nullptr, nullptr, nullptr},
};
int Ids(void* h, const WChar* names, int64_t count, int64_t* ids) {
    return MethodTable_GetIDsOfNames(kMethods, 2, h, names, count, ids);
}
int Invoke(void* h, int64_t id, _tagDISPPARAMS* p, _tagVARIANT* result) {
    return MethodTable_Invoke(kMethods, 2, h, id, p, result);
}

class HttpTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_requests.clear();
        g_answer = 1;
        // Registration comes before Init so that Init can find the component, as the Pipe() check
        // below expects.
        ASSERT_EQ(Component_Register(
                      u"HttpPipe", [](const WChar*) -> void* { return &g_handle; },
                      [](void*) { return 1; }, Ids, nullptr, Invoke, nullptr, kMoldStatic,
                      nullptr, u"1.0.0"),
                  1);
        engine = env.engine();
        engine->Init(nullptr);
        task = engine->m_httpTask;
        ASSERT_NE(task, nullptr);
        ASSERT_NE(task->Pipe(), nullptr);
        // FetchImage is called with this page, so the first test's completion counts as being for
        // the page on screen.
        engine->m_pageRoot = page;
    }

    // A cached picture of the path, as an image element leaves it when its
    // file is missing.
    CPixmap* Cached(const WChar* path) {
        // TearDown releases the picture through this same observer.
        CPixmap* pixmap = engine->m_pixmapPool->GetPixmap(path, &observer);
        EXPECT_NE(pixmap, nullptr);
        return pixmap;
    }

    void Deliver(const ResourceRequest& request, int code) {
        _tagVARIANT value;
        Variant_SetObject(&value, request.record);
        // One argument, the request's record, as the network sends it.
        _tagDISPPARAMS params{1, &value};
        Component_SendMessage(request.observer, code, &params, nullptr);
    }

    void TearDown() override {
        engine->m_pixmapPool->ReleasePixmap(nullptr, &observer);
    }

    EngineEnv env;
    RecordingElements elements;
    CEngine* engine = nullptr;
    CHttpTask* task = nullptr;
    CPixmapObserver observer;
    CBaseSprite* page = RecordingElements::Element(1);
};
}  // namespace

TEST_F(HttpTaskTest, AFetchedImageIsMarkedLoadedAndThePageRepainted) {
    const WChar path[] = u"CACHE:\\image\\photo.png";
    CPixmap* pixmap = Cached(path);
    EXPECT_EQ(task->FetchImage(page, "http://example.invalid/photo.png", path, 1), 1);
    ASSERT_EQ(g_requests.size(), 1u);
    const ResourceRequest& r = g_requests[0];
    EXPECT_EQ(r.address, "http://example.invalid/photo.png");
    EXPECT_EQ(r.path, path);
    EXPECT_EQ(r.priority, 1);
    EXPECT_EQ(r.observer, task->Observer());
    // The task asks for completions under event 102, and Deliver sends that code back.
    EXPECT_EQ(r.eventId, 102);
    EXPECT_TRUE(pixmap->IsLoading());

    // Cleared so that only the completion's repaint shows in the flags.
    engine->m_paintFlags = 0;
    Deliver(r, 102);
    EXPECT_FALSE(pixmap->IsLoading());
    EXPECT_FALSE(pixmap->IsFailed());
    EXPECT_EQ(engine->m_paintFlags, uint32_t{kPaintDirty | kPaintFullRepaint});
}

TEST_F(HttpTaskTest, AFailedFetchMarksTheImageFailed) {
    const WChar path[] = u"CACHE:\\image\\missing.png";
    CPixmap* pixmap = Cached(path);
    ASSERT_EQ(task->FetchImage(page, "http://example.invalid/missing.png", path, 1), 1);
    // The page changed meanwhile: no repaint for a page no longer shown.
    engine->m_pageRoot = RecordingElements::Element(2);
    engine->m_paintFlags = 0;
    // A failure arrives as the event id plus 0x8000.
    Deliver(g_requests[0], 102 + 0x8000);
    EXPECT_FALSE(pixmap->IsLoading());
    EXPECT_TRUE(pixmap->IsFailed());
    EXPECT_EQ(engine->m_paintFlags, 0u);
}

TEST_F(HttpTaskTest, ARequestThatWasNotQueuedDoesNotLeaveTheImageWaiting) {
    const WChar path[] = u"CACHE:\\image\\refused.png";
    CPixmap* pixmap = Cached(path);
    // With an answer of 0, FetchImage returns 0 and marks the picture failed at once instead of
    // leaving it loading.
    g_answer = 0;  // the network refused it
    EXPECT_EQ(task->FetchImage(page, "http://example.invalid/refused.png", path, 1), 0);
    EXPECT_FALSE(pixmap->IsLoading());
    EXPECT_TRUE(pixmap->IsFailed());
    // Without an address nothing is asked at all.
    pixmap->SetFailed(false);
    // An empty address returns -1 before any request, so the count stays at 1.
    EXPECT_EQ(task->FetchImage(page, "", path, 1), -1);
    EXPECT_EQ(g_requests.size(), 1u);
    EXPECT_TRUE(pixmap->IsFailed());
    // (the leak checker sees that both records were freed)
}

TEST_F(HttpTaskTest, ThumbnailsWithoutAThumbnailComponentAreEmpty) {
    // No thumbnail component is registered, yet the answer is still an allocated empty string that
    // the caller frees.
    char* answer = task->FetchThumbnail(page, "photo-1");
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "");
    Mem_Free(answer);
}
