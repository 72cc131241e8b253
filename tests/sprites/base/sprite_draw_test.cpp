// Drawing through the element base on a software canvas: the bracket of
// BeginDraw and EndDraw, frames, borders, effects, the page root, popups,
// overlays, the immediate element and the canvas's element table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "platform/containers/array.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprites_init.h"
#include "support/fake_sprite_script.h"
#include "support/image_compare.h"

namespace {

using testsupport::FakeSpriteScript;

// Canvas size in pixels; Pixel reads rows kW * 4 bytes apart with no padding, so the device's
// stride is taken to be exactly that.
constexpr int kW = 48;
constexpr int kH = 32;

// Fills its rectangle with its colour, then draws its children; logs what
// it was asked to do.
class CFillSprite : public CBaseSprite {
public:
    CFillSprite(CEngineState* engine, uint32_t color, std::vector<std::string>* log)
        : CBaseSprite(engine), color(color), log(log) {
        AllocHandlerSlots();
    }
    // Fills in the element's own coordinates from (0, 0), as placed by the base's drawing. A
    // colour of 0 skips the fill, which lets tests keep the cleared black background. The base
    // OnDraw then draws the children, and its return value is passed on.
    int OnDraw(CCanvas* canvas) override {
        if (log) log->push_back("draw " + Name());
        if (color)
            canvas->FillRect(0, 0, static_cast<int32_t>(m_rect.w), static_cast<int32_t>(m_rect.h),
                             color);
        return CBaseSprite::OnDraw(canvas);
    }
    // Only the log entry is checked; the fixed 4 x 4 square just shows that something was drawn.
    void DrawPopup(CCanvas* canvas) override {
        if (log) log->push_back("popup " + Name());
        canvas->FillRect(0, 0, 4, 4, 0xFFFFFF00);
    }
    // The answer is tunable per element: when DrawAncestorOverlays meets a 0 it stops climbing and
    // returns that 0, as PopupsOverlaysAndCaches shows.
    int DrawOverlay(CCanvas*, CBaseSprite* descendant) override {
        if (log) log->push_back("overlay " + Name() + " for " + descendant->m_name->text);
        return overlayAnswer;
    }
    // Records the call and nothing else, so FreeCacheTree's visiting order can be read from the
    // log.
    void FreeCache() override {
        if (log) log->push_back("free " + Name());
    }
    // Falls back to "?" for an element with no name key, so logging never dereferences a null
    // name.
    std::string Name() const { return m_name ? m_name->text : "?"; }

    uint32_t color;
    std::vector<std::string>* log;
    // Defaults to 1, which lets an overlay climb continue past this element.
    int overlayAnswer = 1;
};

class DrawTest : public ::testing::Test {
protected:
    // Every test starts on an opaque black software canvas, with a full-size dark grey root
    // flagged as the page root and registered in the engine state.
    DrawTest() {
        state.m_screenRect = CanvasRect{0, 0, kW, kH};
        canvas.Create(kW, kH, kDeviceModeSoftware);
        canvas.ClearRect(0, 0, kW, kH);
        root = Make(nullptr, "root", {0, 0, kW, kH}, 0xFF202020);
        root->m_flags2 |= kSpritePageRoot;
        state.m_pageRoot = root;
    }
    // The fixture owns root; the tests never delete the elements made under it.
    ~DrawTest() override { delete root; }

