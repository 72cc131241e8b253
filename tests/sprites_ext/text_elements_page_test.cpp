// The rich-text editor, the lyric view and the marquee in a page: the page
// loader builds them from markup through the class table, and their
// handlers reach the page's Lua functions: OnUrl with the link's address
// (a handler that replaces the editor's document on the way), and
// OnCurLineChanged with the seconds of the dragged line.
#include <gtest/gtest.h>

#include "engine/page/page_loader.h"
#include "graphics/core/engine_state.h"
#include "graphics/font/font_pool.h"
#include "script_api/binding/binding_modules.h"
#include "sprites/base/base_sprite.h"
#include "sprites_ext/element_classes.h"
#include "sprites_ext/lyric/sprite_lyric.h"
#include "sprites_ext/scrolltext/sprite_scroll_text.h"
#include "sprites_ext/textedit/sprite_text_edit.h"
#include "support/fake_clock.h"
#include "support/page_world.h"
#include "support/test_fonts.h"

namespace {

using testsupport::PageWorld;

class TextElementsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ElementClasses_Register(), 1);
        world_.engine()->m_fontPool = &pool_;
    }
    void TearDown() override { world_.engine()->m_fontPool = nullptr; }
    // The script library, registered before the world starts its modules.
    struct Library {
        Library() { ScriptLibrary_Register(); }
        ~Library() { ScriptLibrary_Unregister(); }
    } library_;
    testsupport::FakeClock clock_;
    PageWorld world_{300, 480};
    testsupport::ScopedTestFonts fonts_;
    CFontPool pool_{nullptr};
};

TEST_F(TextElementsPageTest, HandlersReachThePageScripts) {
    world_.write("app/page.xml", R"(<root>
<header><![CDATA[
  urls = ''
  seconds = ''
  written = ''
  function Url(edit, address)
    urls = urls .. address .. ';'
    SetSpriteProperty(edit, 'text', '[url=next.xml]next[/url] and more')
    written = GetSpriteProperty(edit, 'text')
  end
  function Changed(lyric, s) seconds = seconds .. s .. ';' end
]]></header>
<body>
  <textedit name="edit" rect="0,0,200,60" text="[url=page.xml?a=1,b]go[/url] on" OnUrl="Url"/>
  <lyric name="lyric" rect="0,100,200,100" line-height="20"
         text="[00:10]a&#10;[00:20]b&#10;[00:30]c" OnCurLineChanged="Changed"/>
  <scrolltext name="marquee" rect="0,220,30,20" text="a marquee text" scroll="true"/>
</body>
</root>)");
    testsupport::OwnedPage page;
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\app\\page.xml", nullptr, nullptr, nullptr), 1);
    CBaseSprite* root = page.root;
    CBaseSprite* edit = root->FindChildByName("edit", nullptr, 1);
    CBaseSprite* lyric = root->FindChildByName("lyric", nullptr, 1);
    CBaseSprite* marquee = root->FindChildByName("marquee", nullptr, 1);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(lyric, nullptr);
    ASSERT_NE(marquee, nullptr);
    EXPECT_EQ(edit->GetClassInfo(), &CSpriteTextEdit::kClassNode);
    EXPECT_EQ(lyric->GetClassInfo(), &CSpriteLyric::kClassNode);
    EXPECT_EQ(marquee->GetClassInfo(), &CSpriteScrollText::kClassNode);
    EXPECT_EQ(static_cast<CSpriteLyric*>(lyric)->LineCount(), 3);

    // The link: its address to the page, whose handler replaces the
    // document the link was in.
    root->OnMouseDown(4, 4);
    root->OnMouseUp(4, 4);
    EXPECT_EQ(PageWorld::Global(root, "urls"), "page.xml?a=1,b;");
    EXPECT_EQ(PageWorld::Global(root, "written"), "[url=next.xml]next[/url] and more");
    root->OnMouseDown(4, 4);
    root->OnMouseUp(4, 4);
    EXPECT_EQ(PageWorld::Global(root, "urls"), "page.xml?a=1,b;next.xml;");

    // The lyric: a tap says nothing, a drag by a line and a half says
    // which line it left at the top.
    root->OnMouseDown(20, 150);
    root->OnMouseUp(20, 150);
    root->OnMouseDown(20, 150);
    clock_.advance(16);
    root->OnMouseMove(20, 120);
    clock_.advance(16);
    root->OnMouseUp(20, 120);
    EXPECT_EQ(PageWorld::Global(root, "seconds"), "20;");

    // The marquee steps on the engine's ticks.
    for (int i = 0; i < 20; ++i) {
        clock_.advance(100);
        root->OnTick(Sys_GetTickMs());
    }
    EXPECT_EQ(static_cast<CSpriteScrollText*>(marquee)->m_position, 20);
}

}  // namespace
