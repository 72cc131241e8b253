#include "graphics/pixmap/pixmap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/codec_gif.h"
#include "graphics/codec/codec_jpeg.h"
#include "graphics/codec/codec_svg.h"
#include "graphics/codec/svg_worker_client.h"
#include "graphics/core/app_ledger.h"
#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap_man.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/files/mem_file.h"
#include "platform/text/base64.h"
#include "platform/text/str.h"
#include "support/fake_clock.h"
#include "support/image_fixtures.h"
#include "support/vfs_root.h"

namespace {

std::string Rgba(const Bitmap* b, int64_t x, int64_t y) {
    const uint8_t* p = b->pixels + y * Bitmap_Stride(b) + x * 4;
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]);
}

// Codecs registered as the engine does at start.
class PixmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Component_Init(), 1);
        RegisterCodecJpeg();
        RegisterSvgPlugin();
        RegisterGifPlugin();
    }
    void TearDown() override { Component_Shutdown(); }

    std::u16string Put(const std::string& name, const std::string& bytes) {
        root_.write(name, bytes);
        return u"ORBITA:\\" + testsupport::Wide(name);
    }
    std::string Jpeg(int width, int height) {
        std::unique_ptr<Bitmap, decltype(&Bitmap_Destroy)> b(Bitmap_CreateWithDepth(width, height, 32),
                                                             Bitmap_Destroy);
        Bitmap_Fill(b.get(), 0xFF0000FF, kBitmapFillColor | kBitmapFillAlpha);
        EXPECT_EQ(JpegCodec_Encode(b.get(), u"ORBITA:\\made.jpg", 90), 1);
        return root_.read("made.jpg");
    }
    testsupport::VfsRoot root_;
};

TEST_F(PixmapTest, CodecsAreAskedInOrderWithPngAsFallback) {
    struct Case {
        std::u16string path;
        const char16_t* codec;  // null: read by the PNG reader
        int64_t width;
    } cases[] = {
        {Put("a.png", testsupport::EncodeSolidPng(3, 2, 9, 8, 7)), nullptr, 3},
        {Put("photo.png", Jpeg(5, 4)), u"CodecJpeg", 5},  // by content, whatever the name
        {Put("b.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" height=\"2\"/>"),
         u"SvgPlugin", 6},
    };
    for (const Case& c : cases) {
        CPixmap pixmap(nullptr);
        const bool aside = c.codec && std::u16string(c.codec) == u"SvgPlugin";
        if (aside) {
            // Drawn aside: the first load leaves the pixmap drawing, and a
            // caller that needs the pixels waits for them.
            EXPECT_EQ(pixmap.Load(c.path.c_str(), 0, 0, 0), 0);
            EXPECT_TRUE(pixmap.IsDrawing());
            EXPECT_FALSE(pixmap.IsFailed());
            ASSERT_EQ(pixmap.LoadNow(c.path.c_str(), 0, 0, 0, nullptr), 1);
            EXPECT_FALSE(pixmap.IsDrawing());
        } else {
            ASSERT_EQ(pixmap.Load(c.path.c_str(), 0, 0, 0), 1)
                << testsupport::Narrow(c.path.c_str());
            EXPECT_EQ(pixmap.GetLoadCount(), 1);
        }
        EXPECT_EQ(pixmap.GetBitmap()->width, c.width);
        if (c.codec) {
            ASSERT_NE(pixmap.GetCodec(), nullptr);
            EXPECT_EQ(std::u16string(pixmap.GetCodec()->GetMold()->ObjectName()), c.codec);
        } else {
            EXPECT_EQ(pixmap.GetCodec(), nullptr);
        }
        EXPECT_EQ(std::u16string(pixmap.GetPath()), c.path);
    }
    // The size and fit reach the codec.
    CPixmap sized(nullptr);
    ASSERT_EQ(sized.LoadNow(cases[2].path.c_str(), 30, 30, 2, nullptr), 1);
    EXPECT_EQ(sized.GetBitmap()->width, 30);
    EXPECT_EQ(sized.GetBitmap()->height, 10);
    EXPECT_EQ(sized.GetFrameInfo(), -1);
}

