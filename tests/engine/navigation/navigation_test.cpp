/*
 * Exercises CNavigation's page history on a PageWorld that writes application files and builds
 * pages from them. Each page runs one script whose Seen handler appends every element message its
 * body receives to the global heard. As traced here, a page hears 0 when shown, 1 when left and 21
 * when a navigation from it fails. Navigate reuses a kept tree or loads a new one, moving pages
 * among the back, forward and detached lists; trees let go are deleted only at the next world
 * Tick.
 */
#include "engine/navigation/navigation.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/page/kt_string.h"
#include "engine/script/script.h"
#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"
#include "support/page_world.h"

namespace {

using testsupport::PageWorld;

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Seen returns 1 and builds a ;-separated log in heard, starting from an empty string when
        // heard is unset.
        world_.write("a.lua", "function Seen(m) heard = (heard or '') .. m .. ';' return 1 end\n");
        for (const char* name : {"A", "B", "C"}) Page(name);
        nav_ = world_.navigation();
    }
    // A page file whose root records its element messages.
    void Page(const std::string& name) {
        // The body carries the handler and a node named after the page, which becomes the root's
        // first child that Pages and Shown read.
        world_.write(name + ".xml", "<root><header><script src='ORBITA:\\a.lua'/></header>"
                                    "<body OnSpriteEvent='Seen'><node name='" +
                                        name + "'/></body></root>");
    }
    // Widening each char to char16_t keeps only ASCII names intact, and the names used are all
    // ASCII.
    static std::u16string Url(const std::string& name) {
        return u"ORBITA:\\" + std::u16string(name.begin(), name.end()) + u".xml";
    }
    CBaseSprite* Current() const { return nav_->GetCurrent() ? nav_->GetCurrent()->m_root : nullptr; }
    // The page (first child's name) of each entry of a list.
    static std::string Pages(const CPtrArray& list) {
        std::string out;
        for (int64_t i = 0; i < list.GetSize(); ++i) {
            auto* e = static_cast<CNavigationInfo*>(list.GetAt(i));
            out += e->m_root && e->m_root->m_firstChild ? e->m_root->m_firstChild->m_name->text : "?";
        }
        return out;
    }
    std::string Shown() const {
        CBaseSprite* root = Current();
        return root && root->m_firstChild ? root->m_firstChild->m_name->text : "<none>";
    }

    PageWorld world_;
    CNavigation* nav_ = nullptr;
};

TEST_F(NavigationTest, BackAndForwardShowTheKeptTrees) {
    ASSERT_EQ(nav_->Navigate(Url("A").c_str(), 0, 1), 1);
    CBaseSprite* a = Current();
    EXPECT_EQ(world_.engine()->m_pageRoot, a);
    ASSERT_EQ(nav_->Navigate(Url("B").c_str(), 0, 1), 1);
    CBaseSprite* b = Current();
    EXPECT_EQ(Pages(nav_->GetBackList()), "A");
    // Going back re-shows A's kept tree, hence the equal pointers; going forward finds B kept the
    // same way.
    EXPECT_EQ(nav_->SceneBack(0, 1), 1);
    EXPECT_EQ(Current(), a);  // the same tree, not loaded again
    EXPECT_EQ(Pages(nav_->GetForwardList()), "B");
    EXPECT_EQ(nav_->SceneForward(0, 1), 1);
    EXPECT_EQ(Current(), b);
    EXPECT_EQ(Pages(nav_->GetBackList()), "A");
    EXPECT_EQ(nav_->SceneForward(0, 1), 0);  // nothing ahead: nothing changes
    EXPECT_EQ(Current(), b);
    // Each page heard its activations and deactivations.
    EXPECT_EQ(PageWorld::Global(a, "heard"), "0;1;0;1;");
    EXPECT_EQ(PageWorld::Global(b, "heard"), "0;1;0;");
    EXPECT_TRUE(nav_->IsShownPage(a));
}