    CFillSprite* Make(CBaseSprite* parent, const char* name, CanvasRect r, uint32_t color,
                      uint32_t extraFlags = 0) {
        auto* e = new CFillSprite(&state, color, &log);
        e->SetNameKey(name);
        e->m_rect = r;
        e->m_flags |= extraFlags;
        if (parent) parent->AddChild(e);
        return e;
    }
    // The device stores bytes as R, G, B, A; this packs them as 0xAARRGGBB, so 0xFF202020 is the
    // root's grey.
    uint32_t Pixel(int x, int y) const {
        const uint8_t* p = canvas.GetDevice()->pixels + (y * kW + x) * 4;
        return static_cast<uint32_t>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
    }
    // The offset starts at -1, so the check fails if Device_GetOffset leaves it unwritten; the
    // clip must be back to the whole canvas.
    void ExpectCanvasStateRestored() {
        int64_t ox = -1, oy = -1, cx, cy, cw, ch;
        Device_GetOffset(canvas.GetDevice(), &ox, &oy);
        Device_GetClipRect(canvas.GetDevice(), &cx, &cy, &cw, &ch);
        EXPECT_EQ(ox, 0);
        EXPECT_EQ(oy, 0);
        EXPECT_EQ((CanvasRect{cx, cy, cw, ch}), (CanvasRect{0, 0, kW, kH}));
    }

    CEngineState state;
    CCanvas canvas{&state};
    std::vector<std::string> log;
    CFillSprite* root = nullptr;
};

// a clips a1 to its frame, and b1 spills past b at half alpha. The hidden element is skipped
// without a log entry. c1, at x = -4, is cut by c's frame. The log shows a pre-order walk, each
// parent before its children.
TEST_F(DrawTest, ASmallTreeMatchesItsReference) {
    CFillSprite* a = Make(root, "a", {4, 4, 20, 14}, 0xFFC03030, kSpriteFlagFrame);
    Make(a, "a1", {12, 6, 20, 20}, 0xFF30C030);  // cut by its frame parent
    CFillSprite* b = Make(root, "b", {28, 3, 12, 12}, 0xFF3030C0, kSpriteFlagBorder);
    Make(b, "b1", {4, 4, 12, 4}, 0x80FFFFFF);  // not framed: spills out, half alpha
    Make(root, "hidden", {0, 20, 48, 12}, 0xFFFFFFFF)->m_flags &= ~kSpriteFlagVisible;
    CFillSprite* c = Make(root, "c", {6, 22, 30, 8}, 0xFF808000, kSpriteFlagFrame);
    Make(c, "c1", {-4, 2, 8, 4}, 0xFF00C0C0);
    EXPECT_EQ(root->OnDraw(&canvas), 1);
    EXPECT_TRUE(testsupport::MatchesReference("sprites/small_tree.png", canvas.GetDevice()->pixels,
                                              kW, kH, kW * 4, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"draw root", "draw a", "draw a1", "draw b", "draw b1",
                                             "draw c", "draw c1"}));
    ExpectCanvasStateRestored();
}

TEST_F(DrawTest, ABorderIsTwoOutlinesInsideTheElement) {
    // A colour of 0 means the root paints nothing, so any pixel no outline touches stays cleared
    // black.
    root->color = 0;
    Make(root, "boxed", {10, 10, 10, 10}, 0, kSpriteFlagBorder);
    root->OnDraw(&canvas);
    EXPECT_EQ(Pixel(10, 10), 0xFF808080u);  // outer outline (0, 0, 9, 9)
    EXPECT_EQ(Pixel(19, 15), 0xFF808080u);
    EXPECT_EQ(Pixel(11, 11), 0xFFC0C0C0u);  // inner outline (1, 1, 9, 9)
    EXPECT_EQ(Pixel(20, 15), 0xFFC0C0C0u);  // its right edge lies on x + 10
    EXPECT_EQ(Pixel(15, 15), 0xFF000000u);  // nothing inside
}

TEST_F(DrawTest, AnEmptyFrameDrawsNothingAndLeavesTheCanvasAlone) {
    // Width 0: BeginDraw refuses with 0 and must leave the offset and clip untouched; neither the
    // element nor its child is then drawn.
    CFillSprite* empty = Make(root, "empty", {5, 5, 0, 10}, 0xFFFF0000, kSpriteFlagFrame);
    Make(empty, "inside", {0, 0, 5, 5}, 0xFF00FF00);
    SpriteDrawSave save{};
    EXPECT_EQ(empty->BeginDraw(&canvas, &save), 0);
    ExpectCanvasStateRestored();
    root->OnDraw(&canvas);
    EXPECT_EQ(log, (std::vector<std::string>{"draw root"}));
}