// The JPEG codec's image is the bitmap it hands out: a blank picture made
// over it must not leave the codec holding the freed bitmap for the next load.
TEST_F(PixmapTest, ABlankPictureAfterAJpegLoadLetsTheNextLoadDecodeAgain) {
    const std::u16string path = Put("p.jpg", Jpeg(5, 4));
    CPixmap pixmap(nullptr);
    ASSERT_EQ(pixmap.Load(path.c_str(), 0, 0, 0), 1);
    ASSERT_EQ(pixmap.Create(3, 3), 1);
    EXPECT_EQ(pixmap.GetBitmap()->width, 3);
    ASSERT_EQ(pixmap.Load(path.c_str(), 0, 0, 0), 1);
    ASSERT_NE(pixmap.GetBitmap(), nullptr);
    EXPECT_EQ(pixmap.GetBitmap()->width, 5);
    EXPECT_EQ(pixmap.GetBitmap()->height, 4);
    const uint8_t* p = pixmap.GetBitmap()->pixels + 2 * Bitmap_Stride(pixmap.GetBitmap()) + 2 * 4;
    EXPECT_GT(p[2], 200) << Rgba(pixmap.GetBitmap(), 2, 2);  // the blue it was saved with
}

TEST_F(PixmapTest, AnimatedGifGivesAFrameEveryLoadUntilUnloaded) {
    testsupport::GifSpec gif;
    gif.frames = {testsupport::GifWhole(4, {1, 1, 1, 1}), testsupport::GifWhole(4, {2, 2, 2, 2})};
    gif.frames[1].delay = 7;
    std::u16string path = Put("anim.gif", testsupport::EncodeGif(gif));
    CPixmap pixmap(nullptr);
    ASSERT_EQ(pixmap.Load(path.c_str(), 0, 0, 0), 1);
    EXPECT_EQ(Rgba(pixmap.GetBitmap(), 0, 0), "255,0,0,255");
    EXPECT_EQ(pixmap.GetFrameInfo(), 60);
    // Every later load asks the held codec image for its next frame.
    ASSERT_EQ(pixmap.Load(nullptr, 0, 0, 0), 1);
    EXPECT_EQ(Rgba(pixmap.GetBitmap(), 0, 0), "0,255,0,255");
    EXPECT_EQ(pixmap.GetFrameInfo(), 70);
    ASSERT_EQ(pixmap.Load(nullptr, 0, 0, 0), 1);
    EXPECT_EQ(Rgba(pixmap.GetBitmap(), 0, 0), "255,0,0,255");
    EXPECT_EQ(pixmap.GetLoadCount(), 3);

    pixmap.Unload();
    EXPECT_EQ(pixmap.GetBitmap(), nullptr);
    EXPECT_EQ(pixmap.GetCodec(), nullptr);
    EXPECT_EQ(pixmap.GetFrameInfo(), 0);
    EXPECT_EQ(pixmap.GetLoadCount(), 0);
    ASSERT_EQ(pixmap.Load(nullptr, 0, 0, 0), 1);  // from the first frame again
    EXPECT_EQ(Rgba(pixmap.GetBitmap(), 0, 0), "255,0,0,255");
}

TEST_F(PixmapTest, DataAddressesAreDecodedThroughAShortLivedMemoryFile) {
    std::string png = testsupport::EncodeSolidPng(2, 2, 1, 2, 3);
    MemPtr<char> b64(Base64_Encode(png.data(), static_cast<int64_t>(png.size())));
    std::u16string address = u"data:image/png;base64," + testsupport::Wide(b64.get());
    CPixmap pixmap(nullptr);
    ASSERT_EQ(pixmap.Load(address.c_str(), 0, 0, 0), 1);
    EXPECT_EQ(Rgba(pixmap.GetBitmap(), 1, 1), "1,2,3,255");
    ASSERT_NE(pixmap.GetPath(), nullptr);
    EXPECT_EQ(std::u16string(pixmap.GetPath()).rfind(u"KTMEM://", 0), 0u);
    EXPECT_EQ(MemFile_Exists(pixmap.GetPath()), 0);  // gone once the load returned

    CPixmap broken(nullptr);
    EXPECT_EQ(broken.Load(u"data:image/png;abc", 0, 0, 0), 0);
    EXPECT_EQ(broken.Load(u"data:image/png;base64,", 0, 0, 0), 0);
    EXPECT_FALSE(broken.IsFailed());
}