TEST_F(NavigationTest, APageShownAgainHoldsNoOldCapture) {
    nav_->Navigate(Url("A").c_str(), 0, 1);
    CBaseSprite* a = Current();
    // A capture set on A's node before it is left must not survive A being shown again.
    CBaseSprite::SetCapture(a->m_firstChild);
    ASSERT_EQ(a->m_capturedChild, a->m_firstChild);
    nav_->Navigate(Url("B").c_str(), 0, 1);
    nav_->SceneBack(0, 1);
    EXPECT_EQ(Current(), a);
    EXPECT_EQ(a->m_capturedChild, nullptr);
}

TEST_F(NavigationTest, KeepAndRelease) {
    nav_->Navigate(Url("A").c_str(), 0, 1);
    nav_->Navigate(Url("B").c_str(), 0, 1);
    nav_->Navigate(Url("C").c_str(), 0, 0);  // B is left detached
    EXPECT_EQ(Pages(nav_->GetBackList()), "A");
    EXPECT_EQ(Pages(nav_->GetDetachedList()), "B");
    ASSERT_NE(nav_->FindByUrl(Url("A").c_str()), nullptr);
    ASSERT_NE(nav_->FindByUrl(u"orbita:\\b.XML"), nullptr);  // any letter case
    // Back with release: C goes for good at the next tick.
    CBaseSprite* c = Current();
    // SceneBack(1, 1) drops C instead of putting it on the forward list. C stays a live sprite
    // until the next Tick deletes it.
    EXPECT_EQ(nav_->SceneBack(1, 1), 1);
    EXPECT_EQ(Shown(), "A");
    EXPECT_EQ(nav_->GetForwardList().GetSize(), 0);
    EXPECT_FALSE(nav_->IsShownPage(c));
    EXPECT_TRUE(world_.engine()->IsLiveSprite(c));
    world_.Tick();
    EXPECT_FALSE(world_.engine()->IsLiveSprite(c));
    // Coming back to a detached page shows its kept tree.
    CBaseSprite* b = nav_->FindByUrl(Url("B").c_str())->m_root;
    // B is found in the detached list, and its kept tree is shown instead of a new load.
    EXPECT_EQ(nav_->Navigate(Url("B").c_str(), 0, 1), 1);
    EXPECT_EQ(Current(), b);
}

TEST_F(NavigationTest, FreshLoadsANewTreeAndTheOldOneGoes) {
    nav_->Navigate(Url("A").c_str(), 0, 1);
    CBaseSprite* a = Current();
    nav_->Navigate(Url("B").c_str(), 0, 1);
    // A second argument of 1 loads A afresh although its tree was kept; the old tree goes at the
    // next Tick and B joins the back list.
    EXPECT_EQ(nav_->Navigate(Url("A").c_str(), 1, 1), 1);
    EXPECT_NE(Current(), a);
    EXPECT_EQ(Shown(), "A");
    EXPECT_EQ(Pages(nav_->GetBackList()), "B");
    world_.Tick();
    EXPECT_FALSE(world_.engine()->IsLiveSprite(a));
}

TEST_F(NavigationTest, TheSameUrlInAnotherCaseDoesNothing) {
    nav_->Navigate(Url("A").c_str(), 0, 1);
    CBaseSprite* a = Current();
    // Only the letter case differs, so this counts as the shown page: 0 is returned and history is
    // unchanged. NavigateSprite with the shown tree is refused the same way.
    EXPECT_EQ(nav_->Navigate(u"orbita:\\A.XML", 0, 1), 0);
    EXPECT_EQ(Current(), a);
    EXPECT_EQ(nav_->GetBackList().GetSize(), 0);
    EXPECT_EQ(nav_->NavigateSprite(a), 0);
}

