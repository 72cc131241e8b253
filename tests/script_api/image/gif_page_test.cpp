// A GIF on a page: its picture is the GIF's logical screen, not the part of
// it that the frames cover, so what the file centres stays centred in an
// image that centres its picture.
#include <memory>
#include <string>

#include "graphics/canvas/canvas.h"
#include "graphics/codec/codec_gif.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "script_api/page_fixture.h"
#include "support/image_fixtures.h"

namespace {

using librarytest::PageTest;

// The picture cache, made before the page world and gone after it; it knows
// no engine, which is gone by then.
struct PictureCache {
    ~PictureCache() { delete pool; }
    CPixmapPool* pool = nullptr;
};

class GifPageTest : public PictureCache, public PageTest {
protected:
    void SetUp() override {
        ASSERT_EQ(RegisterGifPlugin(), 1);
        pool = new CPixmapPool(nullptr);
        world_.engine()->m_pixmapPool = pool;
        testsupport::GifSpec gif;
        gif.width = 100;
        gif.height = 100;
        testsupport::GifFrame middle = testsupport::GifWhole(20, std::vector<uint8_t>(400, 2));
        middle.left = 40;
        middle.top = 40;
        gif.frames.push_back(middle);
        world_.write("dot.gif", testsupport::EncodeGif(gif));
        WritePage("home", "<image name='img' rect='0,0,100,100' style='center' src='ORBITA:\\dot.gif'/>");
        ASSERT_EQ(Navigation()->Navigate(Url("home").c_str(), 0, 1), 1);
        home_ = Current();
        ASSERT_NE(home_, nullptr);
        canvas_ = std::make_unique<CCanvas>(world_.engine());
        ASSERT_EQ(canvas_->Create(200, 200, kDeviceModeSoftware), 1);
        canvas_->m_alpha = 255;
    }
    // The picture goes while the codec that holds its file is still there.
    void TearDown() override {
        EXPECT_EQ(Run(home_, "FreeSprite(FindChildSprite(GetCurScene(), 'img'))"), "");
        pool->Clear();
    }

    CBaseSprite* home_ = nullptr;
    std::unique_ptr<CCanvas> canvas_;
};

TEST_F(GifPageTest, TheFrameStaysWhereTheFilePutsIt) {
    CBaseSprite::DrawThroughProtocol(home_, canvas_.get());
    CBaseSprite::DrawThroughProtocol(home_, canvas_.get());
    const GfxDevice* d = canvas_->GetDevice();
    auto at = [&](int x, int y) {
        const uint8_t* p = d->pixels + (y * d->width + x) * 4;
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    };
    const struct {
        int x, y;
        uint32_t rgb;
    } points[] = {{41, 41, 0x00FF00}, {50, 50, 0x00FF00}, {58, 58, 0x00FF00},
                  {30, 30, 0}, {70, 70, 0}, {62, 50, 0}};
    for (const auto& p : points) EXPECT_EQ(at(p.x, p.y), p.rgb) << p.x << "," << p.y;
}

}  // namespace
