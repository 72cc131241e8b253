// The image element without drawing: attributes, picture references, the
// loading states against a stand-in fetcher, the fade-in on a fake clock,
// shake and animated pictures, refreshing, copies and destruction.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/codec_gif.h"
#include "graphics/core/app_ledger.h"
#include "graphics/pixmap/pixmap.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "graphics/pixmap/resource_path.h"
#include "platform/base/host_notes.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/text/str.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites/image/sprite_image.h"
#include "sprites/image/sprite_image_sight.h"
#include "support/fake_sprite_script.h"
#include "support/image_env.h"
#include "support/image_fixtures.h"
#include "support/app_room.h"

namespace {

using testsupport::ImageEnv;
using testsupport::Narrow;

// Shows a null path as "<null>", so an expected absence can sit in the same table as paths.
std::u16string Text(const WChar* w) {
    return w ? std::u16string(w) : u"<null>";
}

// Gives the local cache path that a network address resolves to for the application "app". It is
// used as the expected location of fetched files.
std::u16string CachePath(const char* address) {
    CResourcePath resource(address, "app");
    return resource.GetLocalPath();
}

// The host's notes told while it lives (those told before forgotten) in
// notes(); the watch before it is back once it goes.
class HeardNotes {
public:
    // Notes told before this point are forgotten first, so only notes told while this object lives
    // are counted. The watch that was installed before is kept so the destructor can put it back.
    HeardNotes() {
        notes().clear();
        HostNotes_Forget();
        // The lambda has no captures and stores into the static list from notes(). Copying is
        // deleted, because each copy would restore the old watch again.
        before_ = HostNotes_SetWatch([](const char* text) { notes().push_back(text); });
    }
    ~HeardNotes() { HostNotes_SetWatch(before_); }
    HeardNotes(const HeardNotes&) = delete;
    HeardNotes& operator=(const HeardNotes&) = delete;
    static std::vector<std::string>& notes() {
        static std::vector<std::string> heard;
        return heard;
    }

private:
    HostNoteWatch before_{};
};

class ImageTest : public ::testing::Test {
protected:
    ImageTest() {
        page = new CBaseSprite(&env.state);
        page->AllocHandlerSlots();
        page->m_flags2 |= kSpritePageRoot;
        page->m_rect = CanvasRect{0, 0, 300, 480};
        env.state.m_pageRoot = page;
    }
    ~ImageTest() override {
        env.state.m_pageRoot = nullptr;
        delete page;
    }

    // Each image defaults to 40 x 30 at the origin and is a direct child of the page.
    CSpriteImage* Make(int64_t w = 40, int64_t h = 30) {
        auto* image = static_cast<CSpriteImage*>(CSpriteImage::Create(&env.state));
        image->m_rect = CanvasRect{0, 0, w, h};
        page->AddChild(image);
        return image;
    }
    // One paint's worth of loading: the source rectangle of what is drawn.
    CanvasRect Paint(CSpriteImage* image, CPixmap** drawn = nullptr) {
        // The source starts at -1 values, so a pixmap returned without a written rectangle would
        // show in the result. With no pixmap, an empty rectangle comes back, which tests check
        // through w == 0.
        CanvasRect source{-1, -1, -1, -1};
        CPixmap* pixmap = image->GetPixmap(&source);
        if (drawn) *drawn = pixmap;
        return pixmap ? source : CanvasRect{};
    }
    static std::string Set(CSpriteImage* image, const char* name, const char* value) {
        // Here the third argument is always 1, while the sight tests' Make() passes 0.
        return image->SetProperty(name, value, 1) ? "taken" : "refused";
    }
    static std::string Get(CSpriteImage* image, const char* name) {
        SpritePropertyValue v = image->GetProperty(name, 0);
        if (v.tag == 7) {
            if (!v.Utf8()) return "<none>";
            std::string text = v.Utf8();
            Mem_Free(v.Utf8());
            return text;
        }
        if (v.tag == 8) return std::to_string(v.value1) + "," + std::to_string(v.value2);
        if (v.tag == 1) return std::to_string(v.value1);
        return "<none>";
    }

    ImageEnv env;
    CBaseSprite* page = nullptr;
};

// ---- Construction and attributes ----

TEST_F(ImageTest, ANewImageIsVisibleFramedAndKeepsScaledCopiesWithoutAGLCanvas) {
    // The element is created by its tag through the class tables. The tables are freed before the
    // element is checked, so creation must not depend on them afterwards.
    ASSERT_EQ(BuildSpriteClassTables(), 1);
    std::unique_ptr<CBaseSprite> made(CreateSpriteByTag("image", &env.state));
    FreeSpriteClassTables();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClassInfo(), CSpriteImage::GetClassInfoStatic());
    CSpriteImage* image = Make();
    // The flag and state words are compared whole as their initial values.
    EXPECT_EQ(image->m_flags, 0x11u);
    EXPECT_EQ(image->m_imageState, 0x113000FFu);
    // Both the handler count and the number of allocated slots are 35.
    EXPECT_EQ(image->GetHandlerCount(), 35);
    EXPECT_EQ(image->GetHandlerSlotCount(), 35u);
    EXPECT_STREQ(image->GetTagName(), "image");
    EXPECT_EQ(image->IsKindOf("CSpriteImage"), 1);
    EXPECT_EQ(image->IsKindOf("CBaseSprite"), 1);
    EXPECT_EQ(Get(image, "style"), "normal");
    EXPECT_EQ(Get(image, "src"), "<none>");
    EXPECT_EQ(Get(image, "src_size"), "0,0");
}

