// Every function that writes a picture follows the rule io.open follows:
// anywhere on the application's drives (the camera's own "ORBITA:\photos\"
// among them), never over a file the engine keeps for itself, never out of
// the root. A page tries each writer on the same paths as io.open.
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
using testsupport::ImageEnv;

// The picture cache the editor loads through, made before the page world
// and gone after it (the page's images hold its pictures until they go);
// it knows no engine, which is gone by then.
struct PictureCache {
    ~PictureCache() { delete pool; }
    CPixmapPool* pool = nullptr;
};

class PictureWritersTest : public PictureCache, public PageTest {
protected:
    void SetUp() override {
        pool = new CPixmapPool(nullptr);
        world_.engine()->m_pixmapPool = pool;
        world_.write("pic.png", ImageEnv::PatternPng(40, 20));
        for (const char* folder : {"photos", "download", "module/app", "module/other", "cache2"})
            world_.write(std::string(folder) + "/.keep", "");
        WritePage("home",
                  "<image-editor name='editor' rect='0,0,80,40' src='ORBITA:\\pic.png'/>"
                  "<canvas name='canvas' rect='0,40,40,40'/>"
                  "<listview name='lv' rect='0,80,40,40'><list-item rect='0,0,40,20'/></listview>");
        ASSERT_EQ(Navigation()->Navigate(Url("home").c_str(), 0, 1), 1);
        home_ = Current();
        ASSERT_NE(home_, nullptr);
        screen_ = std::make_unique<CCanvas>(world_.engine());
        ASSERT_EQ(screen_->Create(720, 1280, kDeviceModeSoftware), 1);
        world_.engine()->m_canvas = screen_.get();
        // One paint loads the editor's picture; a stroke on the free-hand
        // canvas gives it a drawing to save.
        screen_->m_alpha = 255;
        CBaseSprite::DrawThroughProtocol(home_, screen_.get());
        home_->OnMouseDown(5, 45);
        clock_.advance(20);
        home_->OnMouseMove(30, 70);
        home_->OnMouseUp(30, 70);
    }
    void TearDown() override { world_.engine()->m_canvas = nullptr; }

    CBaseSprite* home_ = nullptr;
    std::unique_ptr<CCanvas> screen_;
};

TEST_F(PictureWritersTest, EveryWriterMayWriteWhereIoOpenMay) {
    EXPECT_EQ(Run(home_, R"(
        local scene = GetCurScene()
        local editor = FindChildSprite(scene, "editor")
        local canvas = FindChildSprite(scene, "canvas")
        local lv = FindChildSprite(scene, "lv")
        local src = "ORBITA:\\pic.png"
        local writers = {
          editor = function(p) return SpriteImageEditor_SaveAsPng(editor, p) end,
          canvas = function(p) return SpriteCanvas_SaveAsPng(canvas, p, true) end,
          clip = function(p) return ClipImageSaveAsStretchFile(src, p, 0, 0, 0, 10, 10) end,
          merge = function(p) return MergeImageFile(src, src, p, 0) end,
          scale = function(p) return ScaleImageAsPng(src, p, 20, 10) == 1 end,
          snapshot = function(p) return SpriteListView_SaveViewSnapshot(lv, p) == 1 end,
          screen = function(p) return SnapshotAsPng(p) == 1 end,
        }
        local function opens(p)
          local f = io.open(p, "wb")
          if f then f:close() os.remove(p) end
          return f ~= nil
        end
        local paths = {
          {"ORBITA:\\photos\\%s.png", true},
          {"ORBITA:\\%s.png", true},
          {"ORBITA:\\module\\app\\%s.png", true},
          {"MODULE:\\app\\%s.png", true},
          {"MODULE:\\other\\%s.png", true},
          {"DOWNLOAD:\\%s.png", true},
          {"CACHE:\\%s.png", true},
          {"ORBITA:\\framework.dat", false},
          {"ORBITA:\\framework\\%s.png", false},
          {"MODULE:\\comrepository.xml", false},
          {"CACHE:\\etag.dat", false},
          {"DOWNLOAD:\\..\\..\\%s.png", false},
          {"/tmp/%s.png", false},
        }
        for _, row in ipairs(paths) do
          local pattern, writable = row[1], row[2]
          expect("io.open " .. pattern, opens(string.format(pattern, "io")), writable)
          for name, write in pairs(writers) do
            local path = string.format(pattern, name)
            expect(name .. " " .. path, write(path), writable)
            if writable then os.remove(path) end
          end
        end
    )"),
              "");
    EXPECT_FALSE(world_.exists("framework.dat"));
    EXPECT_FALSE(world_.exists("framework"));
}

}  // namespace
