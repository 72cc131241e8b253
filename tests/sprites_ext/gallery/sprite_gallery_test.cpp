// The gallery: its slot table (with the guard for a zero slot length), the
// state children, taps in normal and list mode, the drag along the strip's
// axis only, the snap and the OnSelect at rest, holds, the vertical strip,
// the guards of an empty row and of a zero focus step, and the strip drawn
// on both devices.
#include "sprites_ext/gallery/sprite_gallery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sprites_ext/carousel/carousel_fixture.h"
#include "sprites_ext/gallery/sprite_gallery_item.h"
#include "sprites_ext/special_fixture.h"

namespace {

using carouseltest::CarouselFixture;
using testsupport::ElementAttributes;

// W 480, middle 100, normal 60, focus 140, spacing 1: nine slots.
const ElementAttributes kStrip = {{"rect", "0,0,480,200"},    {"normal-size", "60,80"},
                                  {"middle-size", "100,120"}, {"focus-size", "140,160"},
                                  {"spacing", "1"},           {"OnSelect", "GallerySelect"}};

class GalleryTest : public CarouselFixture {
protected:
    CSpriteGallery* Make(int items, const ElementAttributes& extra = {},
                         const ElementAttributes& base = kStrip) {
        ElementAttributes attributes = base;
        attributes.insert(attributes.end(), extra.begin(), extra.end());
        return static_cast<CSpriteGallery*>(Build(CSpriteGallery::Create, attributes,
                                                  CSpriteGalleryItem::Create,
                                                  Named(items, {{"OnSelect", "Select"},
                                                                {"OnFocus", "Focus"},
                                                                {"OnHold", "Hold"},
                                                                {"OnLost", "Lost"}})));
    }
    static int64_t At(CSpriteGallery* g, int64_t s) {
        const CSpriteGallery::Slot& slot = g->Slots()[s];
        return slot.item ? g->GetItemIndex(slot.item) : -1;
    }
};

TEST_F(GalleryTest, SlotTable) {
    CSpriteGallery* g = Make(0);
    ASSERT_EQ(g->m_slotCount, 9);
    EXPECT_EQ(g->m_midSlot, 4);
    const CSpriteGallery::Slot& mid = g->Slots()[4];
    EXPECT_EQ(mid.x, 169);
    EXPECT_EQ(mid.w, 142);
    EXPECT_EQ(mid.y, 20);
    EXPECT_EQ(g->Slots()[5].x, 311);
    EXPECT_EQ(g->Slots()[5].w, 102);
    EXPECT_EQ(g->Slots()[3].x, 67);
    EXPECT_EQ(g->Slots()[6].x, 413);
    EXPECT_EQ(g->Slots()[6].w, 62);
    EXPECT_EQ(g->Slots()[2].x, 5);

    // No slot length (spacing 0 and no normal size): the three middle slots.
    CSpriteGallery* bare = static_cast<CSpriteGallery*>(
        Build(CSpriteGallery::Create, {{"rect", "0,0,480,200"}, {"spacing", "0"}}));
    EXPECT_EQ(bare->m_slotCount, 3);
    // Free space a whole number of slots long: 2q + 3.
    CSpriteGallery* even = static_cast<CSpriteGallery*>(
        Build(CSpriteGallery::Create,
              {{"rect", "0,0,328,200"}, {"normal-size", "60,80"}, {"middle-size", "100,120"}}));
    EXPECT_EQ(even->m_slotCount, 5);
}

TEST_F(GalleryTest, ItemsShowTheirStateChildren) {
    CSpriteGallery* g = static_cast<CSpriteGallery*>(page.Add(CSpriteGallery::Create, kStrip));
    for (int i = 0; i < 5; ++i) {
        CBaseSprite* item = page.Add(CSpriteGalleryItem::Create,
                                     {{"normal", "n"}, {"middle", "m"}, {"focus", "f"}}, g);
        page.Add(CBaseSprite::Create, {{"name", "n"}, {"rect", "0,0,20,20"}}, item);
        page.Add(CBaseSprite::Create, {{"name", "m"}, {"rect", "0,0,40,40"}}, item);
        page.Add(CBaseSprite::Create, {{"name", "f"}, {"rect", "0,0,60,60"}}, item);
        testsupport::ElementPage::Finish(item);
    }
    testsupport::ElementPage::Finish(g);
    const char* shown[5] = {"f", "m", "n", "n", "m"};  // by item index, current 0
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        CBaseSprite* item = g->GetGalleryItem(i);
        for (const char* name : {"n", "m", "f"}) {
            CBaseSprite* child = item->FindChildByName(name, nullptr, 0);
            ASSERT_NE(child, nullptr);
            const bool visible = (child->m_flags & kSpriteFlagVisible) != 0;
            EXPECT_EQ(visible, std::string(name) == shown[i]) << name;
        }
    }
    // The focus child is centred in the current item (142 - 2 wide, 160 high).
    CBaseSprite* focus = g->GetGalleryItem(0)->FindChildByName("f", nullptr, 0);
    EXPECT_EQ(focus->m_rect.x, (140 - 60) >> 1);
    EXPECT_EQ(focus->m_rect.y, (160 - 60) >> 1);
}

