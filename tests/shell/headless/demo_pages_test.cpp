// The demo application's pages through the page runtime: they build the
// elements the demo shows, with their scripts and style sheet. (Showing and
// tapping them runs in the launcher: see the gallery run test.)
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
    EXPECT_EQ(testsupport::ChildNames(page.root),
              "background,logo,title,counter,tap,hint,lists,carousels,pickers,charts,text,lyric,"
              "images,small,next");
    EXPECT_STREQ(Child(page.root, "logo")->GetTagName(), "image");
    EXPECT_STREQ(Child(page.root, "counter")->GetTagName(), "label");
    EXPECT_STREQ(Child(page.root, "tap")->GetTagName(), "button");
    EXPECT_EQ(Text(Child(page.root, "counter")), "Not tapped yet");
    EXPECT_EQ(Text(Child(page.root, "next")), "Second page");
    EXPECT_EQ(Text(Child(page.root, "lists")), "Lists and trees");
    // The header's script file ran: its handlers exist.
    EXPECT_NE(testsupport::PageWorld::Global(page.root, "Home_OnTap"), "<nil>");
    EXPECT_NE(testsupport::PageWorld::Global(page.root, "Home_OnNext"), "<nil>");
    EXPECT_NE(testsupport::PageWorld::Global(page.root, "Home_OnOpen"), "<nil>");
}

TEST_F(DemoPagesTest, SecondPageBuildsWithItsInlineScript) {
    testsupport::OwnedPage page;
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\framework\\detail.xml", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(testsupport::ChildNames(page.root), "background,logo,title,note,back");
    EXPECT_EQ(Text(Child(page.root, "back")), "Back");
    EXPECT_NE(testsupport::PageWorld::Global(page.root, "Detail_OnBack"), "<nil>");
}

// Every family page of the gallery builds, with the element its family is
// about, its note, its two buttons and the handlers they name.
TEST_F(DemoPagesTest, GalleryPagesBuildWithTheirHandlers) {
    const struct {
        const char* page;
        const char* element;
        const char* tag;
    } pages[] = {
        {"lists", "rows", "listview"},        {"carousels", "flow", "coverflow"},
        {"pickers", "picker", "datepicker"},  {"charts", "line", "chart1"},
        {"text", "rich", "textedit"},         {"lyric", "lyric", "lyric"},
        {"images", "editor", "image-editor"}, {"small", "lock", "mazelock"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        testsupport::OwnedPage page;
        const std::string path = std::string("ORBITA:\\framework\\gallery\\") + p.page + ".xml";
        ASSERT_EQ(LoadPage(&page.root, path.c_str(), nullptr, nullptr, nullptr), 1);
        CBaseSprite* element = Child(page.root, p.element);
        ASSERT_NE(element, nullptr);
        EXPECT_STREQ(element->GetTagName(), p.tag);
        EXPECT_EQ(Text(Child(page.root, "try")), "Try it");
        EXPECT_EQ(Text(Child(page.root, "back")), "Back");
        EXPECT_NE(Child(page.root, "note"), nullptr);
        for (const char* handler : {"Page_OnEvent", "Page_OnTry", "Page_OnBack"})
            EXPECT_EQ(testsupport::PageWorld::Global(page.root, handler),
                      "<?>")  // set, neither text nor number
                << handler;
    }
}
