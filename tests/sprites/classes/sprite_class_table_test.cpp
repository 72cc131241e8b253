/*
 * Checks the sprite class table: the tag, factory and class name of each of its 51 rows, creation
 * and kind checks by tag, the handler slot counts of several classes, and the callback
 * registration that hands a loader 50 tags with factories. ClassTableTest builds the tables before
 * each test and frees them after, and holds the engine state each factory is given. The two plain
 * TEST cases do not build the tables themselves: one reads rows by index, the other frees the
 * tables first. The registration test also swaps one class's factory and restores it before it
 * ends.
 */
#include "sprites/classes/sprite_class_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"
#include "sprites/placeholder/sprite_placeholder.h"

namespace {

// SetUp requires the build to return 1, so a failed build stops the test before any lookup runs.
// TearDown frees the tables after every test.
class ClassTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(BuildSpriteClassTables(), 1); }
    void TearDown() override { FreeSpriteClassTables(); }
    CEngineState state;
};

TEST(ClassTable, FiftyOneRowsInOrderStartingWithTheNode) {
    // Tags in table order, so expected[i] must match row i. Index 13 is "datepicker", whose class
    // name is checked below as spelled in the table.
    const char* expected[kSpriteClassCount] = {
        "node",           "animate",        "animate-frame",
        "button",         "calendar",       "chart1",
        "chart1b",        "checkbox",       "clip",
        "combobox",       "combobox-item",  "coverflow",
        "coverflow-item", "datepicker",     "edit",
        "canvas",         "gallery",        "gallery-item",
        "gatefold",       "gf-item",        "gauss",
        "globe",          "globe-item",     "group",
        "image",          "imageboard",     "image-editor",
        "label",          "list",           "list-item",
        "listview",       "lyric",          "mazelock",
        "panorama",       "panoramaitem",   "radio",
        "scratcher",      "scrollbar",      "scrolltext",
        "shadow",         "battery-signal", "sub-item",
        "surface",        "textarea",       "textedit",
        "tree",           "treeitem",       "wall",
        "window",         "coverflowv",     "coverflowv-item",
    };
    // Gathering the class names into a set shows that no two rows share a class: 51 rows give 51
    // distinct names.
    std::set<std::string> classes;
    for (int i = 0; i < kSpriteClassCount; ++i) {
        const SpriteClassTableEntry* row = SpriteClassTable_At(i);
        ASSERT_TRUE(row) << i;
        EXPECT_STREQ(row->tag, expected[i]) << i;
        EXPECT_TRUE(row->factory) << row->tag;
        classes.insert(row->className);
    }
    EXPECT_EQ(classes.size(), 51u);
    EXPECT_STREQ(SpriteClassTable_At(0)->className, "CBaseSprite");
    EXPECT_STREQ(SpriteClassTable_At(13)->className, "CSpriteDataPicker");
    // Index 51 is one past the last row and -1 is below the first, so both fall outside the table
    // and answer null.
    EXPECT_EQ(SpriteClassTable_At(51), nullptr);
    EXPECT_EQ(SpriteClassTable_At(-1), nullptr);
}

// With the tables freed, creating by tag, the name lookup and the kind check by tag all answer
// nothing. CBaseSprite::Create, which takes no tag, still makes an element, so the kind check gets
// a real one.
TEST(ClassTable, LookupsAnswerNothingWhileTheTableIsNotBuilt) {
    CEngineState state;
    FreeSpriteClassTables();
    EXPECT_EQ(CreateSpriteByTag("node", &state), nullptr);
    EXPECT_EQ(GetClassNameByTag("node"), nullptr);
    std::unique_ptr<CBaseSprite> e(CBaseSprite::Create(&state));
    EXPECT_EQ(IsKindOfByTag(e.get(), "node"), 0);
}

// For each row, the element made from its tag must report that tag, be of the row's class by name
// and by tag, have as many handler slots as handlers, and be listed as live by the engine state
// that made it.
TEST_F(ClassTableTest, EveryTagMakesAnElementOfItsClass) {
    for (int i = 0; i < kSpriteClassCount; ++i) {
        const SpriteClassTableEntry* row = SpriteClassTable_At(i);
        std::unique_ptr<CBaseSprite> e(CreateSpriteByTag(row->tag, &state));
        ASSERT_TRUE(e) << row->tag;
        EXPECT_STREQ(e->GetTagName(), row->tag);
        EXPECT_EQ(e->IsKindOf(row->className), 1) << row->tag;
        EXPECT_EQ(IsKindOfByTag(e.get(), row->tag), 1) << row->tag;
        EXPECT_STREQ(GetClassNameByTag(row->tag), row->className);
        EXPECT_EQ(static_cast<int>(e->GetHandlerSlotCount()), e->GetHandlerCount()) << row->tag;
        EXPECT_TRUE(state.IsLiveSprite(e.get()));
    }
}

