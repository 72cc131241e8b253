// A page of markup with every carousel, built by the page loader through the
// class table: each tag makes its own class with its attributes and items,
// and the items' handlers reach the page's Lua functions.
#include <gtest/gtest.h>

#include <string>

#include "engine/page/page_loader.h"
#include "sprites/base/base_sprite.h"
#include "sprites_ext/coverflow/sprite_coverflow.h"
#include "sprites_ext/coverflow/sprite_coverflow_item.h"
#include "sprites_ext/element_classes.h"
#include "sprites_ext/gallery/sprite_gallery.h"
#include "sprites_ext/gatefold/sprite_gatefold.h"
#include "sprites_ext/globe/sprite_globe.h"
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v.h"
#include "support/page_world.h"

namespace {

using testsupport::PageWorld;

TEST(CarouselPage, TagsBuildTheirClassesAndHandlersReachTheScript) {
    // The class table must be filled before LoadPage, or the tags below would not make their
    // classes; the call returns 1 on success.
    ASSERT_EQ(ElementClasses_Register(), 1);
    PageWorld world(300, 480);
    world.write("app/page.xml", R"(<root>
<header><![CDATA[
  log = ''
  function Note(text) log = log .. text .. ';' return 1 end
  function FocusA(item) return Note('Fa') end
  function FocusB(item) return Note('Fb') end
  function FocusVa(item) return Note('Fva') end
  function SelectA(item) return Note('Sa') end
  function SelectGa(item) return Note('Sga') end
  function Chosen(g) return Note('G') end
]]></header>
<body>
  <coverflow name="flow" rect="0,0,300,150" normal-size="60,80" focus-size="100,120"
             normal-indent="20" focus-indent="10" rotate="-100" limit="true">
    <coverflow-item name="a" text="A" OnSelect="SelectA" OnFocus="FocusA"/>
    <coverflow-item name="b" text="B" OnFocus="FocusB"/>
    <node name="over" rect="0,0,10,10"/>
  </coverflow>
  <coverflowv name="vflow" rect="0,150,100,200">
    <coverflowv-item name="va" OnFocus="FocusVa"/>
    <coverflowv-item name="vb"/>
  </coverflowv>
  <gallery name="strip" rect="100,150,200,100" normal-size="30,40" focus-size="50,60"
           mode="list" OnSelect="Chosen">
    <gallery-item name="ga" OnSelect="SelectGa"/>
    <gallery-item name="gb"/>
  </gallery>
  <gatefold name="fold" rect="100,250,200,100" moon="300" focus-size="40,50">
    <gf-item name="fa"/>
  </gatefold>
  <globe name="globe" rect="0,350,300,130" style="cylinder" final-scale="70">
    <globe-item name="ta" text="one" normal-font-size="12"/>
  </globe>
</body>
</root>)");
    testsupport::OwnedPage page;
    // LoadPage returns 1 once the page is built and leaves its root in page.root.
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\app\\page.xml", nullptr, nullptr, nullptr), 1);
    CBaseSprite* root = page.root;
    ASSERT_NE(root, nullptr);

    auto* flow = static_cast<CSpriteCoverflow*>(root->FindChildByName("flow", nullptr, 1));
    ASSERT_NE(flow, nullptr);
    ASSERT_TRUE(flow->IsKindOf("CSpriteCoverflow"));
    // The rotate of -100 in the markup reads back as 10, and limit="true" leaves m_wrap at 0, so
    // these attributes are not stored as written.
    EXPECT_EQ(flow->m_rotate, 10);
    EXPECT_EQ(flow->m_wrap, 0);
    EXPECT_EQ(flow->GetItemCount(), 2);
    // Other children stay in the tree.
    ASSERT_NE(flow->m_firstChild, nullptr);
    // One child with no sibling: the two coverflow-item tags went into the items, leaving only the
    // node.
    EXPECT_EQ(flow->m_firstChild->m_nextSibling, nullptr);

    auto* vflow = static_cast<CSpriteCoverflowV*>(root->FindChildByName("vflow", nullptr, 1));
    ASSERT_TRUE(vflow && vflow->IsKindOf("CSpriteCoverflowV"));
    EXPECT_EQ(vflow->GetItemCount(), 2);
    auto* strip = static_cast<CSpriteGallery*>(root->FindChildByName("strip", nullptr, 1));
    ASSERT_TRUE(strip && strip->IsKindOf("CSpriteGallery"));
    // mode="list" sets m_listMode to 1, under which a tap later selects the item where it stands.
    EXPECT_EQ(strip->m_listMode, 1);
    EXPECT_EQ(strip->GetGalleryItemCount(), 2);
    auto* fold = static_cast<CSpriteGatefold*>(root->FindChildByName("fold", nullptr, 1));
    ASSERT_TRUE(fold && fold->IsKindOf("CSpriteGatefold"));
    // The moon value of 300 reads back as 255.
    EXPECT_EQ(fold->m_moon, 255);
    EXPECT_EQ(fold->GetItemCount(), 1);
    auto* globe = static_cast<CSpriteGlobe*>(root->FindChildByName("globe", nullptr, 1));
    ASSERT_TRUE(globe && globe->IsKindOf("CSpriteGlobe"));
    EXPECT_EQ(globe->m_style, kGlobeCylinder);
    ASSERT_NE(globe->Current(), nullptr);

    // The build focused the current items.
    EXPECT_EQ(PageWorld::Global(root, "log"), "Fa;Fva;");
    // A tap on the middle picture selects it; a key steps the row on.
    root->OnMouseDown(150, 75);
    // (150, 75) is the centre of the coverflow's 300 x 150 rectangle, where the current item a
    // sits, so SelectA runs and appends Sa.
    root->OnMouseUp(150, 75);
    EXPECT_EQ(PageWorld::Global(root, "log"), "Fa;Fva;Sa;");
    // Key 8 moves the current item on to b, so FocusB appends Fb.
    EXPECT_EQ(flow->OnKeyUp(8), 1);
    EXPECT_EQ(PageWorld::Global(root, "log"), "Fa;Fva;Sa;Fb;");
    // In list mode a tap selects the gallery item where it stands.
    root->OnMouseDown(200, 200);
    // (200, 200) is the centre of the gallery's rectangle 100,150,200,100; only the item's
    // SelectGa runs, as no G from the gallery's own Chosen reaches the log.
    root->OnMouseUp(200, 200);
    EXPECT_EQ(PageWorld::Global(root, "log"), "Fa;Fva;Sa;Fb;Sga;");
}

}  // namespace
