// The engine with real elements: its table reaches the element base's own
// operations, and Stop deletes every element still alive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/engine_element_ops.h"
#include "engine/script/script.h"
#include "sprites/base/base_sprite.h"
#include "support/engine_env.h"

using testsupport::EngineEnv;

namespace {
std::vector<std::string> g_log;
int g_destroyed = 0;

// An element that records what the engine asks of it.
class RecordingSprite : public CBaseSprite {
public:
    explicit RecordingSprite(CEngineState* engine) : CBaseSprite(engine) { AllocHandlerSlots(); }
    ~RecordingSprite() override { ++g_destroyed; }

    int OnSpriteEvent(int64_t message, _tagDISPPARAMS* params) override {
        g_log.push_back("event " + std::to_string(message) + " args " +
                        std::to_string(params ? params->count : 0));
        return CBaseSprite::OnSpriteEvent(message, params);
    }
    int OnMouseDown(int64_t x, int64_t y) override {
        g_log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
        return 1;
    }
    int OnMouseUp(int64_t x, int64_t y) override {
        g_log.push_back("up " + std::to_string(x) + "," + std::to_string(y));
        return 1;
    }
    int OnKeyDown(int64_t key) override {
        g_log.push_back("key " + std::to_string(key));
        return 1;
    }
    void OnTick(uint32_t) override { g_log.push_back("tick"); }
};
}  // namespace

TEST(EngineElements, TheEngineReachesThePageRootsOwnOperations) {
    g_log.clear();
    EngineEnv env(480, 800);
    EngineElements_InstallDefault();
    CEngine* engine = env.engine();
    engine->Init(nullptr);
    auto* root = new RecordingSprite(engine);
    engine->SetRootSprite(root);
    engine->OnTouchCallback(kPointerDown, 10 | (20 << 16), 0);
    engine->OnTouchCallback(kPointerUp, 300 | (20 << 16), 0);  // a swipe to the right
    engine->OnKey(kKeyDown, 4);
    engine->OnSystemEvent(kEventAppState, kAppStatePause, 0);
    engine->Tick();
    EXPECT_EQ(g_log, (std::vector<std::string>{"down 10,20", "up 300,20", "event 6 args 1",
                                               "key 4", "event 3 args 0", "tick"}));
    delete root;
    EXPECT_FALSE(engine->IsLiveSprite(root));
}

TEST(EngineElements, StopDeletesEveryElementStillAlive) {
    g_destroyed = 0;
    EngineEnv env;
    EngineElements_InstallDefault();
    CEngine* engine = env.engine();
    engine->Init(nullptr);
    auto* root = new RecordingSprite(engine);
    root->AddChild(new RecordingSprite(engine));
    root->AddChild(new RecordingSprite(engine));
    new RecordingSprite(engine);  // a tree of its own, never shown
    engine->SetRootSprite(root);
    EXPECT_EQ(engine->m_liveSprites->GetCount(), 4);
    EXPECT_EQ(engine->Stop(), 1);
    EXPECT_EQ(g_destroyed, 4);
    EXPECT_EQ(engine->m_liveSprites->GetCount(), 0);
    EXPECT_EQ(engine->m_pageRoot, nullptr);
    EXPECT_EQ(engine->m_stopping, 0);
}

// Stopping with many elements alive reads each slot of the set of live
// elements about once: the walk that takes them out goes down the slots,
// where the deletions move the rest, instead of looking for the first
// member from the first slot again after each deletion (which, for tens of
// thousands of elements, read the slots billions of times). The elements
// are trees of four and single ones, made in an order that leaves the trees'
// members all over the set.
TEST(EngineElements, StopReadsEachSlotOfTheLiveElementsAboutOnce) {
    g_destroyed = 0;
    EngineEnv env;
    EngineElements_InstallDefault();
    CEngine* engine = env.engine();
    engine->Init(nullptr);
    constexpr int kTrees = 8192, kSingles = 32768;
    for (int i = 0; i < kTrees; ++i) {
        auto* root = new RecordingSprite(engine);
        auto* child = new RecordingSprite(engine);
        root->AddChild(child);
        child->AddChild(new RecordingSprite(engine));
        root->AddChild(new RecordingSprite(engine));
        for (int k = 0; k < kSingles / kTrees; ++k) new RecordingSprite(engine);
    }
    constexpr int kElements = 4 * kTrees + kSingles;
    ASSERT_EQ(engine->m_liveSprites->GetCount(), kElements);
    const uint64_t slots = engine->m_liveSprites->Slots();
    // The set is at most half full, and grows by doubling.
    EXPECT_LE(slots, 4u * kElements);
    const uint64_t before = engine->m_liveSprites->SlotsWalked();
    EXPECT_EQ(engine->Stop(), 1);
    const uint64_t walked = engine->m_liveSprites->SlotsWalked() - before;
    EXPECT_EQ(g_destroyed, kElements);
    EXPECT_EQ(engine->m_liveSprites->GetCount(), 0);
    // A second walk finds what the wrap from the first slot to the last
    // moved behind the first.
    EXPECT_LE(walked, 2 * slots) << "slots " << slots;
}

TEST(EngineElements, ExecuteLuaCallsAFunctionOfThePagesScript) {
    EngineEnv env;
    EngineElements_InstallDefault();
    CEngine* engine = env.engine();
    engine->Init(nullptr);
    _tagVARIANT values[3];
    Variant_SetUtf8(&values[0], "Add");
    Variant_SetLong(&values[1], 2);
    Variant_SetLong(&values[2], 3);
    _tagDISPPARAMS params{3, values};
    _tagVARIANT result;
    Variant_SetLong(&result, 0);  // the type the answer is read as
    EXPECT_EQ(engine->ExecuteLua(&params, &result), 0);  // no page yet

    auto* root = new RecordingSprite(engine);
    root->m_script = new CScript(root);
    root->m_flags2 |= kSpriteOwnsScript;
    const char* answer = nullptr;
    ASSERT_EQ(root->m_script->LoadScript("function Add(a, b) return a + b end", &answer), 1);
    engine->SetRootSprite(root);
    EXPECT_EQ(engine->ExecuteLua(&params, &result), 1);
    EXPECT_EQ(result.type, kVarLong);
    EXPECT_EQ(result.llVal, 5);
}
