// The per-frame walk visits only the subtrees holding an element that asked
// for frames: the elements that asked are ticked as before, in tree order,
// the others are not visited, and the counts follow every change of the
// tree and of the reasons.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"
#include "sprites/button/sprite_button.h"
#include "sprites/classes/sprite_class.h"
#include "sprites/image/sprite_image.h"
#include "support/fake_clock.h"
#include "support/fake_sprite_script.h"

namespace {

std::vector<std::string> g_visits;

// Records every OnTick that reaches it; its class has nothing to do each
// frame unless an element asks (as an image asks while it animates).
class CTickProbe : public CBaseSprite {
    SPRITE_CLASS(CTickProbe)
public:
    using TickOnRequestClass = CTickProbe;
    explicit CTickProbe(CEngineState* engine) : CBaseSprite(engine) {}
    void OnTick(uint32_t now) override {
        g_visits.push_back(m_name ? m_name->text : "?");
        CBaseSprite::OnTick(now);
    }
};

// A class of the test's own without a class record: whatever its OnTick
// does, it gets every frame.
class CUndescribed : public CTickProbe {
public:
    explicit CUndescribed(CEngineState* engine) : CTickProbe(engine) {}
};

SPRITE_CLASS_DEFINE(CTickProbe, CBaseSprite, "tickprobe")
const SpritePropertyEntry CTickProbe::kPropertyTable[] = {{nullptr, 0, {}, 0}};

// The count each element must hold: its own asking plus its children's.
int32_t Recount(CBaseSprite* e) {
    int32_t n = e->TickReasons() ? 1 : 0;
    for (CBaseSprite* c = e->m_firstChild; c; c = c->m_nextSibling) n += Recount(c);
    return n;
}

// Every element of the subtree holds the count its subtree gives.
::testing::AssertionResult CountsAgree(CBaseSprite* top) {
    std::function<bool(CBaseSprite*, std::string*)> check = [&](CBaseSprite* e, std::string* bad) {
        if (e->TickingInSubtree() != Recount(e)) {
            *bad = std::string(e->m_name ? e->m_name->text : "?") + " counts " +
                   std::to_string(e->TickingInSubtree()) + ", its subtree " +
                   std::to_string(Recount(e));
            return false;
        }
        for (CBaseSprite* c = e->m_firstChild; c; c = c->m_nextSibling)
            if (!check(c, bad)) return false;
        return true;
    };
    std::string bad;
    if (check(top, &bad)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad;
}

class TickTest : public ::testing::Test {
protected:
    TickTest() { g_visits.clear(); }
    CTickProbe* Probe(CBaseSprite* parent, const char* name) {
        auto* p = static_cast<CTickProbe*>(CTickProbe::Create(&state));
        p->SetNameKey(name);
        if (parent) parent->AddChild(p);
        return p;
    }
    // A page of groups of quiet probes, like a page of still labels.
    void Fill(CBaseSprite* parent, int groups, int each) {
        for (int g = 0; g < groups; ++g) {
            CTickProbe* group = Probe(parent, ("g" + std::to_string(g)).c_str());
            for (int i = 0; i < each; ++i) Probe(group, "quiet");
        }
    }

    testsupport::FakeClock clock;
    CEngineState state;
    testsupport::FakeSpriteScript script;
    std::unique_ptr<CTickProbe> root{[this] { return Probe(nullptr, "root"); }()};
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(TickTest, OnlyThePathsToElementsThatAskedAreWalked) {
    root->m_script = script.host();
    Fill(root.get(), 3, 4);
    CBaseSprite* g1 = root->FindChildByName("g1", nullptr, 0);
    CBaseSprite* g2 = root->FindChildByName("g2", nullptr, 0);
    // One asks for its own work, one has a handler, one an effect record, one
    // is of a class without a record; one asker sits under an inactive group.
    Probe(g1, "worker")->AskForTicks(CBaseSprite::kTickForOwnWork, true);
    Probe(g1, "handled")->SetHandlerName(kHandlerOnTick, "handledTick");
    Probe(g2, "effect")->ParseEffect("left linear 300", 0);
    auto* undescribed = new CUndescribed(&state);
    undescribed->SetNameKey("undescribed");
    g2->AddChild(undescribed);
    CBaseSprite* g0 = root->FindChildByName("g0", nullptr, 0);
    Probe(g0, "sleeper")->AskForTicks(CBaseSprite::kTickForOwnWork, true);
    g0->SetProperty("active", "false", 0);

    root->OnTick(100);
    EXPECT_EQ(g_visits,
              (Strings{"root", "g1", "worker", "handled", "g2", "effect", "undescribed"}));
    EXPECT_EQ(script.Lines(), (Strings{"handledTick"}));
    EXPECT_EQ(root->TickingInSubtree(), 5);
    EXPECT_TRUE(CountsAgree(root.get()));

    // When nothing asks any more, the walk ends at the root.
    g1->RemoveAllChildren();
    g2->RemoveAllChildren();
    g0->RemoveAllChildren();
    g_visits.clear();
    root->OnTick(200);
    EXPECT_EQ(g_visits, (Strings{"root"}));
    EXPECT_EQ(root->TickingInSubtree(), 0);
}

TEST_F(TickTest, CountsFollowTheTreeAndTheReasons) {
    Fill(root.get(), 4, 3);
    auto other = std::unique_ptr<CTickProbe>(Probe(nullptr, "other"));
    CBaseSprite* g1 = root->FindChildByName("g1", nullptr, 0);
    CTickProbe* a = Probe(g1, "a");
    CTickProbe* b = Probe(a, "b");
    a->AskForTicks(CBaseSprite::kTickForOwnWork, true);
    b->AskForTicks(CBaseSprite::kTickForOwnWork, true);
    b->AskForTicks(CBaseSprite::kTickForHandler, true);  // a second reason counts once
    EXPECT_EQ(root->TickingInSubtree(), 2);
    EXPECT_TRUE(CountsAgree(root.get()));

    other->AddChild(a);  // the subtree moves with its askers
    EXPECT_EQ(root->TickingInSubtree(), 0);
    EXPECT_EQ(other->TickingInSubtree(), 2);
    root->FindChildByName("g3", nullptr, 0)->InsertChildAt(1, a);
    EXPECT_EQ(other->TickingInSubtree(), 0);
    EXPECT_TRUE(CountsAgree(root.get()));

    b->AskForTicks(CBaseSprite::kTickForOwnWork, false);  // still has a handler
    EXPECT_EQ(root->TickingInSubtree(), 2);
    b->AskForTicks(CBaseSprite::kTickForHandler, false);
    EXPECT_EQ(root->TickingInSubtree(), 1);

    // A copy of a subtree asks for what its elements' state asks for.
    b->SetHandlerName(kHandlerOnTick, "bTick");
    CBaseSprite* copy = CBaseSprite::CloneTree(a, other.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(other->TickingInSubtree(), 1);  // the handler came along, the own work not
    EXPECT_TRUE(CountsAgree(other.get()));

    // Leaving the tree in every way takes the counts along.
    a->m_parent->RemoveChild(a);
    EXPECT_EQ(root->TickingInSubtree(), 0);
    root->AddChild(a);
    EXPECT_EQ(root->TickingInSubtree(), 2);
    delete b;
    EXPECT_EQ(root->TickingInSubtree(), 1);
    delete a;
    EXPECT_EQ(root->TickingInSubtree(), 0);
    EXPECT_TRUE(CountsAgree(root.get()));

    // An element that only names a parent (a carousel's item) is not in its
    // list and does not count there, whatever it asks for later.
    CTickProbe* item = Probe(nullptr, "item");
    item->SetParent(root.get());
    item->AskForTicks(CBaseSprite::kTickForOwnWork, true);
    EXPECT_EQ(root->TickingInSubtree(), 0);
    item->SetParent(nullptr);
    delete item;
    EXPECT_TRUE(CountsAgree(root.get()));
}

TEST_F(TickTest, ImagesAskWhileTheyHaveWorkAndButtonsAlways) {
    CSpriteImage* still = static_cast<CSpriteImage*>(CSpriteImage::Create(&state));
    root->AddChild(still);
    EXPECT_EQ(still->TickReasons(), 0);
    still->SetState(kImageShake, true);
    EXPECT_EQ(root->TickingInSubtree(), 1);
    still->SetState(kImageShake, false);
    EXPECT_EQ(root->TickingInSubtree(), 0);
    EXPECT_EQ(still->SetProperty_Sight(1, 0), 1);
    EXPECT_EQ(root->TickingInSubtree(), 1);
    EXPECT_EQ(still->SetProperty_Sight(0, 0), 1);
    EXPECT_EQ(root->TickingInSubtree(), 0);

    // A button's own OnTick times its clicks: it asks by its class.
    root->AddChild(CSpriteButton::Create(&state));
    EXPECT_EQ(root->TickingInSubtree(), 1);
    EXPECT_TRUE(CountsAgree(root.get()));
}
