// Vector pictures of an image element, drawn aside by the SVG worker: a
// move asks for no drawing and a resize keeps the last drawing shown until
// the new one comes; "src_size" answers, as the picture is set, the size
// it is drawn at; a failure kept by the codec is asked for again once its
// file was written anew or "src" is set again, and not otherwise; a
// document replaced by another of the same length is measured again,
// whether a real file or a package's entry; a PNG picture under an SVG name
// is drawn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <string>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/codec_svg.h"
#include "graphics/codec/image_codec.h"
#include "graphics/codec/svg_worker_client.h"
#include "graphics/pixmap/pixmap.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/component/component.h"
#include "platform/files/vfs.h"
#include "platform/zip/mirror_image.h"
#include "sprites/image/sprite_image.h"
#include "sprites/image/sprite_image_services.h"
#include "support/image_env.h"
#include "support/image_fixtures.h"

namespace {

using testsupport::ImageEnv;

// A green picture of width x height in its root's own terms.
std::string Green(const std::string& root) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + root +
           "><rect width=\"100%\" height=\"100%\" fill=\"#00ff00\"/></svg>";
}

// The host path of a virtual one.
std::string RealPath(const std::u16string& path) {
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path.c_str(), real, kVfsPathUnits)) return std::string();
    return testsupport::Narrow(real);
}

bool NeverStop() { return false; }
bool StopAtOnce() { return true; }

class ImageAsideTest : public ::testing::Test {
protected:
    ImageAsideTest() {
        page = new CBaseSprite(&env.state);
        page->AllocHandlerSlots();
        page->m_flags2 |= kSpritePageRoot;
        page->m_rect = CanvasRect{0, 0, 300, 480};
        env.state.m_pageRoot = page;
    }
    ~ImageAsideTest() override {
        page->RemoveAllChildren();
        // Cached pictures close their codec images before the codecs go.
        env.state.m_pixmapPool->Clear();
        Component_Shutdown();
        env.state.m_pageRoot = nullptr;
        delete page;
    }
    void SetUp() override {
        ASSERT_EQ(Component_Init(), 1);
        RegisterSvgPlugin();
    }

    CSpriteImage* Make(int64_t w, int64_t h, const char* style = "autosize") {
        auto* image = static_cast<CSpriteImage*>(CSpriteImage::Create(&env.state));
        image->m_rect = CanvasRect{0, 0, w, h};
        page->AddChild(image);
        image->SetProperty("style", style, 1);
        return image;
    }
    // One paint's worth of loading: the source rectangle of what is drawn.
    static CanvasRect Paint(CSpriteImage* image) {
        CanvasRect source{};
        return image->GetPixmap(&source) ? source : CanvasRect{};
    }
    // Paints and lets the worker answer until done holds after a paint, or
    // nothing is made aside any more.
    static bool PaintUntil(CSpriteImage* image, const std::function<bool()>& done) {
        for (int i = 0; i < 1000; ++i) {
            Paint(image);
            if (done()) return true;
            if (!ImageCodec_WaitAside(nullptr)) {
                Paint(image);
                return done();
            }
        }
        return false;
    }
    static const Bitmap* Shown(const CSpriteImage* image) {
        return image->m_shownObserver.pixmap ? image->m_shownObserver.pixmap->GetBitmap() : nullptr;
    }
    static bool ShownIs(const CSpriteImage* image, int64_t w, int64_t h) {
        const Bitmap* b = Shown(image);
        return b && b->width == w && b->height == h;
    }
    static std::string SrcSize(CSpriteImage* image) {
        SpritePropertyValue v = image->GetProperty("src_size", 0);
        return std::to_string(v.value1) + "x" + std::to_string(v.value2);
    }
    void Budget(bool (*spent)()) {
        SpriteImageServices services = SpriteImage_Services();
        services.waitSpent = spent;
        SpriteImage_SetServices(&services);
    }

    ImageEnv env;
    CBaseSprite* page = nullptr;
};

