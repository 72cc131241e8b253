// The element tree functions from a page script on real elements: building
// and walking trees, attributes, names, data, fonts, state flags, geometry in
// page units, and handles that name no live element.
#include <unistd.h>

#include "graphics/core/app_ledger.h"
#include "graphics/font/font_pool.h"
#include "script_api/element_fixture.h"
#include "sprites/button/sprite_button.h"
#include "sprites/classes/sprite_handlers.h"
#include "sprites/image/sprite_image.h"
#include "support/app_ceiling.h"
#include "support/app_room.h"
#include "support/fake_text_shell.h"

namespace {

using librarytest::ElementTest;

// A small tree under the page root:
//   root
//     a (node, "alpha")
//       a1 (label, "inner")
//         deep (button, "deep")
//     b (button, "beta")
//     c (node)
constexpr const char* kTree = R"(
    a = CreateSprite("node", root)
    SetSpriteName(a, "alpha")
    a1 = CreateSprite("label", a)
    SetSpriteName(a1, "inner")
    deep = CreateSprite("button", a1)
    SetSpriteName(deep, "deep")
    b = CreateSprite("button", root)
    SetSpriteName(b, "beta")
    c = CreateSprite()
    AddChildSprite(root, c)
)";

TEST_F(ElementTest, TreeStructureAndLookups) {
    // Handles are compared as numbers. GetRootSprite answers nil for none, while the other lookups
    // answer 0. Child indexes start at 0. FindChildSprite's third argument limits the search to
    // children only when it is false, because 0 is true in Lua. The class search looks at children
    // unless its third argument is true. Levels count from the root: root, then a, then a1, then
    // deep gives 3.
    EXPECT_EQ(Run(page_, std::string(kTree) + R"(
        check{
          {"root of a leaf", function() return GetRootSprite(deep) end, {root}},
          {"root of none", function() return GetRootSprite(0) end, {nil, n = 1}},
          {"parent", function() return GetParentSprite(a1) end, {a}},
          {"parent, other name", function() return GetSpriteParent(a1) end, {a}},
          {"parent of the root", function() return GetParentSprite(root) end, {0}},
          {"first child", function() return GetFirstChildSprite(root) end, {a}},
          {"next", function() return GetNextSprite(a) end, {b}},
          {"prev", function() return GetPrevSprite(b) end, {a}},
          {"no next", function() return GetNextSprite(c) end, {0}},
          {"child 0", function() return GetChildSprite(root, 0) end, {a}},
          {"child 2", function() return GetChildSprite(root, 2) end, {c}},
          {"child -1", function() return GetChildSprite(root, -1) end, {0}},
          {"child past the end", function() return GetChildSprite(root, 3) end, {0}},
          {"find in the subtree", function() return FindChildSprite(root, "deep") end, {deep}},
          {"find children only", function() return FindChildSprite(root, "deep", false) end, {0}},
          {"find a child", function() return FindChildSprite(root, "beta", false) end, {b}},
          {"find 0 counts as true", function() return FindChildSprite(root, "deep", 0) end, {deep}},
          {"class among children", function() return FindChildSpriteByClass(root, "button") end, {b}},
          {"class not among children", function() return FindChildSpriteByClass(a, "button") end, {0}},
          {"class in the subtree", function() return FindChildSpriteByClass(a, "button", true) end, {deep}},
          {"unknown tag finds nothing", function() return FindChildSpriteByClass(root, "nosuchtag", true) end, {0}},
          {"kind of", function() return IsKindOfSprite(b, "button") end, {1}},
          {"not kind of", function() return IsKindOfSprite(b, "label") end, {0}},
          {"kind of unknown tag", function() return IsKindOfSprite(b, "nosuchtag") end, {0}},
          {"level", function() return GetSpriteLevel(deep) end, {3}},
          {"level of none", function() return GetSpriteLevel(0) end, {-1}},
          {"unknown tag creates nothing", function() return CreateSprite("nosuchtag") end, {0}},
        }
        -- Adding an ancestor below its descendant is refused.
        AddChildSprite(deep, a)
        expect("no cycle", GetParentSprite(a), root)
        -- Adding an element moves it.
        AddChildSprite(b, c)
        expect("moved", GetParentSprite(c), b)
        expect("left the old list", GetChildSprite(root, 2), 0)
    )"),
              "");
}