TEST_F(ImageTest, AttributeValues) {
    CSpriteImage* image = Make();
    struct Case {
        const char* name;
        const char* value;
        const char* result;
        const char* getter;  // attribute read back, or null
        const char* expected;
    } cases[] = {
        {"style", "Center", "taken", "style", "center"},
        {"style", "sudoku-TILE", "taken", "style", "sudoku-tile"},
        {"style", "stretch", "refused", "style", "sudoku-tile"},
        {"style", "", "refused", "style", "sudoku-tile"},
        {"rotate", "45", "taken", "rotate", "45"},
        {"src", "", "refused", "src", "<none>"},
        {"dftsrc", "", "refused", nullptr, nullptr},
        {"disp", "FORCE", "taken", nullptr, nullptr},
        {"disp", "sometimes", "refused", nullptr, nullptr},
        {"src", "ORBITA:\\a.png", "taken", "src", "ORBITA:\\a.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Set(image, c.name, c.value), c.result) << c.name << "=" << c.value;
        if (c.getter) {
            EXPECT_EQ(Get(image, c.getter), c.expected) << c.name << "=" << c.value;
        }
    }
    EXPECT_EQ(image->GetDisp(), kImageDispForce);

    struct Alpha {
        const char* value;
        int alpha;
    } alphas[] = {{"300", 255}, {"-5", 0}, {"128", 128}};
    for (const Alpha& a : alphas) {
        Set(image, "alpha", a.value);
        EXPECT_EQ(image->GetAlpha(), a.alpha) << a.value;
    }
    Set(image, "bodyalpha", "257");
    // 257 keeps its low 8 bits: 257 - 256 = 1.
    EXPECT_EQ(image->GetBodyAlpha(), 1) << "low 8 bits";

    Set(image, "sudoku", "1,2,3,70000");
    // The fourth nine-piece value is stored in 16 bits, so 70000 is kept truncated to int16_t.
    EXPECT_EQ(image->m_sudoku[3], static_cast<int16_t>(70000));
    Set(image, "src_rect", "0,0,50,50");
    EXPECT_EQ(image->m_srcRect[2], 50);
    Set(image, "corner", "6,8");
    Set(image, "inverteffect", "120,30");
    EXPECT_EQ(image->m_corner[1], 8);
    EXPECT_EQ(image->m_reflection[0], 120);

    // The option names are matched in any case. Setting the list leaves out the double-tap option,
    // because it is not named.
    Set(image, "sightoption", "SmallImage,fly");
    EXPECT_FALSE(image->HasState(kImageOptDoubleTap));
    EXPECT_TRUE(image->HasState(kImageOptFly));
    EXPECT_TRUE(image->HasState(kImageOptSmallImage));

    Set(image, "dithereffect", "true");
    // Shake also marks the element active, so it receives ticks.
    EXPECT_TRUE(image->HasState(kImageShake));
    EXPECT_TRUE(image->m_flags & kSpriteFlagActive);
    Set(image, "alphaeffect", "1");
    // "alphaeffect" creates the fade record when on and frees it when off.
    EXPECT_NE(image->m_fade, nullptr);
    Set(image, "alphaeffect", "false");
    EXPECT_EQ(image->m_fade, nullptr);
    Set(image, "res_auto", "true");
    EXPECT_TRUE(image->m_releaseOnDestroy);

    Set(image, "OnSightMove", "moved");
    Set(image, "OnDbClick", "twice");
    EXPECT_STREQ(image->GetHandlerName(kHandlerOnSightMove), "moved");
    EXPECT_STREQ(image->GetHandlerName(kHandlerOnDbClick), "twice");
}

TEST_F(ImageTest, SightOnEnablesTheElementAndOffDiscardsTheRecord) {
    CSpriteImage* image = Make();
    // Pre-scaling starts on, and turning sight on switches it off.
    EXPECT_TRUE(image->HasState(kImagePreScale));
    Set(image, "sight", "true");
    ASSERT_NE(image->m_sight, nullptr);
    EXPECT_TRUE(image->m_flags & kSpriteFlagEnable);
    EXPECT_FALSE(image->HasState(kImagePreScale));
    SpriteImageSight* record = image->m_sight;
    Set(image, "sight", "1");
    EXPECT_EQ(image->m_sight, record) << "an unchanged value does nothing";
    Set(image, "sight", "false");
    EXPECT_EQ(image->m_sight, nullptr);
    // Turning sight off frees the record and clears the enabled flag.
    EXPECT_FALSE(image->m_flags & kSpriteFlagEnable);
}

// ---- Picture references ----

TEST_F(ImageTest, ReferencesResolveByTheirScheme) {
    env.Put(u"MODULE:\\app\\here.png", ImageEnv::SolidPng(2, 2, 0xFF00FF00));
    CSpriteImage* owner = Make();
    // The fake thumbnail service answers any id with this path while the string is non-empty.
    env.thumbnail = "ORBITA:\\thumbs\\t1.png";
    struct Case {
        const char* text;
        bool withOwner;
        const WChar* current;
        std::u16string expected;
    } cases[] = {
        {"file://here.png", false, nullptr, u"MODULE:\\app\\here.png"},
        {"FILE://here.png", true, nullptr, u"MODULE:\\app\\here.png"},
        {"file://here.png", true, u"MODULE:\\app\\here.png", u"<null>"},
        {"file://gone.png", false, nullptr, u"<null>"},
        {"file://gone.png", true, nullptr, u"MODULE:\\app\\gone.png"},
        {"http://host/p.png", true, nullptr, CachePath("http://host/p.png")},
        {"http://host/p.png", false, nullptr, u"<null>"},
        // Secure addresses are network addresses too, never local paths.
        {"HTTPS://host/p.png", true, nullptr, CachePath("HTTPS://host/p.png")},
        {"https://host/p.png", false, nullptr, u"<null>"},
        {"thumbnail://42", true, nullptr, u"ORBITA:\\thumbs\\t1.png"},
        {"thumbnail://42", false, nullptr, u"<null>"},
        {"ORBITA:\\x.png", false, nullptr, u"ORBITA:\\x.png"},
        {"ORBITA:\\x.png", false, u"ORBITA:\\x.png", u"<null>"},
        {"data:image/png;base64,AAAA", false, nullptr, u"data:image/png;base64,AAAA"},
    };
    for (const Case& c : cases) {
        MemPtr<WChar> path(
            CSpriteImage::ResolveImagePath(c.current, c.text, c.withOwner ? owner : nullptr, 0, 0));
        EXPECT_EQ(Text(path.get()), c.expected) << c.text << (c.withOwner ? " with owner" : "");
    }
    EXPECT_EQ(env.thumbnailAsks, (std::vector<std::string>{"42"}));
    env.thumbnail.clear();
    // An empty answer from the thumbnail service resolves to null.
    EXPECT_EQ(CSpriteImage::ResolveImagePath(nullptr, "thumbnail://7", owner, 0, 0), nullptr);
    EXPECT_TRUE(env.fetches.empty()) << "plain references are fetched when they are loaded";
}

TEST_F(ImageTest, AMissingRemoteDefaultPictureIsFetchedWhenAllowed) {
    CSpriteImage* image = Make();
    struct Case {
        int downloads;
        int force;
        size_t fetched;
    } cases[] = {{1, 0, 1}, {0, 0, 0}, {0, 1, 1}};
    for (const Case& c : cases) {
        env.fetches.clear();
        env.downloadImages = c.downloads;
        MemPtr<WChar> path(
            CSpriteImage::ResolveImagePath(nullptr, "http://host/d.png", image, c.force, 1));
        EXPECT_EQ(env.fetches.size(), c.fetched) << c.downloads << "/" << c.force;
        if (!env.fetches.empty()) {
            EXPECT_EQ(env.fetches[0].address, "http://host/d.png");
            // The fetch writes to the same local path that the resolve returned.
            EXPECT_EQ(env.fetches[0].localPath, Text(path.get()));
        }
    }
    env.fetches.clear();
    env.downloadImages = 1;
    env.Put(CachePath("http://host/d.png"), ImageEnv::SolidPng(1, 1, 0xFFFFFFFF));
    MemPtr<WChar> cached(CSpriteImage::ResolveImagePath(nullptr, "http://host/d.png", image, 1, 1));
    // Once the cache file exists, even a forced resolve of the default picture does not fetch.
    EXPECT_TRUE(env.fetches.empty()) << "a cached default is not fetched again";
}

// ---- Loading states ----

TEST_F(ImageTest, APictureShowsAndAReplacementWaitsForItsBitmap) {
    env.Put(u"MODULE:\\app\\a.png", ImageEnv::SolidPng(8, 6, 0xFFFF0000));
    CSpriteImage* image = Make();
    EXPECT_EQ(Paint(image).w, 0) << "no src: nothing";
    Set(image, "src", "file://a.png");
    // A new "src" becomes pending. The first paint that loads it makes it the shown picture and
    // clears the pending path.
    EXPECT_EQ(Text(image->m_pendingPath), u"MODULE:\\app\\a.png");
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 8, 6}));
    EXPECT_EQ(Text(image->m_shownPath), u"MODULE:\\app\\a.png");
    EXPECT_EQ(image->m_pendingPath, nullptr);
    EXPECT_EQ(Get(image, "src_size"), "8,6");

    Set(image, "src", "file://a.png");
    // Naming the picture already shown leaves nothing pending.
    EXPECT_EQ(image->m_pendingPath, nullptr) << "the shown picture again: nothing pending";

    Set(image, "src", "file://b.png");
    // While the replacement cannot load, the old picture keeps being drawn, and the new one stays
    // pending.
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 8, 6})) << "a keeps showing while b is missing";
    EXPECT_EQ(Text(image->m_pendingPath), u"MODULE:\\app\\b.png");
    env.Put(u"MODULE:\\app\\b.png", ImageEnv::SolidPng(3, 4, 0xFF0000FF));
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 3, 4}));
    EXPECT_EQ(Text(image->m_shownPath), u"MODULE:\\app\\b.png");
    EXPECT_EQ(env.state.m_pixmapPool->FindPixmap(u"MODULE:\\app\\a.png"), nullptr)
        << "the replaced picture went back to the cache (its last use)";
    EXPECT_EQ(image->m_pendingObserver.pixmap, nullptr);
    EXPECT_NE(image->m_shownObserver.pixmap, nullptr);
}

