// An image whose path is longer than a cache key still shows its picture:
// the cache keys it by a digest and the file is opened by the whole path.
#include <memory>
#include <string>

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "script_api/page_fixture.h"
#include "support/image_env.h"

namespace {

using librarytest::PageTest;

// The picture cache, made before the page world and gone after it; it knows
// no engine, which is gone by then.
struct PictureCache {
    ~PictureCache() { delete pool; }
    CPixmapPool* pool = nullptr;
};

class LongPathPageTest : public PictureCache, public PageTest {
protected:
    void SetUp() override {
        pool = new CPixmapPool(nullptr);
        world_.engine()->m_pixmapPool = pool;
        world_.write("pics/red.png", testsupport::ImageEnv::SolidPng(4, 4, 0xFFFF0000));
        world_.write("pics/blue.png", testsupport::ImageEnv::SolidPng(4, 4, 0xFF0000FF));
        // Two paths of over 511 bytes that share their first 600: repeated
        // separators count once on the drives.
        const std::string padding(600, '\\');
        WritePage("home", "<image name='a' rect='0,0,20,20' style='center' src='ORBITA:\\pics" + padding +
                              "red.png'/><image name='b' rect='20,0,20,20' style='center' src='ORBITA:\\pics" +
                              padding + "blue.png'/>");
        ASSERT_EQ(Navigation()->Navigate(Url("home").c_str(), 0, 1), 1);
        home_ = Current();
        ASSERT_NE(home_, nullptr);
        canvas_ = std::make_unique<CCanvas>(world_.engine());
        ASSERT_EQ(canvas_->Create(40, 20, kDeviceModeSoftware), 1);
        canvas_->m_alpha = 255;
    }
    void TearDown() override { EXPECT_EQ(Run(home_, "ClearChildSprite(GetCurScene())"), ""); }

    uint32_t At(int x, int y) const {
        const GfxDevice* d = canvas_->GetDevice();
        const uint8_t* p = d->pixels + (y * d->width + x) * 4;
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }

    CBaseSprite* home_ = nullptr;
    std::unique_ptr<CCanvas> canvas_;
};

TEST_F(LongPathPageTest, ImagesWithPathsLongerThanAKeyShowTheirOwnPictures) {
    EXPECT_EQ(Run(home_, R"(
        expect("long", #GetSpriteProperty(FindChildSprite(GetCurScene(), "a"), "src") > 511, true)
    )"),
              "");
    CBaseSprite::DrawThroughProtocol(home_, canvas_.get());
    CBaseSprite::DrawThroughProtocol(home_, canvas_.get());
    EXPECT_EQ(At(10, 10), 0xFF0000u);
    EXPECT_EQ(At(30, 10), 0x0000FFu);
}

}  // namespace