TEST_F(ElementTest, RemovedElementsAreDeletedByTheNextTick) {
    // RemoveChildSprite takes a out of the tree at once but frees it later. With false as the
    // third argument, b is only detached. A handle that is not a child of the given parent is left
    // alone.
    ASSERT_EQ(Run(page_, std::string(kTree) + R"(
        RemoveChildSprite(root, a)
        RemoveChildSprite(root, b, false)
        RemoveChildSprite(root, deep)  -- not a child of root: nothing
        check{
          {"a waits for the tick", function() return GetSpriteName(a) end, {"alpha"}},
          {"a left the tree", function() return GetParentSprite(a) end, {0}},
          {"deep stays", function() return GetParentSprite(deep) end, {a1}},
        }
    )"),
              "");
    CBaseSprite* a = Global("a");
    CBaseSprite* b = Global("b");
    CBaseSprite* deep = Global("deep");
    // The script tick deletes the removed elements together with their subtrees, which is why deep
    // goes with a.
    ScriptTick();
    EXPECT_FALSE(engine_->IsLiveSprite(a));
    EXPECT_FALSE(engine_->IsLiveSprite(deep));  // with its parent
    EXPECT_TRUE(engine_->IsLiveSprite(b));       // not freed: the script keeps it
    // Handles of deleted elements answer the same way as none does. ClearChildSprite, called
    // outside any handler, frees b immediately, so its name reads empty on the very next line.
    EXPECT_EQ(Run(page_, R"(
        check{
          {"stale name", function() return GetSpriteName(a) end, {""}},
          {"stale parent", function() return GetParentSprite(deep) end, {0}},
          {"stale root", function() return GetRootSprite(a) end, {nil, n = 1}},
          {"stale level", function() return GetSpriteLevel(a) end, {-1}},
          {"stale find", function() return FindChildSprite(a, "inner") end, {0}},
          {"stale add", function() return AddChildSprite(root, a) end, {n = 0}},
          {"kept element", function() return GetSpriteName(b) end, {"beta"}},
        }
        AddChildSprite(root, b)
        ClearChildSprite(root)
        expect("cleared at once", GetSpriteName(b), "")
        expect("root has no children", GetFirstChildSprite(root), 0)
    )"),
              "");
}