TEST_F(ImageTest, TheDefaultPictureStandsInAndTheFailurePictureShowsOnFailure) {
    env.Put(u"MODULE:\\app\\wait.png", ImageEnv::SolidPng(5, 5, 0xFF808080));
    env.Put(u"MODULE:\\app\\broken.png", "this is not a picture");
    env.Put(u"MODULE:\\app\\failed.png", ImageEnv::SolidPng(7, 7, 0xFFFF00FF));
    CSpriteImage* image = Make();
    Set(image, "dftsrc", "file://wait.png");
    Set(image, "src", "file://broken.png");
    // The broken file fails to decode, so the default picture is drawn and the load is marked
    // failed.
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 5, 5})) << "the default stands in";
    EXPECT_TRUE(image->HasState(kImageLoadFailed));
    // The failure picture is set for the whole state, not for one image, and is drawn in place of
    // a failed load.
    CSpriteImage::SetFailureImage(&env.state, "file://failed.png");
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 7, 7})) << "the failure picture";
    EXPECT_EQ(Text(image->m_shownPath), u"MODULE:\\app\\wait.png")
        << "the failure picture is never the shown one";
    env.Put(u"MODULE:\\app\\fine.png", ImageEnv::SolidPng(2, 3, 0xFF00FF00));
    Set(image, "src", "file://fine.png");
    // A new "src" clears the failed mark, and the picture loads normally.
    EXPECT_FALSE(image->HasState(kImageLoadFailed));
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 2, 3}));
    CSpriteImage::SetFailureImage(&env.state, "");
    Set(image, "src", "file://broken.png");
    // With the failure picture cleared by an empty path, a failed load keeps the last shown
    // picture.
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 2, 3})) << "no failure picture: the shown stays";
}

