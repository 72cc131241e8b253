// The drawing walk passes by children that cannot meet the area being
// painted, by the drawn extent each element keeps of its subtree. What is
// drawn must not change: after each change to a painted page, the screen
// repainted in small tiles (each a partial repaint with its own clip, as the
// engine's dirty rectangle gives it) must equal, pixel for pixel, the page
// drawn whole with every element visited. On the software device, and on
// GL where a headless context exists.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_state.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "sprites/base/base_sprite.h"
#include "sprites/image/sprite_image.h"
#include "sprites/services/sprites_init.h"
#include "support/gl_context.h"
#include "support/image_env.h"

namespace {

using testsupport::ImageEnv;

constexpr int kW = 96;
constexpr int kH = 64;
constexpr int kTile = 16;

class DrawnExtent : public ::testing::TestWithParam<int> {
public:
    void SetUp() override {
        Sprites_Init();
        mode = GetParam();
        if (mode == kDeviceModeGL) {
            gl = std::make_unique<testsupport::HeadlessGL>(kW, kH);
            if (!gl->ok()) GTEST_SKIP() << gl->error();
            GLDevice_SetDefaultFramebuffer(gl->framebuffer());
        }
        env.state.m_screenRect = CanvasRect{0, 0, kW, kH};
        canvas = std::make_unique<CCanvas>(&env.state);
        ASSERT_EQ(canvas->Create(kW, kH, mode), 1);
        env.state.m_canvas = canvas.get();
        env.Put(u"MODULE:\\app\\small.png", ImageEnv::PatternPng(24, 20));
        env.Put(u"MODULE:\\app\\big.png", ImageEnv::PatternPng(60, 40));
        page = Node(nullptr, {0, 0, kW, kH});
        page->m_flags2 |= kSpritePageRoot;
        env.state.m_pageRoot = page;
        Build();
    }
    void TearDown() override {
        env.state.m_pageRoot = nullptr;
        env.state.m_canvas = nullptr;
        env.state.m_immediateSprite = nullptr;
        delete page;
        env.state.m_pixmapPool->Clear();
        canvas.reset();
        gl.reset();
    }

    // A plain element; with a border, so that it shows.
    CBaseSprite* Node(CBaseSprite* parent, CanvasRect r, bool border = true) {
        auto* e = new CBaseSprite(&env.state);
        e->AllocHandlerSlots();
        e->m_rect = r;
        if (border) e->m_flags |= kSpriteFlagBorder;
        if (parent) parent->AddChild(e);
        return e;
    }
    CSpriteImage* Image(CBaseSprite* parent, CanvasRect r, const char* src) {
        auto* image = static_cast<CSpriteImage*>(CSpriteImage::Create(&env.state));
        image->m_rect = r;
        parent->AddChild(image);
        image->SetProperty("src", src, 0);
        return image;
    }

    // outer (non-clipping) holds inner, which reaches past outer's right
    // and bottom and holds a non-clipping picture drawn at its natural
    // size, larger than its element; frame clips its child; hidden holds a child; far lies
    // off the screen; a plain holder's children overflow it.
    void Build() {
        outer = Node(page, {8, 8, 30, 20});
        inner = Node(outer, {20, 12, 30, 20});
        picture = Image(inner, {6, 4, 10, 8}, "file://small.png");
        picture->SetProperty("frame", "0", 0);
        frame = Node(page, {54, 6, 30, 30});
        frame->SetProperty("frame", "1", 0);
        clipped = Node(frame, {16, 16, 30, 30});
        hidden = Node(page, {4, 40, 20, 20});
        hidden->SetVisible(0, 0);
        Node(hidden, {2, 2, 10, 10});
        far = Node(page, {200, 200, 10, 10});
        Node(far, {-190, -150, 20, 12});  // drawn back on the screen
        // A plain holder, drawing nothing of its own, whose children reach
        // past it on every side.
        CBaseSprite* holder = Node(page, {40, 44, 8, 8}, false);
        Node(holder, {-12, -6, 10, 8});
        Node(holder, {10, 6, 20, 10});
    }