// A failure the SVG codec keeps is of the file as it was: loaded again, it
// is the same failure at no cost; once the file was written anew, the
// picture is asked for again and drawn.
TEST_F(PixmapTest, AFailureTheCodecKeepsHoldsUntilItsFileIsWrittenAnew) {
    const std::string good =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" height=\"2\"><rect width=\"6\" "
        "height=\"2\" fill=\"#00ff00\"/></svg>";
    struct Case {
        const char* name;
        std::string broken;
    } cases[] = {
        {"refused before the renderer", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" <<"},
        {"refused by the renderer",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"2\"/>"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = Put("late" + std::to_string(++i) + ".svg", c.broken);
        CPixmap pixmap(nullptr);
        EXPECT_EQ(pixmap.LoadNow(path.c_str(), 0, 0, 0, nullptr), 0);
        EXPECT_TRUE(pixmap.IsFailed());
        EXPECT_TRUE(pixmap.IsKept());
        for (int load = 0; load < 3; ++load) {
            EXPECT_EQ(pixmap.Load(path.c_str(), 0, 0, 0), 0);
            EXPECT_TRUE(pixmap.IsFailed());
            EXPECT_FALSE(pixmap.IsDrawing()) << "asked of the worker again";
            EXPECT_EQ(SvgWorker_GetCounts().waiting, 0);
        }
        Put("late" + std::to_string(i) + ".svg", good);
        ASSERT_EQ(pixmap.LoadNow(path.c_str(), 0, 0, 0, nullptr), 1);
        EXPECT_EQ(pixmap.GetBitmap()->width, 6);
        EXPECT_EQ(Rgba(pixmap.GetBitmap(), 1, 1), "0,255,0,255");
    }
}

// A PNG picture under an SVG name is read as the PNG reader reads what no
// codec takes; what is neither stays the codec's kept failure.
TEST_F(PixmapTest, APngUnderAnSvgNameIsReadAsAPng) {
    const std::u16string png = Put("p.svg", testsupport::EncodeSolidPng(3, 2, 9, 8, 7));
    CPixmap pixmap(nullptr);
    ASSERT_EQ(pixmap.Load(png.c_str(), 0, 0, 0), 1);
    EXPECT_EQ(pixmap.GetBitmap()->width, 3);
    EXPECT_EQ(Rgba(pixmap.GetBitmap(), 0, 0), "9,8,7,255");
    EXPECT_FALSE(pixmap.IsFailed());
    const std::u16string junk = Put("q.svg", "neither a picture nor a document");
    CPixmap other(nullptr);
    // The worker reads it: what it answers is waited for.
    EXPECT_EQ(other.LoadNow(junk.c_str(), 0, 0, 0, nullptr), 0);
    EXPECT_TRUE(other.IsFailed());
    EXPECT_TRUE(other.IsKept());
}

bool StopAtOnce() { return true; }

// The size of a frame drawn aside is known before it comes, and is the
// size it comes at: a plain root says it even with no worker to measure
// the document; another document is measured, waited for.
TEST_F(PixmapTest, TheSizeOfAFrameDrawnAsideIsKnownBeforeItComes) {
    struct Mode {
        int64_t width, height, mode;
        const char* size;
    } modes[] = {
        {0, 0, 0, "40x20"}, {30, 30, 2, "30x15"}, {30, 30, 3, "60x30"},
        {25, 10, 1, "25x10"}, {30, 30, 0, "40x20"},
    };
    struct Document {
        const char* name;
        std::string root;
        bool plain;
    } documents[] = {
        {"width and height", "width=\"40\" height=\"20\"", true},
        {"a view box", "viewBox=\"0 0 40 20\"", true},
        {"percentages", "width=\"100%\" height=\"100%\" viewBox=\"0 0 40 20\"", false},
    };
    auto text = [](const Document& d, const std::string& mark) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + d.root +
               "><rect width=\"100%\" height=\"100%\"/><!-- " + mark + " --></svg>";
    };
    auto size = [](int64_t w, int64_t h) { return std::to_string(w) + "x" + std::to_string(h); };
    int file = 0;

    // No worker: it cannot start.
    SvgWorker_Stop();
    SvgWorker_SetProgram(root_.file("no-such-program").c_str());
    for (const Document& d : documents) {
        SCOPED_TRACE(std::string(d.name) + ", without a worker");
        const std::u16string path = Put("n" + std::to_string(++file) + ".svg", text(d, "alone"));
        CPixmap pixmap(nullptr);
        EXPECT_EQ(pixmap.Load(path.c_str(), 30, 30, 2), 0);
        ASSERT_TRUE(pixmap.IsDrawing());
        int64_t w = 0, h = 0;
        EXPECT_EQ(pixmap.AsideSize(30, 30, 2, StopAtOnce, &w, &h), d.plain ? 1 : 0);
        if (d.plain) EXPECT_EQ(size(w, h), "30x15");
    }
    SvgWorker_Stop();
    SvgWorker_SetProgram(nullptr);

    for (const Document& d : documents) {
        for (const Mode& m : modes) {
            SCOPED_TRACE(std::string(d.name) + ", " + m.size);
            const std::u16string path = Put("s" + std::to_string(++file) + ".svg", text(d, "drawn"));
            CPixmap pixmap(nullptr);
            EXPECT_EQ(pixmap.Load(path.c_str(), m.width, m.height, m.mode), 0);
            ASSERT_TRUE(pixmap.IsDrawing());
            int64_t w = 0, h = 0;
            ASSERT_EQ(pixmap.AsideSize(m.width, m.height, m.mode, nullptr, &w, &h), 1);
            EXPECT_EQ(size(w, h), m.size);
            ASSERT_EQ(pixmap.LoadNow(path.c_str(), m.width, m.height, m.mode, nullptr), 1);
            EXPECT_EQ(size(pixmap.GetBitmap()->width, pixmap.GetBitmap()->height), m.size);
            // Drawn, it is no longer asked about.
            EXPECT_EQ(pixmap.AsideSize(m.width, m.height, m.mode, nullptr, &w, &h), 0);
        }
    }
}

