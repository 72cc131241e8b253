// The cover flow: its slot table, which items stand in which slots, the
// row's motion under the finger, fling, snap and keys, the focus and select
// events, the guards of an empty row, and the row drawn on both devices.
#include "sprites_ext/coverflow/sprite_coverflow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/base/mem.h"
#include "sprites_ext/carousel/carousel_fixture.h"
#include "sprites_ext/coverflow/sprite_coverflow_item.h"
#include "sprites_ext/gatefold/sprite_gatefold.h"
#include "sprites_ext/gatefold/sprite_gatefold_item.h"
#include "sprites_ext/special_fixture.h"
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v.h"
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v_item.h"
#include "support/image_env.h"

namespace {

using carouseltest::CarouselFixture;
using testsupport::ElementAttributes;

// 300 x 200 with normal 60 x 80, focus 100 x 120, indents 20 and 10: a
// step of 40 and nine slots.
const ElementAttributes kFlow = {{"rect", "0,0,300,200"},
                                 {"normal-size", "60,80"},
                                 {"focus-size", "100,120"},
                                 {"normal-indent", "20"},
                                 {"focus-indent", "10"}};

class CoverflowTest : public CarouselFixture {
protected:
    CSpriteCoverflow* Make(int items, const ElementAttributes& extra = {},
                           const ElementAttributes& itemExtra = {}) {
        ElementAttributes attributes = kFlow;
        attributes.insert(attributes.end(), extra.begin(), extra.end());
        return static_cast<CSpriteCoverflow*>(Build(CSpriteCoverflow::Create, attributes,
                                                    CSpriteCoverflowItem::Create,
                                                    Named(items, itemExtra)));
    }
    // The index of the item in slot s, or -1 for an empty slot.
    static int64_t At(CSpriteCoverflow* flow, int64_t s) {
        const CSpriteCoverflow::Slot& slot = flow->Slots()[s];
        return slot.item ? flow->GetItemIndex(slot.item) : -1;
    }
};

TEST_F(CoverflowTest, SlotTableFollowsSizesIndentsAndWidth) {
    CSpriteCoverflow* flow = Make(0);
    EXPECT_EQ(flow->m_step, 40);
    ASSERT_EQ(flow->m_slotCount, 9);
    EXPECT_EQ(flow->m_midSlot, 4);
    struct Expected {
        int64_t x, y, w, h;
    };
    const Expected expected[9] = {{-70, 60, 40, 80}, {-30, 60, 40, 80},   {10, 60, 40, 80},
                                  {50, 60, 100, 80}, {100, 40, 100, 120}, {150, 60, 100, 80},
                                  {250, 60, 40, 80}, {290, 60, 40, 80},   {330, 60, 40, 80}};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const CSpriteCoverflow::Slot& s = flow->Slots()[i];
        EXPECT_EQ(s.x, expected[i].x);
        EXPECT_EQ(s.y, expected[i].y);
        EXPECT_EQ(s.w, expected[i].w);
        EXPECT_EQ(s.h, expected[i].h);
    }
    // 16.16 per pixel: 60 degrees, half of 40 pixels of height and 10 of
    // indent over one step.
    EXPECT_EQ(flow->m_rotatePerPixel, (60 << 16) / 40);
    EXPECT_EQ(flow->m_heightPerPixel, (40 << 15) / 40);
    EXPECT_EQ(flow->m_indentPerPixel, (10 << 16) / 40);

    // A narrow element still gets five slots, and a step never falls below 1.
    CSpriteCoverflow* narrow = static_cast<CSpriteCoverflow*>(
        Build(CSpriteCoverflow::Create,
              {{"rect", "0,0,20,20"}, {"normal-size", "10,10"}, {"normal-indent", "30"}}));
    EXPECT_EQ(narrow->m_slotCount, 5);
    EXPECT_EQ(narrow->m_step, 1);
}