    // The whole page, every element visited: while the engine draws one
    // element on its own the walk visits all children, and no element here
    // is that one.
    std::vector<uint8_t> Reference() {
        CBaseSprite stranger(&env.state);
        env.state.m_immediateSprite = &stranger;
        canvas->ResetClip();
        canvas->ClearRect(0, 0, kW, kH);
        page->OnDraw(canvas.get());
        env.state.m_immediateSprite = nullptr;
        return Pixels();
    }
    // One partial repaint, as the engine's paint does it.
    void Repaint(int64_t x, int64_t y, int64_t w, int64_t h) {
        canvas->SetClip(x, y, w, h);
        canvas->ClearRect(x, y, w, h);
        page->OnDraw(canvas.get());
        canvas->ResetClip();
    }
    std::vector<uint8_t> Tiled() {
        for (int y = 0; y < kH; y += kTile)
            for (int x = 0; x < kW; x += kTile) Repaint(x, y, kTile, kTile);
        return Pixels();
    }
    std::vector<uint8_t> Pixels() const {
        if (gl) return gl->ReadRGBA();
        const GfxDevice* d = canvas->GetDevice();
        return std::vector<uint8_t>(d->pixels, d->pixels + kW * kH * 4);
    }
    // The first pixel where two screens differ, or "" when they agree.
    static std::string FirstDifference(const std::vector<uint8_t>& a,
                                       const std::vector<uint8_t>& b) {
        if (a.size() != b.size()) return "sizes differ";
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i]) {
                const size_t pixel = i / 4;
                return "pixel " + std::to_string(pixel % kW) + "," + std::to_string(pixel / kW);
            }
        }
        return "";
    }

    int mode = kDeviceModeSoftware;
    ImageEnv env;
    std::unique_ptr<testsupport::HeadlessGL> gl;
    std::unique_ptr<CCanvas> canvas;
    CBaseSprite* page = nullptr;
    CBaseSprite* outer = nullptr;
    CBaseSprite* inner = nullptr;
    CSpriteImage* picture = nullptr;
    CBaseSprite* frame = nullptr;
    CBaseSprite* clipped = nullptr;
    CBaseSprite* hidden = nullptr;
    CBaseSprite* far = nullptr;
};

TEST_P(DrawnExtent, PartialRepaintsAfterChangesMatchTheWholePage) {
    struct Case {
        const char* name;
        std::function<void(DrawnExtent*)> change;
    } cases[] = {
        {"nothing changed", [](DrawnExtent*) {}},
        {"a child moved past its parent",
         [](DrawnExtent* t) { t->inner->SetRect(50, 36, 30, 20); }},
        {"a grandchild moved by its owner, who repaints the child",
         [](DrawnExtent* t) {
             t->picture->m_rect.x = 60;
             t->picture->m_rect.y = 30;
             t->inner->Invalidate(nullptr);
         }},
        {"a child resized", [](DrawnExtent* t) { t->inner->SetRect(20, 12, 70, 50); }},
        {"an ancestor moved", [](DrawnExtent* t) { t->outer->SetRect(40, 30, 30, 20); }},
        {"a child hidden", [](DrawnExtent* t) { t->inner->SetVisible(0, 1); }},
        {"a hidden element shown", [](DrawnExtent* t) { t->hidden->SetVisible(1, 1); }},
        {"a child removed",
         [](DrawnExtent* t) {
             t->outer->RemoveChild(t->inner);
             delete t->inner;
         }},
        {"a child added past its parent",
         [](DrawnExtent* t) {
             t->Node(t->picture, {50, 40, 12, 10});
         }},
        {"a child moved to another parent", [](DrawnExtent* t) { t->far->AddChild(t->inner); }},
        {"a clipping element stops clipping",
         [](DrawnExtent* t) {
             t->frame->SetProperty("frame", "0", 0);
             t->frame->Invalidate(nullptr);
         }},
        {"a picture replaced by a larger one",
         [](DrawnExtent* t) { t->picture->SetProperty("src", "file://big.png", 1); }},
        {"a picture centred",
         [](DrawnExtent* t) { t->picture->SetProperty("style", "center", 1); }},
        {"a picture fitted",
         [](DrawnExtent* t) { t->picture->SetProperty("style", "maxsize", 1); }},
        {"a picture filling",
         [](DrawnExtent* t) { t->picture->SetProperty("style", "minsize", 1); }},
        {"a picture stretched",
         [](DrawnExtent* t) { t->picture->SetProperty("style", "autosize", 1); }},
        {"a picture tiled", [](DrawnExtent* t) { t->picture->SetProperty("style", "tile", 1); }},
        {"a picture in nine pieces",
         [](DrawnExtent* t) {
             t->picture->SetProperty("sudoku", "3,3,3,3", 1);
             t->picture->SetProperty("style", "sudoku-auto", 1);
         }},
        {"a picture resized",
         [](DrawnExtent* t) {
             t->picture->SetProperty("style", "autosize", 1);
             t->picture->SetRect(-4, -6, 70, 50);
         }},
    };
    for (const Case& c : cases) {
        page->RemoveAllChildren();
        Build();
        // Painted once whole and once in tiles, so every element has kept
        // its extent and the pictures are loaded.
        Reference();
        Tiled();
        c.change(this);
        const std::vector<uint8_t> tiled = Tiled();
        const std::vector<uint8_t> whole = Reference();
        EXPECT_EQ(FirstDifference(tiled, whole), "") << c.name;
    }
}