// A load that found no picture (a damaged PNG, a missing file) answers the
// same at once while the file stays as it was, without reading it: a whole
// picture put in its place under the same size and time is not seen. A
// change of the file's time, or a file that came, is read.
TEST_F(PixmapTest, APictureFoundWithoutOneIsNotReadAgainUntilItsFileChanges) {
    const std::string whole = testsupport::EncodeSolidPng(4, 4, 0, 255, 0);
    // The end of its data, the data's CRC and the closing chunk overwritten.
    std::string damaged = whole;
    damaged.replace(damaged.size() - 20, 20, 20, '\x5a');
    const std::u16string path = Put("d.png", damaged);
    const std::string real = root_.file("d.png");
    struct stat before{};
    ASSERT_EQ(stat(real.c_str(), &before), 0);
    auto sameTime = [&] {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, real.c_str(), times, 0), 0);
    };
    CPixmap pixmap(nullptr);
    EXPECT_EQ(pixmap.Load(path.c_str(), 0, 0, 0), 0);
    EXPECT_TRUE(pixmap.IsFailed());
    EXPECT_TRUE(pixmap.AwaitsFile());
    root_.write("d.png", whole);
    sameTime();
    for (int load = 0; load < 3; ++load) {
        EXPECT_EQ(pixmap.Load(path.c_str(), 0, 0, 0), 0) << "read again";
        EXPECT_TRUE(pixmap.IsFailed());
    }
    timespec later[2] = {before.st_atim, before.st_mtim};
    later[1].tv_sec += 5;
    ASSERT_EQ(utimensat(AT_FDCWD, real.c_str(), later, 0), 0);
    ASSERT_EQ(pixmap.Load(path.c_str(), 0, 0, 0), 1);
    EXPECT_FALSE(pixmap.IsFailed());
    EXPECT_FALSE(pixmap.AwaitsFile());
    EXPECT_EQ(pixmap.GetLoadCount(), 1) << "read as a first load";

    // Missing: not failed (a download may bring it), and read once it came.
    CPixmap missing(nullptr);
    EXPECT_EQ(missing.Load(u"ORBITA:\\late.png", 0, 0, 0), 0);
    EXPECT_FALSE(missing.IsFailed());
    EXPECT_TRUE(missing.AwaitsFile());
    EXPECT_EQ(missing.Load(u"ORBITA:\\late.png", 0, 0, 0), 0);
    Put("late.png", whole);
    EXPECT_EQ(missing.Load(u"ORBITA:\\late.png", 0, 0, 0), 1);

    // Unloaded, or asked for by another path, it is read anew.
    root_.write("d.png", damaged);
    sameTime();
    CPixmap again(nullptr);
    EXPECT_EQ(again.Load(path.c_str(), 0, 0, 0), 0);
    root_.write("d.png", whole);
    sameTime();
    again.Unload();
    EXPECT_EQ(again.Load(path.c_str(), 0, 0, 0), 1);
}