// The failure picture set anew with its application a given number of
// bytes short of where the engine's charges are refused, for every such
// number up to what the new path takes: it is the new picture, or the call
// answers false and the old one still shows; never none.
TEST_F(ImageTest, AFailurePictureWithoutRoomForItsPathLeavesTheOldOne) {
    env.Put(u"MODULE:\\app\\broken.png", "this is not a picture");
    env.Put(u"MODULE:\\app\\old.png", ImageEnv::SolidPng(7, 7, 0xFFFF00FF));
    // The 200-character name makes the new path large enough that the room left for it matters.
    const std::string name = "file://" + std::string(200, 'n') + ".png";
    env.Put(u"MODULE:\\app\\" + std::u16string(200, u'n') + u".png",
            ImageEnv::SolidPng(4, 4, 0xFF00FF00));
    CSpriteImage* image = Make();
    Set(image, "src", "file://broken.png");
    // The engine's default charge, as it runs pages, for this test only.
    struct Charged {
        // Charging is switched on with an 8 MB ceiling and a current application. The destructor
        // puts the old ceiling back, removes the charge hooks and clears the failure picture.
        Charged() {
            AppLedger_ChargeAllocations();
            AppLedger_SetCeiling(uint64_t{8} << 20);
            AppLedger_SetCurrent("failure-ceiling");
        }
        ~Charged() {
            AppLedger_SetCurrent(nullptr);
            AppLedger_SetCeiling(ceiling);
            Mem_SetChargeHooks(MemChargeHooks{});
            CSpriteImage::SetFailureImage(nullptr, nullptr);
        }
        const uint64_t ceiling = AppLedger_Ceiling();
    } charged;
    const int32_t app = AppLedger_Current();
    int set = 0, kept = 0;
    // 129 rooms, from 0 to 2048 bytes in steps of 16. Each starts with the old failure picture
    // set, so every attempt replaces the same thing.
    for (uint64_t room = 0; room <= 2048; room += 16) {
        SCOPED_TRACE(room);
        ASSERT_TRUE(CSpriteImage::SetFailureImage(&env.state, "file://old.png"));
        bool answer = false;
        {
            AppLedgerScope acting(app);
            testsupport::AppRoom at(app, room);
            // Only the new setting runs under the limited room; the paint that checks the result
            // runs after the scopes end.
            answer = CSpriteImage::SetFailureImage(&env.state, name.c_str());
        }
        if (answer) {
            ++set;
            EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 4, 4})) << "the new failure picture";
        } else {
            ++kept;
            EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 7, 7})) << "the old failure picture";
        }
    }
    // Both outcomes must occur: with too little room the set fails, and with enough it succeeds.
    EXPECT_GT(set, 0);
    EXPECT_GT(kept, 0);
}

TEST_F(ImageTest, ARemotePictureIsFetchedOnceThenShowsWhenItArrives) {
    CSpriteImage* image = Make();
    Set(image, "src", "http://host/pics/p.png");
    const std::u16string local = CachePath("http://host/pics/p.png");
    // Nothing is drawn until the picture arrives.
    EXPECT_EQ(Paint(image).w, 0);
    ASSERT_EQ(env.fetches.size(), 1u);
    EXPECT_EQ(env.fetches[0].element, image);
    EXPECT_EQ(env.fetches[0].address, "http://host/pics/p.png");
    EXPECT_EQ(env.fetches[0].localPath, local);
    // The fetch records the element, the address, the local path it writes to, and a value of 1.
    EXPECT_EQ(env.fetches[0].value, 1);
    Paint(image);
    Paint(image);
    // Further paints while the fetch is outstanding do not ask again.
    EXPECT_EQ(env.fetches.size(), 1u) << "asked once per path and load attempt";
    // Delivery writes the file to the cache path, and the next paint loads it.
    env.Deliver(local, ImageEnv::SolidPng(4, 4, 0xFF123456));
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 4, 4}));
}

// A remote picture whose fetch failed, an empty file left in the cache, is
// told once on the host's log and not fetched again while the page is
// drawn again; named again by "src", it is fetched again and shown.
TEST_F(ImageTest, AFetchThatFailedIsToldOnceAndAskedAgainWhenSrcNamesItAgain) {
    HeardNotes heard;
    // Counts the notes that start with the address and report the failed fetch.
    auto told = [] {
        int n = 0;
        for (const std::string& note : HeardNotes::notes())
            n += note.find("http://host/late.png: ") == 0 &&
                 note.find("could not be fetched") != std::string::npos;
        return n;
    };
    CSpriteImage* image = Make();
    Set(image, "src", "http://host/late.png");
    const std::u16string local = CachePath("http://host/late.png");
    Paint(image);
    ASSERT_EQ(env.fetches.size(), 1u);
    // The failed fetch leaves an empty file at the cache path.
    env.FetchFails(local, "");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Paint(image).w, 0);
    EXPECT_EQ(env.fetches.size(), 1u) << "fetched again while the page was drawn";
    // The failure is told once, not on every paint.
    EXPECT_EQ(told(), 1);
    Set(image, "src", "http://host/late.png");
    Paint(image);
    // Naming the same "src" again starts one more fetch to the same local path.
    ASSERT_EQ(env.fetches.size(), 2u) << "not fetched again once src named it again";
    EXPECT_EQ(env.fetches[1].localPath, local);
    env.Deliver(local, ImageEnv::SolidPng(4, 4, 0xFF00FF00));
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 4, 4}));
    // The successful second fetch adds no note.
    EXPECT_EQ(told(), 1);
}