TEST_F(ElementTest, PropertiesOnSeveralElements) {
    // SetSpriteProperty takes its targets either as a table or as leading arguments, skips 0 and
    // handles of no live element, and answers the number of targets it set: {a, b, 0, 12345} gives
    // 2. Two bare strings leave no target and answer 0. A number is accepted as the value.
    ASSERT_EQ(Run(page_, std::string(kTree) + R"(
        order = {}
        function note(e, name, value)
          order[#order + 1] = GetSpriteName(e)
          return 0
        end
        check{
          {"table of handles", function() return SetSpriteProperty({a, b, 0, 12345}, "visible", "false") end, {2}},
          {"a hidden", function() return IsSpriteVisible(a) end, {0}},
          {"b hidden", function() return IsSpriteVisible(b) end, {0}},
          {"c untouched", function() return IsSpriteVisible(c) end, {1}},
          {"unknown attribute", function() return SetSpriteProperty(a, "nosuchattribute", "1") end, {0}},
          {"no target", function() return SetSpriteProperty("visible", "true") end, {0}},
          {"arguments", function() return SetSpriteProperty(a, b, "visible", "true") end, {2}},
          {"number as value", function() return SetSpriteProperty(c, "visible", 0) end, {1}},
          {"read back", function() return GetSpriteProperty(a, "name") end, {"alpha"}},
          {"unknown getter", function() return GetSpriteProperty(a, "nosuch") end, {nil, n = 1}},
          {"getter of none", function() return GetSpriteProperty(0, "name") end, {n = 0}},
        }
    )"),
              "");
    // The page's own SetProperty handler sees the targets: the arguments from
    // the last to the first.
    Global("a")->SetHandlerName(3, "note");
    // Handler slot 3 is the page function that SetSpriteProperty consults for each target, as the
    // order check below shows.
    Global("b")->SetHandlerName(3, "note");
    // note is reached for b before a, so the arguments run last to first. A nil among the targets
    // raises an error instead of being skipped.
    EXPECT_EQ(Run(page_, R"(
        SetSpriteProperty(a, b, "data", "x")
        expect("order", order, {"beta", "alpha"})
        expect_error("nil target", function() SetSpriteProperty(a, nil, "data", "x") end, "bad argument #2")
        expect_error("no value", function() SetSpriteProperty(a) end, "bad argument #2")
        expect_error("nothing", function() SetSpriteProperty() end, "bad argument #1")
    )"),
              "");
}

TEST_F(ElementTest, ATargetFreedByAnotherTargetsHandlerIsSkipped) {
    ASSERT_EQ(Run(page_, std::string(kTree) + R"(
        AddChildSprite(c, a)
        function killer(e, name, value)
          ClearChildSprite(c)
          return 0
        end
    )"),
              "");
    // b is set first (arguments run last to first) and its handler clears
    // c's children. While a handler of the tree runs, a leaves the tree at
    // once and is deleted at the next script tick.
    Global("b")->SetHandlerName(3, "killer");
    // The answer still counts a, even though b's handler took a out of the tree before a's turn
    // came.
    EXPECT_EQ(Run(page_, R"(
        expect("both counted", SetSpriteProperty(a, b, "data", "x"), 2)
        expect("a out of the tree", GetParentSprite(a), 0)
        expect("c empty", GetFirstChildSprite(c), 0)
        expect("b set", GetSpriteData(b), "x")
    )"),
              "");
    // Only at the tick is a deleted, after which its handle reads as none.
    ScriptTick();
    EXPECT_EQ(Run(page_, R"(
        expect("a gone", GetSpriteData(a), "")
        expect("b stays", GetSpriteData(b), "x")
    )"),
              "");
}

TEST_F(ElementTest, NamesDataFontsAndState) {
    // Renaming the page root has no effect. An empty family or a size of 0 leaves the element
    // without a font, as the checks after the script show. Near moves: setting it on b clears it
    // on a. SetSpriteState sets visibility and enabled state together, and 0 hides and disables.
    ASSERT_EQ(Run(page_, std::string(kTree) + R"(
        SetSpriteName(root, "renamed")
        SetSpriteData(a, "payload")
        SetSpriteFont(a, "Serif", 18, 2)
        SetSpriteFont(b, "", 18, 2)
        SetSpriteFont(c, "Serif", 0, 2)
        check{
          {"root keeps its name", function() return GetSpriteName(root) end, {""}},
          {"data", function() return GetSpriteData(a) end, {"payload"}},
          {"no data", function() return GetSpriteData(b) end, {""}},
          {"data of none", function() return GetSpriteData(0) end, {""}},
          {"font answers nothing", function() return SetSpriteFont(a, "Serif", 18, 2) end, {n = 0}},
          {"enabled at start", function() return IsSpriteEnable(a) end, {1}},
          {"near at start", function() return IsSpriteNear(a) end, {0}},
        }
        SetSpriteEnable(a, 0)
        SetSpriteActive(a, false)
        SetSpriteNear(a, 1)
        SetSpriteNear(b, 1)
        check{
          {"disabled", function() return IsSpriteEnable(a) end, {0}},
          {"inactive", function() return IsSpriteActive(a) end, {0}},
          {"near moved to b", function() return IsSpriteNear(a), IsSpriteNear(b) end, {0, 1}},
          {"state of several", function() return SetSpriteState({a, c}, 0) end, {2}},
          {"a hidden", function() return IsSpriteVisible(a) end, {0}},
          {"c disabled", function() return IsSpriteEnable(c) end, {0}},
          {"state as arguments", function() return SetSpriteState(a, b, c, 1) end, {3}},
          {"a shown", function() return IsSpriteVisible(a), IsSpriteEnable(a) end, {1, 1}},
          {"flags of none", function() return IsSpriteVisible(0), IsSpriteActive(0) end, {0, 0}},
        }
        expect_error("nil value", function() SetSpriteVisible(a, nil) end, "bad argument #2")
        expect_error("nil state", function() SetSpriteState(a, nil) end, "bad argument #2")
    )"),
              "");
    CBaseSprite* a = Global("a");
    ASSERT_NE(a->m_font, nullptr);
    EXPECT_EQ(a->m_font->size, 18);
    EXPECT_EQ(a->m_font->style, 2);
    // The family is held as 16-bit text, so it is compared as UTF-16.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(a->m_font->family)), u"Serif");
    EXPECT_EQ(Global("b")->m_font, nullptr);
    EXPECT_EQ(Global("c")->m_font, nullptr);
}

TEST_F(ElementTest, EventsReachThePageHandler) {
    ASSERT_EQ(Run(page_, std::string(kTree) + R"(
        seen = {}
        function onEvent(message, params) seen[#seen + 1] = message end
    )"),
              "");
    // Slot 30 is the handler that SendSpriteEvent and AdjustSprite reach, called with the message
    // number.
    Global("a")->SetHandlerName(30, "onEvent");
    // In this test, MSG_USER arrives as 1000 and AdjustSprite arrives as 5. An event sent to 0
    // reaches no handler.
    EXPECT_EQ(Run(page_, R"(
        SendSpriteEvent(a, MSG_USER)
        AdjustSprite(a)
        SendSpriteEvent(0, 1)
        expect("messages", seen, {1000, 5})
    )"),
              "");
}

TEST_F(ElementTest, RectanglesInPixelsWithoutADesignSize) {
    // With no scale set, rectangles are in pixels. Screen positions add the parents' offsets: a1
    // at (1, 2) inside a at (10, 20) gives (11, 22). The point (3, 4) in a1 becomes (3 + 1 + 10, 4
    // + 2 + 20) = (14, 26). For none, the point comes back unchanged.
    EXPECT_EQ(Run(page_, std::string(kTree) + R"(
        SetSpriteRect(a, 10, 20, 30, 40)
        SetSpriteRect(a1, 1, 2, 5, 5)
        check{
          {"rect", function() return GetSpriteRect(a) end, {10, 20, 30, 40}},
          {"rect of none", function() return GetSpriteRect(0) end, {0, 0, 0, 0}},
          {"screen rect", function() return GetSpriteFactScreenRect(a1) end, {11, 22, 5, 5}},
          {"compute rect", function() return ComputeRect(a1) end, {11, 22, 5, 5}},
          {"screen rect of none", function() return ComputeRect(0) end, {0, 0, 0, 0}},
          {"absolute point", function() return RelativeToAbsolutePoint(a1, 3, 4) end, {14, 26}},
          {"absolute point of none", function() return RelativeToAbsolutePoint(0, 3, 4) end, {3, 4}},
        }
        expect_error("missing height", function() SetSpriteRect(a, 1, 2, 3) end, "bad argument #5")
    )"),
              "");
}

TEST_F(ElementTest, PageRootsFloatingOverTheScreenReportTheScreen) {
    // This flag marks the page root as floating over the screen, which is 480 by 780 in this
    // fixture.
    root_element_->m_flags |= kSpriteFlagMushroom;
    // GetSpriteFactScreenRect reports the root's own rectangle once either side is set.
    // ComputeRect falls back to the whole screen while either side is 0.
    EXPECT_EQ(Run(page_, R"(
        check{
          {"no size", function() return GetSpriteFactScreenRect(root) end, {0, 0, 480, 780}},
          {"no size", function() return ComputeRect(root) end, {0, 0, 480, 780}},
        }
        SetSpriteRect(root, 0, 0, 100, 0)
        check{
          {"one side only", function() return GetSpriteFactScreenRect(root) end, {0, 0, 100, 0}},
          {"either side missing", function() return ComputeRect(root) end, {0, 0, 480, 780}},
        }
    )"),
              "");
}

TEST_F(ElementTest, RectanglesRoundTripInPageUnits) {
    const float scales[] = {1.5f, 1.3f, 0.75f, 2.25f};
    for (float scale : scales) {
        // Page scaling on means rectangles go in and come out in page units, so each one must read
        // back exactly at every scale, including negative and large values.
        Sprite_SetScale(scale);
        Sprite_SetPageScaling(1);
        EXPECT_EQ(Run(page_, R"(
            local e = CreateSprite("node", root)
            for _, r in ipairs{{10, 20, 30, 40}, {-7, 3, 999, 1}, {-4092, 4087, 77, 123}} do
              SetSpriteRect(e, r[1], r[2], r[3], r[4])
              expect("round trip " .. table.concat(r, ","), {GetSpriteRect(e)}, r)
            end
            ClearChildSprite(root)
        )"),
                  "")
            << scale;
    }
    Sprite_SetScale(1.5f);
    // ComputeRect gives pixels at scale 1.5: 10, 20, 30 and 40 become 15, 30, 45 and 60. For none,
    // the point goes the other way and is cut: 30 / 1.5 = 20 and 31 / 1.5 = 20.67 both give 20.
    EXPECT_EQ(Run(page_, R"(
        local e = CreateSprite("node", root)
        SetSpriteRect(e, 10, 20, 30, 40)
        expect("pixels", {ComputeRect(e)}, {15, 30, 45, 60})
        expect("point of none", {RelativeToAbsolutePoint(0, 30, 31)}, {20, 20})
    )"),
              "");
}

TEST_F(ElementTest, ForgedHandlesAreNone) {
    // A handle offset from a real one, small and huge numbers, and -1 are all treated as none by
    // every function. Calls that would change the tree do nothing, and a stays under root.
    // Arguments of the wrong Lua type still raise argument errors rather than being read as none.
    EXPECT_EQ(Run(page_, std::string(kTree) + R"(
        local forged = {a + 8, 4096, 123456789, -1}
        for _, h in ipairs(forged) do
          check{
            {"root", function() return GetRootSprite(h) end, {nil, n = 1}},
            {"parent", function() return GetParentSprite(h) end, {0}},
            {"child", function() return GetChildSprite(h, 0) end, {0}},
            {"find", function() return FindChildSprite(h, "alpha") end, {0}},
            {"kind", function() return IsKindOfSprite(h, "node") end, {0}},
            {"level", function() return GetSpriteLevel(h) end, {-1}},
            {"create under", function()
               local e = CreateSprite("node", h)
               local parent = GetParentSprite(e)
               AddChildSprite(root, e)  -- the page keeps it
               return parent
             end, {0}},
            {"property", function() return SetSpriteProperty(h, "visible", "false") end, {0}},
            {"get property", function() return GetSpriteProperty(h, "name") end, {n = 0}},
            {"name", function() return GetSpriteName(h) end, {""}},
            {"rect", function() return GetSpriteRect(h) end, {0, 0, 0, 0}},
            {"visible", function() return IsSpriteVisible(h) end, {0}},
            {"state", function() return SetSpriteState(h, 0) end, {0}},
          }
          AddChildSprite(root, h)
          AddChildSprite(h, a)
          RemoveChildSprite(root, h)
          SetSpriteName(h, "x")
          SetSpriteRect(h, 1, 2, 3, 4)
          SetSpriteFont(h, "Serif", 10, 1)
          SendSpriteEvent(h, 1)
          ClearChildSprite(h)
        end
        expect("tree intact", GetParentSprite(a), root)
        expect_error("nil handle", function() GetSpriteName(nil) end, "bad argument #1 to 'GetSpriteName'")
        expect_error("text handle", function() GetParentSprite("a") end, "number expected, got string")
        expect_error("nil parent", function() CreateSprite("node", nil) end, "bad argument #2")
        expect_error("nil tag", function() CreateSprite(nil) end, "bad argument #1")
    )"),
              "");
}

}  // namespace

namespace {

using librarytest::ElementTest;

TEST_F(ElementTest, FocusCaptureAndEffects) {
    // GetTailCaptureSprite follows the capture down from the element it is given, so asking from a
    // finds deep. Effect direction and curve names are matched whatever their case. An unknown
    // direction is stored as 0, and none is ignored. A missing distance raises an error.
    EXPECT_EQ(Run(page_, std::string(kTree) + R"(
        SetSpriteFocus(b)
        check{
          {"focused", function() return HasSpriteFocus(b) end, {1}},
          {"others not", function() return HasSpriteFocus(a) end, {0}},
          {"focus of none", function() return HasSpriteFocus(0) end, {0}},
        }
        KillSpriteFocus(b)
        expect("focus taken", HasSpriteFocus(b), 0)
        SetSpriteCapture(deep)
        check{
          {"capture chain from the root", function() return GetTailCaptureSprite(a) end, {deep}},
          {"capture of none", function() return GetTailCaptureSprite(0) end, {0}},
        }
        ReleaseSpriteCapture(deep)
        expect("released", GetTailCaptureSprite(root), 0)
        SpritePlayEffect(a, "LEFT", "Bounce", 300, 40)
        SpritePlayEffect(c, "sideways", "nosuchcurve", 300, 40)
        SpritePlayEffect(0, "left", "linear", 1, 1)
        expect_error("no distance", function() SpritePlayEffect(a, "left", "linear", 1) end, "bad argument #5")
    )"),
              "");
    // These are the move settings SpritePlayEffect stored for a: "LEFT" as direction 1, "Bounce"
    // as curve 4, and the duration and distance as given.
    const SpriteEffectSetting& move = Global("a")->m_effect->settings[kSpriteEffectMove];
    EXPECT_EQ(move.direction, 1);
    EXPECT_EQ(move.curve, 4);
    EXPECT_EQ(move.duration, 300);
    EXPECT_EQ(move.distance, 40);
    EXPECT_EQ(Global("c")->m_effect->settings[kSpriteEffectMove].direction, 0);
}

TEST_F(ElementTest, KeyNavigationNodes) {
    // A third argument of 1 links the new node into the tree's navigation, while c, made without
    // one, gets a node standing alone. deep gets no node. SetSpriteOnKeyVisible on an element
    // without a node does nothing, and a nil kind raises an error.
    ASSERT_EQ(Run(page_, std::string(kTree) + R"(
        SetSpriteLayoutType(a, 2, 1)
        SetSpriteLayoutType(b, 3, 1)
        SetSpriteLayoutType(c, 3)
        SetSpriteLayoutType(deep, 4, 1)
        SetSpriteOnKeyVisible(c, 0)
        SetSpriteOnKeyVisible(a1, 1)  -- no node: nothing
        expect_error("nil kind", function() SetSpriteLayoutType(a, nil) end, "bad argument #2")
    )"),
              "");
    CBaseSprite* a = Global("a");
    CBaseSprite* b = Global("b");
    CBaseSprite* c = Global("c");
    ASSERT_NE(a->m_keyList, nullptr);
    ASSERT_NE(b->m_keyList, nullptr);
    EXPECT_EQ(b->m_keyList->element, b);
    ASSERT_NE(c->m_keyList, nullptr);
    EXPECT_EQ(c->m_keyList->parent, nullptr);  // stands alone
    EXPECT_EQ(c->m_keyList->Kind(), 3);
    // Setting on-key visibility to 0 earlier made c's node unreachable by key.
    EXPECT_FALSE(c->m_keyList->Navigable());
    EXPECT_EQ(Global("deep")->m_keyList, nullptr);
    EXPECT_EQ(Run(page_, "SetSpriteOnKeyVisible(c, 3)\nSetSpriteLayoutType(c, 1)"), "");
    EXPECT_EQ(c->m_keyList->Kind(), 1);  // a new stand-alone node replaced the old
    EXPECT_TRUE(c->m_keyList->Navigable());
}

// A root serves as navigation root the node of the first element under it
// that built one. A node of the root's own that a script sets in its place
// takes the root off that node: the root may go first, and the node,
// deleted with its element later, must not reach back into it. Run in a
// child process first, so that a node reaching into the freed root fails
// this test alone.
TEST_F(ElementTest, ARootsOwnNodeSetInPlaceOfAnotherLeavesThatOneFreeOfIt) {
    // The threadsafe style re-runs the test from the start inside the child process, so the child
    // builds its own fixture and page.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string script = std::string(kTree) + R"(
        box = CreateSprite("node")
        item = CreateSprite("node", box)
        SetSpriteLayoutType(item, 3, 1)
        SetSpriteLayoutType(box, 1)
        AddChildSprite(root, item)
        FreeSprite(box)
    )";
    // A crash in the child only makes this expectation fail. The same script is then run in this
    // process only if the child exited cleanly.
    EXPECT_EXIT(
        {
            Run(page_, script + "FreeSprite(item)");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    if (HasFailure()) return;
    ASSERT_EQ(Run(page_, script), "");
    CBaseSprite* item = Global("item");
    ASSERT_NE(item->m_keyList, nullptr);
    EXPECT_EQ(item->m_keyList->element, item);
    // Once box is freed, item's node no longer names an owner, so freeing item afterwards cannot
    // reach back into it.
    EXPECT_EQ(item->m_keyList->owner, nullptr);
    EXPECT_EQ(Run(page_, "FreeSprite(item)"), "");
}

TEST_F(ElementTest, TextsOfLabelsButtonsAndImages) {
    // A label text set on a button, or an image URL set on a label, is ignored. The button's text
    // comes through the text property. A combobox, like a plain element or none, reads empty text.
    ASSERT_EQ(Run(page_, std::string(kTree) + R"(
        SetSpriteLabelText(a1, "héllo")
        SetSpriteLabelText(deep, "not a label")
        SetSpriteProperty(deep, "text", "press")
        combo = CreateSprite("combobox", root)
        img = CreateSprite("image", root)
        SetSpriteImageUrl(img, "ORBITA:\\pic.png")
        SetSpriteImageUrl(a1, "ORBITA:\\pic.png")
        check{
          {"label", function() return GetSpriteText(a1) end, {"héllo"}},
          {"button", function() return GetSpriteText(deep) end, {"press"}},
          {"plain element", function() return GetSpriteText(a) end, {""}},
          {"class still to come", function() return GetSpriteText(combo) end, {""}},
          {"none", function() return GetSpriteText(0) end, {""}},
        }
    )"),
              "");
    auto* image = dynamic_cast<CSpriteImage*>(Global("img"));
    ASSERT_NE(image, nullptr);
    // The image element keeps the URL it was given, exactly as passed.
    EXPECT_STREQ(image->m_srcText, "ORBITA:\\pic.png");
}

TEST_F(ElementTest, FontSizesAndTextMeasures) {
    // Text measurement needs both the fake text shell and a font pool for the duration of this
    // test.
    testsupport::FakeTextShell shell;
    CFontPool pool(nullptr);
    engine_->m_fontPool = &pool;
    ASSERT_EQ(Run(page_, kTree), "");
    Global("b")->SetFontSize(20, 1, 1);  // a size in points
    // Sizes are inherited from ancestors: deep takes a's 18. A size given in points reads back as
    // text such as "20pt". Without any font the size is 12, and for none it is 0. GetTextSize with
    // an element measures with that element's font, and with none it uses the default font.
    EXPECT_EQ(Run(page_, R"(
        SetSpriteFont(a, "Serif", 18, 1)
        check{
          {"inherited", function() return GetFontSize(deep) end, {18}},
          {"points", function() return GetFontSize(b) end, {"20pt"}},
          {"default", function() return GetFontSize(c) end, {12}},
          {"none", function() return GetFontSize(0) end, {0}},
          {"element's font", function() return GetTextSize("abc", deep) end, {GetTextSize("abc", 18, "Serif")}},
          {"point font", function() return GetTextSize("abc", b) end, {GetTextSize("abc", "20pt", "")}},
          {"default font for none", function() return GetTextSize("abc", 0) end, {GetTextSize("abc")}},
        }
    )"),
              "");
    // The pool is local to this test, so the engine must not keep a pointer to it afterwards.
    engine_->m_fontPool = nullptr;
}

TEST_F(ElementTest, ComputePointIsInScreenPixels) {
    root_element_->m_flags |= kSpriteFlagMushroom;
    // ComputePoint answers screen pixels, at fractions of the width and height that default to the
    // centre. a1 starts at (10 + 5, 20 + 5) = (15, 25), so its centre is (15 + 20 / 2, 25 + 10 /
    // 2) = (25, 30), and the fractions (0, 1) give (15, 35). The floating root uses the whole 480
    // by 780 screen and answers (240, 390).
    EXPECT_EQ(Run(page_, std::string(kTree) + R"(
        SetSpriteRect(a, 10, 20, 100, 50)
        SetSpriteRect(a1, 5, 5, 20, 10)
        check{
          {"centre", function() return ComputePoint(a1) end, {25, 30}},
          {"fractions", function() return ComputePoint(a1, 0, 1) end, {15, 35}},
          {"page floating over the screen", function() return ComputePoint(root) end, {240, 390}},
          {"none", function() return ComputePoint(0) end, {0, 0}},
        }
        expect_error("nil fraction", function() ComputePoint(a, nil) end, "bad argument #2")
    )"),
              "");
}

TEST_F(ElementTest, CallCurSceneReachesThePageOnScreen) {
    // CallCurScene reaches whichever page's host hangs from the engine's page root.
    engine_->m_pageRoot = root_element_;
    ASSERT_EQ(Run(page_, R"(
        function answer(a, b) return a + b, "sum", {kept = true}, nil, true end
        function failing() error("no") end
    )"),
              "");
    CScript* other = NewHost();
    // Numbers, strings, booleans and nil cross over from another page, but a table arrives as nil,
    // and the count of five results is kept. Missing, failing and empty function names give no
    // results at all.
    EXPECT_EQ(Run(other, R"(
        function answer() return "the other page's" end
        check{
          {"another page", function() return CallCurScene("answer", 2, 3) end, {5, "sum", nil, nil, true, n = 5}},
          {"missing function", function() return CallCurScene("nosuch") end, {n = 0}},
          {"failing function", function() return CallCurScene("failing") end, {n = 0}},
          {"empty name", function() return CallCurScene("") end, {n = 0}},
        }
    )"),
              "");
    // From the page itself the results come back as they were.
    EXPECT_EQ(Run(page_, R"(
        check{
          {"own page", function() return CallCurScene("answer", 2, 3) end, {5, "sum", {kept = true}, nil, true, n = 5}},
          {"own page failing", function() return CallCurScene("failing") end, {n = 0}},
        }
    )"),
              "");
    engine_->m_pageRoot = nullptr;
    // With no page root set, the call gives no results.
    EXPECT_EQ(Run(other, "expect('no page on screen', select('#', CallCurScene('answer', 1, 2)), 0)"), "");
}

// SetSpriteExtendStyle with its application a given number of bytes short
// of where the engine's charges are refused, for every number up to what the
// copy of the new code takes: the element takes the new code, or the call
// raises the memory error with the old code kept. The room it asks for
// before it copies and the copy itself are counted apart (the copy with the
// allocator's header): where the first is there and the second is not, the
// old code went before the copy was known to be made.
class ExtendStyleCeiling : public ElementTest {
protected:
    // Made before the page is set up, gone after it is torn down.
    testsupport::AppCeiling charged_{"extend-style-ceiling", uint64_t{8} << 20,
                                     /*everyAllocation=*/true};
    // charged_ is declared before app_, so it is built first, and app_ can read from it.
    const int32_t app_ = charged_.app();
};

TEST_F(ExtendStyleCeiling, TheNewCodeIsTakenOrTheOldOneKept) {
    ASSERT_EQ(Run(page_, R"(
        e = CreateSprite("node", root)
        old = "1111"
        new = string.rep("0", 300)
        function Set() return SetSpriteExtendStyle(e, new) end
    )"),
              "");
    CBaseSprite* e = Global("e");
    ASSERT_NE(e, nullptr);
    lua_State* L = page_->GetState();
    int taken = 0, raised = 0;
    // Each round restores the short code and collects garbage first, so every round starts from
    // the same memory use. The call is then made with only room bytes left under the ceiling.
    for (uint64_t room = 0; room <= 400; ++room) {
        SCOPED_TRACE(room);
        ASSERT_EQ(Run(page_, "SetSpriteExtendStyle(e, old)"), "");
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_getglobal(L, "Set");
        int status = 0;
        {
            // Inside this block, allocations are charged to this application with only room bytes
            // left. The block closes before the outcome is checked, so the checks are not under
            // the ceiling.
            AppLedgerScope acting(app_);
            testsupport::AppRoom at(app_, room);
            status = lua_pcall(L, 0, 0, 0);
        }
        // The error text is read only when the call failed and left a string on the stack, and it
        // is popped to keep the stack even across rounds.
        const std::string error = status != 0 && lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        if (status != 0) lua_pop(L, 1);
        const std::string code = e->m_extendStyle ? e->m_extendStyle : "(none)";
        if (status == 0) {
            EXPECT_EQ(code, std::string(300, '0'));
            ++taken;
        } else {
            EXPECT_NE(error.find("not enough memory"), std::string::npos) << error;
            EXPECT_EQ(code, "1111");
            ++raised;
        }
    }
    // The sweep met the ceiling, and went past what the copy takes.
    EXPECT_GT(raised, 0);
    EXPECT_GT(taken, 0);
}

// SetSpriteName and SetSpriteData given the empty text, on an element whose
// other text is empty too (so that no charge of the page's own is taken for
// it and the copy meets the ceiling), at every room up to what the copy
// takes: the element takes the empty text, or the call raises with the old
// text kept, never an answer as usual with the old text still there.
using TextSetterCeiling = ExtendStyleCeiling;

TEST_F(TextSetterCeiling, AnEmptyNameOrDataIsTakenOrRaises) {
    ASSERT_EQ(Run(page_, R"(e = CreateSprite("node", root))"), "");
    CBaseSprite* e = Global("e");
    ASSERT_NE(e, nullptr);
    struct Setter {
        const char* call;
        const char* (*held)(const CBaseSprite*);
        void (*reset)(CBaseSprite*);
    };
    const Setter setters[] = {
        {"SetSpriteName(e, '')",
         [](const CBaseSprite* e) -> const char* { return e->m_name ? e->m_name->text : nullptr; },
         [](CBaseSprite* e) { ASSERT_EQ(e->SetNameKey("first"), 1); }},
        {"SetSpriteData(e, '')", [](const CBaseSprite* e) -> const char* { return e->m_data; },
         [](CBaseSprite* e) { ASSERT_EQ(e->SetData("kept"), 1); }},
    };
    lua_State* L = page_->GetState();
    for (const Setter& s : setters) {
        SCOPED_TRACE(s.call);
        ASSERT_EQ(Run(page_, std::string("function Set() ") + s.call + " end"), "");
        int taken = 0, raised = 0;
        for (uint64_t room = 0; room <= 200; ++room) {
            SCOPED_TRACE(room);
            // Both texts are emptied first, then only the setter's own field is refilled, so the
            // empty text the script sets is the only copy that can meet the ceiling.
            e->SetNameKey(nullptr);
            e->SetData("");
            s.reset(e);
            // The value before the call, which must survive whenever the call raises.
            const std::string old = s.held(e);
            lua_gc(L, LUA_GCCOLLECT, 0);
            lua_getglobal(L, "Set");
            int status = 0;
            {
                AppLedgerScope acting(app_);
                testsupport::AppRoom at(app_, room);
                status = lua_pcall(L, 0, 0, 0);
            }
            const std::string error = status != 0 && lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
            if (status != 0) lua_pop(L, 1);
            // An unset field reads as empty text, so that taking the empty text and clearing the
            // field count as the same outcome.
            const std::string held = s.held(e) ? s.held(e) : "";
            if (status == 0) {
                EXPECT_EQ(held, "");
                ++taken;
            } else {
                EXPECT_NE(error.find("not enough memory"), std::string::npos) << error;
                EXPECT_EQ(held, old);
                ++raised;
            }
        }
        EXPECT_GT(raised, 0);
        EXPECT_GT(taken, 0);
    }
}

// SetSpriteProperty naming a handler attribute, over an old function name,
// at every room up to what the copy of the new name takes: the call counts
// the attribute with the new name held, or does not count it (or raises the
// memory error) with the old name kept, never counts it with the old one.
using HandlerAttributeCeiling = ExtendStyleCeiling;

TEST_F(HandlerAttributeCeiling, ANameNotTakenIsNotCounted) {
    struct Row {
        const char* tag;
        const char* attribute;
        int id;
    };
    // Handler attributes of four element classes, each with the slot id its name is stored under.
    const Row rows[] = {
        {"node", "OnMouseUp", kHandlerOnMouseUp},
        {"node", "OnTick", kHandlerOnTick},
        {"button", "OnSelect", kHandlerOnSelect},
        {"checkbox", "OnChecked", kHandlerOnChecked},
    };
    ASSERT_EQ(Run(page_, R"(
        new = string.rep("f", 300)
        function Set() answer = SetSpriteProperty(e, name, new) end
    )"),
              "");
    lua_State* L = page_->GetState();
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.tag) + " " + r.attribute);
        ASSERT_EQ(Run(page_, std::string("e = CreateSprite('") + r.tag + "', root) name = '" +
                                 r.attribute + "'"),
                  "");
        CBaseSprite* e = Global("e");
        ASSERT_NE(e, nullptr);
        int taken = 0, refused = 0;
        // Room grows in steps of 2 up to 600 bytes, which covers the 300-character name with its
        // overhead.
        for (uint64_t room = 0; room <= 600; room += 2) {
            SCOPED_TRACE(room);
            // answer is reset and the old name is put back and checked, so each round starts from
            // OldFn.
            ASSERT_EQ(Run(page_, "answer = nil SetSpriteProperty(e, name, 'OldFn')"), "");
            ASSERT_STREQ(e->GetHandlerName(r.id), "OldFn");
            lua_gc(L, LUA_GCCOLLECT, 0);
            lua_getglobal(L, "Set");
            int status = 0;
            {
                AppLedgerScope acting(app_);
                testsupport::AppRoom at(app_, room);
                status = lua_pcall(L, 0, 0, 0);
            }
            const std::string error = status != 0 && lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
            if (status != 0) lua_pop(L, 1);
            lua_getglobal(L, "answer");
            const lua_Integer answer = lua_tointeger(L, -1);
            lua_pop(L, 1);
            const char* held = e->GetHandlerName(r.id);
            std::string name = held ? held : "(none)";
            // The long name is turned into a marker so that a failure message does not print 300
            // characters.
            if (name == std::string(300, 'f')) name = "(new)";
            // Only a call that returned normally and answered 1 counts as taken. An answer of 0 or
            // a memory error must both leave OldFn in place.
            if (status == 0 && answer == 1) {
                EXPECT_EQ(name, "(new)") << "counted as taken";
                ++taken;
            } else {
                if (status != 0)
                    EXPECT_NE(error.find("not enough memory"), std::string::npos) << error;
                EXPECT_EQ(name, "OldFn") << "answered " << answer;
                ++refused;
            }
        }
        EXPECT_GT(refused, 0);
        EXPECT_GT(taken, 0);
    }
}

}  // namespace