// The pixmaps that wait for their files are looked at between paints, a
// few a frame and each no more often than the manager's interval, in turn:
// a file written anew is found within a round, whatever the number of
// pixmaps waiting, and the pixmap is read again at its next load.
TEST_F(PixmapTest, PixmapsWaitingForTheirFilesAreLookedAtInTurn) {
    testsupport::FakeClock clock;
    CEngineState engine;
    CPixmapMan man(&engine);
    engine.m_pixmapMan = &man;
    constexpr int kWaiting = 50;
    std::vector<std::unique_ptr<CPixmap>> pixmaps;
    std::vector<std::u16string> paths;
    for (int i = 0; i < kWaiting; ++i) {
        paths.push_back(u"ORBITA:\\w" + testsupport::Wide(std::to_string(i)) + u".png");
        pixmaps.push_back(std::make_unique<CPixmap>(&engine));
        EXPECT_EQ(pixmaps.back()->Load(paths.back().c_str(), 0, 0, 0), 0);
    }
    EXPECT_EQ(man.Awaiting(), kWaiting);
    // Within the interval of their last reading nothing is looked at.
    clock.advance(CPixmapMan::kLookIntervalMs - 1);
    for (int i = 0; i < kWaiting; ++i) Put("w" + std::to_string(i) + ".png", "no picture");
    EXPECT_EQ(man.LookAgain(), 0);
    // Then a few a frame (16 ms), in turn, until every one was found.
    clock.advance(1);
    int64_t frames = 0, found = 0;
    while (found < kWaiting && frames < 1000) {
        const int changed = man.LookAgain();
        EXPECT_LE(changed, CPixmapMan::kLooksPerFrame);
        found += changed;
        ++frames;
        clock.advance(16);
    }
    EXPECT_EQ(found, kWaiting);
    EXPECT_EQ(frames, (kWaiting + CPixmapMan::kLooksPerFrame - 1) / CPixmapMan::kLooksPerFrame);
    EXPECT_EQ(man.Awaiting(), 0);
    // Each is read again at its next load: no picture in it, it waits again.
    for (int i = 0; i < kWaiting; ++i) {
        EXPECT_FALSE(pixmaps[i]->AwaitsFile());
        EXPECT_EQ(pixmaps[i]->Load(paths[i].c_str(), 0, 0, 0), 0);
        EXPECT_TRUE(pixmaps[i]->IsFailed());
    }
    EXPECT_EQ(man.Awaiting(), kWaiting);

    // One alone is looked at once an interval, not at every frame: written
    // just after a look, it is found only at the next one.
    pixmaps.resize(1);
    EXPECT_EQ(man.Awaiting(), 1);
    clock.advance(CPixmapMan::kLookIntervalMs);
    EXPECT_EQ(man.LookAgain(), 0);
    Put("w0.png", testsupport::EncodeSolidPng(2, 2, 1, 2, 3));
    int64_t waited = 0;
    while (man.LookAgain() == 0 && waited < 10 * CPixmapMan::kLookIntervalMs) {
        clock.advance(16);
        waited += 16;
    }
    EXPECT_GE(waited, CPixmapMan::kLookIntervalMs - 16);
    EXPECT_LE(waited, CPixmapMan::kLookIntervalMs + 16);
    EXPECT_EQ(pixmaps[0]->Load(paths[0].c_str(), 0, 0, 0), 1);
    EXPECT_EQ(man.Awaiting(), 0);
    // Gone, a pixmap leaves the ring.
    pixmaps.push_back(std::make_unique<CPixmap>(&engine));
    EXPECT_EQ(pixmaps.back()->Load(u"ORBITA:\\never.png", 0, 0, 0), 0);
    EXPECT_EQ(man.Awaiting(), 1);
    pixmaps.clear();
    EXPECT_EQ(man.Awaiting(), 0);
    EXPECT_EQ(man.LookAgain(), 0);
}