// An empty file where a picture's cache file should be (emptied between
// runs: a fetch never writes one) holds no picture: it is a miss, fetched
// and shown without a note that the picture cannot be decoded. An empty
// file of the application itself is told as what it is. Before, the cache
// file was told as a picture that cannot be decoded, though it was then
// fetched and shown.
TEST_F(ImageTest, AnEmptiedCacheFileIsFetchedWithoutADecodeNote) {
    HeardNotes heard;
    const std::vector<std::string>& notes = HeardNotes::notes();
    const std::u16string local = CachePath("http://host/emptied.png");
    // An empty file already sits where the fetched picture would be cached.
    env.Put(local, "");
    CSpriteImage* image = Make();
    Set(image, "name", "fetched");
    Set(image, "src", "http://host/emptied.png");
    // The empty cache file counts as a miss, so it is fetched.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Paint(image).w, 0);
    ASSERT_EQ(env.fetches.size(), 1u);
    EXPECT_EQ(env.fetches[0].localPath, local);
    env.Deliver(local, ImageEnv::SolidPng(4, 4, 0xFF00FF00));
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 4, 4}));
    // No note at all is told for the emptied cache file.
    EXPECT_TRUE(notes.empty()) << notes[0];

    env.Put(u"ORBITA:\\empty.png", "");
    CSpriteImage* own = Make();
    Set(own, "name", "own");
    // A device path of the application's own that is empty is not fetched.
    Set(own, "src", "ORBITA:\\empty.png");
    Paint(own);
    Paint(own);
    EXPECT_EQ(env.fetches.size(), 1u);
    ASSERT_EQ(notes.size(), 1u);
    // The note names the element by its "name" attribute and says the file is empty.
    EXPECT_NE(notes[0].find("name=\"own\"> cannot be decoded: its file is empty"),
              std::string::npos)
        << notes[0];
}

TEST_F(ImageTest, AMissingFileOfARemotePageIsFetchedFromThePagesFolder) {
    // The page's data holds the base address the page was loaded from. The 22-character address
    // fits the 64 bytes allocated.
    Str_Cpy(page->m_data = static_cast<char*>(Mem_Alloc(64)), "http://host/apps/demo/");
    CSpriteImage* image = Make();
    Set(image, "src", "file://img/logo.png");
    // A local reference missing on the device resolves to the cache path of the base address plus
    // the relative path.
    const std::u16string local = CachePath("http://host/apps/demo/img/logo.png");
    EXPECT_EQ(Text(image->m_pendingPath), local);
    EXPECT_EQ(Paint(image).w, 0);
    ASSERT_EQ(env.fetches.size(), 1u);
    // The fetch asks for the joined address.
    EXPECT_EQ(env.fetches[0].address, "http://host/apps/demo/img/logo.png");
    EXPECT_EQ(env.fetches[0].localPath, local);
    env.Deliver(local, ImageEnv::SolidPng(6, 2, 0xFFABCDEF));
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 6, 2}));
}

TEST_F(ImageTest, WithDownloadsOffANormalImageWaitsAndAsksAgainLater) {
    env.downloadImages = 0;
    CSpriteImage* image = Make();
    Set(image, "src", "http://host/q.png");
    Paint(image);
    Paint(image);
    // With downloads off, paints do not fetch.
    EXPECT_TRUE(env.fetches.empty());
    env.downloadImages = 1;
    Paint(image);
    // The setting is read on each paint, so the next paint after it changes asks.
    EXPECT_EQ(env.fetches.size(), 1u) << "the next paint after the setting changed";
    env.Fail(CachePath("http://host/q.png"));
    Paint(image);
    // A failed fetch marks the load failed on the next paint.
    EXPECT_TRUE(image->HasState(kImageLoadFailed));

    env.fetches.clear();
    env.downloadImages = 0;
    CSpriteImage* forced = Make();
    // "disp" "force" makes the image fetch even with downloads off.
    Set(forced, "disp", "force");
    Set(forced, "src", "http://host/r.png");
    Paint(forced);
    EXPECT_EQ(env.fetches.size(), 1u) << "disp force fetches whatever the setting";
}

TEST_F(ImageTest, LargePicturesAreKeptAsScaledCopiesForTheirElement) {
    env.Put(u"MODULE:\\app\\big.png", ImageEnv::PatternPng(200, 160));
    CSpriteImage* a = Make(100, 80);
    Set(a, "style", "maxsize");
    Set(a, "src", "file://big.png");
    // The 200 x 160 picture is drawn from a copy scaled to the 100 x 80 element, so the source is
    // the copy's whole size.
    EXPECT_EQ(Paint(a), (CanvasRect{0, 0, 100, 80}));
    ASSERT_NE(a->m_shownObserver.pixmap, nullptr);
    EXPECT_TRUE(a->m_shownObserver.pixmap->IsDerived());
    // The scaled copy is cached under the picture's path with "?resize" appended, and the pixmap
    // is marked derived.
    CPixmap* copy = env.state.m_pixmapPool->FindPixmap(u"MODULE:\\app\\big.png?resize");
    EXPECT_EQ(copy, a->m_shownObserver.pixmap);

    CSpriteImage* b = Make(100, 80);
    Set(b, "style", "maxsize");
    Set(b, "src", "file://big.png");
    Paint(b);
    // A second element of the same size reuses the same cached copy.
    EXPECT_EQ(b->m_shownObserver.pixmap, copy) << "the same size takes the same copy";

    CSpriteImage* c = Make(120, 80);
    Set(c, "style", "maxsize");
    Set(c, "src", "file://big.png");
    // A 120 x 80 element gets no copy and draws the full 200 x 160 picture.
    EXPECT_EQ(Paint(c), (CanvasRect{0, 0, 200, 160})) << "another size draws the plain picture";

    CSpriteImage* small = Make(60, 60);  // 3600 pixels: not worth a copy
    Set(small, "style", "maxsize");
    Set(small, "src", "file://big.png");
    EXPECT_EQ(Paint(small), (CanvasRect{0, 0, 200, 160}));
}

