// A list view's snapshot at another screen size lays its text out at that
// size: a text area's line height follows the scale there and comes back
// with it, as the page sees in the pictures it saves.
#include <memory>
#include <string>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_pool.h"
#include "script_api/page_fixture.h"
#include "shell/bridge/objc_font.h"
#include "sprites/services/sprite_scale.h"
#include "support/image_compare.h"
#include "support/test_fonts.h"

namespace {

using librarytest::PageTest;

// A font pool made before the page world and gone after it: the page's
// texts hold fonts of the pool until they go. The test font goes into the
// world's bridge (which the world installs when it starts).
struct Fonts {
    // The pool's fonts go back through the font bridge, which the world
    // took down with it.
    ~Fonts() {
        Install();
        delete pool;
        ObjC_Reset();
        ObjCFont_UseFontFiles({});
    }
    static void Install() {
        ObjCFont_UseFontFiles({testsupport::TestFontPath()});
        ObjCBridge table = ObjC();
        ObjCFont_FillBridge(table);
        ObjC_Install(table);
    }
    CFontPool* pool = new CFontPool(nullptr);
};

class ListSnapshotTextTest : public Fonts, public PageTest {
protected:
    void SetUp() override {
        Sprite_ResetScale();
        Install();
        world_.engine()->m_fontPool = pool;
        world_.write("cache2/.keep", "");
        WritePage("home", R"(
  <listview name='lv' rect='0,0,100,100'>
    <list-item rect='0,0,100,100'>
      <textarea name='area' rect='0,0,100,100' line-height='20' line-dis='1' font-size='12' color='#FFFFFF'
                text='l\nl\nl'/>
    </list-item>
  </listview>
)");
        ASSERT_EQ(Navigation()->Navigate(Url("home").c_str(), 0, 1), 1);
        home_ = Current();
        ASSERT_NE(home_, nullptr);
        canvas_ = std::make_unique<CCanvas>(world_.engine());
        ASSERT_EQ(canvas_->Create(720, 1280, kDeviceModeSoftware), 1);
        canvas_->m_alpha = 255;
        world_.engine()->m_canvas = canvas_.get();
    }
    void TearDown() override {
        world_.engine()->m_canvas = nullptr;
        Sprite_ResetScale();
    }

    // The first rows of the runs of rows holding text (bright pixels) in a
    // saved PNG below the root.
    std::vector<int> LineTops(const std::string& relative) {
        testsupport::RgbaImage image;
        std::string error;
        EXPECT_TRUE(testsupport::LoadPngRgba(world_.file(relative), &image, &error)) << error;
        std::vector<int> tops;
        bool previous = false;
        for (int y = 0; y < image.height; ++y) {
            bool ink = false;
            for (int x = 0; x < image.width && !ink; ++x)
                ink = image.pixels[static_cast<size_t>((y * image.width + x) * 4)] > 128;
            if (ink && !previous) tops.push_back(y);
            previous = ink;
        }
        return tops;
    }

    CBaseSprite* home_ = nullptr;
    std::unique_ptr<CCanvas> canvas_;
};

TEST_F(ListSnapshotTextTest, LineHeightFollowsTheScaleOfTheSnapshot) {
    // At the screen's own size nothing changes scale; at 960 x 1600 against
    // the 480 x 800 design everything is twice as large.
    ASSERT_EQ(Run(home_, R"(
        local lv = FindChildSprite(GetCurScene(), "lv")
        expect("same size", SpriteListView_SaveViewSnapshot(lv, "CACHE:\\same.png", 720, 1280), 1)
        expect("twice", SpriteListView_SaveViewSnapshot(lv, "CACHE:\\twice.png", 960, 1600), 1)
        expect("after", SpriteListView_SaveViewSnapshot(lv, "CACHE:\\after.png", 720, 1280), 1)
    )"),
              "");
    const std::vector<int> same = LineTops("cache2/same.png");
    const std::vector<int> twice = LineTops("cache2/twice.png");
    const std::vector<int> after = LineTops("cache2/after.png");
    ASSERT_EQ(same.size(), 3u);
    ASSERT_EQ(twice.size(), 3u);
    EXPECT_EQ(same[1] - same[0], 20);
    EXPECT_EQ(same[2] - same[1], 20);
    EXPECT_EQ(twice[1] - twice[0], 40);
    EXPECT_EQ(twice[2] - twice[1], 40);
    EXPECT_EQ(after, same);
}

}  // namespace