TEST_F(CoverflowTest, AttributesTakeTheirRanges) {
    CSpriteCoverflow* flow = Make(0);
    struct Case {
        const char* name;
        const char* value;
        int64_t rotate;
        float scaling;
        int wrap;
    };
    const Case cases[] = {{"rotate", "-100", 10, 1.0f, 1}, {"rotate", "89", 89, 1.0f, 1},
                          {"rotate", "90", 0, 1.0f, 1},    {"scaling", "0", 0, 0.01f, 1},
                          {"scaling", "250", 0, 2.5f, 1},  {"limit", "true", 0, 2.5f, 0},
                          {"limit", "false", 0, 2.5f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        EXPECT_EQ(flow->SetProperty(c.name, c.value, 0), 1);
        EXPECT_EQ(flow->m_rotate, c.rotate);
        EXPECT_FLOAT_EQ(flow->m_scaling, c.scaling);
        EXPECT_EQ(flow->m_wrap, c.wrap);
    }
    // The most negative number has no magnitude of its own.
    flow->SetProperty("rotate", "-9223372036854775808", 0);
    EXPECT_LT(flow->m_rotate, 90);
    EXPECT_GE(flow->m_rotate, 0);
}

TEST_F(CoverflowTest, ItemsShowOnceAroundTheCurrentOne) {
    struct Case {
        int items;
        const char* limit;
        int64_t slots[5];  // m-2 .. m+2
    };
    const Case cases[] = {
        // Three items wrapping: one on each side, the far slots empty.
        {3, "false", {-1, 2, 0, 1, -1}},
        // Four: the item opposite the current one stands two away on both sides.
        {4, "false", {2, 3, 0, 1, 2}},
        // Three at the start of a row that does not wrap: only item 1 shows.
        {3, "true", {-1, -1, 0, 1, -1}},
        {1, "false", {-1, -1, 0, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        CSpriteCoverflow* flow = Make(c.items, {{"limit", c.limit}});
        for (int k = 0; k < 5; ++k) EXPECT_EQ(At(flow, 2 + k), c.slots[k]) << k;
        EXPECT_EQ(At(flow, 0), -1);
        EXPECT_EQ(At(flow, 8), -1);
        // The middle item takes the middle slot's rectangle.
        const CSpriteCoverflowItem* middle = flow->GetItem(0);
        EXPECT_EQ(middle->m_rect.x, 100);
        EXPECT_EQ(middle->m_rect.w, 100);
        // The items left the tree; the cover flow stays their parent.
        EXPECT_EQ(flow->m_firstChild, nullptr);
        EXPECT_EQ(middle->m_parent, flow);
    }
}

TEST_F(CoverflowTest, ItemRowOperations) {
    CSpriteCoverflow* flow = Make(3);
    auto* extra = static_cast<CSpriteCoverflowItem*>(CSpriteCoverflowItem::Create(page.state()));
    EXPECT_EQ(flow->InsertItem(-1, extra), 0);
    EXPECT_EQ(flow->AddItem(page.root()), 0);   // not an item
    EXPECT_EQ(flow->InsertItem(99, extra), 1);  // past the end: appended
    EXPECT_EQ(flow->GetItemIndex(extra), 3);
    EXPECT_EQ(extra->m_parent, flow);
    EXPECT_EQ(flow->AddItem(extra), 0);  // listed once only
    EXPECT_EQ(flow->GetItem(4), nullptr);
    EXPECT_EQ(flow->GetItem(-1), nullptr);

    EXPECT_EQ(flow->SetCurItem(4), 0);
    EXPECT_EQ(flow->SetCurItem(3), 1);
    EXPECT_EQ(flow->GetCurIndex(), 3);
    EXPECT_EQ(flow->RemoveItem(extra), 1);
    EXPECT_EQ(flow->GetCurIndex(), 2);  // clamped to the last index
    EXPECT_EQ(extra->m_parent, flow);   // a removed item keeps its parent pointer
    EXPECT_EQ(flow->RemoveItem(extra), 0);
    delete extra;

    CBaseSprite* first = flow->GetItem(0);
    std::unique_ptr<CBaseSprite> second(flow->GetItem(1)), third(flow->GetItem(2));
    EXPECT_EQ(flow->RemoveAllItem(0), 1);  // not queued: the caller owns them now
    EXPECT_EQ(flow->GetItemCount(), 0);
    EXPECT_EQ(first->m_parent, nullptr);
    for (const CSpriteCoverflow::Slot& s : flow->Slots()) EXPECT_EQ(s.item, nullptr);
    EXPECT_EQ(flow->GetCurIndex(), 0);
    // Appended to the empty row, an item stands in the middle.
    EXPECT_EQ(flow->AddItem(first), 1);
    EXPECT_EQ(At(flow, 4), 0);
}

TEST_F(CoverflowTest, EmptyRowStaysStill) {
    CSpriteCoverflow* flow = Make(0, {{"limit", "true"}});
    EXPECT_EQ(flow->ApplyOffset(500, 0), 0);
    EXPECT_EQ(flow->m_offset, 0);
    // The wrapping row would otherwise reduce modulo an empty count.
    flow->SetProperty("limit", "false", 0);
    EXPECT_EQ(flow->ApplyOffset(-500, 0), 0);
    Drag(150, 100, 250, 100);
    EXPECT_EQ(Move(260, 100), 0);
    Release(260, 100);
    EXPECT_EQ(flow->OnKeyUp(8), 0);
    Tick();
    EXPECT_EQ(flow->GetCurIndex(), 0);
}

TEST_F(CoverflowTest, TapsSelectTheMiddleAndCentreASideItem) {
    CSpriteCoverflow* flow = Make(5, {}, {{"OnSelect", "Select"}, {"OnFocus", "Focus"}});
    page.script.calls.clear();
    // A tap on the middle item selects it.
    page.Tap(150, 100);
    ASSERT_EQ(CallsOf("Select").size(), 1u);
    EXPECT_EQ(CallsOf("Select")[0], flow->GetItem(0));

    // A tap on the item right of the middle brings it in from half a step
    // to the right, without selecting it.
    page.Tap(230, 100);
    EXPECT_EQ(CallsOf("Select").size(), 1u);
    EXPECT_EQ(flow->GetCurIndex(), 1);
    EXPECT_EQ(flow->m_offset, 20);
    EXPECT_EQ(CallsOf("Focus").back(), flow->GetItem(1));
    EXPECT_TRUE(TickUntil([&] { return flow->m_offset == 0; }));
    EXPECT_EQ(flow->GetCurIndex(), 1);

    // Two slots left, wrapping: index 1 - 2 = 4.
    page.Tap(20, 100);
    EXPECT_EQ(flow->GetCurIndex(), 4);
    EXPECT_EQ(flow->m_offset, -20);

    // A press on the middle item that turns into a drag selects nothing.
    EXPECT_TRUE(TickUntil([&] { return flow->m_offset == 0; }));
    Drag(150, 100, 180, 100);
    Release(180, 100);
    EXPECT_EQ(CallsOf("Select").size(), 1u);
}

TEST_F(CoverflowTest, FocusMovesWithTheCurrentItem) {
    CSpriteCoverflow* flow = Make(3, {}, {{"OnFocus", "Focus"}, {"OnLostFocus", "Lost"}});
    ASSERT_EQ(CallsOf("Focus").size(), 1u);
    EXPECT_EQ(CallsOf("Focus")[0], flow->GetItem(0));
    EXPECT_EQ(flow->SetCurItem(2), 1);
    EXPECT_EQ(CallsOf("Lost"), std::vector<CBaseSprite*>{flow->GetItem(0)});
    EXPECT_EQ(CallsOf("Focus").back(), flow->GetItem(2));
    EXPECT_EQ(flow->GetItem(2)->m_focused, 1);
    EXPECT_EQ(flow->GetItem(0)->m_focused, 0);
    // The item's own "OnLostFocus" row comes before the element base's.
    EXPECT_EQ(flow->GetItem(0)->GetHandlerName(kCoverflowItemOnLostFocus), std::string("Lost"));
    EXPECT_EQ(flow->GetItem(0)->GetHandlerName(kHandlerOnLostFocus), nullptr);
}

TEST_F(CoverflowTest, ARowThatDoesNotWrapStopsAtItsEnds) {
    CSpriteCoverflow* flow = Make(3, {{"limit", "true"}});
    Press(150, 100);
    EXPECT_EQ(Move(170, 100), 0);  // right at index 0: nothing before it
    EXPECT_EQ(flow->m_offset, 0);
    EXPECT_EQ(flow->GetCurIndex(), 0);
    Release(170, 100);
    // Key 8 at the last item stays on it, at rest.
    flow->SetCurItem(2);
    EXPECT_EQ(flow->OnKeyUp(8), 1);
    EXPECT_EQ(flow->GetCurIndex(), 2);
    EXPECT_EQ(flow->m_offset, 0);
    EXPECT_EQ(flow->OnKeyUp(7), 1);
    EXPECT_EQ(flow->GetCurIndex(), 1);
    EXPECT_EQ(flow->m_offset, -20);
    EXPECT_EQ(flow->OnKeyUp(5), 0);
}

TEST_F(CoverflowTest, KeysWrapAndSelect) {
    CSpriteCoverflow* flow = Make(3, {}, {{"OnSelect", "Select"}});
    EXPECT_EQ(flow->OnKeyUp(7), 1);
    EXPECT_EQ(flow->GetCurIndex(), 2);
    EXPECT_EQ(flow->OnKeyUp(8), 1);
    EXPECT_EQ(flow->GetCurIndex(), 0);
    EXPECT_EQ(flow->m_offset, 20);
    EXPECT_EQ(flow->OnKeyUp(3), 1);
    EXPECT_EQ(CallsOf("Select"), std::vector<CBaseSprite*>{flow->GetItem(0)});
}

TEST_F(CoverflowTest, DragMovesWholeItemsAndSnaps) {
    CSpriteCoverflow* flow = Make(6);
    // 100 pixels left: two whole steps and 20 over.
    Drag(200, 100, 100, 100, 5);
    EXPECT_EQ(flow->m_dragging, 1);
    EXPECT_EQ(flow->GetCurIndex(), 2);
    EXPECT_EQ(flow->m_offset, -20);
    Release(100, 100);
    // Exactly half a step goes back to rest on the same item.
    EXPECT_TRUE(TickUntil([&] { return flow->m_offset == 0; }));
    EXPECT_EQ(flow->GetCurIndex(), 2);
    // Past half a step, the snap carries on to the next item.
    flow->ApplyOffset(-25, 0);
    EXPECT_TRUE(TickUntil([&] { return flow->m_offset == 0; }));
    EXPECT_EQ(flow->GetCurIndex(), 3);
}

TEST_F(CoverflowTest, FlingAndAFingerThatRests) {
    CSpriteCoverflow* flow = Make(20);
    SetTouchSpeed(-1500, 0);
    Drag(200, 100, 150, 100, 2);
    Release(150, 100);
    EXPECT_NE(flow->m_velocity, 0);
    const int64_t before = flow->GetCurIndex();
    EXPECT_TRUE(TickUntil([&] { return flow->m_velocity == 0 && flow->m_offset == 0; }));
    EXPECT_GT(flow->GetCurIndex(), before);

    // A finger resting 200 ms before the release ends in a snap, no fling.
    Drag(200, 100, 150, 100, 2);
    Tick(100);
    EXPECT_NE(flow->m_velocity, 0);
    Tick(100);
    EXPECT_EQ(flow->m_velocity, 0);
    const int64_t held = flow->GetCurIndex();
    Release(150, 100);
    EXPECT_TRUE(TickUntil([&] { return flow->m_offset == 0; }));
    EXPECT_LE(flow->GetCurIndex() - held, 1);
}

TEST_F(CoverflowTest, SingleStepFlingMovesOneItem) {
    for (int direction : {1, -1}) {
        SCOPED_TRACE(direction);
        CSpriteCoverflow* flow = Make(10, {{"single-step", "true"}});
        flow->SetCurItem(5);
        SetTouchSpeed(direction * 40000, 0);
        Drag(150, 100, 150 + direction * 90, 100, 3);
        Release(150 + direction * 90, 100);
        EXPECT_TRUE(TickUntil([&] { return flow->m_velocity == 0 && flow->m_offset == 0; }));
        EXPECT_EQ(flow->GetCurIndex(), direction > 0 ? 4 : 6);
    }
}

TEST_F(CoverflowTest, ItemPicturesAdoptTheirDefaultOnce) {
    page.env.Put(u"MODULE:\\app\\dft.png", testsupport::ImageEnv::SolidPng(8, 8, 0xFF808080));
    CSpriteCoverflow* flow = Make(1, {}, {{"dftsrc", "file://dft.png"}, {"src", "file://a.png"}});
    CSpriteCoverflowItem* item = flow->GetItem(0);
    SpritePropertyValue src = item->GetProperty("src", 0);
    EXPECT_STREQ(src.Utf8(), "file://a.png");
    Mem_Free(src.Utf8());

    // The picture of "src" is missing: the default stands in, and is used up.
    CCanvas canvas(page.state());
    ASSERT_EQ(canvas.Create(300, 200, kDeviceModeSoftware), 1);
    CBaseSprite::DrawThroughProtocol(flow, &canvas);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(item->Image().ShownPath())),
              u"MODULE:\\app\\dft.png");
    EXPECT_EQ(item->Image().DefaultPath(), nullptr);
    ASSERT_NE(item->Image().PendingPath(), nullptr);
    CBaseSprite::DrawThroughProtocol(flow, &canvas);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(item->Image().ShownPath())),
              u"MODULE:\\app\\dft.png");

    // Once its file is there the picture of "src" replaces it for good.
    page.env.Put(u"MODULE:\\app\\a.png", testsupport::ImageEnv::SolidPng(8, 8, 0xFFFF0000));
    for (int i = 0; i < 3; ++i) {
        CBaseSprite::DrawThroughProtocol(flow, &canvas);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(item->Image().ShownPath())),
                  u"MODULE:\\app\\a.png");
        EXPECT_EQ(item->Image().PendingPath(), nullptr);
    }
    ASSERT_NE(item->Image().Hold().pixmap, nullptr);
}