TEST_F(ImageAsideTest, AMoveKeepsTheDrawingAndAResizeShowsItUntilTheNewOneComes) {
    env.Put(u"MODULE:\\app\\icon.svg", Green("width=\"20\" height=\"20\""));
    CSpriteImage* image = Make(40, 30);
    image->SetProperty("src", "file://icon.svg", 1);
    ASSERT_TRUE(PaintUntil(image, [&] { return ShownIs(image, 40, 30); }));

    // Moved: the same drawing, nothing asked of the worker.
    CPixmap* drawn = image->m_shownObserver.pixmap;
    for (int x = 1; x <= 3; ++x) {
        image->SetRect(x, x, 40, 30);
        EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 40, 30})) << x;
        EXPECT_EQ(image->m_shownObserver.pixmap, drawn) << x;
        EXPECT_EQ(image->m_pendingObserver.pixmap, nullptr) << x;
        EXPECT_EQ(SvgWorker_GetCounts().waiting, 0) << x;
    }

    // Resized: the last drawing is drawn (scaled by the style) while the
    // one of the new size is on its way, then that one.
    image->SetRect(0, 0, 60, 30);
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 40, 30}));
    ASSERT_NE(image->m_pendingObserver.pixmap, nullptr);
    EXPECT_TRUE(image->m_pendingObserver.pixmap->IsDrawing());
    ASSERT_TRUE(PaintUntil(image, [&] { return ShownIs(image, 60, 30); }));
    EXPECT_EQ(image->m_pendingObserver.pixmap, nullptr);

    // Resized again before that came: the drawing on its way still comes
    // and is shown, then the size the element has is asked for.
    image->SetRect(0, 0, 70, 30);
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 60, 30}));
    image->SetRect(0, 0, 80, 30);
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 60, 30}));
    ASSERT_TRUE(PaintUntil(image, [&] { return !ShownIs(image, 60, 30); }));
    EXPECT_TRUE(ShownIs(image, 70, 30));
    ASSERT_TRUE(PaintUntil(image, [&] { return ShownIs(image, 80, 30); }));

    // A first drawing on its way when the element is resized comes, and is
    // shown until the one of the new size comes.
    env.Put(u"MODULE:\\app\\other.svg", Green("width=\"20\" height=\"20\""));
    CSpriteImage* fresh = Make(40, 30);
    fresh->SetProperty("src", "file://other.svg", 1);
    Paint(fresh);
    fresh->SetRect(0, 0, 50, 30);
    Paint(fresh);
    ASSERT_TRUE(PaintUntil(fresh, [&] { return Shown(fresh) != nullptr; }));
    EXPECT_TRUE(ShownIs(fresh, 40, 30));
    ASSERT_TRUE(PaintUntil(fresh, [&] { return ShownIs(fresh, 50, 30); }));
}

// "src_size" read as the picture is set, and after a resize, is the size
// it has once drawn, in every style: known from the document's root where
// that is plain (with no time to wait), else measured within the budget.
TEST_F(ImageAsideTest, TheSizeOfAPictureIsTheSizeItIsDrawnAtFromTheMomentItIsSet) {
    struct Style {
        const char* name;
        const char* set;     // at 60 x 50
        const char* resized;  // at 90 x 30
    } styles[] = {
        {"normal", "30x20", "30x20"},      {"maxsize", "60x40", "45x30"},
        {"autosize", "60x50", "90x30"},    {"minsize", "75x50", "90x60"},
        {"tile", "30x20", "30x20"},        {"center", "30x20", "30x20"},
        {"sudoku-auto", "60x50", "90x30"}, {"sudoku-tile", "60x50", "90x30"},
    };
    struct Document {
        const char* name;
        std::string text;
        bool (*spent)();
    } documents[] = {
        {"width and height", Green("width=\"30\" height=\"20\""), StopAtOnce},
        {"a view box", Green("viewBox=\"0 0 30 20\""), StopAtOnce},
        {"percentages and a view box",
         Green("width=\"100%\" height=\"100%\" viewBox=\"0 0 30 20\""), NeverStop},
    };
    int file = 0;
    for (const Document& d : documents) {
        Budget(d.spent);
        for (const Style& s : styles) {
            for (bool resize : {false, true}) {
                SCOPED_TRACE(std::string(d.name) + ", " + s.name + (resize ? ", resized" : ""));
                // A file of its own: no drawing of another case is shared.
                const std::string name = "p" + std::to_string(++file) + ".svg";
                env.Put(u"MODULE:\\app\\" + testsupport::Wide(name), d.text);
                CSpriteImage* image = Make(60, 50, s.name);
                image->SetProperty("src", ("file://" + name).c_str(), 1);
                if (resize) image->SetRect(0, 0, 90, 30);
                const std::string asked = SrcSize(image);
                EXPECT_EQ(asked, resize ? s.resized : s.set);
                EXPECT_EQ(Shown(image), nullptr) << "answered before the drawing came";
                ASSERT_TRUE(PaintUntil(image, [&] { return Shown(image) != nullptr; }));
                EXPECT_EQ(SrcSize(image), asked) << "once drawn";
            }
        }
    }
    // A picture set where another is shown answers for the new one.
    Budget(StopAtOnce);
    env.Put(u"MODULE:\\app\\wide.svg", Green("width=\"50\" height=\"10\""));
    CSpriteImage* image = Make(60, 50, "normal");
    image->SetProperty("src", "file://p1.svg", 1);
    ASSERT_TRUE(PaintUntil(image, [&] { return Shown(image) != nullptr; }));
    image->SetProperty("src", "file://wide.svg", 1);
    EXPECT_EQ(SrcSize(image), "50x10");
}

