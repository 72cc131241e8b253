/*
 * Tests for the element tree's base class, through a fixture that makes elements in one engine
 * state and reads a parent's children back as a list of names. They check a new element's defaults
 * and handler name slots. They check how AddChild, InsertChildAt and RemoveChild keep the sibling
 * list, the remembered last child, the depths and the depth limit. They cover which children
 * survive a parent's destruction, page roots and the stopping mode, lookups by name, class and
 * flags, the cached page objects, Clone, CloneTree and key navigation nodes. Elements under a root
 * held by Root are destroyed with it, while a detached element is owned by the test.
 */
#include "sprites/base/base_sprite.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/core/engine_state.h"
#include "platform/containers/array.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites/placeholder/sprite_placeholder.h"
#include "support/fake_sprite_script.h"

namespace {

using testsupport::FakeSpriteScript;

class TreeTest : public ::testing::Test {
protected:
    // Makes a free element in the fixture's state; a given name becomes the key that Names and
    // FindChildByName read.
    CBaseSprite* Make(const char* name = nullptr) {
        CBaseSprite* e = CBaseSprite::Create(&state);
        if (name) e->SetNameKey(name);
        return e;
    }
    // The names of the element's children, in order.
    static std::vector<std::string> Names(CBaseSprite* parent) {
        std::vector<std::string> names;
        // Walks the sibling links from the first child, so a list changed by hand is read as it
        // stands; unnamed children show as "?".
        for (CBaseSprite* c = parent->m_firstChild; c; c = c->m_nextSibling)
            names.push_back(c->m_name ? c->m_name->text : "?");
        return names;
    }
    // An owning handle for a tree's root.
    std::unique_ptr<CBaseSprite> Root(const char* name = "root") {
        // Children added under the returned root are destroyed with it, as the destruction tests
        // check.
        return std::unique_ptr<CBaseSprite>(Make(name));
    }

    CEngineState state;
};

TEST_F(TreeTest, NewElementHasDefaultFlagsWordsAndEmptySlots) {
    auto e = Root();
    EXPECT_EQ(e->m_flags, 0x27u);
    EXPECT_EQ(e->m_flags2, 0xC021u);
    EXPECT_EQ(e->GetDepth(), 0);
    EXPECT_EQ(e->GetHandlerSlotCount(), 33u);
    for (int id = 0; id < 33; ++id) EXPECT_EQ(e->GetHandlerName(id), nullptr) << id;
    EXPECT_EQ(e->GetHandlerName(33), nullptr);
    EXPECT_STREQ(e->GetTagName(), "node");
    EXPECT_EQ(e->GetClassInfo(), CBaseSprite::GetClassInfoStatic());
    // An element is in the state's live set from creation until destruction; the later tests use
    // this to tell destroyed elements from kept ones.
    EXPECT_TRUE(state.IsLiveSprite(e.get()));
    CBaseSprite* raw = e.get();
    e.reset();
    EXPECT_FALSE(state.IsLiveSprite(raw));
}

// The slots are counted from the start, their names' table is made by the
// first name set: a copy of an element without names has the slots too.
TEST_F(TreeTest, HandlerNamesTakeTheirTableWithTheFirstName) {
    auto e = Root();
    EXPECT_EQ(e->m_handlers, nullptr);
    // An empty name is accepted yet makes no table; ids 33 and -1 lie outside the slots and are
    // refused with 0.
    EXPECT_EQ(e->SetHandlerName(kHandlerOnMouseDown, ""), 1);
    EXPECT_EQ(e->SetHandlerName(33, "beyond"), 0);
    EXPECT_EQ(e->SetHandlerName(-1, "before"), 0);
    EXPECT_EQ(e->m_handlers, nullptr);
    // Cloned before any name was set, the copy still has 33 slots and makes its own table with its
    // first name.
    std::unique_ptr<CBaseSprite> bare(e->Clone());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->GetHandlerSlotCount(), 33u);
    EXPECT_EQ(bare->m_handlers, nullptr);
    EXPECT_EQ(bare->GetHandlerName(kHandlerOnMouseDown), nullptr);
    EXPECT_EQ(bare->SetHandlerName(kHandlerOnMouseDown, "down"), 1);
    EXPECT_STREQ(bare->GetHandlerName(kHandlerOnMouseDown), "down");
    // A handler attribute set through SetProperty fills the same slot that SetHandlerName does.
    EXPECT_EQ(e->SetProperty("OnMouseUp", "up", 0), 1);
    EXPECT_STREQ(e->GetHandlerName(kHandlerOnMouseUp), "up");
    std::unique_ptr<CBaseSprite> named(e->Clone());
    EXPECT_STREQ(named->GetHandlerName(kHandlerOnMouseUp), "up");
    EXPECT_EQ(named->GetHandlerName(kHandlerOnMouseDown), nullptr);
    // Slots made again lose their names.
    EXPECT_EQ(e->AllocHandlerSlots(), 1);
    EXPECT_EQ(e->GetHandlerSlotCount(), 33u);
    EXPECT_EQ(e->GetHandlerName(kHandlerOnMouseUp), nullptr);
}

