// The page history from page scripts: opening fixture pages by URL, going
// back and forward with the release and keep flags, the page list, freeing
// pages and elements, the calling page's state and turning the screen.
#include "platform/port/objc_bridge.h"
#include "script_api/page_fixture.h"

namespace {

using librarytest::PageTest;

class SceneTest : public PageTest {
protected:
    void SetUp() override {
        for (const char* name : {"one", "two", "three"})
            WritePage(name, "<node name='content'/>", "page = '" + std::string(name) + "'\n");
        ASSERT_EQ(Navigation()->Navigate(Url("one").c_str(), 0, 1), 1);
        one_ = Current();
    }
    CBaseSprite* one_ = nullptr;
};

TEST_F(SceneTest, LoadSceneAndBackAndForward) {
    EXPECT_EQ(Run(one_, R"(
        check{
          {"back on a fresh history", function() return SceneBack() end, {0}},
          {"forward on a fresh history", function() return SceneForward() end, {0}},
          {"the page shown", function() return GetCurScene() end, {GetRootSprite(FindChildSprite(GetCurScene(), "content"))}},
          {"load", function() return LoadScene("ORBITA:\\two.xml") end, {1}},
          {"the same URL again", function() return LoadScene("ORBITA:\\TWO.xml") end, {0}},
          {"a page that does not exist", function() return LoadScene("ORBITA:\\none.xml") end, {0}},
        }
    )"),
              "");
    EXPECT_EQ(Shown(), "two");
    CBaseSprite* two = Current();
    EXPECT_EQ(Eval(two, "page"), "two");
    EXPECT_EQ(Run(two, R"(
        expect("back", SceneBack(), 1)
        expect("list emptied", SceneBack(), 0)
    )"),
              "");
    EXPECT_EQ(Current(), one_);  // the same tree, kept
    EXPECT_EQ(Run(one_, "expect('forward', SceneForward(), 1)"), "");
    EXPECT_EQ(Current(), two);
    EXPECT_EQ(Run(two, R"(
        expect_error("nil release", function() SceneBack(nil) end, "bad argument #1 to 'SceneBack'")
        expect_error("nil keep", function() LoadScene("ORBITA:\\three.xml", 0, 0, nil) end, "bad argument #4")
        expect_error("no URL", function() LoadScene() end, "bad argument #1 to 'LoadScene'")
    )"),
              "");
}

TEST_F(SceneTest, KeepAndReleaseFlagsOfThePageLeft) {
    // keep 0: the page left is detached, out of SceneBack's reach.
    EXPECT_EQ(Run(one_, "expect('detach', LoadScene('ORBITA:\\\\two.xml', 0, 0, 0), 1)"), "");
    EXPECT_EQ(Run(Current(), "expect('nothing to go back to', SceneBack(), 0)"), "");
    // release: the page left is destroyed at the next tick.
    CBaseSprite* two = Current();
    EXPECT_EQ(Run(two, "expect('release', LoadScene('ORBITA:\\\\three.xml', 1), 1)"), "");
    EXPECT_EQ(Shown(), "three");
    world_.Tick();
    EXPECT_FALSE(world_.engine()->IsLiveSprite(two));
    EXPECT_EQ(Run(Current(), "expect('two is gone', SceneBack(), 0)"), "");

    // Reloading a page of the back list makes a new tree.
    EXPECT_EQ(Run(Current(), "LoadScene('ORBITA:\\\\two.xml')"), "");
    CBaseSprite* newTwo = Current();
    EXPECT_EQ(Shown(), "two");
    EXPECT_EQ(Run(newTwo, "LoadScene('ORBITA:\\\\three.xml')"), "");
    CBaseSprite* three = Current();
    EXPECT_EQ(Run(three, "expect('fresh load', LoadScene('ORBITA:\\\\two.xml', 0, 1), 1)"), "");
    EXPECT_EQ(Shown(), "two");
    EXPECT_NE(Current(), newTwo);
    world_.Tick();
    EXPECT_FALSE(world_.engine()->IsLiveSprite(newTwo));
}

TEST_F(SceneTest, ListStateAndPaths) {
    ASSERT_EQ(Run(one_, "LoadScene('ORBITA:\\\\two.xml')"), "");
    CBaseSprite* two = Current();
    std::string oneState = Eval(one_, "string.format('%.0f', GetCurState())");
    EXPECT_EQ(Eval(one_, "string.format('%.0f', GetCurState())"), oneState);
    EXPECT_NE(Eval(two, "string.format('%.0f', GetCurState())"), oneState);
    EXPECT_EQ(Run(one_, R"(
        local co = coroutine.wrap(function() return GetCurState() end)
        expect("a coroutine's page", co(), GetCurState())
    )"),
              "");
    EXPECT_EQ(Run(two, R"(
        local list = GetCurSceneList()
        expect("keys from 0", list[0] ~= nil and list[1] ~= nil and list[2] == nil, true)
        expect("the page shown first", list[0].sprite, GetCurScene())
        expect("its folder", list[0].url, "ORBITA:\\")
        expect("dir path", GetCurSceneDirPath(), "ORBITA:\\")
        expect("no key list", GetCurFocusSprite(), 0)
        check{
          {"does nothing", function() return PrintPageKeylistSprite(1, 2) end, {n = 0}},
          {"does nothing either", function() return ImmediatelyDrawSprite() end, {n = 0}},
        }
    )"),
              "");
}

// A page asks, as it is shown (inside the change of page), for a page that
// does not exist and for one that does: those wait for the change to end,
// and the one that cannot be shown answers 0 at once, as it does outside a
// change, and is never run to be told as failed.
TEST_F(SceneTest, AMissingPageAskedForDuringAChangeOfPageAnswers0) {
    world_.write("four.lua", R"(
function Seen(m)
  if m == 21 then told = (told or 0) + 1 end
  if m ~= 0 or answers then return 1 end
  answers = LoadScene("ORBITA:\\none.xml") .. LoadScene("ORBITA:\\none.xml?x=1") .. LoadScene("ORBITA:\\two.xml")
  return 1
end
)");
    world_.write("four.xml", "<root><header><script src='ORBITA:\\four.lua'/></header>"
                             "<body name='four' OnSpriteEvent='Seen'><node name='content'/></body></root>");
    ASSERT_EQ(Navigation()->Navigate(Url("four").c_str(), 0, 1), 1);
    CBaseSprite* four = Navigation()->FindByUrl(Url("four").c_str())->m_root;
    EXPECT_EQ(Eval(four, "answers"), "001");
    EXPECT_EQ(Shown(), "two");
    EXPECT_EQ(Eval(four, "told"), "nil");
}

TEST_F(SceneTest, SetCurSceneMakesAKeptPageCurrent) {
    ASSERT_EQ(Run(one_, "first = GetCurScene()\nLoadScene('ORBITA:\\\\two.xml')"), "");
    CBaseSprite* two = Current();
    EXPECT_EQ(Run(two, R"(
        check{
          {"none", function() return SetCurScene(0) end, {0}},
          {"forged", function() return SetCurScene(12345) end, {0}},
          {"the page shown", function() return SetCurScene(GetCurScene()) end, {0}},
        }
    )"),
              "");
    std::string first = Eval(one_, "string.format('%.0f', first)");
    EXPECT_EQ(Run(two, "expect('kept page', SetCurScene(" + first + "), 1)"), "");
    EXPECT_EQ(Current(), one_);
}

TEST_F(SceneTest, FreeingPagesAndElements) {
    ASSERT_EQ(Run(one_, "LoadScene('ORBITA:\\\\two.xml')"), "");
    CBaseSprite* two = Current();
    EXPECT_EQ(Run(two, R"(
        loose = CreateSprite("node")
        child = CreateSprite("node", loose)
        FreeListSprite(GetCurScene(), loose, 0, 99999)
        check{
          {"the page shown stays", function() return GetSpriteName(GetCurScene()) end, {"two"}},
          {"the loose element is gone at once", function() return GetSpriteName(child) end, {""}},
        }
        expect_error("nil in the list", function() FreeListSprite(loose, nil) end, "bad argument #2")
    )"),
              "");
    EXPECT_TRUE(world_.engine()->IsLiveSprite(two));
    // The page shown was marked: leaving it destroys it.
    EXPECT_EQ(Run(two, "SceneBack()"), "");
    EXPECT_EQ(Current(), one_);
    world_.Tick();
    EXPECT_FALSE(world_.engine()->IsLiveSprite(two));
    EXPECT_EQ(Run(one_, "expect('not reachable', SceneForward(), 0)"), "");

    // A page of the history goes with its entry.
    ASSERT_EQ(Run(one_, "LoadScene('ORBITA:\\\\three.xml')"), "");
    CBaseSprite* three = Current();
    std::string onePage = Eval(three, "string.format('%.0f', GetCurSceneList()[1].sprite)");
    EXPECT_EQ(Run(three, "FreeSprite(" + onePage + ")\nexpect('gone', SceneBack(), 0)"), "");
    world_.Tick();
    EXPECT_FALSE(world_.engine()->IsLiveSprite(one_));
}

TEST_F(SceneTest, AScriptCannotFreeTheTreeItRunsIn) {
    // Markup loaded into a loose element gives it a script of its own,
    // outside the history: deleting that element would end the script that
    // is running.
    WritePage("four", "<node name='inside'/>", "function Me() return GetRootSprite(FindChildSprite(GetCurScene(), 'x') or 0) end");
    EXPECT_EQ(Run(one_, R"(
        holder = CreateSprite("node", GetCurScene())
        loose = CreateSprite("node", holder)
        expect("loaded", LoadSprite(loose, "ORBITA:\\four.xml"), 1)
    )"),
              "");
    // The element takes the body's name.
    CBaseSprite* loaded = one_->FindChildByName("four", nullptr, 1);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->m_script, nullptr);
    EXPECT_EQ(Run(loaded, R"(
        local me = FindChildSprite(GetCurScene(), "four")
        FreeSprite(me)
        FreeSprite(GetParentSprite(me))
        expect("still there", GetSpriteName(me), "four")
    )"),
              "");
    EXPECT_TRUE(world_.engine()->IsLiveSprite(loaded));
    EXPECT_EQ(Run(one_, R"(
        FreeSprite(holder)
        expect("another page's script may free it", GetSpriteName(loose), "")
    )"),
              "");
}

TEST_F(SceneTest, ScreenRotateFollowsTheNewSize) {
    static int width = 720, height = 1280, asked = -1;
    ObjCBridge bridge = ObjC();
    bridge.GetScreenWidth = [] { return width; };
    bridge.GetScreenHeight = [] { return height; };
    bridge.RotateScreen = [](int orientation) {
        asked = orientation;
        std::swap(width, height);
    };
    ObjC_Install(bridge);
    EXPECT_EQ(Run(one_, "ScreenRotate(0)"), "");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(world_.engine()->m_screenRect, (CanvasRect{0, 0, 1280, 720}));
}

}  // namespace