TEST_F(NavigationTest, AMissingPageFailsAndTellsTheCurrentPage) {
    nav_->Navigate(Url("A").c_str(), 0, 1);
    CBaseSprite* a = Current();
    EXPECT_EQ(nav_->Navigate(u"ORBITA:\\none.xml", 0, 1), 0);
    // Both failures leave A shown with nothing pending, and A hears 21 once for each.
    EXPECT_EQ(nav_->Navigate(u"ORBITA:\\..\\A.xml", 0, 1), 0);  // outside the application
    EXPECT_EQ(Current(), a);
    EXPECT_EQ(nav_->GetPending(), nullptr);
    EXPECT_EQ(PageWorld::Global(a, "heard"), "0;21;21;");
    // A page that does not build fails without a message.
    world_.write("bad.xml", "<root><body>");
    EXPECT_EQ(nav_->Navigate(u"ORBITA:\\bad.xml", 0, 1), 0);
    EXPECT_EQ(PageWorld::Global(a, "heard"), "0;21;21;");
}

TEST_F(NavigationTest, TheQueryBecomesScriptGlobals) {
    // The query becomes string globals in the page's script and is left out of the root's name.
    ASSERT_EQ(nav_->Navigate(u"ORBITA:\\A.xml?x=1&y=two", 0, 1), 1);
    EXPECT_EQ(PageWorld::Global(Current(), "x"), "1");
    EXPECT_EQ(PageWorld::Global(Current(), "y"), "two");
    EXPECT_STREQ(Current()->m_name->text, "ORBITA:\\A.xml");
}

TEST_F(NavigationTest, RemovingEntries) {
    nav_->Navigate(Url("A").c_str(), 0, 1);
    CBaseSprite* a = Current();
    nav_->Navigate(Url("B").c_str(), 0, 1);
    CBaseSprite* b = Current();
    EXPECT_EQ(nav_->RemoveUrl(Url("A").c_str()), 1);
    EXPECT_EQ(nav_->GetBackList().GetSize(), 0);
    world_.Tick();
    EXPECT_FALSE(world_.engine()->IsLiveSprite(a));
    // The current page is only marked; it goes when it is left.
    EXPECT_EQ(nav_->RemoveSprite(b), 1);
    EXPECT_EQ(Current(), b);
    nav_->Navigate(Url("C").c_str(), 0, 1);
    EXPECT_EQ(nav_->GetBackList().GetSize(), 0);
    world_.Tick();
    EXPECT_FALSE(world_.engine()->IsLiveSprite(b));
    EXPECT_EQ(nav_->RemoveUrl(u"ORBITA:\\none.xml"), 0);
    // An unknown URL and null arguments both report 0.
    EXPECT_EQ(nav_->RemoveEntry(nullptr, nullptr), 0);
}

TEST_F(NavigationTest, LoadedPagesShowOnlyWhenAwaited) {
    nav_->Navigate(Url("A").c_str(), 0, 1);
    CBaseSprite* stray = CBaseSprite::Create(world_.engine());
    stray->SetNameKey("http://h/p.xml");
    // With no navigation pending, the loaded sprite is not taken, so the test deletes it itself.
    EXPECT_EQ(nav_->OnPageLoaded(stray), 0);  // nothing pending
    EXPECT_EQ(nav_->OnPageLoadFailed(), 0);
    delete stray;
}

TEST(KTString, HoldsBothWidths) {
    // The two-byte UTF-8 form of é maps to the single UTF-16 unit 0x00E9, and back.
    CKTString text("a\xC3\xA9");
    EXPECT_STREQ(text.Utf8(), "a\xC3\xA9");
    EXPECT_EQ(std::u16string(text.Wide()), u"a\u00e9");
    CKTString wide(u"x\u00e9");
    EXPECT_STREQ(wide.Utf8(), "x\xC3\xA9");
    CKTString none(static_cast<const char*>(nullptr));
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(none.Wide(), nullptr);
    CKTString part;
    // SetN keeps only the first 4 bytes and returns 1, so the query after them is dropped.
    EXPECT_EQ(part.SetN("path?query", 4), 1);
    EXPECT_STREQ(part.Utf8(), "path");
}

}  // namespace