TEST_F(DrawTest, AnOnDrawHandlerReplacesTheChildren) {
    FakeSpriteScript script;
    // The script host is set only on root, yet scripted's handler runs, so the handler is found
    // through the element's ancestor.
    root->m_script = script.host();
    CFillSprite* scripted = Make(root, "scripted", {0, 0, 10, 10}, 0);
    scripted->SetProperty("OnDraw", "paint", 0);
    Make(scripted, "child", {0, 0, 5, 5}, 0xFF00FF00);
    // Even an answer of 0 suppresses the children: child never appears in the log.
    script.SetResult("paint", 0);  // whatever it answers
    root->OnDraw(&canvas);
    EXPECT_EQ(log, (std::vector<std::string>{"draw root", "draw scripted"}));
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_EQ(script.calls[0].form, "SpriteInt");
    EXPECT_EQ(script.calls[0].values[0], reinterpret_cast<intptr_t>(&canvas));
}

// With the bar shown at height 20, the page root is drawn 20 pixels higher: mark at y 25 lands on
// 25 - 20 = 5, so (3, 6) is red and (3, 26) stays black. The root's stored rect is not changed.
TEST_F(DrawTest, APageRootIsLiftedByAShownStatusBar) {
    root->color = 0;
    Make(root, "mark", {2, 25, 3, 3}, 0xFFFF0000);
    state.m_cleanBarFlag = 1;
    state.m_cleanBarHeight = 20;
    root->OnDraw(&canvas);
    EXPECT_EQ(Pixel(3, 6), 0xFFFF0000u);
    EXPECT_EQ(Pixel(3, 26), 0xFF000000u);
    EXPECT_EQ(root->m_rect.y, 0);
}

// A showing effect shifts the drawing by its offsets: x 10 - 6 = 4 and y 10 + 3 = 13, so (5, 14)
// falls inside the 4 x 4 square and the original spot (11, 11) stays black.
TEST_F(DrawTest, ARunningEffectMovesTheDrawing) {
    root->color = 0;
    CFillSprite* e = Make(root, "moving", {10, 10, 4, 4}, 0xFF00FF00);
    e->m_effect = SpriteEffect_New();
    e->m_effect->state = kSpriteEffectShow;
    e->m_effect->xOffset = -6;
    e->m_effect->yOffset = 3;
    root->OnDraw(&canvas);
    EXPECT_EQ(Pixel(5, 14), 0xFF00FF00u);
    EXPECT_EQ(Pixel(11, 11), 0xFF000000u);
    e->m_effect->state = kSpriteEffectIdle;  // an idle record moves nothing
    canvas.ClearRect(0, 0, kW, kH);
    root->OnDraw(&canvas);
    EXPECT_EQ(Pixel(11, 11), 0xFF00FF00u);
}

TEST_F(DrawTest, TheImmediateElementIsCapturedInsteadOfDrawn) {
    CFillSprite* frame = Make(root, "frame", {10, 5, 20, 20}, 0, kSpriteFlagFrame);
    // now lies at x 10 - 4 = 6 and y 5 + 2 = 7, but frame clips from x 10, so capture columns 0 to
    // 3 are cut and column 4 is the first visible one.
    CFillSprite* now = Make(frame, "now", {-4, 2, 10, 10}, 0xFF00FF00, kSpriteFlagFrame);
    Bitmap* capture = canvas.CreateCompatibleBitmap(10, 10);
    ASSERT_TRUE(capture);
    std::memset(capture->pixels, 0, Bitmap_Stride(capture) * capture->height);
    state.m_immediateSprite = now;
    state.m_immediateValue = capture;
    root->OnDraw(&canvas);
    // The page under the element: the root's colour, from the visible part on.
    const uint8_t* p = capture->pixels + (0 * capture->width + 4) * 4;
    EXPECT_EQ(p[0], 0x20);
    EXPECT_EQ(p[3], 0xFF);
    EXPECT_EQ(capture->pixels[3], 0);      // the part cut by the frame stays empty
    EXPECT_EQ(Pixel(11, 8), 0xFF202020u);  // not drawn
    EXPECT_EQ(std::count(log.begin(), log.end(), "draw now"), 0);
    state.m_immediateSprite = nullptr;
    state.m_immediateValue = nullptr;
    ExpectCanvasStateRestored();
    Bitmap_Free(capture);
}

