// The list view's pictures: a list with its bar against references on both
// devices, the GL pass that uploads the textures of the items from one
// viewport above to one below, and the snapshot of the whole list (its
// bands, the paths it may write, its size limit and the screen it puts
// back).
#include <gtest/gtest.h>

#include <memory>

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/listview/list_fixture.h"
#include "support/image_compare.h"
#include "support/vfs_root.h"

namespace {

using listtest::RectText;
using listtest::StripePng;

// Draws its own picture in the second paint pass, as elements whose
// pictures the pre-loading pass is for do.
class CPictureSprite : public CBaseSprite {
public:
    // Handler slots are allocated before use as a sprite, and the pixmap loads its picture at
    // once; zeros are passed for Load's remaining arguments.
    CPictureSprite(CEngineState* engine, const WChar* path) : CBaseSprite(engine) {
        AllocHandlerSlots();
        pixmap.reset(new CPixmap(engine));
        pixmap->Load(path, 0, 0, 0);
    }
    // Draws the whole bitmap at its own size at the origin, fully opaque; with no bitmap loaded it
    // draws nothing.
    void DrawContent(CCanvas* canvas) override {
        Bitmap* b = pixmap->GetBitmap();
        if (b)
            canvas->DrawImage(b, 0, 0, 0, 0, static_cast<int32_t>(b->width),
                              static_cast<int32_t>(b->height), 255);
    }
    // True only when a bitmap exists and it holds a nonzero texture id, which is how the tests
    // tell whether a GL upload happened.
    bool Uploaded() const { return pixmap->GetBitmap() && pixmap->GetBitmap()->textureId != 0; }
    std::unique_ptr<CPixmap> pixmap;
};

// Builds an opaque colour from an index so each item is told apart by its pixels; for example,
// index 2 gives red 74, green 221 and blue 22, 0xFF4ADD16.
uint32_t ItemColor(int i) {
    return 0xFF000000u | static_cast<uint32_t>((i * 37) % 256) << 16 |
           static_cast<uint32_t>((255 - i * 17) % 256) << 8 | static_cast<uint32_t>(i * 11 % 256);
}

class ListPaintTest : public listtest::ListFixture {
protected:
    // Each .keep file makes its folder exist, so a snapshot into USERDATA: or MODULE:\app has a
    // folder to go to.
    void SetUp() override {
        ListFixture::SetUp();
        // The folders a snapshot may go to, as the engine makes them.
        for (const char16_t* keep : {u"USERDATA:\\.keep", u"MODULE:\\app\\.keep"})
            page.env.Put(keep, "");
    }
    // The tests point the engine at a canvas, turn GL on or change the sprite scale; each is
    // undone here before the fixture tears the page down, so no test inherits them.
    void TearDown() override {
        page.env.state.m_canvas = nullptr;
        page.env.state.m_glMode = 0;
        Sprite_ResetScale();
        ListFixture::TearDown();
    }
    // Turns a virtual path into the real file path so the PNG can be read back by a plain file
    // reader; it returns "" when the path does not resolve.
    std::string Real(const std::u16string& path) {
        WChar real[kVfsPathUnits];
        if (!Vfs_ResolvePath(path.c_str(), real, kVfsPathUnits)) return "";
        return testsupport::Narrow(real);
    }
};

TEST_F(ListPaintTest, ListWithItsBar) {
    // A 12 pixel bar body with lighter ends and an 8 pixel slider with coloured ends, so the pixel
    // checks can find each edge of both.
    std::vector<uint32_t> body(12, 0xFF202020);
    body[0] = body[11] = 0xFF808080;
    page.env.Put(u"MODULE:\\app\\body.png", StripePng(body, 4, true));
    std::vector<uint32_t> slider(8, 0xFFF0F0F0);
    slider[0] = slider[7] = 0xFFC08000;
    page.env.Put(u"MODULE:\\app\\slider.png", StripePng(slider, 4, true));
    CSpriteListView* list =
        MakeList(RectText(0, 0, kW, kH), {{"scroll", "show"},
                                          {"scrollbar_body", "MODULE:\\app\\body.png,1,10"},
                                          {"scrollbar_slider", "MODULE:\\app\\slider.png,1,6"}});
    // Eight items of 12 make 96 of content.
    for (int i = 0; i < 8; ++i) AddItems(list, {12}, {ItemColor(i)});
    Finish(list);
    // The content is moved 30 up, which puts the slider at 17.
    list->MoveList(0, -30, kListMoveInvalidate, 1, nullptr, 0);
    // 40 x 48 / 96 = 20 long, a track of 28, at 28 x 30 / 48 = 17.
    EXPECT_EQ(list->m_barGeometry[kBarSlider].length, 20);
    EXPECT_EQ(list->m_barGeometry[kBarSlider].position, 17);
    Draw();
    // With the content 30 up, screen row 0 is content row 30, inside item 2 (24 to 36).
    EXPECT_EQ(SoftAt(0, 0), ItemColor(2));
    EXPECT_EQ(SoftAt(kW - 1, 0), 0xFF808080u);
    EXPECT_EQ(SoftAt(kW - 1, 16), 0xFF202020u);
    // In the bar column, the slider starts at its position of 17 and ends at 17 + 20 - 1 = 36; the
    // body shows above and below, with its ends at rows 0 and 47.
    EXPECT_EQ(SoftAt(kW - 1, 17), 0xFFC08000u);
    EXPECT_EQ(SoftAt(kW - 1, 20), 0xFFF0F0F0u);
    EXPECT_EQ(SoftAt(kW - 1, 36), 0xFFC08000u);
    EXPECT_EQ(SoftAt(kW - 1, 40), 0xFF202020u);
    EXPECT_EQ(SoftAt(kW - 1, 47), 0xFF808080u);
    // Left of the bar, row 20 is content row 50, inside item 4 (48 to 60).
    EXPECT_EQ(SoftAt(kW - 5, 20), ItemColor(4));
    EXPECT_TRUE(Matches("list_with_bar"));
    EXPECT_TRUE(DevicesAgree(0));
}

TEST_F(ListPaintTest, PreloadUploadsTheItemsAroundTheViewportOfVerticalListsOnly) {
    // The preload pass is a GL pass; without a headless GL canvas there is nothing to check.
    if (!glCanvas) GTEST_SKIP() << "no headless GL";
    page.env.state.m_canvas = glCanvas.get();
    page.env.state.m_glMode = 1;
    // The same items and offset are tried for both directions, since only a vertical list is
    // expected to preload.
    for (bool horizontal : {false, true}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        CSpriteListView* list = MakeList(RectText(0, 0, kW, kH));
        if (horizontal) list->SetProperty("direction", "horizontal", 0);
        std::vector<CPictureSprite*> pictures;
        for (int i = 0; i < 20; ++i) {
            const std::u16string path =
                u"MODULE:\\app\\p" + testsupport::Wide(std::to_string(i)) + u".png";
            page.env.Put(path, testsupport::ImageEnv::SolidPng(4, 4, ItemColor(i)));
            CSpriteListItem* item = horizontal ? AddItem(list, 16, kH) : AddItem(list, kW, 16);
            auto* picture = new CPictureSprite(page.state(), path.c_str());
            picture->SetRect(0, 0, 4, 4);
            item->AddChild(picture);
            Finish(item);
            pictures.push_back(picture);
        }
        Finish(list);
        // The content is moved 160 along the list's axis, so the viewport starts at item 10 of the
        // twenty items of 16.
        list->SetContentPos(horizontal ? -160 : 0, horizontal ? 0 : -160);
        Draw();
        // The draw has uploaded whatever it drew; releasing every texture means any texture found
        // after the tap was uploaded by the preload pass.
        for (CPictureSprite* p : pictures) Bitmap_ReleaseTexture(p->pixmap->GetBitmap());
        // A press and release at (5,5) inside the list is what leads to the preload here.
        Down(5, 5);
        Up(5, 5);
        for (int i = 0; i < 20; ++i) {
            // From 48 above the viewport to 48 below it: items 7 to 15.
            const bool expected = !horizontal && i >= 7 && i <= 15;
            EXPECT_EQ(pictures[static_cast<size_t>(i)]->Uploaded(), expected) << i;
        }
        // Nothing while the engine draws nothing.
        for (CPictureSprite* p : pictures) Bitmap_ReleaseTexture(p->pixmap->GetBitmap());
        // With kPaintPaused set, a direct PreloadTextures call must not upload; the flags are
        // cleared again before the check so later draws run normally.
        page.env.state.m_paintFlags |= kPaintPaused;
        list->PreloadTextures();
        page.env.state.m_paintFlags = 0;
        EXPECT_FALSE(pictures[10]->Uploaded());
        // The list is deleted each pass so the horizontal pass starts from an empty list.
        delete list;
    }
}

TEST_F(ListPaintTest, SnapshotHoldsTheWholeList) {
    page.env.state.m_canvas = soft.get();
    // 15 items of 100 in a viewport of 40: drawn band by band.
    CSpriteListView* list = MakeList("0,0,40,40");
    std::vector<uint32_t> colors;
    for (int i = 0; i < 15; ++i) colors.push_back(ItemColor(i));
    AddItems(list, std::vector<int64_t>(15, 100), colors);
    Finish(list);
    // The content is scrolled, and the device offset and clip are moved off their defaults, so the
    // test can see that the snapshot puts all three back.
    list->SetContentPos(0, -230);
    Device_SetOffset(soft->GetDevice(), 3, 4);
    soft->SetClip(1, 2, 30, 20);
    // SaveViewSnapshot returns 1 once the file is written.
    ASSERT_EQ(list->SaveViewSnapshot(u"USERDATA:\\list.png", 300, 480), 1);
    int64_t ox = 0, oy = 0, cx = 0, cy = 0, cw = 0, ch = 0;
    Device_GetOffset(soft->GetDevice(), &ox, &oy);
    Device_GetClipRect(soft->GetDevice(), &cx, &cy, &cw, &ch);
    EXPECT_EQ(ox, 3);
    EXPECT_EQ(oy, 4);
    EXPECT_EQ(CanvasRect({cx, cy, cw, ch}), (CanvasRect{1, 2, 30, 20}));
    // The content offset is back where it was before the snapshot.
    EXPECT_EQ(list->m_contentY, -230);

    testsupport::RgbaImage image;
    std::string error;
    ASSERT_TRUE(testsupport::LoadPngRgba(Real(u"USERDATA:\\list.png"), &image, &error)) << error;
    EXPECT_EQ(image.width, 40);
    // The image holds all 15 items of 100, 1500 rows, and is as wide as the viewport, not just the
    // 40 rows on screen.
    EXPECT_EQ(image.height, 1500);
    // Reads a pixel of the RGBA image as an opaque ARGB value; the alpha byte is ignored.
    auto at = [&](int64_t x, int64_t y) {
        const uint8_t* p = &image.pixels[static_cast<size_t>((y * image.width + x) * 4)];
        return 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    };
    // Each band is checked at its first row, its middle at the right edge and its last row, so a
    // band drawn at the wrong offset or cut short fails.
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(at(5, i * 100), colors[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(at(38, i * 100 + 50), colors[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(at(20, i * 100 + 99), colors[static_cast<size_t>(i)]) << i;
    }
}

TEST_F(ListPaintTest, SnapshotWritesOnlyWhereAPageMay) {
    page.env.state.m_canvas = soft.get();
    page.env.Put(u"DOWNLOAD:\\.keep", "");
    page.env.Put(u"CACHE:\\.keep", "");
    page.env.Put(u"MODULE:\\other\\.keep", "");
    page.env.Put(u"ORBITA:\\photos\\.keep", "");
    CSpriteListView* list = MakeList("0,0,40,40");
    AddItems(list, {30, 30}, {0xFFFF0000, 0xFF00FF00});
    Finish(list);
    // The engine's own files and places out of the root.
    const std::u16string refused[] = {
        u"MODULE:\\app\\..\\other\\x.png",
        u"MODULE:\\comrepository.xml",
        u"ORBITA:\\framework.dat",
        u"ORBITA:\\framework\\x.png",
        u"CACHE:\\etag.dat",
        u"CACHE:\\..\\x.png",
        u"USERDATA:\\a\\..\\..\\x.png",
        u"/tmp/x.png",
        u"",
        u"MODULE:\\",
    };
    for (const std::u16string& path : refused) {
        EXPECT_EQ(list->SaveViewSnapshot(path.c_str(), 300, 480), 0)
            << testsupport::Narrow(path.c_str());
        // Only paths that end in .png and carry a drive prefix are checked for a left-over file;
        // "/tmp/x.png", "" and "MODULE:\" are not.
        const bool file = path.size() > 4 && path.compare(path.size() - 4, 4, u".png") == 0;
        if (file && path.find(u":\\") != std::u16string::npos)
            EXPECT_EQ(File_Exists(path.c_str()), 0) << testsupport::Narrow(path.c_str());
    }
    // A null path is refused like an empty one.
    EXPECT_EQ(list->SaveViewSnapshot(nullptr, 300, 480), 0);
    const std::u16string allowed[] = {u"MODULE:\\app\\snap.png",   u"ORBITA:\\module\\app\\s2.png",
                                      u"CACHE:\\snap.png",         u"DOWNLOAD:\\snap.png",
                                      u"USERDATA:\\snap.png",      u"MODULE:\\other\\x.png",
                                      u"ORBITA:\\photos\\snap.png", u"ORBITA:\\x.png"};
    for (const std::u16string& path : allowed) {
        EXPECT_EQ(list->SaveViewSnapshot(path.c_str(), 300, 480), 1)
            << testsupport::Narrow(path.c_str());
        // Each allowed path must both report success and leave a file behind.
        EXPECT_NE(File_Exists(path.c_str()), 0);
    }
    // A folder that is not there: nothing written, nothing left behind.
    EXPECT_EQ(list->SaveViewSnapshot(u"USERDATA:\\none\\x.png", 300, 480), 0);

    // More than 64 MB of image is refused, and an old file stays.
    page.env.Put(u"USERDATA:\\big.png", "old");
    // One item 500000 tall, 40 wide at 4 bytes a pixel, makes 80,000,000 bytes, above 64 MB
    // (67,108,864 bytes).
    CSpriteListItem* tall = AddItems(list, {500000})[0];
    list->Adjust();
    EXPECT_EQ(list->SaveViewSnapshot(u"USERDATA:\\big.png", 300, 480), 0);
    char* bytes = nullptr;
    // File_ReadAll returns the 3 bytes of "old", so the refused snapshot did not overwrite the
    // file.
    EXPECT_EQ(File_ReadAll(u"USERDATA:\\big.png", &bytes), 3);
    Mem_Free(bytes);
    // The tall item is taken out and freed so the list is as before for the last check.
    list->RemoveItem(tall);
    delete tall;
    // No screen canvas: nothing.
    page.env.state.m_canvas = nullptr;
    EXPECT_EQ(list->SaveViewSnapshot(u"USERDATA:\\snap.png", 300, 480), 0);
}

TEST_F(ListPaintTest, SnapshotAtAnotherSizeLaysOutThereAndPutsEverythingBack) {
    page.env.state.m_canvas = soft.get();
    CSpriteListView* list = MakeList("0,0,40,40");
    std::vector<CSpriteListItem*> items = AddItems(list, {100, 100, 100});
    Finish(list);
    // 150 x 240 against the 480 x 800 design: a scale of 150 / 480.
    ASSERT_EQ(list->SaveViewSnapshot(u"USERDATA:\\small.png", 150, 240), 1);
    testsupport::RgbaImage image;
    std::string error;
    ASSERT_TRUE(testsupport::LoadPngRgba(Real(u"USERDATA:\\small.png"), &image, &error)) << error;
    EXPECT_EQ(image.width, 12);
    EXPECT_EQ(image.height, 93);
    // After the snapshot the scale, the screen rectangle, the list's rectangle, the item
    // rectangles and the content length (300 - 40 = 260) are all as they were at the design size.
    EXPECT_EQ(Sprite_GetScale(), 1.0f);
    EXPECT_EQ(page.env.state.m_screenRect, (CanvasRect{0, 0, 300, 480}));
    EXPECT_EQ(list->m_rect, (CanvasRect{0, 0, 40, 40}));
    EXPECT_EQ(items[2]->m_rect, (CanvasRect{0, 200, 40, 100}));
    EXPECT_EQ(list->m_contentLength, 260);
}

}  // namespace