TEST_F(PixmapTest, FailedAndLoadingBits) {
    std::u16string junk = Put("junk.png", "not an image at all");
    std::u16string good = Put("good.png", testsupport::EncodeSolidPng(1, 1, 5, 5, 5));
    CPixmap pixmap(nullptr);
    EXPECT_EQ(pixmap.Load(u"ORBITA:\\missing.png", 0, 0, 0), 0);
    EXPECT_FALSE(pixmap.IsFailed());  // nothing there yet: a download may bring it
    EXPECT_EQ(pixmap.Load(junk.c_str(), 0, 0, 0), 0);
    EXPECT_TRUE(pixmap.IsFailed());
    ASSERT_EQ(pixmap.Load(good.c_str(), 0, 0, 0), 1);
    EXPECT_FALSE(pixmap.IsFailed());

    pixmap.SetLoading(true);
    EXPECT_EQ(pixmap.Load(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(pixmap.GetLoadCount(), 2);  // counted all the same (from good.png's first)
    pixmap.Unload();
    EXPECT_TRUE(pixmap.IsLoading());  // the loading bit outlives an unload
    pixmap.SetLoading(false);
    ASSERT_EQ(pixmap.Load(nullptr, 0, 0, 0), 1);
    EXPECT_EQ(pixmap.Load(junk.c_str(), 0, 0, 0), 0);
    EXPECT_EQ(pixmap.GetLoadCount(), 1);  // a different path starts counting again
}

// A picture that does not fit in its application's memory is no broken
// file: it is not marked failed, and the next load reads it once it fits
// (a GIF from its first frame again).
TEST_F(PixmapTest, APictureRefusedForRoomIsReadAgainNotFailed) {
    const uint64_t ceiling = AppLedger_Ceiling();
    AppLedger_SetCeiling(uint64_t{8} << 20);
    AppLedger_SetCurrent("pixmap-room");
    const int32_t app = AppLedger_Current();
    {
        AppLedgerScope acting(app);
        const std::u16string png = Put("big.png", testsupport::EncodeSolidPng(1024, 1024, 0, 9, 0));
        testsupport::GifSpec spec;
        spec.width = spec.height = 1024;
        spec.frames = {testsupport::GifWhole(1024, std::vector<uint8_t>(1024 * 1024, 2)),
                       testsupport::GifWhole(1024, std::vector<uint8_t>(1024 * 1024, 1))};
        const std::u16string gif = Put("big.gif", testsupport::EncodeGif(spec));
        for (const std::u16string& path : {png, gif}) {
            AppCharge hoard;
            ASSERT_TRUE(hoard.Set(uint64_t{6} << 20));
            CPixmap pixmap(nullptr);
            EXPECT_EQ(pixmap.Load(path.c_str(), 0, 0, 0), 0);
            EXPECT_TRUE(pixmap.IsNoRoom());
            EXPECT_FALSE(pixmap.IsFailed());
            hoard.Return();
            ASSERT_EQ(pixmap.Load(path.c_str(), 0, 0, 0), 1);
            EXPECT_FALSE(pixmap.IsNoRoom());
            EXPECT_EQ(pixmap.GetBitmap()->width, 1024);
            // A GIF starts again from its first frame (green).
            EXPECT_EQ(Rgba(pixmap.GetBitmap(), 0, 0), path == gif ? "0,255,0,255" : "0,9,0,255");
            pixmap.Unload();
        }
    }
    EXPECT_EQ(AppLedger_Bytes(app), 0u);
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
}

TEST_F(PixmapTest, LiveSetPurgeAndSkinChange) {
    CEngineState engine;
    CPixmapMan live(&engine);
    engine.m_pixmapMan = &live;
    std::u16string path = Put("p.png", testsupport::EncodeSolidPng(2, 2, 9, 9, 9));
    auto fromFile = std::make_unique<CPixmap>(&engine);
    auto inMemory = std::make_unique<CPixmap>(&engine);
    EXPECT_EQ(live.Count(), 2);
    ASSERT_EQ(fromFile->Load(path.c_str(), 0, 0, 0), 1);
    ASSERT_EQ(inMemory->Create(3, 3), 1);

    live.PurgeAll(1);
    EXPECT_NE(fromFile->GetBitmap(), nullptr);  // textures only
    live.ChangeSkin(0xFFFFFFFF, 0x102030, 0x304010);
    EXPECT_EQ(engine.m_colorizeValue, 0xFFFFFFFFu);
    EXPECT_EQ(engine.m_lowLevels, 0x102030u);
    EXPECT_EQ(engine.m_highLevels, 0x304010u);
    EXPECT_EQ(fromFile->GetBitmap(), nullptr);  // read again through the new filter
    EXPECT_NE(inMemory->GetBitmap(), nullptr);  // nothing to read it from: kept
    ASSERT_EQ(fromFile->Load(nullptr, 0, 0, 0), 1);

    fromFile.reset();
    EXPECT_EQ(live.Count(), 1);
    inMemory.reset();
    EXPECT_EQ(live.Count(), 0);
}

TEST(PixmapLevels, ActiveChannelsStretchTheirRange) {
    CEngineState engine;
    // R 0x10..0x30 and G 0x20..0x40 are ranges; B 0x30..0x10 is not.
    Pixmap_SetColorLevels(&engine, 0x102030, 0x304010);
    const uint8_t* red = Pixmap_GetLevelLUT(&engine, 0);
    ASSERT_NE(red, nullptr);
    EXPECT_NE(Pixmap_GetLevelLUT(&engine, 1), nullptr);
    EXPECT_EQ(Pixmap_GetLevelLUT(&engine, 2), nullptr);
    EXPECT_EQ(red[0x00], 0);
    EXPECT_EQ(red[0x10], 0);
    EXPECT_EQ(red[0x20], 128);
    EXPECT_EQ(red[0x30], 255);
    EXPECT_EQ(red[0xFF], 255);
    Pixmap_SetColorLevels(&engine, 0x101010, 0x101010);
    for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(Pixmap_GetLevelLUT(&engine, channel), nullptr);
    EXPECT_EQ(Pixmap_GetLevelLUT(nullptr, 0), nullptr);
    EXPECT_EQ(Pixmap_GetLevelLUT(&engine, 3), nullptr);
}

TEST_F(PixmapTest, ScaledCopiesAndPixelChanges) {
    std::u16string path = Put("p.png", testsupport::EncodeSolidPng(8, 4, 0, 0, 0));
    CPixmap pixmap(nullptr);
    ASSERT_EQ(pixmap.Load(path.c_str(), 0, 0, 0), 1);
    std::unique_ptr<CPixmap> scaled(pixmap.CreateScaled("p?resize", 4, 2, kScaleIndependent));
    ASSERT_NE(scaled, nullptr);
    EXPECT_TRUE(scaled->IsDerived());
    EXPECT_EQ(scaled->GetFlags() & kPixmapDerivedMask, kPixmapDerived + kScaleIndependent);
    EXPECT_EQ(std::u16string(scaled->GetPath()), u"p?resize");
    EXPECT_EQ(scaled->GetBitmap()->width, 4);
    EXPECT_EQ(scaled->CreateScaled("again", 2, 2, 0), nullptr);  // never a copy of a copy
    scaled->Purge(0);
    EXPECT_NE(scaled->GetBitmap(), nullptr);  // a derived image cannot be read again

    // Changed pixels stay the image, also for one read from a file.
    ASSERT_EQ(pixmap.Fill(0xFF00FF00, kBitmapFillColor | kBitmapFillAlpha), 1);
    ASSERT_NE(pixmap.GetBitmap(), nullptr);
    EXPECT_EQ(Rgba(pixmap.GetBitmap(), 7, 3), "0,255,0,255");
    std::unique_ptr<CPixmap> clone(pixmap.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetPath(), nullptr);
    ASSERT_EQ(pixmap.Blend(scaled.get()), 1);
    EXPECT_LE(pixmap.GetBitmap()->pixels[1], 2);  // green gone under the black copy
    CPixmap copy(nullptr);
    ASSERT_EQ(copy.CreateFromBitmap(clone->GetBitmap()), 1);
    EXPECT_EQ(Rgba(copy.GetBitmap(), 0, 0), "0,255,0,255");
    ASSERT_NE(copy.CopyRect(&pixmap, 2, 1, 3, 2, 1, nullptr), nullptr);
    EXPECT_EQ(copy.GetBitmap()->width, 3);
}

TEST_F(PixmapTest, SavingAsJpegAndPng) {
    CPixmap pixmap(nullptr);
    ASSERT_EQ(pixmap.Create(6, 4), 1);
    pixmap.Fill(0xFFFF0000, kBitmapFillColor | kBitmapFillAlpha);
    EXPECT_EQ(pixmap.SaveAsJpeg(u"ORBITA:\\s.jpg"), 1);
    EXPECT_EQ(Component_FindObject(u"CodecJpeg", nullptr), nullptr);  // its instance let go
    EXPECT_EQ(pixmap.SaveAsJpegOpt(u"ORBITA:\\t.jpg", 3, 2, kScaleIndependent, 50), 1);
    EXPECT_EQ(pixmap.SaveToFile(u"ORBITA:\\u.png"), 1);
    CPixmap back(nullptr);
    ASSERT_EQ(back.Load(u"ORBITA:\\t.jpg", 0, 0, 0), 1);
    EXPECT_EQ(back.GetBitmap()->width, 3);
    std::filesystem::create_directory(root_.file("dir.jpg"));
    EXPECT_EQ(pixmap.SaveAsJpeg(u"ORBITA:\\dir.jpg"), 0);
}

TEST_F(PixmapTest, ClipStretchAndMergeFiles) {
    Put("src.png", testsupport::EncodeSolidPng(40, 20, 10, 20, 30));
    // Scaled cuts have the size the bitmap scaler gives a 10 x 6 region.
    std::unique_ptr<Bitmap, decltype(&Bitmap_Destroy)> region(Bitmap_CreateWithDepth(10, 6, 32),
                                                              Bitmap_Destroy);
    auto scaledSize = [&](int64_t w, int64_t h) {
        std::unique_ptr<Bitmap, decltype(&Bitmap_Destroy)> s(
            Bitmap_Scale(region.get(), w, h, kScaleAllowGrow), Bitmap_Destroy);
        return std::make_pair(s->width, s->height);
    };
    auto half = scaledSize(5, 3), twice = scaledSize(20, 12);
    struct Case {
        double scale;
        int64_t rotation;
        int64_t width, height;
    } cases[] = {{1, 0, 10, 6},
                 {0.5, 0, half.first, half.second},
                 {0, 0, 10, 6},
                 {1, 90, 6, 10},
                 {2, 720, twice.first, twice.second}};
    EXPECT_LT(half.first, 10);
    EXPECT_GT(twice.first, 10);
    for (const Case& c : cases) {
        ASSERT_EQ(CPixmap::ClipStretchSaveFile(u"ORBITA:\\src.png", u"ORBITA:\\cut.png", 0, 4, 2,
                                               10, 6, c.rotation, c.scale),
                  1)
            << c.scale;
        CPixmap cut(nullptr);
        ASSERT_EQ(cut.Load(u"ORBITA:\\cut.png", 0, 0, 0), 1);
        EXPECT_EQ(cut.GetBitmap()->width, c.width) << c.scale << " " << c.rotation;
        EXPECT_EQ(cut.GetBitmap()->height, c.height) << c.scale << " " << c.rotation;
    }
    EXPECT_EQ(CPixmap::ClipStretchSaveFile(u"ORBITA:\\src.png", u"ORBITA:\\cut.jpg", 1, 0, 0, 8,
                                           8, 0, 1),
              1);
    EXPECT_EQ(CPixmap::ClipStretchSaveFile(u"ORBITA:\\none.png", u"ORBITA:\\x.png", 0, 0, 0, 8,
                                           8, 0, 1),
              0);
    std::filesystem::create_directory(root_.file("taken.png"));
    EXPECT_EQ(CPixmap::ClipStretchSaveFile(u"ORBITA:\\src.png", u"ORBITA:\\taken.png", 0, 0, 0,
                                           8, 8, 0, 1),
              0);  // a failed save is reported

    // Automatic placement: a third of the base, centred at five sixths.
    Put("base.png", testsupport::EncodeSolidPng(600, 300, 0, 0, 0));
    Put("over.png", testsupport::EncodeSolidPng(100, 100, 255, 255, 255));
    ASSERT_EQ(CPixmap::MergeFiles(u"ORBITA:\\base.png", u"ORBITA:\\over.png",
                                  u"ORBITA:\\merged.png", 0, 255, -1, -1, -1, -1),
              1);
    CPixmap merged(nullptr);
    ASSERT_EQ(merged.Load(u"ORBITA:\\merged.png", 0, 0, 0), 1);
    const Bitmap* m = merged.GetBitmap();
    auto white = [&](int64_t x, int64_t y) {
        return m->pixels[y * Bitmap_Stride(m) + x * 4] > 240;
    };
    EXPECT_FALSE(white(449, 250));
    EXPECT_TRUE(white(450, 200));
    EXPECT_TRUE(white(549, 299));
    EXPECT_FALSE(white(450, 199));
    EXPECT_FALSE(white(550, 250));
    EXPECT_EQ(CPixmap::MergeFiles(u"ORBITA:\\base.png", u"ORBITA:\\over.png",
                                  u"ORBITA:\\taken.png", 0, 255, 0, 0, 10, 10),
              0);
    EXPECT_EQ(CPixmap::MergeFiles(u"ORBITA:\\base.png", u"ORBITA:\\none.png",
                                  u"ORBITA:\\m2.png", 0, 255, 0, 0, 10, 10),
              0);
}

TEST_F(PixmapTest, MappedPathsAndOverlongOnes) {
    Put("app/src.png", testsupport::EncodeSolidPng(4, 4, 1, 1, 1));
    Pixmap_SetPathMapper([](const WChar* path, WChar* out, int64_t capacity) {
        if (WStr_NCmp(path, u"file://", 7) != 0) return 0;
        std::u16string mapped = u"ORBITA:\\app\\" + std::u16string(path + 7);
        if (static_cast<int64_t>(mapped.size()) >= capacity) return 0;
        WStr_Cpy(out, mapped.c_str());
        return 1;
    });
    EXPECT_EQ(CPixmap::ClipStretchSaveFile(u"file://src.png", u"file://out.png", 0, 0, 0, 2, 2, 0,
                                           1),
              1);
    EXPECT_TRUE(root_.exists("app/out.png"));
    Pixmap_SetPathMapper(nullptr);
    std::u16string huge = u"ORBITA:\\" + std::u16string(1100, u'a');
    EXPECT_EQ(CPixmap::ClipStretchSaveFile(huge.c_str(), u"ORBITA:\\y.png", 0, 0, 0, 2, 2, 0, 1),
              0);
}

}  // namespace
