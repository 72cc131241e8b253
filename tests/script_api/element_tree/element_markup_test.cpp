// Markup, templates, walks and traces from a page script on loaded pages.
#include "script_api/page_fixture.h"

namespace {

using librarytest::PageTest;

class MarkupTest : public PageTest {
protected:
    void SetUp() override {
        // Rows made from the plate take their name and data from each JSON item's id and title, so
        // the item with id 2 becomes an element named row2 whose data is Two.
        WritePage("home",
                  "<node name='a'><node name='a1'/><node name='a2'/></node>"
                  "<node name='b'/>"
                  "<group name='list'><plate plateurl='ORBITA:\\none.json' platename='node' name='row$(id)' data='$(title)'/></group>");
        // The part page's script counts how many times it has loaded in a global of its own host.
        WritePage("part", "<label name='piece'/>", "partLoaded = (partLoaded or 0) + 1\n");
        world_.write("data.json", R"({"items":[{"id":"1","title":"One"},{"id":"2","title":"Two"}]})");
        // Navigate answers 1 when the page was shown, and only then is Current the home page's
        // root.
        ASSERT_EQ(Navigation()->Navigate(Url("home").c_str(), 0, 1), 1);
        home_ = Current();
    }
    CBaseSprite* home_ = nullptr;
};

TEST_F(MarkupTest, LoadingMarkupIntoElements) {
    // LoadSprite renames b after the loaded body, and its data becomes the folder of the file. The
    // copy from template a appends a's children to list. Inputs that are malformed, missing or
    // none answer 0, and a nil argument in place of the notify pair raises an error.
    EXPECT_EQ(Run(home_, R"(
        local b = FindChildSprite(GetCurScene(), "b")
        check{
          {"file", function() return LoadSprite(b, "ORBITA:\\part.xml?greeting=hi&n=2") end, {1}},
          {"built", function() return GetSpriteName(GetFirstChildSprite(b)) end, {"piece"}},
          {"named by the body", function() return GetSpriteName(b) end, {"part"}},
          {"its folder as data", function() return GetSpriteData(b) end, {"ORBITA:\\"}},
          {"missing file", function() return LoadSprite(b, "ORBITA:\\none.xml") end, {0}},
          {"none", function() return LoadSprite(0, "ORBITA:\\part.xml") end, {0}},
          {"text", function() return LoadSpriteFromString(b, "<root><body><node name='t'/></body></root>") end, {1}},
          {"text built", function() return FindChildSprite(b, "t") ~= 0 end, {true}},
          {"broken text", function() return LoadSpriteFromString(b, "<root><body>") end, {0}},
          {"forged node", function() return LoadSpriteFromNode(b, 4096) end, {0}},
          {"node of none", function() return LoadSpriteFromNode(b, 0) end, {0}},
          {"copies of a template", function() return LoadSpriteFromSprite(FindChildSprite(GetCurScene(), "list"), FindChildSprite(GetCurScene(), "a")) end, {1}},
          {"copied", function() return GetSpriteName(GetChildSprite(FindChildSprite(GetCurScene(), "list"), 1)) end, {"a2"}},
          {"template of none", function() return LoadSpriteFromSprite(b, 0) end, {0}},
        }
        expect_error("nil notify pair", function() LoadSprite(b, "ORBITA:\\part.xml", nil, 1) end, "bad argument #3")
    )"),
              "");
    // After LoadSprite, b is only reachable under its new name "part".
    CBaseSprite* b = home_->FindChildByName("part", nullptr, 0);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->m_script, nullptr);
    // The query string's pairs became globals of the part's own script: "hi", then 2, then a load
    // count of 1 give "hi21".
    EXPECT_EQ(librarytest::EvalIn(b->m_script, "greeting .. n .. partLoaded"), "hi21");
}

TEST_F(MarkupTest, TemplatesFilledFromJson) {
    // Binding answers 1 on success and 0 when the file is missing, when the element has no plate,
    // or when the path is longer than the library accepts.
    EXPECT_EQ(Run(home_, R"(
        local list = FindChildSprite(GetCurScene(), "list")
        check{
          {"filled", function() return BindingPlateforJson(list, "ORBITA:\\data.json", "items") end, {1}},
          {"rows", function() return GetSpriteData(FindChildSprite(list, "row2")) end, {"Two"}},
          {"missing file", function() return BindingPlateforJson(list, "ORBITA:\\none.json", "items") end, {0}},
          {"no template", function() return BindingPlateforJson(FindChildSprite(GetCurScene(), "b"), "ORBITA:\\data.json", "items") end, {0}},
          {"over-long path", function() return BindingPlateforJson(list, "ORBITA:\\" .. string.rep("x", 300), "items") end, {0}},
        }
    )"),
              "");
}

TEST_F(MarkupTest, WalksVisitChildrenInOrderAndStop) {
    // Walks go depth first, parents before children, and false limits them to direct children. A
    // callback that returns 0 or raises stops the walk after its element. A callback that clears
    // the tree ends the walk without reaching freed elements.
    EXPECT_EQ(Run(home_, R"(
        seen = {}
        function visit(e) seen[#seen + 1] = GetSpriteName(e) end
        function upToA1(e) seen[#seen + 1] = GetSpriteName(e); if GetSpriteName(e) == "a1" then return 0 end end
        function failing(e) seen[#seen + 1] = GetSpriteName(e); error("stop") end
        function clearing(e) seen[#seen + 1] = GetSpriteName(e); ClearChildSprite(GetCurScene()) end
        local root = GetCurScene()
        WalkThroughSprite(root, "visit")
        expect("depth first", seen, {"a", "a1", "a2", "b", "list"})
        seen = {}
        WalkThroughSprite(root, "visit", false)
        expect("children only", seen, {"a", "b", "list"})
        seen = {}
        WalkThroughSprite(root, "upToA1")
        expect("stops at a 0", seen, {"a", "a1"})
        seen = {}
        WalkThroughSprite(root, "failing")
        expect("stops at an error", seen, {"a"})
        seen = {}
        WalkThroughSprite(root, "nosuchfunction")
        WalkThroughSprite(0, "visit")
        WalkThroughSprite(root, "clearing")
        expect("the tree went away under the walk", seen, {"a"})
        expect("cleared", GetFirstChildSprite(root), 0)
    )"),
              "");
}

TEST_F(MarkupTest, TracesAreWrittenInsideTheApplication) {
    // Only the first call names a writable place. The framework folder is refused, and element 0
    // produces no file.
    EXPECT_EQ(Run(home_, R"(
        TraceSpritesTree(GetCurScene(), "ORBITA:\\trace.xml")
        TraceSpritesTree(GetCurScene(), "ORBITA:\\framework\\trace.xml")
        TraceSpritesTree(GetCurScene())
        TraceSpritesTree(0, "ORBITA:\\none.xml")
    )"),
              "");
    EXPECT_TRUE(world_.exists("trace.xml"));
    // The trace lists the whole subtree, down to the grandchild a2.
    EXPECT_NE(world_.read("trace.xml").find("a2"), std::string::npos);
    EXPECT_FALSE(world_.exists("framework/trace.xml"));
    EXPECT_FALSE(world_.exists("none.xml"));
}

}  // namespace