TEST_F(ImageTest, VectorPicturesAreKeyedByElementSizeAndStyle) {
    CSpriteImage* image = Make(40, 30);
    Set(image, "style", "autosize");
    Set(image, "src", "ORBITA:\\v\\shape.SVG");
    Paint(image);
    // A vector picture is cached under its path followed by width, height and style number. Here
    // that is 40, 30 and 2 for autosize, and there is no entry under the bare path.
    EXPECT_NE(env.state.m_pixmapPool->FindPixmap(u"ORBITA:\\v\\shape.SVG-40-30-2"), nullptr);
    EXPECT_EQ(env.state.m_pixmapPool->FindPixmap(u"ORBITA:\\v\\shape.SVG"), nullptr);
    CPixmap* held = image->m_shownObserver.pixmap;
    image->SetRect(5, 5, 50, 30);
    // Resizing keeps the old pixmap until the next paint.
    EXPECT_EQ(image->m_shownObserver.pixmap, held) << "a resize alone lets nothing go";
    Paint(image);
    CPixmap* sized = env.state.m_pixmapPool->FindPixmap(u"ORBITA:\\v\\shape.SVG-50-30-2");
    EXPECT_NE(sized, nullptr) << "rasterised again at the new size";
    // The next paint rasterises at 50 x 30 and shows the new pixmap.
    EXPECT_EQ(image->m_shownObserver.pixmap, sized) << "nothing was drawn to show meanwhile";
}

