// The demo application driven by the script library: its pages navigate
// with LoadScene and SceneBack, share a tap count through a key/value store,
// and keep a clock label that the start page's script makes and a timer
// updates while the page is shown.
#include "page_fixture.h"
#include "support/demo_package.h"

namespace {

using librarytest::PageTest;

class DemoAppTest : public PageTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testsupport::MountDemoPackage(world_, &error)) << error;
        ASSERT_EQ(Navigation()->Navigate(u"ORBITA:\\framework\\vivozi.xml", 0, 1), 1);
        home_ = Current();
    }
    std::string Text(CBaseSprite* page, const char* name) {
        return Eval(page, std::string("GetSpriteText(FindChildSprite(GetCurScene(), '") + name + "'))");
    }
    void Seconds(int n) {
        for (int i = 0; i < n; ++i) {
            clock_.advance(1000);
            world_.Tick();
        }
    }
    CBaseSprite* home_ = nullptr;
};

TEST_F(DemoAppTest, TapsClockAndTheSecondPage) {
    ASSERT_EQ(Shown(), "home");
    EXPECT_EQ(Text(home_, "clock"), "On this page for 0 s");
    Seconds(2);
    EXPECT_EQ(Text(home_, "clock"), "On this page for 2 s");

    const std::string tap = "Home_OnTap(FindChildSprite(GetCurScene(), 'tap'))";
    EXPECT_EQ(Run(home_, tap), "");
    EXPECT_EQ(Text(home_, "counter"), "Tapped once");
    EXPECT_EQ(Run(home_, tap), "");
    EXPECT_EQ(Text(home_, "counter"), "Tapped 2 times");

    EXPECT_EQ(Run(home_, "Home_OnNext(FindChildSprite(GetCurScene(), 'next'))"), "");
    ASSERT_EQ(Shown(), "detail");
    CBaseSprite* detail = Current();
    EXPECT_EQ(Text(detail, "note"), "The button was tapped 2 times");
    // The start page's clock stopped when it was left.
    Seconds(3);
    EXPECT_EQ(Text(detail, "note"), "The button was tapped 2 times");

    EXPECT_EQ(Run(detail, "Detail_OnBack(FindChildSprite(GetCurScene(), 'back'))"), "");
    ASSERT_EQ(Current(), home_);  // the kept tree, with its state
    EXPECT_EQ(Text(home_, "counter"), "Tapped 2 times");
    EXPECT_EQ(Text(home_, "clock"), "On this page for 2 s");
    Seconds(1);
    EXPECT_EQ(Text(home_, "clock"), "On this page for 3 s");
}

}  // namespace