TEST_F(CoverflowTest, CopiesArePlainElements) {
    // The cover flow keeps its items outside the tree, so a copy of the
    // tree is a plain element; likewise the vertical cover flow and the
    // gatefold.
    const SpriteFactory factories[] = {&CSpriteCoverflow::Create, &CSpriteCoverflowV::Create,
                                       &CSpriteGatefold::Create};
    for (SpriteFactory factory : factories) {
        CBaseSprite* element =
            Build(factory, {{"rect", "0,0,100,100"}, {"name", "c"}},
                  factory == &CSpriteCoverflow::Create    ? &CSpriteCoverflowItem::Create
                  : factory == &CSpriteCoverflowV::Create ? &CSpriteCoverflowVItem::Create
                                                          : &CSpriteGatefoldItem::Create,
                  Named(2));
        std::unique_ptr<CBaseSprite> copy(element->Clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->GetTagName(), "node");
        EXPECT_EQ(copy->GetClassInfo(), CBaseSprite::GetClassInfoStatic());
        EXPECT_EQ(copy->m_rect, element->m_rect);
    }
}

// ---- On screen ----

class CoverflowDrawTest : public specialtest::SpecialFixture {
protected:
    CSpriteCoverflow* MakeRow(const char* caption) {
        const uint32_t colors[5] = {0xFFE04040, 0xFF40C040, 0xFF4060E0, 0xFFE0C040, 0xFFC040C0};
        for (int i = 0; i < 5; ++i) {
            const std::u16string path = u"MODULE:\\app\\c" + std::u16string(1, u'0' + i) + u".png";
            page.env.Put(path, testsupport::ImageEnv::SolidPng(12, 16, colors[i]));
        }
        auto* flow = static_cast<CSpriteCoverflow*>(
            Add(CSpriteCoverflow::Create, {{"rect", "0,0,64,48"},
                                           {"normal-size", "14,20"},
                                           {"focus-size", "22,30"},
                                           {"normal-indent", "6"},
                                           {"focus-indent", "2"},
                                           {"text-color", "#FFFFFF"}}));
        static const char* const kSrc[5] = {"file://c0.png", "file://c1.png", "file://c2.png",
                                            "file://c3.png", "file://c4.png"};
        for (int i = 0; i < 5; ++i) {
            ElementAttributes a{{"src", kSrc[i]}};
            if (i == 0 && caption) a.push_back({"text", caption});
            Add(CSpriteCoverflowItem::Create, a, flow);
        }
        testsupport::ElementPage::Finish(flow);
        return flow;
    }
};

TEST_F(CoverflowDrawTest, AtRestAndMidDrag) {
    CSpriteCoverflow* flow = MakeRow(nullptr);
    // Where two turned items meet, GL may leave a one-pixel column of
    // background between them that software fills (about 11 pixels here).
    unmatchedAllowed = 16;
    Draw();
    EXPECT_TRUE(Matches("coverflow_rest"));
    flow->ApplyOffset(-2, 0);
    Draw();
    EXPECT_TRUE(Matches("coverflow_drag"));
    // Turned past half the angle, the incoming item is in front.
    flow->ApplyOffset(-4, 0);
    EXPECT_EQ(flow->GetCurIndex(), 0);
    Draw();
    EXPECT_TRUE(Matches("coverflow_past_half"));
}

TEST_F(CoverflowDrawTest, CaptionUnderTheFrontItem) {
    MakeRow("Abc");
    unmatchedAllowed = 16;  // the seam between turned items, as above
    Draw();
    EXPECT_TRUE(Matches("coverflow_caption", 0, 8));
}

}  // namespace