// The node has the 33 base handlers; the other classes report more, for example 35 for image and
// 45 for listview.
TEST_F(ClassTableTest, HandlerCountsOfTheClasses) {
    struct Case {
        const char* tag;
        uint32_t count;
    } cases[] = {
        {"node", 33},     {"image", 35},    {"button", 36},       {"radio", 36},
        {"checkbox", 37}, {"group", 34},    {"label", 33},        {"listview", 45},
        {"list", 38},     {"combobox", 37}, {"panoramaitem", 38}, {"coverflow", 33},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CBaseSprite> e(CreateSpriteByTag(c.tag, &state));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->GetHandlerSlotCount(), c.count) << c.tag;
    }
}

// Tag lookups are case-sensitive, so "Image" finds nothing, and null or unknown tags give null.
// Kind checks by tag follow the class chain: a button is an image and a node but not a label, a
// clip is an image, an edit is a textarea and a datepicker is a button.
TEST_F(ClassTableTest, TagsAreCaseSensitiveAndKindsFollowTheChain) {
    std::unique_ptr<CBaseSprite> node(CreateSpriteByTag("node", &state));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetClassInfo(), CBaseSprite::GetClassInfoStatic());
    EXPECT_EQ(node->GetHandlerSlotCount(), 33u);
    EXPECT_EQ(CreateSpriteByTag("Image", &state), nullptr);
    EXPECT_EQ(CreateSpriteByTag(nullptr, &state), nullptr);
    EXPECT_EQ(CreateSpriteByTag("marquee", &state), nullptr);
    EXPECT_EQ(GetClassNameByTag("Image"), nullptr);

    std::unique_ptr<CBaseSprite> button(CreateSpriteByTag("button", &state));
    EXPECT_EQ(IsKindOfByTag(button.get(), "image"), 1);
    EXPECT_EQ(IsKindOfByTag(button.get(), "label"), 0);
    EXPECT_EQ(IsKindOfByTag(button.get(), "node"), 1);
    EXPECT_EQ(IsKindOfByTag(nullptr, "image"), 0);
    EXPECT_EQ(IsKindOfByTag(button.get(), "no-such-tag"), 0);
    std::unique_ptr<CBaseSprite> clip(CreateSpriteByTag("clip", &state));
    EXPECT_EQ(IsKindOfByTag(clip.get(), "image"), 1);
    std::unique_ptr<CBaseSprite> edit(CreateSpriteByTag("edit", &state));
    EXPECT_EQ(IsKindOfByTag(edit.get(), "textarea"), 1);
    std::unique_ptr<CBaseSprite> picker(CreateSpriteByTag("datepicker", &state));
    EXPECT_EQ(IsKindOfByTag(picker.get(), "button"), 1);
}

// Tags and factories are stored in the order RegisterSpriteClasses hands them to Record, so index
// k holds table row k + 1.
std::vector<std::string> g_registered;
std::vector<SpriteFactory> g_factories;
// Stands in for the loader's callback: it calls the tag function to get the text and keeps the
// factory. It answers 0 for every tag, and registration still reports 1.
int Record(SpriteTagFunction tag, SpriteFactory factory) {
    g_registered.push_back(tag());
    g_factories.push_back(factory);
    return 0;
}

// g_lastMade keeps the last element MakeMarked created, so the test can tell whether a call went
// through the replacement factory.
CBaseSprite* g_lastMade = nullptr;
CBaseSprite* MakeMarked(CEngineState* engine) {
    g_lastMade = CBaseSprite::Create(engine);
    return g_lastMade;
}

// Row 0, the node, is not registered, so rows 1 to 50 give 50 tags. g_factories[46] belongs to row
// 47, "wall".
TEST_F(ClassTableTest, RegistrationHandsTheLoaderFiftyTagsInTableOrder) {
    g_registered.clear();
    g_factories.clear();
    EXPECT_EQ(RegisterSpriteClasses(Record), 1);
    ASSERT_EQ(g_registered.size(), 50u);
    for (int i = 1; i < kSpriteClassCount; ++i)
        EXPECT_EQ(g_registered[i - 1], SpriteClassTable_At(i)->tag) << i;
    // A registered factory makes the tag's class, and follows a later
    // replacement of it.
    std::unique_ptr<CBaseSprite> wall(g_factories[46](&state));
    EXPECT_STREQ(wall->GetTagName(), "wall");
    // The table's own wall factory is saved here so it can be put back at the end and later tests
    // do not get MakeMarked.
    const SpriteFactory standIn = SpriteClassTable_At(47)->factory;
    ASSERT_EQ(SetSpriteClassFactory("CSpriteWall", MakeMarked), 1);
    // The factory handed out before the swap now makes the element MakeMarked returns, so it must
    // reach the table's current factory rather than keep the old one.
    std::unique_ptr<CBaseSprite> replaced(g_factories[46](&state));
    EXPECT_EQ(replaced.get(), g_lastMade);
    std::unique_ptr<CBaseSprite> byTag(CreateSpriteByTag("wall", &state));
    EXPECT_EQ(byTag.get(), g_lastMade);
    EXPECT_EQ(SetSpriteClassFactory("CSpriteWall", standIn), 1);
    // An unknown class name and a null factory are both refused with 0.
    EXPECT_EQ(SetSpriteClassFactory("CSpriteNoSuch", MakeMarked), 0);
    EXPECT_EQ(SetSpriteClassFactory("CSpriteWall", nullptr), 0);
}

}  // namespace