TEST_F(DrawTest, PopupsOverlaysAndCaches) {
    CFillSprite* picker = Make(root, "picker", {0, 0, 5, 5}, 0);
    CFillSprite* inner = Make(picker, "inner", {0, 0, 2, 2}, 0);
    CFillSprite* leaf = Make(inner, "leaf", {0, 0, 1, 1}, 0);
    // Before any owner is set, drawing popups does nothing.
    root->DrawPopupOf(&canvas);
    EXPECT_TRUE(log.empty());
    // The owner is recorded on the page root. Calling DrawPopupOf from picker still draws leaf's
    // popup.
    leaf->SetPopupOwner(1);
    EXPECT_EQ(root->m_popupOwner, leaf);
    picker->DrawPopupOf(&canvas);
    EXPECT_EQ(log, (std::vector<std::string>{"popup leaf"}));
    picker->SetPopupOwner(0);  // not the owner: nothing changes
    EXPECT_EQ(root->m_popupOwner, leaf);
    leaf->SetPopupOwner(0);
    EXPECT_EQ(root->m_popupOwner, nullptr);

    log.clear();
    picker->overlayAnswer = 0;
    // The climb starts at leaf's parent: inner answers 1, picker answers 0 and ends it, so root is
    // never asked.
    EXPECT_EQ(CBaseSprite::DrawAncestorOverlays(leaf, &canvas), 0);
    EXPECT_EQ(log,
              (std::vector<std::string>{"overlay inner for leaf", "overlay picker for inner"}));

    log.clear();
    // Children are freed before their parents: leaf, then inner, then picker, then root.
    root->FreeCacheTree();
    EXPECT_EQ(log,
              (std::vector<std::string>{"free leaf", "free inner", "free picker", "free root"}));
}

TEST_F(DrawTest, TheCanvasDrawsThePageThroughTheElementTable) {
    // Sprites_Init fills the canvas's element table; Sprites_Exit at the end must clear its OnDraw
    // entry back to null.
    ASSERT_EQ(Sprites_Init(), 1);
    CFillSprite* floating = Make(root, "float", {0, 0, 6, 6}, 0xFFFF0000, kSpriteFlagTopFloat);
    CPtrArray list(128);
    list.Add(floating);
    // After the call the listed element's visible flag is set again, so hiding it lasts only for
    // this drawing.
    canvas.DrawSpriteList(1, &list, 1);  // the whole page with the listed element hidden
    EXPECT_EQ(Pixel(1, 1), 0xFF202020u);
    EXPECT_TRUE(floating->m_flags & kSpriteFlagVisible);
    canvas.DrawSpriteList(0, &list, 0);  // then the listed element alone
    EXPECT_EQ(Pixel(1, 1), 0xFFFF0000u);
    CPtrArray collected(128);
    // Collects, through the table, the elements under root that carry the top-float flag; only
    // floating has it.
    Canvas_ElementOps().CollectByFlags(root, kSpriteFlagTopFloat, &collected);
    EXPECT_EQ(collected.GetSize(), 1);
    Sprites_Exit();
    EXPECT_EQ(Canvas_ElementOps().OnDraw, nullptr);
}

}  // namespace