TEST_F(GalleryTest, TwoItemsAndOne) {
    CSpriteGallery* two = Make(2);
    EXPECT_EQ(At(two, 3), 1);
    EXPECT_EQ(At(two, 5), 1);
    EXPECT_EQ(At(two, 2), -1);
    CSpriteGallery* one = Make(1);
    for (int s = 0; s < 9; ++s) EXPECT_EQ(At(one, s), s == 4 ? 0 : -1) << s;
}

TEST_F(GalleryTest, ATapBringsANeighbourToTheMiddleThenSelectsOnce) {
    CSpriteGallery* g = Make(5);
    page.script.calls.clear();
    // The item right of the middle, in slot 5 at x 311.
    Press(350, 100);
    EXPECT_EQ(CallsOf("Hold"), std::vector<CBaseSprite*>{g->GetGalleryItem(1)});
    Release(350, 100);
    EXPECT_EQ(CallsOf("Lost"), std::vector<CBaseSprite*>{g->GetGalleryItem(1)});
    EXPECT_EQ(g->GetCurIndex(), 1);
    EXPECT_EQ(g->m_offsetX, 70);  // half the focus width: it slides in from the right
    EXPECT_EQ(page.Calls("GallerySelect"), 0);
    EXPECT_TRUE(TickUntil([&] { return g->m_offsetX == 0 && !g->m_changed; }));
    EXPECT_EQ(page.Calls("GallerySelect"), 1);
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(page.Calls("GallerySelect"), 1);
    EXPECT_EQ(page.Calls("Select"), 0);

    // A tap on the middle item selects it.
    page.Tap(240, 100);
    EXPECT_EQ(CallsOf("Select"), std::vector<CBaseSprite*>{g->GetGalleryItem(1)});
}

TEST_F(GalleryTest, ListModeSelectsWhereTheItemStands) {
    CSpriteGallery* g = Make(5, {{"mode", "LIST"}});
    EXPECT_EQ(g->m_listMode, 1);
    page.Tap(350, 100);
    EXPECT_EQ(CallsOf("Select"), std::vector<CBaseSprite*>{g->GetGalleryItem(1)});
    EXPECT_EQ(g->GetCurIndex(), 0);
    EXPECT_EQ(g->m_offsetX, 0);
    // Every item in view: drags go nowhere.
    CSpriteGallery* small =
        static_cast<CSpriteGallery*>(Build(CSpriteGallery::Create,
                                           {{"rect", "0,200,480,200"},
                                            {"normal-size", "60,80"},
                                            {"focus-size", "60,80"},
                                            {"mode", "list"}},
                                           CSpriteGalleryItem::Create, Named(3)));
    Press(240, 300);
    EXPECT_EQ(Move(280, 300), 0);
    EXPECT_EQ(small->m_offsetX, 0);
    Release(280, 300);
}

TEST_F(GalleryTest, DragsFollowTheStripAxisOnly) {
    CSpriteGallery* g = Make(5);
    Press(240, 100);
    // Mostly across the strip: no drag.
    EXPECT_EQ(Move(243, 130), 0);
    EXPECT_EQ(g->m_dragging, 0);
    // Along it, past the slop: the strip follows, the hold goes.
    EXPECT_EQ(Move(223, 131), 1);
    EXPECT_EQ(g->m_dragging, 1);
    EXPECT_EQ(g->m_offsetX, -20);
    EXPECT_EQ(g->m_offsetY, 0);
    EXPECT_EQ(g->GetGalleryItem(0)->m_held, 0);
    // Past half the focus width the next item is current.
    Move(163, 131);
    EXPECT_EQ(g->GetCurIndex(), 1);
    EXPECT_EQ(g->m_offsetX, -80 + 120);
    Release(163, 131);
    EXPECT_TRUE(TickUntil([&] { return g->m_offsetX == 0 && !g->m_changed; }));
    EXPECT_EQ(page.Calls("GallerySelect"), 1);

    // A column takes vertical drags.
    CSpriteGallery* column = Make(5, {{"sort", "Vertical"}, {"rect", "0,0,200,480"}});
    EXPECT_EQ(column->m_vertical, 1);
    EXPECT_EQ(column->Slots()[column->m_midSlot].y, 159);
    Press(100, 240);
    EXPECT_EQ(Move(100, 210), 1);
    EXPECT_EQ(column->m_offsetY, -30);
    EXPECT_EQ(column->m_offsetX, 0);
    Release(100, 210);
}

TEST_F(GalleryTest, ARestingFingerKillsTheFling) {
    CSpriteGallery* g = Make(8);
    SetTouchSpeed(-1500, 0);
    Drag(300, 100, 260, 100, 2);
    Tick(80);
    Tick(80);
    EXPECT_EQ(g->m_velocity, 0);
    Release(260, 100);
    EXPECT_TRUE(TickUntil([&] { return g->m_offsetX == 0; }));
    EXPECT_EQ(g->GetCurIndex(), 0);

    Drag(300, 100, 260, 100, 2);
    Release(260, 100);
    EXPECT_NE(g->m_velocity, 0);
    EXPECT_TRUE(TickUntil([&] { return g->m_velocity == 0 && g->m_offsetX == 0; }));
    EXPECT_GT(g->GetCurIndex(), 0);
}