// A picture the codec failed on keeps its failure while its file stays as
// it was; written anew, or named again by "src", it is asked for again.
TEST_F(ImageAsideTest, AFailedPictureIsAskedForAgainWhenItsFileChangesOrItIsSetAgain) {
    const std::string broken = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" <<";
    const std::string good = Green("width=\"20\" height=\"20\"");
    const std::u16string path = u"MODULE:\\app\\late.svg";
    env.Put(path, broken);
    CSpriteImage* image = Make(20, 20);
    image->SetProperty("src", "file://late.svg", 1);
    auto failed = [&] {
        return image->m_shownObserver.pixmap && image->m_shownObserver.pixmap->IsFailed();
    };
    ASSERT_TRUE(PaintUntil(image, failed));
    EXPECT_TRUE(image->m_shownObserver.pixmap->IsKept());

    // The same bytes: still the failure it was.
    for (int i = 0; i < 3; ++i) Paint(image);
    EXPECT_TRUE(failed());

    // Written anew (another size): drawn.
    env.Put(path, good);
    ASSERT_TRUE(PaintUntil(image, [&] { return ShownIs(image, 20, 20); }));

    // A failure whose file is changed without a trace (its size and time as
    // they were) stays; "src" set again asks for it once more.
    env.Put(u"MODULE:\\app\\quiet.svg", broken + std::string(good.size() - broken.size(), ' '));
    CSpriteImage* quiet = Make(20, 20);
    quiet->SetProperty("src", "file://quiet.svg", 1);
    ASSERT_TRUE(PaintUntil(quiet, [&] {
        return quiet->m_shownObserver.pixmap && quiet->m_shownObserver.pixmap->IsFailed();
    }));
    const std::string real = RealPath(u"MODULE:\\app\\quiet.svg");
    struct stat was{};
    ASSERT_EQ(stat(real.c_str(), &was), 0);
    env.Put(u"MODULE:\\app\\quiet.svg", good);
    const timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, real.c_str(), times, 0), 0);
    for (int i = 0; i < 3; ++i) Paint(quiet);
    EXPECT_TRUE(quiet->m_shownObserver.pixmap->IsFailed());
    quiet->SetProperty("src", "file://quiet.svg", 1);
    ASSERT_TRUE(PaintUntil(quiet, [&] { return ShownIs(quiet, 20, 20); }));
}

// A picture refreshed after its document was replaced by another of the
// same length, 300 x 50 where it was 100 x 50, is measured again and drawn
// at its new size: a real file rewritten, or a package released and another
// of the same length mounted at its folder. Before, the package's entry
// kept its old measure (its path and length were as they were) and
// "src_size" answered 100x50.
TEST_F(ImageAsideTest, APictureReplacedByAnotherOfTheSameLengthIsMeasuredAgain) {
    Budget(NeverStop);
    auto document = [](int width) {
        return Green("width=\"" + std::to_string(width) + "\" height=\"50\"");
    };
    WChar package[kVfsPathUnits];
    ASSERT_TRUE(Vfs_ResolvePath(u"ORBITA:\\p.zip", package, kVfsPathUnits));
    const struct Case {
        const char* name;
        const char* src;
        std::function<bool(int width)> put;
    } cases[] = {
        {"a real file", "ORBITA:\\f\\a.svg",
         [&](int width) {
             env.Put(u"ORBITA:\\f\\a.svg", document(width));
             return true;
         }},
        {"a package's entry", "ORBITA:\\p\\a.svg",
         [&](int width) {
             MirrorImage_Release(package);
             const std::string before =
                 env.root.exists("p.zip") ? env.root.read("p.zip") : std::string();
             const bool made =
                 testsupport::RunPython(env.root, "import zipfile\n"
                                                  "with zipfile.ZipFile('p.zip', 'w') as z:\n"
                                                  "    z.writestr('a.svg', '" +
                                                      document(width) + "')\n") == 0;
             return made && (before.empty() || env.root.read("p.zip").size() == before.size()) &&
                    MirrorImage_Install(u"ORBITA:\\p.zip", nullptr, u"ORBITA:\\p\\", 1, 0) == 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.put(100));
        CSpriteImage* image = Make(60, 50, "normal");
        image->SetProperty("src", c.src, 1);
        ASSERT_TRUE(PaintUntil(image, [&] { return ShownIs(image, 100, 50); }));
        EXPECT_EQ(SrcSize(image), "100x50");
        ASSERT_TRUE(c.put(300));
        image->RefreshImage(1);
        EXPECT_TRUE(PaintUntil(image, [&] { return ShownIs(image, 300, 50); }));
        EXPECT_EQ(SrcSize(image), "300x50");
    }
    MirrorImage_Release(package);
}

TEST_F(ImageAsideTest, APngPictureUnderAnSvgNameIsDrawn) {
    env.Put(u"MODULE:\\app\\p.svg", ImageEnv::SolidPng(6, 4, 0xFF00FF00));
    CSpriteImage* image = Make(20, 20, "normal");
    image->SetProperty("src", "file://p.svg", 1);
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 6, 4}));
    EXPECT_EQ(SrcSize(image), "6x4");
}

}  // namespace
