// The demo application's pages through the page runtime: they build the
// elements the demo shows, with their scripts and style sheet. (Showing and
// tapping them needs the engine core: see the disabled launcher test.)
#include <gtest/gtest.h>

#include "engine/page/page_loader.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_property.h"
#include "support/demo_package.h"
#include "support/page_world.h"
#include "support/vfs_root.h"

namespace {

std::string Text(CBaseSprite* element) {
    if (!element) return "<no element>";
    SpritePropertyValue v = element->GetProperty("text", 0);
    return v.WText() ? testsupport::Narrow(v.WText()) : "<no text>";
}

class DemoPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testsupport::MountDemoPackage(world_, &error)) << error;
    }
    CBaseSprite* Child(CBaseSprite* page, const char* name) {
        return page->FindChildByName(name, nullptr, 1);
    }

    testsupport::PageWorld world_{480, 800};
};

}  // namespace

TEST_F(DemoPagesTest, StartPageBuildsItsElements) {
    testsupport::OwnedPage page;
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\framework\\vivozi.xml", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(testsupport::ChildNames(page.root), "background,logo,title,counter,tap,next");
    EXPECT_STREQ(Child(page.root, "logo")->GetTagName(), "image");
    EXPECT_STREQ(Child(page.root, "counter")->GetTagName(), "label");
    EXPECT_STREQ(Child(page.root, "tap")->GetTagName(), "button");
    EXPECT_EQ(Text(Child(page.root, "counter")), "Not tapped yet");
    EXPECT_EQ(Text(Child(page.root, "next")), "Next page");
    // The header's script file ran: its handlers exist.
    EXPECT_NE(testsupport::PageWorld::Global(page.root, "Home_OnTap"), "<nil>");
    EXPECT_NE(testsupport::PageWorld::Global(page.root, "Home_OnNext"), "<nil>");
}

TEST_F(DemoPagesTest, SecondPageBuildsWithItsInlineScript) {
    testsupport::OwnedPage page;
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\framework\\detail.xml", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(testsupport::ChildNames(page.root), "background,logo,title,note,back");
    EXPECT_EQ(Text(Child(page.root, "back")), "Back");
    EXPECT_NE(testsupport::PageWorld::Global(page.root, "Detail_OnBack"), "<nil>");
}