TEST_F(GalleryTest, EmptyRowsAndZeroSteps) {
    CSpriteGallery* g = Make(0);
    EXPECT_EQ(g->ApplyOffset(300, 0, 0), 0);
    Press(240, 100);
    EXPECT_EQ(Move(200, 100), 0);
    Release(200, 100);
    Tick();

    // No focus size: the offset has no step to move the index by, and the
    // snap has none to move by either; it stays, and nothing loops.
    CSpriteGallery* flat = static_cast<CSpriteGallery*>(
        Build(CSpriteGallery::Create, {{"rect", "0,0,480,200"}, {"normal-size", "60,80"}},
              CSpriteGalleryItem::Create, Named(3)));
    EXPECT_EQ(flat->ApplyOffset(1000000, 0, 0), 1);
    EXPECT_EQ(flat->GetCurIndex(), 0);
    Tick();
    EXPECT_EQ(flat->m_offsetX, 1000000);
}

TEST_F(GalleryTest, RowOperationsAndTheFirstSelection) {
    CSpriteGallery* g = Make(0);
    auto* a = CSpriteGalleryItem::Create(page.state());
    auto* b = CSpriteGalleryItem::Create(page.state());
    EXPECT_EQ(g->AddGalleryItem(a), 1);
    EXPECT_EQ(page.Calls("GallerySelect"), 1);  // the first item is the first selection
    EXPECT_EQ(g->InsertGalleryItem(0, b), 1);
    EXPECT_EQ(page.Calls("GallerySelect"), 1);
    EXPECT_EQ(g->GetGalleryItem(0), b);
    EXPECT_EQ(g->SetCurItem(1), 1);
    EXPECT_EQ(g->RemoveGalleryItem(a), 1);  // the current one: selection moves
    EXPECT_EQ(page.Calls("GallerySelect"), 2);
    EXPECT_EQ(g->GetCurIndex(), 0);
    delete a;
    g->m_changed = 1;
    EXPECT_EQ(g->RemoveAllGalleryItem(0), 1);
    EXPECT_EQ(g->m_changed, 0);
    EXPECT_EQ(g->m_pressedSlot, -1);
    EXPECT_EQ(b->m_parent, nullptr);
    delete b;
}

TEST_F(GalleryTest, TheForegroundStaysOut) {
    CSpriteGallery* g = static_cast<CSpriteGallery*>(Build(
        CSpriteGallery::Create,
        [] {
            ElementAttributes a = kStrip;
            a.push_back({"foreground", "i1"});
            return a;
        }(),
        CSpriteGalleryItem::Create, Named(3)));
    ASSERT_NE(g->m_foreground, nullptr);
    EXPECT_EQ(g->GetGalleryItemCount(), 2);
    EXPECT_EQ(g->m_foreground->m_parent, g);
    EXPECT_EQ(g->m_firstChild, nullptr);
    // An item in a slot maps through the strip's offset; the foreground not.
    g->m_offsetX = 7;
    int64_t x = 0, y = 0;
    g->ChildToParent(&x, &y, g->GetGalleryItem(0));
    EXPECT_EQ(x, 7);
    x = 0;
    g->ChildToParent(&x, &y, g->m_foreground);
    EXPECT_EQ(x, 0);
    std::unique_ptr<CBaseSprite> copy(g->Clone());
    auto* clone = static_cast<CSpriteGallery*>(copy.get());
    EXPECT_EQ(clone->GetGalleryItemCount(), 0);
    EXPECT_EQ(clone->m_foreground, nullptr);
    ASSERT_NE(clone->m_foregroundName, nullptr);
    EXPECT_STREQ(clone->m_foregroundName->text, "i1");
}

// ---- On screen ----

class GalleryDrawTest : public specialtest::SpecialFixture {};

TEST_F(GalleryDrawTest, AtRestAndMidDrag) {
    auto* g = static_cast<CSpriteGallery*>(Add(CSpriteGallery::Create, {{"rect", "0,8,64,32"},
                                                                        {"normal-size", "8,12"},
                                                                        {"middle-size", "12,18"},
                                                                        {"focus-size", "18,26"},
                                                                        {"spacing", "1"}}));
    const uint32_t colors[6] = {0xFFE04040, 0xFF40C040, 0xFF4060E0,
                                0xFFE0C040, 0xFFC040C0, 0xFF40C0C0};
    for (uint32_t color : colors) {
        CBaseSprite* item = Add(CSpriteGalleryItem::Create, {}, g);
        AddFill(color, "0,0,30,30", item);
        testsupport::ElementPage::Finish(item);
    }
    testsupport::ElementPage::Finish(g);
    Draw();
    EXPECT_TRUE(Matches("gallery_rest"));
    g->ApplyOffset(-6, 0, 0);
    Draw();
    EXPECT_TRUE(Matches("gallery_drag"));
}

}  // namespace