// The picture an image shows comes to it by several ways (its first "src",
// a replacement once loaded, the default picture, a copy); whichever way, a
// resize rasterises a vector picture again and keeps any other.
TEST_F(ImageTest, AResizeRastersAgainOnlyAVectorPictureHoweverItCameToBeShown) {
    env.Put(u"MODULE:\\app\\flat.png", ImageEnv::SolidPng(4, 4, 0xFF00FF00));
    env.Put(u"MODULE:\\app\\shape.svg",
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
    // Paints, widens the image, paints again and answers whether it holds
    // its picture of the new size.
    auto drawnAgainOnResize = [&](CSpriteImage* image) {
        // The key is built from the shown path, the new width and height, and the style number,
        // matching the vector key format above. The picture counts as held if it is either the
        // shown or the pending pixmap.
        Paint(image);
        EXPECT_NE(image->m_shownObserver.pixmap, nullptr) << Narrow(image->m_shownPath);
        image->SetRect(image->m_rect.x, image->m_rect.y, image->m_rect.w + 10, image->m_rect.h);
        Paint(image);
        const std::u16string key = Text(image->m_shownPath) + u"-" +
                                   testsupport::Wide(std::to_string(image->m_rect.w)) + u"-" +
                                   testsupport::Wide(std::to_string(image->m_rect.h)) + u"-" +
                                   testsupport::Wide(std::to_string(image->GetStyle()));
        CPixmap* sized = env.state.m_pixmapPool->FindPixmap(key.c_str());
        return sized && (sized == image->m_shownObserver.pixmap ||
                         sized == image->m_pendingObserver.pixmap);
    };

    CSpriteImage* flat = Make();
    Set(flat, "src", "file://flat.png");
    EXPECT_FALSE(drawnAgainOnResize(flat)) << "first src, a plain picture";

    CSpriteImage* vector = Make();
    Set(vector, "src", "file://shape.svg");
    EXPECT_TRUE(drawnAgainOnResize(vector)) << "first src, a vector picture";
    // A clone of a vector image also rasterises again after a resize.
    std::unique_ptr<CSpriteImage> copy(static_cast<CSpriteImage*>(vector->Clone()));
    EXPECT_TRUE(drawnAgainOnResize(copy.get())) << "a copy of a vector image";

    Paint(vector);
    // After a plain picture replaces the vector one, a resize no longer rasterises.
    Set(vector, "src", "file://flat.png");
    Paint(vector);
    EXPECT_EQ(Text(vector->m_shownPath), u"MODULE:\\app\\flat.png");
    EXPECT_FALSE(drawnAgainOnResize(vector)) << "a plain picture replacing a vector one";

    CSpriteImage* standIn = Make();
    Set(standIn, "dftsrc", "file://shape.svg");
    // A vector default picture, with no "src" at all, is rasterised again too.
    EXPECT_TRUE(drawnAgainOnResize(standIn)) << "a vector default picture";
}

TEST_F(ImageTest, ASourceRectangleNarrowsThePictureAndAnEmptyOneDrawsNothing) {
    env.Put(u"MODULE:\\app\\wide.png", ImageEnv::PatternPng(200, 100));
    CSpriteImage* image = Make();
    // Pre-scaling is off, so the source is given in the picture's own 200 x 100 pixels.
    image->SetState(kImagePreScale, false);
    Set(image, "src", "file://wide.png");
    struct Case {
        const char* rect;
        CanvasRect expected;
    } cases[] = {
        {"0,0,50,50", {0, 0, 100, 50}},
        {"50,50,100,100", {100, 50, 100, 50}},
        {"0,0,0,50", {}},
        {"0,0,0,0", {0, 0, 200, 100}},
        {"120,0,50,50", {}},
    };
    for (const Case& c : cases) {
        Set(image, "src_rect", c.rect);
        EXPECT_EQ(Paint(image), c.expected) << c.rect;
    }
}

// ---- Fade, shake, animation ----

TEST_F(ImageTest, ANewPictureFadesInOver300Milliseconds) {
    env.Put(u"MODULE:\\app\\a.png", ImageEnv::SolidPng(2, 2, 0xFFFF0000));
    env.Put(u"MODULE:\\app\\dft.png", ImageEnv::SolidPng(2, 2, 0xFF00FF00));
    CSpriteImage* image = Make();
    Set(image, "alpha", "200");
    Set(image, "alphaeffect", "true");
    Set(image, "dftsrc", "file://dft.png");
    Paint(image);
    // The default picture shows at its full alpha of 200 without fading.
    EXPECT_EQ(image->UpdateAlphaEffect(), 200) << "the default picture never fades";
    Set(image, "src", "file://a.png");
    Paint(image);
    struct Step {
        int64_t advance;
        int64_t alpha;
    } steps[] = {{0, 50}, {150, 125}, {149, 199}, {1, 200}, {1000, 200}};
    for (const Step& s : steps) {
        env.clock.advance(s.advance);
        // The dirty rectangle is cleared before each step, so any paint a step asks for shows as a
        // non-empty rectangle.
        env.state.m_dirtyRect = CanvasRect{};
        EXPECT_EQ(image->UpdateAlphaEffect(), s.alpha) << "after " << s.advance;
    }
    EXPECT_TRUE(image->m_fade->word & kImageFadeFinished);
    env.state.m_dirtyRect = CanvasRect{};
    image->UpdateAlphaEffect();
    EXPECT_EQ(env.state.m_dirtyRect.w, 0) << "a finished fade paints no more";
    Set(image, "src", "file://dft.png");
    // Naming any "src", even the default's path, clears the fade word so the fade runs again.
    EXPECT_EQ(image->m_fade->word, 0u) << "a new src arms the fade again";
}

TEST_F(ImageTest, ShakePhaseStepsEvery80MillisecondsAndRepaintsShakingImages) {
    CSpriteImage* image = Make();
    Set(image, "dithereffect", "true");
    // The phase is held for the whole class, not per image, so each step is measured against the
    // previous call.
    uint32_t now = 100000;
    CSpriteImage::AdvanceDitherPhase(now);
    const int start = CSpriteImage::GetDitherPhase();
    CSpriteImage::AdvanceDitherPhase(now + 80);
    // The phase moves only after more than 80 ms, and it cycles through 4 values.
    EXPECT_EQ(CSpriteImage::GetDitherPhase(), start) << "exactly 80 ms is not enough";
    CSpriteImage::AdvanceDitherPhase(now + 81);
    EXPECT_EQ(CSpriteImage::GetDitherPhase(), (start + 1) % 4);
    env.state.m_dirtyRect = CanvasRect{};
    image->OnTick(now + 81);
    // A tick copies the class phase into the image's state bits and marks the image dirty when the
    // phase changed.
    EXPECT_EQ((image->m_imageState & kImageShakePhaseMask) >> kImageShakePhaseShift,
              static_cast<uint32_t>(CSpriteImage::GetDitherPhase()));
    EXPECT_NE(env.state.m_dirtyRect.w, 0);
    env.state.m_dirtyRect = CanvasRect{};
    image->OnTick(now + 82);
    EXPECT_EQ(env.state.m_dirtyRect.w, 0) << "the same phase paints nothing";
}

TEST_F(ImageTest, AnimatedPicturesStepToTheirNextFrameWhenDue) {
    // The component system and the GIF plugin must be up before a GIF can be decoded.
    ASSERT_EQ(Component_Init(), 1);
    RegisterGifPlugin();
    testsupport::GifSpec spec;
    spec.width = 2;
    spec.height = 1;
    testsupport::GifFrame first = testsupport::GifWhole(2, {1, 1});
    // GIF delays count hundredths of a second.
    first.delay = 10;  // 100 ms
    testsupport::GifFrame second = testsupport::GifWhole(2, {2, 2});
    second.delay = 10;
    spec.frames = {first, second};
    env.Put(u"MODULE:\\app\\anim.gif", testsupport::EncodeGif(spec));
    {
        CSpriteImage* image = Make();
        image->SetState(kImagePreScale, false);
        Set(image, "src", "file://anim.gif");
        CPixmap* drawn = nullptr;
        Paint(image, &drawn);
        ASSERT_NE(drawn, nullptr);
        // Reads the first byte of the first pixel of the decoded frame, so 255 versus 0 tells the
        // two frames apart.
        auto red = [&] { return drawn->GetBitmap()->pixels[0]; };
        EXPECT_EQ(red(), 255);
        EXPECT_NE(image->m_frameTime, 0u);
        EXPECT_TRUE(image->m_flags & kSpriteFlagActive);
        // m_frameTime holds the tick time at which the next frame is due.
        const uint32_t due = image->m_frameTime;
        // One millisecond early, the frame does not change.
        image->OnTick(due - 1);
        EXPECT_EQ(red(), 255);
        image->OnTick(due);
        EXPECT_EQ(red(), 0) << "the second frame is green";
        EXPECT_NE(image->m_frameTime, 0u);
        // The images are removed inside the block, before the pool is cleared and the codecs shut
        // down.
        page->RemoveAllChildren();
    }
    // Cached pictures close their codec images before the codecs go.
    env.state.m_pixmapPool->Clear();
    Component_Shutdown();
}

// ---- Refresh, copies, destruction ----

TEST_F(ImageTest, RefreshDeletesOnlyCachedDownloads) {
    const std::u16string cached = CachePath("http://host/c.png");
    env.Put(cached, ImageEnv::SolidPng(2, 2, 0xFF0000FF));
    env.Put(u"MODULE:\\app\\mine.png", ImageEnv::SolidPng(2, 2, 0xFF0000FF));
    env.Put(u"CACHE:\\app\\x.png", ImageEnv::SolidPng(2, 2, 0xFF0000FF));
    struct Case {
        std::u16string shown;
        bool deleted;
    } cases[] = {
        {cached, true},
        {u"MODULE:\\app\\mine.png", false},
        {u"CACHE:\\app\\x.png", true},
    };
    for (const Case& c : cases) {
        CSpriteImage* image = Make();
        const std::string src = Narrow(c.shown.c_str());
        Set(image, "src", src.c_str());
        Paint(image);
        ASSERT_NE(image->m_shownObserver.pixmap, nullptr) << src;
        // The paint flags are cleared first, so a full repaint asked for by the refresh shows.
        env.state.m_paintFlags = 0;
        image->RefreshImage(1);
        EXPECT_EQ(env.Exists(c.shown), !c.deleted) << src;
        // A refresh drops the shown pixmap whether or not the file was deleted.
        EXPECT_EQ(image->m_shownObserver.pixmap, nullptr) << src;
        EXPECT_TRUE(env.state.m_paintFlags & kPaintFullRepaint);
    }
    EXPECT_TRUE(env.Exists(u"MODULE:\\app\\mine.png"));
}

TEST_F(ImageTest, RefreshWithoutDeletingReadsThePictureAgain) {
    env.Put(u"MODULE:\\app\\r.png", ImageEnv::SolidPng(2, 2, 0xFFFF0000));
    CSpriteImage* image = Make();
    Set(image, "src", "file://r.png");
    Paint(image);
    env.Put(u"MODULE:\\app\\r.png", ImageEnv::SolidPng(5, 1, 0xFFFF0000));
    // Until a refresh, the cached 2 x 2 pixmap hides the changed file.
    EXPECT_EQ(Paint(image).w, 2) << "cached";
    image->RefreshImage(0);
    EXPECT_TRUE(env.Exists(u"MODULE:\\app\\r.png"));
    // A refresh without deleting keeps the file, and the next paint reads the new 5 x 1 picture.
    EXPECT_EQ(Paint(image), (CanvasRect{0, 0, 5, 1}));
}

TEST_F(ImageTest, ACopyTakesSettingsAndTextsButNoPictures) {
    env.Put(u"MODULE:\\app\\a.png", ImageEnv::SolidPng(2, 2, 0xFFFF0000));
    CSpriteImage* image = Make();
    Set(image, "src", "file://a.png");
    Set(image, "dftsrc", "ORBITA:\\d.png");
    Set(image, "style", "tile");
    Set(image, "rotate", "30");
    Set(image, "sudoku", "1,2,3,4");
    Set(image, "src_rect", "5,6,7,8");
    Set(image, "corner", "3,4");
    Set(image, "inverteffect", "9,10");
    Set(image, "alphaeffect", "1");
    Set(image, "sight", "1");
    Set(image, "res_auto", "1");
    Set(image, "OnDbClick", "twice");
    Paint(image);
    // The zoom and zoom box are changed after the paint, so the copy shows that neither is carried
    // over.
    image->m_sight->zoom = 2;
    image->m_zoomBox[2] = image->m_zoomBox[3] = 50;
    std::unique_ptr<CSpriteImage> copy(static_cast<CSpriteImage*>(image->Clone()));
    // The state word, geometry values and texts are copied, and the paths are copied into new
    // buffers, not shared.
    EXPECT_EQ(copy->m_imageState, image->m_imageState);
    EXPECT_EQ(copy->m_rotation, 30);
    EXPECT_EQ(copy->m_sudoku[3], 4);
    EXPECT_EQ(copy->m_srcRect[0], 5);
    EXPECT_EQ(copy->m_corner[1], 4);
    EXPECT_EQ(copy->m_reflection[1], 10);
    EXPECT_TRUE(copy->m_releaseOnDestroy);
    EXPECT_EQ(Text(copy->m_shownPath), u"MODULE:\\app\\a.png");
    EXPECT_NE(copy->m_shownPath, image->m_shownPath);
    EXPECT_EQ(Text(copy->m_defaultPath), u"ORBITA:\\d.png");
    EXPECT_EQ(Get(copy.get(), "src"), "file://a.png");
    ASSERT_NE(copy->m_fade, nullptr);
    // The fade and sight records are new ones; the sight record starts at zoom 0.
    EXPECT_NE(copy->m_fade, image->m_fade);
    ASSERT_NE(copy->m_sight, nullptr);
    EXPECT_EQ(copy->m_sight->zoom, 0) << "a fresh record";
    EXPECT_FALSE(copy->HasZoomBox());
    // No pixmap is shared with the copy.
    EXPECT_EQ(copy->m_shownObserver.pixmap, nullptr);
    EXPECT_STREQ(copy->GetHandlerName(kHandlerOnDbClick), "twice");
    Set(copy.get(), "src_rect", "0,0,0,0");
    // Once the source rectangle is cleared, the copy loads its own hold on the 2 x 2 picture.
    EXPECT_EQ(Paint(copy.get()), (CanvasRect{0, 0, 2, 2})) << "the copy loads its own hold";
}

TEST_F(ImageTest, DestructionReleasesOrLeavesPicturesForEviction) {
    env.Put(u"MODULE:\\app\\keep.png", ImageEnv::SolidPng(2, 2, 0xFFFF0000));
    env.Put(u"MODULE:\\app\\drop.png", ImageEnv::SolidPng(2, 2, 0xFFFF0000));
    CPixmapPool* pool = env.state.m_pixmapPool;
    CSpriteImage* keep = Make();
    Set(keep, "src", "file://keep.png");
    Paint(keep);
    CSpriteImage* drop = Make();
    Set(drop, "res_auto", "true");
    Set(drop, "src", "file://drop.png");
    Paint(drop);
    // Each painted image holds one observer in the pool, and removing the children releases both.
    EXPECT_EQ(pool->ObserverCount(), 2);
    page->RemoveAllChildren();
    EXPECT_EQ(pool->ObserverCount(), 0);
    EXPECT_NE(pool->FindPixmap(u"MODULE:\\app\\keep.png"), nullptr) << "cached for the next page";
    // The image with "res_auto" releases its picture from the pool when it is destroyed. The other
    // picture stays cached.
    EXPECT_EQ(pool->FindPixmap(u"MODULE:\\app\\drop.png"), nullptr);
    // Nobody holds it any more, so eviction may take it.
    pool->limit = 1;
    pool->keep = 0;
    pool->GetPixmap(u"MODULE:\\app\\other.png", nullptr);
    EXPECT_EQ(pool->FindPixmap(u"MODULE:\\app\\keep.png"), nullptr);
}

}  // namespace