TEST_P(DrawnExtent, AnElementDrawnByAScriptIsAlwaysVisited) {
    // A script drawing an element that does not clip may draw anywhere, so
    // the element is drawn whatever the area painted (its handler runs).
    Reference();
    Tiled();
    ASSERT_EQ(far->SetHandlerName(kHandlerOnDraw, "drawFar"), 1);
    CanvasRect extent;
    EXPECT_EQ(far->DrawnExtent(&extent), 0);
    EXPECT_EQ(page->DrawnExtent(&extent), 0);
    // Clipping, it draws inside its rectangle again.
    far->SetProperty("frame", "1", 0);
    ASSERT_EQ(far->DrawnExtent(&extent), 1);
    EXPECT_EQ(extent, (CanvasRect{0, 0, 10, 10}));
}

TEST_P(DrawnExtent, TheExtentCoversChildrenAndPicturesThatOverflow) {
    Reference();
    CanvasRect extent;
    // A border's outlines take a pixel of margin all round. inner at
    // (20, 12), 30 x 20; the picture at (6, 4) in it, 24 x 20 at its
    // natural size with a pixel round it for rounding: outer's extent runs
    // from -1 to 51 across and to 37 down.
    ASSERT_EQ(outer->DrawnExtent(&extent), 1);
    EXPECT_EQ(extent, (CanvasRect{-1, -1, 52, 38}));
    // A clipping element's extent is its rectangle.
    ASSERT_EQ(frame->DrawnExtent(&extent), 1);
    EXPECT_EQ(extent, (CanvasRect{0, 0, 30, 30}));
    // A hidden child counts: it may be shown without its parent hearing.
    ASSERT_EQ(hidden->DrawnExtent(&extent), 1);
    EXPECT_EQ(extent, (CanvasRect{-1, -1, 22, 22}));
    // A child far away reaching back: the union of both.
    ASSERT_EQ(far->DrawnExtent(&extent), 1);
    EXPECT_EQ(extent, (CanvasRect{-191, -151, 202, 162}));
    // A picture not yet shown may draw anywhere once it is (and drawing
    // loads it): its element is always drawn, until drawn with it.
    picture->SetProperty("src", "file://big.png", 1);
    EXPECT_EQ(picture->DrawnExtent(&extent), 0);
    EXPECT_EQ(outer->DrawnExtent(&extent), 0);
    Reference();
    ASSERT_EQ(picture->DrawnExtent(&extent), 1);
    EXPECT_EQ(extent, (CanvasRect{-1, -1, 62, 42}));
}

INSTANTIATE_TEST_SUITE_P(Devices, DrawnExtent,
                         ::testing::Values(int{kDeviceModeSoftware}, int{kDeviceModeGL}),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == kDeviceModeGL ? "GL" : "Software";
                         });

}  // namespace