TEST_F(TreeTest, AddChildAppendsOnceAndSetsDepthOfTheSubtree) {
    auto root = Root();
    CBaseSprite* a = Make("a");
    CBaseSprite* b = Make("b");
    CBaseSprite* grand = Make("g");
    // grand joins a before a has a parent; adding a to root then sets the depths through a's whole
    // subtree, giving grand depth 2.
    a->AddChild(grand);
    EXPECT_EQ(root->AddChild(a), a);
    root->AddChild(b);
    EXPECT_EQ(root->AddChild(a), a);  // already a child: stays where it is
    EXPECT_EQ(Names(root.get()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(a->GetDepth(), 1);
    EXPECT_EQ(grand->GetDepth(), 2);
    EXPECT_EQ(grand->GetRoot(), root.get());
    // A null child is refused with null, and the two children stay.
    EXPECT_EQ(root->AddChild(nullptr), nullptr);
    EXPECT_EQ(root->GetChildCount(), 2);
}

// An element that names the parent without being in its list (a carousel
// item, or an item a loader links before it is built) is appended; the
// listed ones, the first and those after it, stay where they are.
TEST_F(TreeTest, AddChildTellsListedChildrenFromParentLinkedOnes) {
    auto root = Root();
    CBaseSprite* a = root->AddChild(Make("a"));
    CBaseSprite* b = root->AddChild(Make("b"));
    CBaseSprite* linked = Make("l");
    // SetParent sets only the parent pointer, so AddChild sees an element missing from the list
    // and appends it.
    linked->SetParent(root.get());
    EXPECT_EQ(root->AddChild(linked), linked);
    EXPECT_EQ(Names(root.get()), (std::vector<std::string>{"a", "b", "l"}));
    // Each listed child, whether first, middle or last, is left in place.
    for (CBaseSprite* listed : {a, b, linked}) {
        EXPECT_EQ(root->AddChild(listed), listed);
        EXPECT_EQ(Names(root.get()), (std::vector<std::string>{"a", "b", "l"}));
    }
    EXPECT_EQ(linked->m_prevSibling, b);
    EXPECT_EQ(root->GetChildCount(), 3);
    // Taken out, it keeps its old sibling links; linked by its parent
    // pointer again, it is still no listed child.
    root->RemoveChild(b);
    // With its parent pointer set again, b is appended after l rather than put back where its old
    // links point.
    b->SetParent(root.get());
    EXPECT_EQ(root->AddChild(b), b);
    EXPECT_EQ(Names(root.get()), (std::vector<std::string>{"a", "l", "b"}));
}

TEST_F(TreeTest, DepthWrapsAfterFifteen) {
    auto root = Root();
    CBaseSprite* e = root.get();
    // Seventeen elements below the root put the last one at depth 17, which is reported as 1: the
    // depth counts modulo 16.
    for (int i = 0; i < 17; ++i) e = e->AddChild(Make());
    EXPECT_EQ(e->GetDepth(), 1);
}

// Drawing, input, layout and deletion walk a tree recursively: no tree grows
// deeper than kSpriteMaxTreeDepth, however it is put together.
TEST_F(TreeTest, TreesGrowNoDeeperThanTheLimit) {
    const int64_t kMax = kSpriteMaxTreeDepth;
    // A chain of n elements under its top, built bottom up; the bottom one.
    auto chain = [this](CBaseSprite* top, int64_t n) {
        // Returns the bottom element reached. A refused child is deleted, since nothing else owns
        // it, and the chain stops there.
        CBaseSprite* e = top;
        for (int64_t i = 0; i < n; ++i) {
            CBaseSprite* child = Make();
            if (!e->AddChild(child)) {
                delete child;
                break;
            }
            e = child;
        }
        return e;
    };
    struct Case {
        const char* name;
        int64_t parentDepth;  // levels from the root down to the parent
        int64_t childHeight;  // levels of the subtree added
        bool added;
    } cases[] = {
        {"a leaf at the last level", kMax - 1, 1, true},
        {"a leaf one level too deep", kMax, 1, false},
        {"a subtree that just fits", kMax / 2, kMax / 2, true},
        {"a subtree one level too high", kMax / 2, kMax / 2 + 1, false},
        {"a tree as deep as trees may be, on a root", 1, kMax, false},
    };
    for (const Case& c : cases) {
        auto root = Root();
        // The root counts as level 1, so parentDepth - 1 elements below it put the parent at level
        // parentDepth. For "a leaf one level too deep" the parent sits at kMax and the leaf would
        // land at kMax + 1.
        CBaseSprite* parent = chain(root.get(), c.parentDepth - 1);
        std::unique_ptr<CBaseSprite> subtree(Make("top"));
        // The subtree has childHeight levels counting its top. Added under a parent at level p,
        // its bottom would be at p + childHeight, which may be at most kMax.
        chain(subtree.get(), c.childHeight - 1);
        for (bool insert : {false, true}) {
            CBaseSprite* got =
                insert ? parent->InsertChildAt(0, subtree.get()) : parent->AddChild(subtree.get());
            EXPECT_EQ(got != nullptr, c.added) << c.name << (insert ? " (insert)" : "");
            EXPECT_EQ(subtree->m_parent, c.added ? parent : nullptr) << c.name;
            if (got) parent->RemoveChild(subtree.get());
        }
    }
    // A chain built down from a root stops at the limit.
    auto root = Root();
    // Far more levels than the limit are asked for; the chain ends at kMax levels, counting the
    // root.
    CBaseSprite* end = chain(root.get(), 30000);
    int64_t levels = 1;
    for (CBaseSprite* e = end; e->m_parent; e = e->m_parent) ++levels;
    EXPECT_EQ(levels, kMax);
    // A refused child stays with the parent it had.
    auto deep = Root();
    CBaseSprite* bottom = chain(deep.get(), kMax - 1);
    auto other = Root();
    CBaseSprite* kept = other->AddChild(Make("kept"));
    kept->AddChild(Make());
    // bottom is at level kMax, so even a two-level subtree is refused, and kept is not taken from
    // its parent.
    EXPECT_EQ(bottom->AddChild(kept), nullptr);
    EXPECT_EQ(kept->m_parent, other.get());
    // A copy that would reach too deep is not made.
    EXPECT_EQ(CBaseSprite::CloneTree(other.get(), bottom), nullptr);
    EXPECT_EQ(bottom->m_firstChild, nullptr);
}

TEST_F(TreeTest, InsertChildAtPositions) {
    struct Case {
        int64_t position;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {"x", "a", "b", "c"}}, {1, {"a", "x", "b", "c"}},  {2, {"a", "b", "x", "c"}},
        {3, {"a", "b", "c", "x"}}, {10, {"a", "b", "c", "x"}},
    };
    for (const Case& c : cases) {
        auto root = Root();
        for (const char* n : {"a", "b", "c"}) root->AddChild(Make(n));
        CBaseSprite* x = Make("x");
        // Position 10 is past the three children and appends. Each case starts from a fresh root
        // holding a, b and c.
        EXPECT_EQ(root->InsertChildAt(c.position, x), x);
        EXPECT_EQ(Names(root.get()), c.expected) << c.position;
        EXPECT_EQ(x->m_parent, root.get());
        EXPECT_EQ(x->GetDepth(), 1);
        // Already a child: unchanged, wherever asked.
        EXPECT_EQ(root->InsertChildAt(0, x), x);
        EXPECT_EQ(Names(root.get()), c.expected) << c.position;
    }
    auto root = Root();
    std::unique_ptr<CBaseSprite> loose(Make("x"));
    // A negative position is refused and the child stays free; a null child is refused too.
    EXPECT_EQ(root->InsertChildAt(-1, loose.get()), nullptr);
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(loose->m_parent, nullptr);
    EXPECT_EQ(root->InsertChildAt(0, nullptr), nullptr);
}

TEST_F(TreeTest, RemoveChildUnlinksAndClearsPointersNamingIt) {
    auto root = Root();
    CBaseSprite* a = root->AddChild(Make("a"));
    CBaseSprite* b = root->AddChild(Make("b"));
    root->m_capturedChild = b;
    root->m_focus = b;
    // Returns 1 for a child and clears the parent's captured and focus pointers to it. The child
    // is detached but not destroyed, so the test owns it from here.
    EXPECT_EQ(root->RemoveChild(b), 1);
    std::unique_ptr<CBaseSprite> owned(b);
    EXPECT_EQ(root->m_capturedChild, nullptr);
    EXPECT_EQ(root->m_focus, nullptr);
    EXPECT_EQ(b->m_parent, nullptr);
    EXPECT_EQ(Names(root.get()), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(state.IsLiveSprite(b));

    // Not a child: 0, the pointers are cleared all the same.
    root->m_capturedChild = b;
    // For an element that is no longer a child it returns 0 but still clears the captured pointer;
    // the remaining child a keeps its parent.
    EXPECT_EQ(root->RemoveChild(b), 0);
    EXPECT_EQ(root->m_capturedChild, nullptr);
    EXPECT_EQ(a->m_parent, root.get());
}

TEST_F(TreeTest, RemoveAllChildrenDestroysChildrenButOnlyDetachesPageRoots) {
    auto root = Root();
    CBaseSprite* plain = root->AddChild(Make("plain"));
    CBaseSprite* page = root->AddChild(Make("page"));
    page->m_flags2 |= kSpritePageRoot;
    CBaseSprite* inner = page->AddChild(Make("inner"));
    root->m_focus = plain;
    // Children not marked as page roots are destroyed. A page root is only detached, together with
    // its subtree, and the parent's focus on a destroyed child is cleared.
    EXPECT_EQ(root->RemoveAllChildren(), 1);
    EXPECT_FALSE(state.IsLiveSprite(plain));
    ASSERT_TRUE(state.IsLiveSprite(page));
    EXPECT_EQ(page->m_parent, nullptr);
    EXPECT_EQ(inner->m_parent, page);  // still a tree of its own
    EXPECT_EQ(root->m_firstChild, nullptr);
    EXPECT_EQ(root->m_focus, nullptr);
    // The detached page root now owns inner, which goes with it.
    delete page;
    EXPECT_FALSE(state.IsLiveSprite(inner));
}

TEST_F(TreeTest, DestroyingAParentKeepsItsPageRootChild) {
    CBaseSprite* parent = Make("parent");
    CBaseSprite* page = parent->AddChild(Make("page"));
    page->m_flags2 |= kSpritePageRoot;
    CBaseSprite* child = parent->AddChild(Make("child"));
    // Destroying the parent follows the same rule as RemoveAllChildren.
    delete parent;
    EXPECT_FALSE(state.IsLiveSprite(child));
    ASSERT_TRUE(state.IsLiveSprite(page));
    EXPECT_EQ(page->m_parent, nullptr);
    delete page;
}

TEST_F(TreeTest, DestructionClearsTheFocusRootAndLeavesAParentsList) {
    auto root = Root();
    CBaseSprite* a = root->AddChild(Make("a"));
    CBaseSprite* b = root->AddChild(Make("b"));
    CBaseSprite* c = root->AddChild(Make("c"));
    b->m_focusRoot = root.get();
    b->m_focus = b;
    root->m_focus = b;
    // Deleting a listed child unlinks it: its neighbours a and c are joined, and the parent's
    // focus on b is cleared.
    delete b;
    EXPECT_EQ(root->m_focus, nullptr);
    EXPECT_EQ(Names(root.get()), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(a->m_nextSibling, c);
    EXPECT_EQ(c->m_prevSibling, a);
}

TEST_F(TreeTest, WhileStoppingChildrenAreLeftToTheLiveSet) {
    CBaseSprite* parent = Make("parent");
    CBaseSprite* child = parent->AddChild(Make("child"));
    state.m_stopping = 1;
    // While the engine is stopping, deleting a parent leaves its children alive to be deleted by
    // themselves; the test deletes the child itself and then resets the flag.
    delete parent;
    EXPECT_TRUE(state.IsLiveSprite(child));
    delete child;
    state.m_stopping = 0;
}

TEST_F(TreeTest, OwnedPageObjectsEndWithTheirRootOnly) {
    FakeSpriteScript script;
    CBaseSprite* page = Make("page");
    page->m_script = script.host();
    // Only the element flagged as owning the script destroys the host; the child reaches the host
    // through the page and keeps only a cached pointer.
    page->m_flags2 |= kSpriteOwnsScript;
    CBaseSprite* child = page->AddChild(Make("child"));
    EXPECT_EQ(child->GetScriptContext(), script.host());
    page->RemoveChild(child);
    delete child;  // held a cached pointer only
    EXPECT_TRUE(script.destroyedHosts.empty());
    // The host is destroyed once, by the page that owns it.
    delete page;
    ASSERT_EQ(script.destroyedHosts.size(), 1u);
    EXPECT_EQ(script.destroyedHosts[0], script.host());
}

TEST_F(TreeTest, FindChildByNameWalksDepthFirstFromTheStart) {
    auto root = Root();
    CBaseSprite* a = root->AddChild(Make("a"));
    CBaseSprite* deep = a->AddChild(Make("twin"));
    CBaseSprite* b = root->AddChild(Make("b"));
    CBaseSprite* twin = root->AddChild(Make("twin"));
    // The last argument chooses between direct children (0) and a depth-first search (1); the
    // second names the child after which the search starts. Direct children give the twin under
    // root. Depth-first, a's subtree comes before b, so the twin under a is found first. Starting
    // after b gives the later twin. "a" precedes b and is not found. Names must match exactly, and
    // the element searched from is never matched itself.
    EXPECT_EQ(root->FindChildByName("twin", nullptr, 0), twin);
    EXPECT_EQ(root->FindChildByName("twin", nullptr, 1), deep);  // a's subtree before b
    EXPECT_EQ(root->FindChildByName("twin", b, 1), twin);
    EXPECT_EQ(root->FindChildByName("a", b, 0), nullptr);
    EXPECT_EQ(root->FindChildByName("Twin", nullptr, 1), nullptr);
    EXPECT_EQ(root->FindChildByName(nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(root->FindChildByName("root", nullptr, 1), nullptr);  // children only
}

TEST_F(TreeTest, FindChildByClassUsesTheClassChain) {
    ASSERT_EQ(BuildSpriteClassTables(), 1);
    auto root = Root();
    CBaseSprite* plain = root->AddChild(Make("plain"));
    CBaseSprite* group = root->AddChild(CreateSpriteByTag("group", &state));
    CBaseSprite* button = group->AddChild(CreateSpriteByTag("button", &state));
    // A class matches anywhere in an element's class chain. The button counts as a CSpriteImage
    // but sits under the group, so only the recursive search finds it. Every element counts as a
    // CBaseSprite, so plain comes first.
    EXPECT_EQ(root->FindChildByClass("CSpriteImage", nullptr, 0), nullptr);
    EXPECT_EQ(root->FindChildByClass("CSpriteImage", nullptr, 1), button);
    EXPECT_EQ(root->FindChildByClass("CBaseSprite", nullptr, 0), plain);
    // Starting after plain, the group is the next child whose chain holds CSpriteGroup.
    EXPECT_EQ(root->FindChildByClass("CSpriteGroup", plain, 0), group);
    FreeSpriteClassTables();
}

TEST_F(TreeTest, CollectByFlagsDepthFirstInChildOrder) {
    auto root = Root();
    CBaseSprite* a = root->AddChild(Make("a"));
    CBaseSprite* a1 = a->AddChild(Make("a1"));
    CBaseSprite* b = root->AddChild(Make("b"));
    a->m_flags |= kSpriteFlagTopFloat;
    a1->m_flags |= kSpriteFlagTopFloat;
    b->m_flags |= kSpriteFlagTopFloat | kSpriteFlagBorder;
    root->m_flags |= kSpriteFlagTopFloat;  // the element itself is not collected
    CPtrArray list(128);
    // Every bit of the mask must be set. Matches are collected depth first, so a's child comes
    // before b, and the element the search starts from is left out.
    root->CollectByFlags(kSpriteFlagTopFloat, &list);
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list.GetAt(0), a);
    EXPECT_EQ(list.GetAt(1), a1);
    EXPECT_EQ(list.GetAt(2), b);
    CPtrArray both(128);
    // With two bits asked, only b has both.
    root->CollectByFlags(kSpriteFlagTopFloat | kSpriteFlagBorder, &both);
    ASSERT_EQ(both.GetSize(), 1);
    EXPECT_EQ(both.GetAt(0), b);
}

TEST_F(TreeTest, VisibilityNearDataAndName) {
    auto root = Root();
    CBaseSprite* a = root->AddChild(Make("a"));
    CBaseSprite* b = root->AddChild(Make("b"));
    EXPECT_TRUE(a->IsVisibleInTree());
    root->m_flags &= ~kSpriteFlagVisible;
    // Hiding an ancestor makes a child not visible in the tree, though the child's own flag is
    // unchanged.
    EXPECT_FALSE(a->IsVisibleInTree());

    a->SetNear(1);
    // Setting near on b clears it from its sibling a.
    b->SetNear(1);
    EXPECT_FALSE(a->m_flags & kSpriteFlagNear);
    EXPECT_TRUE(b->m_flags & kSpriteFlagNear);
    b->SetNear(0);
    EXPECT_FALSE(b->m_flags & kSpriteFlagNear);

    // Null data is refused with 0; a null name is accepted and clears the name.
    EXPECT_EQ(a->SetData(nullptr), 0);
    EXPECT_EQ(a->SetData("payload"), 1);
    EXPECT_STREQ(a->m_data, "payload");
    EXPECT_EQ(a->SetNameKey(nullptr), 1);
    EXPECT_EQ(a->m_name, nullptr);
}

TEST_F(TreeTest, PageLookupsCacheTheNearestAncestorsPointer) {
    FakeSpriteScript script;
    auto page = Root();
    page->m_script = script.host();
    CBaseSprite* mid = page->AddChild(Make());
    CBaseSprite* leaf = mid->AddChild(Make());
    // The script is found on the nearest ancestor that has one and is cached on each element
    // passed on the way. With no style sheet or act ctrl set anywhere, both of those lookups give
    // null.
    EXPECT_EQ(leaf->GetScriptContext(), script.host());
    EXPECT_EQ(mid->m_script, script.host());  // cached on the way
    EXPECT_EQ(leaf->GetStyleSheet(), nullptr);
    EXPECT_EQ(leaf->GetActCtrl(), nullptr);
}

// ---- Mends ----

TEST_F(TreeTest, AddChildTakesTheChildFromItsOldParent) {
    auto first = Root("first");
    auto second = Root("second");
    CBaseSprite* a = first->AddChild(Make("a"));
    CBaseSprite* b = first->AddChild(Make("b"));
    first->m_focus = a;
    // Moving a to another parent unlinks it from the first list, clears first's focus on it and
    // clears b's link back to it.
    EXPECT_EQ(second->AddChild(a), a);
    EXPECT_EQ(Names(first.get()), (std::vector<std::string>{"b"}));
    EXPECT_EQ(Names(second.get()), (std::vector<std::string>{"a"}));
    EXPECT_EQ(first->m_focus, nullptr);
    EXPECT_EQ(b->m_prevSibling, nullptr);
    // The same through InsertChildAt.
    EXPECT_EQ(first->InsertChildAt(0, a), a);
    EXPECT_EQ(Names(first.get()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(second->GetChildCount(), 0);
}

// Appending does not walk the list: the last child is remembered, and the
// memory must follow every way the list changes.
TEST_F(TreeTest, AppendingFollowsEveryChangeOfTheList) {
    using Names_ = std::vector<std::string>;
    auto root = Root();
    CBaseSprite* a = root->AddChild(Make("a"));
    CBaseSprite* b = root->AddChild(Make("b"));
    CBaseSprite* c = root->AddChild(Make("c"));
    // The remembered last child must follow each change: c leaves, so d is appended after b.
    root->RemoveChild(c);  // the last one leaves
    root->AddChild(Make("d"));
    EXPECT_EQ(Names(root.get()), (Names_{"a", "b", "d"}));
    delete c;
    // Position 3 is the end of a, b and d, so f must then go after e.
    root->InsertChildAt(3, Make("e"));  // inserted at the end
    root->AddChild(Make("f"));
    EXPECT_EQ(Names(root.get()), (Names_{"a", "b", "d", "e", "f"}));
    // Destroying the last child through delete updates the parent as well, so g follows e.
    delete root->FindChildByName("f", nullptr, 0);  // the last one is destroyed
    root->AddChild(Make("g"));
    EXPECT_EQ(Names(root.get()), (Names_{"a", "b", "d", "e", "g"}));
    // Code outside the element base may reorder the list itself (a globe
    // sorts its items by depth): the next append still goes last.
    CBaseSprite* g = root->FindChildByName("g", nullptr, 0);
    CBaseSprite* e = root->FindChildByName("e", nullptr, 0);
    // The list becomes a, b, d, g, e by hand, with e last and the parent not told; h must still go
    // after e.
    e->m_nextSibling = nullptr;
    g->m_nextSibling = e;
    e->m_prevSibling = g;
    g->m_prevSibling = root->FindChildByName("d", nullptr, 0);
    g->m_prevSibling->m_nextSibling = g;
    root->AddChild(Make("h"));
    EXPECT_EQ(Names(root.get()), (Names_{"a", "b", "d", "g", "e", "h"}));
    // A child moved to another parent, then the whole list emptied.
    auto other = Root("other");
    CBaseSprite* h = root->FindChildByName("h", nullptr, 0);
    // h is the last child when it moves to other, so i is appended after e.
    other->AddChild(h);
    root->AddChild(Make("i"));
    EXPECT_EQ(Names(root.get()), (Names_{"a", "b", "d", "g", "e", "i"}));
    EXPECT_EQ(root->AddChild(b), b);  // already there: stays in place
    EXPECT_EQ(Names(root.get()), (Names_{"a", "b", "d", "g", "e", "i"}));
    // With all children destroyed, j becomes the first and only child, and k follows it.
    root->RemoveAllChildren();
    root->AddChild(Make("j"));
    root->AddChild(a = Make("k"));
    EXPECT_EQ(Names(root.get()), (Names_{"j", "k"}));
    EXPECT_EQ(a->m_prevSibling, root->m_firstChild);
}

TEST_F(TreeTest, AnElementCannotBecomeItsOwnDescendant) {
    auto root = Root();
    CBaseSprite* a = root->AddChild(Make("a"));
    CBaseSprite* b = a->AddChild(Make("b"));
    // Each call would make an element a child of itself or of its own descendant. All are refused,
    // and the links stay as they were.
    EXPECT_EQ(b->AddChild(root.get()), nullptr);
    EXPECT_EQ(b->AddChild(a), nullptr);
    EXPECT_EQ(a->AddChild(a), nullptr);
    EXPECT_EQ(b->InsertChildAt(0, a), nullptr);
    EXPECT_EQ(root->m_parent, nullptr);
    EXPECT_EQ(a->m_parent, root.get());
    EXPECT_EQ(b->m_firstChild, nullptr);
}

TEST_F(TreeTest, AMovedElementForgetsTheOldPagesCachedObjects) {
    FakeSpriteScript oldHost;
    int stand_in = 0;
    auto* secondHost = reinterpret_cast<CScript*>(&stand_in);
    auto pageA = Root("A");
    auto pageB = Root("B");
    pageA->m_script = oldHost.host();
    pageA->m_flags2 |= kSpriteOwnsScript;
    pageB->m_script = secondHost;
    pageB->m_flags2 |= kSpriteOwnsScript;
    CBaseSprite* moved = pageA->AddChild(Make("moved"));
    CBaseSprite* inner = moved->AddChild(Make("inner"));
    ASSERT_EQ(inner->GetScriptContext(), oldHost.host());
    // Moving under pageB drops the script cached from pageA on the moved element and its subtree,
    // so both find pageB's host.
    pageB->AddChild(moved);
    EXPECT_EQ(moved->GetScriptContext(), secondHost);
    EXPECT_EQ(inner->GetScriptContext(), secondHost);
    // Detached: no page, no host (the old page may end while it is kept).
    pageB->RemoveChild(moved);
    std::unique_ptr<CBaseSprite> owned(moved);
    // Once detached, the cached pointer is cleared, and with no page above nothing is found.
    EXPECT_EQ(inner->m_script, nullptr);
    EXPECT_EQ(inner->GetScriptContext(), nullptr);
    // The page roots keep their own.
    pageA->m_flags2 &= ~kSpriteOwnsScript;
    pageB->m_flags2 &= ~kSpriteOwnsScript;
}

// ---- Copies ----

TEST_F(TreeTest, CloneCopiesValuesAndOwnedTextsButNoTreeOrFocus) {
    FakeSpriteScript script;
    auto root = Root();
    root->m_script = script.host();
    CBaseSprite* src = root->AddChild(Make("src"));
    src->m_rect = CanvasRect{1, 2, 30, 40};
    src->m_designRect = CanvasRect{3, 4, 50, 60};
    src->m_fractions[0] = 0.5f;
    src->m_flags |= kSpriteFlagBorder;
    src->m_flags2 |= kSpriteTransparent | kSpriteOwnsStyleSheet | (1u << kSpriteKeyNavShift);
    src->m_toleranceX = 7;
    src->SetData("data");
    src->SetProperty("class", "cls", 0);
    src->SetProperty("OnMouseDown", "down", 0);
    src->SetProperty("font-size", "20", 0);
    src->SetProperty("type", "grid", 0);
    src->m_focus = src;
    src->m_focusRoot = root.get();
    src->AddChild(Make("kid"));
    // Looked up once, so that the source caches the page's script; the copy takes it as a cached
    // pointer.
    src->GetScriptContext();
    src->m_effect = SpriteEffect_New();
    src->m_effect->settings[kSpriteEffectShow].direction = 1;
    src->m_effect->settings[kSpriteEffectHide].duration = 300;
    src->m_effect->settings[kSpriteEffectMove].direction = 2;
    src->m_effect->state = kSpriteEffectMove;
    // The effect's running state is set as well. The copy gets the settings but starts idle with
    // no offset, and its move direction comes back as 0.
    src->m_effect->xOffset = 9;

    std::unique_ptr<CBaseSprite> copy(src->Clone());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(state.IsLiveSprite(copy.get()));
    EXPECT_EQ(copy->m_rect, src->m_rect);
    EXPECT_EQ(copy->m_designRect, src->m_designRect);
    EXPECT_EQ(copy->m_fractions[0], 0.5f);
    EXPECT_EQ(copy->m_flags, src->m_flags);
    // The expected second word is a new element's 0xC021 with only the transparent bit added.
    EXPECT_EQ(copy->m_flags2, 0xC000u | kSpriteTransparent | 33u);
    EXPECT_EQ(copy->m_toleranceX, 7);
    EXPECT_EQ(copy->GetDepth(), src->GetDepth());
    // No tree links, focus or key list are copied; the depth is.
    EXPECT_EQ(copy->m_parent, nullptr);
    EXPECT_EQ(copy->m_firstChild, nullptr);
    EXPECT_EQ(copy->m_focus, nullptr);
    EXPECT_EQ(copy->m_focusRoot, nullptr);
    EXPECT_EQ(copy->m_keyList, nullptr);
    EXPECT_EQ(copy->m_script, script.host());  // cached, not owned
    ASSERT_TRUE(copy->m_font);
    EXPECT_EQ(copy->m_font->size, 20);
    // Font and layout are copied into objects of their own.
    EXPECT_NE(copy->m_font, src->m_font);
    ASSERT_TRUE(copy->m_layout);
    EXPECT_STREQ(copy->m_layout->type, "grid");
    EXPECT_NE(copy->m_layout->type, src->m_layout->type);
    ASSERT_TRUE(copy->m_effect);
    EXPECT_EQ(copy->m_effect->state, kSpriteEffectIdle);
    EXPECT_EQ(copy->m_effect->xOffset, 0);
    EXPECT_EQ(copy->m_effect->settings[kSpriteEffectShow].direction, 1);
    EXPECT_EQ(copy->m_effect->settings[kSpriteEffectHide].duration, 300);
    EXPECT_EQ(copy->m_effect->settings[kSpriteEffectMove].direction, 0);

    // The copy's texts outlive the source.
    root->RemoveChild(src);
    delete src;
    EXPECT_STREQ(copy->GetHandlerName(kHandlerOnMouseDown), "down");
    EXPECT_STREQ(copy->m_name->text, "src");
    EXPECT_STREQ(copy->m_data, "data");
    EXPECT_STREQ(copy->m_class, "cls");
}

TEST_F(TreeTest, CloneTreeCopiesTheWholeSubtreeInOrder) {
    auto source = Root("s");
    CBaseSprite* a = source->AddChild(Make("a"));
    a->AddChild(Make("a1"));
    source->AddChild(Make("b"));
    auto target = Root("t");
    CBaseSprite* copy = CBaseSprite::CloneTree(source.get(), target.get());
    ASSERT_TRUE(copy);
    // The copy of the root goes under the target at depth 1, with its children in source order at
    // the depths below. a1 is a new element at depth 3.
    EXPECT_EQ(copy->m_parent, target.get());
    EXPECT_EQ(copy->GetDepth(), 1);
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"a", "b"}));
    CBaseSprite* a1 = copy->FindChildByName("a1", nullptr, 1);
    ASSERT_TRUE(a1);
    EXPECT_NE(a1, a->m_firstChild);
    EXPECT_EQ(a1->GetDepth(), 3);
}

TEST_F(TreeTest, AFailedCloneTreeLeavesNothingAttached) {
    FakeSpriteScript script;
    // The fake script answers 0 for "refuse", which b1 names as its BuildChildrenFinished handler,
    // so building the copy of b1 fails.
    script.SetResult("refuse", 0);
    auto source = Root("s");
    source->m_script = script.host();
    source->AddChild(Make("a"));
    CBaseSprite* b = source->AddChild(Make("b"));
    b->AddChild(Make("b1"))->SetProperty("BuildChildrenFinished", "refuse", 0);
    auto target = Root("t");
    target->m_script = script.host();
    const int64_t liveBefore = state.m_liveSprites->GetCount();
    // The whole copy is undone: nothing is left under the target, and the live count is as before.
    EXPECT_EQ(CBaseSprite::CloneTree(source.get(), target.get()), nullptr);
    EXPECT_EQ(target->m_firstChild, nullptr);
    EXPECT_EQ(state.m_liveSprites->GetCount(), liveBefore);
    // Copying into its own subtree is refused rather than run without end.
    EXPECT_EQ(CBaseSprite::CloneTree(source.get(), b), nullptr);
    EXPECT_EQ(CBaseSprite::CloneTree(source.get(), source.get()), nullptr);
    EXPECT_EQ(state.m_liveSprites->GetCount(), liveBefore);
}

TEST_F(TreeTest, AClonedPlaceholderKeepsItsClassUnlessItClonesAsPlain) {
    ASSERT_EQ(BuildSpriteClassTables(), 1);
    std::unique_ptr<CBaseSprite> list(CreateSpriteByTag("list", &state));
    std::unique_ptr<CBaseSprite> flow(CreateSpriteByTag("coverflow", &state));
    // A list keeps its class and its 38 slots when cloned, while a coverflow comes back as a plain
    // node.
    std::unique_ptr<CBaseSprite> listCopy(list->Clone());
    std::unique_ptr<CBaseSprite> flowCopy(flow->Clone());
    EXPECT_STREQ(listCopy->GetTagName(), "list");
    EXPECT_EQ(listCopy->GetHandlerSlotCount(), 38u);
    EXPECT_STREQ(flowCopy->GetTagName(), "node");
    EXPECT_EQ(flowCopy->GetClassInfo(), CBaseSprite::GetClassInfoStatic());
    FreeSpriteClassTables();
}

TEST_F(TreeTest, KeyListNodesUnlinkThemselves) {
    auto root = Root();
    CBaseSprite* a = root->AddChild(Make("a"));
    CBaseSprite* b = root->AddChild(Make("b"));
    // Makes a navigation node for root and appends nodes for a and b to it. a is given the key
    // navigation bits and a focus root, so its node counts as navigable.
    auto* nav = new CBaseSprite::KeyList(root.get());
    root->m_keyList = nav;
    nav->owner = root.get();
    auto* na = new CBaseSprite::KeyList(a);
    auto* nb = new CBaseSprite::KeyList(b);
    a->m_keyList = na;
    b->m_keyList = nb;
    a->m_flags2 |= 3u << kSpriteKeyNavShift;
    a->m_focusRoot = root.get();
    CBaseSprite::KeyList::AppendChild(nav, na);
    CBaseSprite::KeyList::AppendChild(nav, nb);
    nav->cursor = na;
    EXPECT_TRUE(na->Navigable());
    // Deleting a deletes its node, which unlinks itself from nav and clears nav's cursor on it.
    delete a;  // its own node goes with it
    EXPECT_EQ(nav->firstChild, nb);
    EXPECT_EQ(nb->prevSibling, nullptr);
    EXPECT_EQ(nav->cursor, nullptr);
    // Deleting a node clears its element's pointer to it and the parent link of its child nodes.
    delete nav;
    EXPECT_EQ(root->m_keyList, nullptr);
    EXPECT_EQ(nb->parent, nullptr);
    delete nb;
    EXPECT_EQ(b->m_keyList, nullptr);
}

// A root whose navigation root is the node of an element under it (the
// first one that built a node) may go before that element: the engine
// deletes the elements left as it stops in no order of the tree, and a
// root's parent only detaches a child that is a page's root. The node,
// deleted with its element later, must not reach back into the root. Run in
// a child process first, so that a node reaching into the freed root fails
// this test alone.
TEST_F(TreeTest, ARootGoneBeforeTheElementWhoseNodeItServesIsNotReachedAgain) {
    // The threadsafe style runs the death test in a freshly started child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto tree = [this](CBaseSprite** item) {
        CBaseSprite* root = Make("root");
        *item = root->AddChild(Make("item"));
        (*item)->SetProperty("layouttype", "3", 0);
        return root;
    };
    // The child process exits with 0 only if the deletions in this order finish; a crash there
    // fails this test alone.
    EXPECT_EXIT(
        {
            CBaseSprite* item = nullptr;
            CBaseSprite* root = tree(&item);
            state.m_stopping = 1;  // each element goes by itself
            delete root;
            delete item;
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Without a clean run in the child, the same steps are not repeated in this process.
    if (HasFailure()) return;

    CBaseSprite* item = nullptr;
    CBaseSprite* root = tree(&item);
    CBaseSprite::KeyList* node = item->m_keyList;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(root->m_keyList, node);
    EXPECT_EQ(node->owner, root);
    // Deleted while the engine is stopping, root leaves item alive. The node stays with item and
    // its owner is cleared, so deleting item later does not reach root.
    state.m_stopping = 1;
    delete root;
    // The node stays its element's, and names no owner.
    EXPECT_EQ(item->m_keyList, node);
    EXPECT_EQ(node->element, item);
    EXPECT_EQ(node->owner, nullptr);
    delete item;
    state.m_stopping = 0;
}

}  // namespace
