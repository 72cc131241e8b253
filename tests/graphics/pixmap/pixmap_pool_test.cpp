#include "graphics/pixmap/pixmap_pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "platform/text/base64.h"
#include "platform/text/md5.h"
#include "platform/text/str.h"
#include "support/fake_clock.h"
#include "support/image_fixtures.h"
#include "support/vfs_root.h"

namespace {

std::u16string PathOf(int i) { return u"ORBITA:\\img" + testsupport::Wide(std::to_string(i)) + u".png"; }

class PoolTest : public ::testing::Test {
protected:
    PoolTest() : pool_(&engine_) {}
    // n entries, one observer each, the i-th last used at start + i ms.
    void Fill(int n) {
        observers_.resize(n);
        for (int i = 0; i < n; ++i) {
            observers_[i] = std::make_unique<CPixmapObserver>();
            ASSERT_NE(pool_.GetPixmap(PathOf(i).c_str(), observers_[i].get()), nullptr) << i;
            clock_.advance(1);
        }
    }
    testsupport::FakeClock clock_;
    CEngineState engine_;
    CPixmapPool pool_;
    std::vector<std::unique_ptr<CPixmapObserver>> observers_;
};

TEST_F(PoolTest, SharedPathsCountTheirHolders) {
    EXPECT_EQ(pool_.limit, 80);
    EXPECT_EQ(pool_.keep, 50);
    CPixmapObserver a, b;
    CPixmap* first = pool_.GetPixmap(u"ORBITA:\\x.png", &a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetBitmap(), nullptr);  // the caller loads it
    EXPECT_EQ(pool_.GetPixmap(u"ORBITA:\\x.png", &b), first);
    EXPECT_EQ(a.pixmap, first);
    EXPECT_EQ(b.entry, a.entry);
    EXPECT_EQ(a.entry->useCount, 2);
    EXPECT_EQ(pool_.ObserverCount(), 2);
    EXPECT_EQ(pool_.FindPixmap(u"ORBITA:\\x.png"), first);
    EXPECT_EQ(a.entry->useCount, 2);  // finding counts nothing

    EXPECT_EQ(pool_.ReleasePixmap(u"ORBITA:\\x.png", &a), 1);
    EXPECT_EQ(a.pixmap, nullptr);
    EXPECT_EQ(pool_.FindPixmap(u"ORBITA:\\x.png"), first);
    EXPECT_EQ(pool_.ReleasePixmap(u"ORBITA:\\x.png", &b), 1);
    EXPECT_EQ(pool_.FindPixmap(u"ORBITA:\\x.png"), nullptr);
    EXPECT_EQ(pool_.Count(), 0);
    EXPECT_EQ(pool_.ObserverCount(), 0);

    // Without an observer, by the path.
    ASSERT_NE(pool_.GetPixmap(u"ORBITA:\\y.png", nullptr), nullptr);
    EXPECT_EQ(pool_.ReleasePixmap(u"ORBITA:\\y.png", nullptr), 1);
    EXPECT_EQ(pool_.ReleasePixmap(u"ORBITA:\\y.png", nullptr), 0);
    EXPECT_EQ(pool_.GetPixmap(u"", nullptr), nullptr);
    EXPECT_EQ(pool_.GetPixmap(nullptr, nullptr), nullptr);
}

TEST_F(PoolTest, EvictionDropsTheLeastRecentlyUsedHeldOnlyByObservers) {
    Fill(80);
    pool_.TouchPixmap(observers_[0].get());  // the oldest becomes the newest
    clock_.advance(1);
    CPixmapObserver fresh;
    ASSERT_NE(pool_.GetPixmap(u"ORBITA:\\new.png", &fresh), nullptr);
    EXPECT_EQ(pool_.Count(), 51);
    EXPECT_NE(observers_[0]->pixmap, nullptr);
    for (int i = 1; i <= 30; ++i) {
        EXPECT_EQ(observers_[i]->pixmap, nullptr) << i;  // emptied: its element asks again
        EXPECT_EQ(pool_.FindPixmap(PathOf(i).c_str()), nullptr) << i;
    }
    for (int i = 31; i < 80; ++i) EXPECT_NE(observers_[i]->pixmap, nullptr) << i;
    EXPECT_EQ(pool_.ObserverCount(), 51);
}

TEST_F(PoolTest, EvictionSparesPicturesHeldWithoutObserverOrDrawnThisPaint) {
    Fill(80);
    // Entry 0 is also held by a caller without an observer; its pointer must
    // stay good.
    CPixmap* heldRaw = pool_.GetPixmap(PathOf(0).c_str(), nullptr);
    pool_.TouchPixmap(observers_[0].get());
    clock_.advance(0);
    ASSERT_NE(heldRaw, nullptr);
    // The entry touched at the tick the paint began is in use by this paint.
    clock_.advance(5);
    uint32_t paintStart = Sys_GetTickMs();
    pool_.BeginPaint(paintStart);
    pool_.TouchPixmap(observers_[1].get());

    // Make entry 0 the oldest again (its raw hold keeps it regardless).
    observers_[0]->entry->lastUse = paintStart - 1000;
    CPixmapObserver fresh;
    ASSERT_NE(pool_.GetPixmap(u"ORBITA:\\new.png", &fresh), nullptr);
    EXPECT_EQ(pool_.FindPixmap(PathOf(0).c_str()), heldRaw);
    EXPECT_NE(observers_[0]->pixmap, nullptr);
    EXPECT_NE(observers_[1]->pixmap, nullptr);
    // The 30 oldest of the others went instead.
    for (int i = 2; i <= 31; ++i) EXPECT_EQ(observers_[i]->pixmap, nullptr) << i;
    EXPECT_NE(observers_[32]->pixmap, nullptr);
    EXPECT_EQ(pool_.Count(), 51);
    pool_.EndPaint();
}

// The cache is bounded by the bytes of its pictures as well as their
// number: a few large pictures weigh more than many small ones, so a miss
// evicts the least recently used while the pictures pass the byte limit.
TEST_F(PoolTest, PicturesPastTheByteLimitAreEvictedOldestFirst) {
    EXPECT_EQ(pool_.byteLimit, CPixmapPool::kDefaultByteLimit);
    pool_.byteLimit = uint64_t{10} << 20;  // two and a half pictures of 4 MB
    Fill(4);
    for (auto& observer : observers_) ASSERT_EQ(observer->pixmap->Create(1024, 1024), 1);
    EXPECT_EQ(pool_.Bytes(), uint64_t{16} << 20);  // grown past the limit since the last miss
    CPixmapObserver fresh;
    ASSERT_NE(pool_.GetPixmap(u"ORBITA:\\new.png", &fresh), nullptr);
    EXPECT_EQ(observers_[0]->pixmap, nullptr);
    EXPECT_EQ(observers_[1]->pixmap, nullptr);
    EXPECT_NE(observers_[2]->pixmap, nullptr);
    EXPECT_NE(observers_[3]->pixmap, nullptr);
    EXPECT_LE(pool_.Bytes(), pool_.byteLimit);
    EXPECT_EQ(pool_.Count(), 3);
}

TEST_F(PoolTest, AStaleReleaseNeverFreesAnotherHoldersPixmap) {
    Fill(80);
    CPixmapObserver fresh;
    ASSERT_NE(pool_.GetPixmap(u"ORBITA:\\new.png", &fresh), nullptr);  // evicts the 30 oldest, 0 to 29
    ASSERT_EQ(observers_[5]->pixmap, nullptr);

    // Another element takes the same path anew.
    CPixmapObserver other;
    CPixmap* theirs = pool_.GetPixmap(PathOf(5).c_str(), &other);
    ASSERT_NE(theirs, nullptr);
    // The first element releases what it no longer holds.
    EXPECT_EQ(pool_.ReleasePixmap(PathOf(5).c_str(), observers_[5].get()), 0);
    EXPECT_EQ(pool_.FindPixmap(PathOf(5).c_str()), theirs);
    EXPECT_EQ(other.pixmap, theirs);
    EXPECT_EQ(other.entry->useCount, 1);
    EXPECT_EQ(pool_.ReleasePixmap(PathOf(5).c_str(), &other), 1);
    EXPECT_EQ(pool_.FindPixmap(PathOf(5).c_str()), nullptr);
}

TEST_F(PoolTest, PaintBudgetForNewReads) {
    uint32_t start = Sys_GetTickMs();
    pool_.BeginPaint(start);
    clock_.advance(40);
    CPixmapObserver a, b, c;
    EXPECT_NE(pool_.GetPixmap(u"ORBITA:\\a.png", &a), nullptr);  // the first miss always loads
    EXPECT_EQ(pool_.GetPixmap(u"ORBITA:\\b.png", &b), nullptr);  // past 16 ms: refused
    EXPECT_EQ(engine_.m_paintFlags, kPaintDirty | kPaintFullRepaint);
    EXPECT_EQ(b.pixmap, nullptr);
    EXPECT_NE(pool_.GetPixmap(u"ORBITA:\\a.png", &c), nullptr);  // hits are never refused
    pool_.EndPaint();

    pool_.BeginPaint(Sys_GetTickMs());
    EXPECT_NE(pool_.GetPixmap(u"ORBITA:\\b.png", &b), nullptr);
    clock_.advance(16);
    EXPECT_EQ(pool_.GetPixmap(u"ORBITA:\\c.png", nullptr), nullptr);  // at the deadline
    pool_.EndPaint();
    pool_.BeginPaint(Sys_GetTickMs());
    pool_.GetPixmap(u"ORBITA:\\d.png", nullptr);
    clock_.advance(15);
    EXPECT_NE(pool_.GetPixmap(u"ORBITA:\\c.png", nullptr), nullptr);  // within the window
    pool_.EndPaint();

    // Outside a paint the budget is large.
    pool_.budget = 1;
    EXPECT_NE(pool_.GetPixmap(u"ORBITA:\\e.png", nullptr), nullptr);
    EXPECT_EQ(pool_.GetPixmap(u"ORBITA:\\f.png", nullptr), nullptr);
    pool_.EndPaint();
    EXPECT_EQ(pool_.budget, CPixmapPool::kIdleBudget);
}

// Opening a picture again in an entry made in an earlier paint (its file
// came later) takes a place of the paint's window as a miss does; the
// first opening of a new entry was paid for by its miss.
TEST_F(PoolTest, OpeningAnEntryMadeEarlierTakesAPlaceOfThePaintsWindow) {
    CPixmapObserver early[3];
    for (int i = 0; i < 3; ++i) {
        // Made and opened (their files missing) before the paint.
        ASSERT_NE(pool_.GetPixmap(PathOf(i).c_str(), &early[i]), nullptr);
        EXPECT_TRUE(pool_.AdmitOpen(&early[i]));
    }

    pool_.BeginPaint(Sys_GetTickMs());
    CPixmapObserver fresh;
    ASSERT_NE(pool_.GetPixmap(u"ORBITA:\new.png", &fresh), nullptr);  // the first place
    EXPECT_TRUE(pool_.AdmitOpen(&fresh)) << "its miss took its place";
    clock_.advance(20);
    engine_.m_paintFlags = 0;
    EXPECT_FALSE(pool_.AdmitOpen(&early[0])) << "the window is spent";
    EXPECT_EQ(engine_.m_paintFlags, kPaintDirty | kPaintFullRepaint);
    pool_.EndPaint();

    // The next paint opens it first; the others wait for their places.
    pool_.BeginPaint(Sys_GetTickMs());
    EXPECT_TRUE(pool_.AdmitOpen(&early[0]));
    EXPECT_TRUE(pool_.AdmitOpen(&early[1])) << "within 16 ms of the paint's start";
    clock_.advance(16);
    EXPECT_FALSE(pool_.AdmitOpen(&early[2]));
    pool_.EndPaint();
    // Outside a paint nothing is refused.
    EXPECT_TRUE(pool_.AdmitOpen(&early[2]));
    for (CPixmapObserver& o : early) pool_.ReleasePixmap(nullptr, &o);
    pool_.ReleasePixmap(nullptr, &fresh);
}

TEST_F(PoolTest, DataAddressesAndLongPaths) {
    testsupport::VfsRoot root;
    std::string png = testsupport::EncodeSolidPng(2, 2, 4, 5, 6);
    MemPtr<char> b64(Base64_Encode(png.data(), static_cast<int64_t>(png.size())));
    std::u16string address = u"data:image/png;base64," + testsupport::Wide(b64.get());
    CPixmapObserver observer;
    CPixmap* pixmap = pool_.GetPixmap(address.c_str(), &observer);
    ASSERT_NE(pixmap, nullptr);
    ASSERT_EQ(pixmap->Load(address.c_str(), 0, 0, 0), 1);

    // Keyed by the MD5 of the address's UTF-16 units, low byte first.
    unsigned char digest[16];
    ASSERT_EQ(Md5_Buffer(address.data(), static_cast<int64_t>(address.size() * 2), digest), 1);
    char hex[33];
    Str_HexEncode(digest, 16, hex);
    EXPECT_STREQ(observer.entry->key, hex);
    EXPECT_EQ(pool_.FindPixmap(address.c_str()), pixmap);

    // A resized copy of it is stored under its digest too, and gives back the
    // plain picture's use.
    CPixmap* scaled = pool_.GetResized(address.c_str(), 1, 1, 0, &observer);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(std::u16string(scaled->GetPath()), testsupport::Wide(std::string(hex) + "?resize"));
    EXPECT_EQ(pool_.FindPixmap(address.c_str()), nullptr);
    EXPECT_EQ(pool_.Count(), 1);
    EXPECT_EQ(pool_.ReleasePixmap(scaled->GetPath(), &observer), 1);
    EXPECT_EQ(pool_.Count(), 0);

    // Paths longer than a key are keyed by their digest, never cut to a
    // shared prefix: the longest path that fits keeps its own text.
    auto digestOf = [](const std::u16string& path) {
        unsigned char sum[16];
        EXPECT_EQ(Md5_Buffer(path.data(), static_cast<int64_t>(path.size() * 2), sum), 1);
        char text[33];
        Str_HexEncode(sum, 16, text);
        return std::string(text);
    };
    std::u16string longest = u"ORBITA:\\" + std::u16string(CPixmapPool::kMaxKeyBytes - 8, u'a');
    std::u16string tooLong = longest + u"b";
    std::u16string tooLongToo = longest + u"c";
    std::u16string wide = u"ORBITA:\\" + std::u16string(200, u'\u4e2d');  // 3 bytes each
    const struct {
        const std::u16string* path;
        std::string key;
    } cases[] = {
        {&longest, testsupport::Narrow(longest.c_str())},
        {&tooLong, digestOf(tooLong)},
        {&tooLongToo, digestOf(tooLongToo)},
        {&wide, digestOf(wide)},
    };
    for (const auto& c : cases) {
        CPixmapObserver held;
        CPixmap* got = pool_.GetPixmap(c.path->c_str(), &held);
        ASSERT_NE(got, nullptr) << c.key;
        EXPECT_EQ(std::string(held.entry->key), c.key);
        EXPECT_EQ(pool_.FindPixmap(c.path->c_str()), got);
        EXPECT_EQ(pool_.ReleasePixmap(c.path->c_str(), &held), 1);
    }
}

TEST_F(PoolTest, ResizedCopies) {
    testsupport::VfsRoot root;
    root.write("big.png", testsupport::EncodeSolidPng(8, 8, 1, 2, 3));
    CPixmapObserver observer, other;
    CPixmap* plain = pool_.GetPixmap(u"ORBITA:\\big.png", &observer);
    pool_.GetPixmap(u"ORBITA:\\big.png", &other);
    EXPECT_EQ(pool_.GetResized(u"ORBITA:\\big.png", 4, 4, 0, &observer), nullptr);  // not loaded
    ASSERT_EQ(plain->Load(u"ORBITA:\\big.png", 0, 0, 0), 1);

    CPixmap* scaled = pool_.GetResized(u"ORBITA:\\big.png", 4, 4, 0, &observer);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(observer.pixmap, scaled);
    EXPECT_EQ(scaled->GetBitmap()->width, 4);
    EXPECT_EQ(pool_.FindPixmap(u"ORBITA:\\big.png?resize"), scaled);
    EXPECT_EQ(other.entry->useCount, 1);  // the plain picture stays for the other holder
    EXPECT_EQ(pool_.GetResized(u"ORBITA:\\big.png", 4, 4, 0, &other), nullptr);  // exists
    EXPECT_EQ(pool_.GetResized(u"ORBITA:\\big.png", 4, 4, 0, &observer), nullptr);  // derived
    EXPECT_EQ(pool_.ObserverCount(), 2);

    std::u16string longPath = u"ORBITA:\\" + std::u16string(500, u'a');
    CPixmapObserver longObserver;
    CPixmap* longPlain = pool_.GetPixmap(longPath.c_str(), &longObserver);
    ASSERT_NE(longPlain, nullptr);
    longPlain->Create(8, 8);
    // The path and the suffix together are too long for a key: the copy is
    // keyed by the path's digest and the suffix.
    CPixmap* longScaled = pool_.GetResized(longPath.c_str(), 4, 4, 0, &longObserver);
    ASSERT_NE(longScaled, nullptr);
    EXPECT_EQ(longObserver.pixmap, longScaled);
    EXPECT_EQ(std::string(longObserver.entry->key).size(), 32u + 7u);
    EXPECT_EQ(std::string(longObserver.entry->key).substr(32), "?resize");
    pool_.Clear();
    EXPECT_EQ(pool_.Count(), 0);
    EXPECT_EQ(pool_.ObserverCount(), 0);
}

// The observer list is kept per entry: holders come and go in any order,
// an evicted entry empties exactly its own holders, and a cleared pool
// forgets every listing without touching the observers, which may be gone.
TEST_F(PoolTest, HoldersOfOneEntryComeAndGoInAnyOrder) {
    std::vector<std::unique_ptr<CPixmapObserver>> many(300);
    for (auto& o : many) {
        o = std::make_unique<CPixmapObserver>();
        ASSERT_NE(pool_.GetPixmap(u"ORBITA:\\shared.png", o.get()), nullptr);
    }
    EXPECT_EQ(pool_.ObserverCount(), 300);
    EXPECT_EQ(many[0]->entry->useCount, 300);
    // Detach from the middle, release from both ends, move one to another.
    for (int i = 100; i < 200; ++i) pool_.DetachObserver(many[i].get());
    EXPECT_EQ(pool_.ReleasePixmap(nullptr, many[0].get()), 1);
    EXPECT_EQ(pool_.ReleasePixmap(nullptr, many[299].get()), 1);
    CPixmapObserver moved;
    pool_.MoveObserver(many[50].get(), &moved);
    EXPECT_EQ(many[50]->pixmap, nullptr);
    EXPECT_NE(moved.pixmap, nullptr);
    EXPECT_EQ(pool_.ObserverCount(), 198);
    EXPECT_EQ(moved.entry->useCount, 298);  // detaching keeps the use counted
    // Detaching twice, or an observer never listed, changes nothing.
    pool_.DetachObserver(many[150].get());
    CPixmapObserver stranger;
    pool_.DetachObserver(&stranger);
    EXPECT_EQ(pool_.ObserverCount(), 198);
    // Asking again with a listed observer lists it once.
    pool_.GetPixmap(u"ORBITA:\\shared.png", many[1].get());
    EXPECT_EQ(pool_.ObserverCount(), 198);
    // A listed observer taking another path moves to that entry's holders.
    ASSERT_NE(pool_.GetPixmap(u"ORBITA:\\other.png", many[2].get()), nullptr);
    EXPECT_EQ(pool_.ObserverCount(), 198);
    EXPECT_EQ(pool_.ReleasePixmap(nullptr, many[2].get()), 1);
    EXPECT_EQ(pool_.FindPixmap(u"ORBITA:\\other.png"), nullptr);
    EXPECT_EQ(pool_.ObserverCount(), 197);

    // After a clear the old listings count for nothing, also for observers
    // that were destroyed meanwhile.
    many.clear();
    pool_.Clear();
    EXPECT_EQ(pool_.ObserverCount(), 0);
    EXPECT_EQ(pool_.ReleasePixmap(nullptr, &moved), 0);
    ASSERT_NE(pool_.GetPixmap(u"ORBITA:\\keeper.png", &moved), nullptr);
    EXPECT_EQ(pool_.ObserverCount(), 1);
    EXPECT_EQ(moved.entry->useCount, 1);
    // A copy of a holder is not listed: only the original is.
    CPixmapObserver copy(moved);
    EXPECT_EQ(copy.pixmap, moved.pixmap);
    pool_.DetachObserver(&copy);
    EXPECT_EQ(pool_.ObserverCount(), 1);
    EXPECT_NE(moved.pixmap, nullptr);
    EXPECT_EQ(pool_.ReleasePixmap(nullptr, &moved), 1);
    EXPECT_EQ(pool_.Count(), 0);
    EXPECT_EQ(pool_.ObserverCount(), 0);
}

TEST_F(PoolTest, EvictionEmptiesExactlyTheHoldersOfTheEvictedEntries) {
    std::vector<std::unique_ptr<CPixmapObserver>> shared(20);
    for (auto& o : shared) {
        o = std::make_unique<CPixmapObserver>();
        pool_.GetPixmap(u"ORBITA:\\shared.png", o.get());
    }
    CPixmapObserver single, keeper;
    pool_.GetPixmap(u"ORBITA:\\single.png", &single);
    clock_.advance(10);
    pool_.GetPixmap(u"ORBITA:\\keeper.png", &keeper);
    clock_.advance(10);
    pool_.limit = 3;
    pool_.keep = 1;
    CPixmapObserver newcomer;
    ASSERT_NE(pool_.GetPixmap(u"ORBITA:\\newcomer.png", &newcomer), nullptr);
    for (auto& o : shared) {
        EXPECT_EQ(o->pixmap, nullptr);
        EXPECT_EQ(o->entry, nullptr);
    }
    EXPECT_EQ(single.pixmap, nullptr);
    EXPECT_NE(keeper.pixmap, nullptr);
    EXPECT_NE(newcomer.pixmap, nullptr);
    EXPECT_EQ(pool_.Count(), 2);
    EXPECT_EQ(pool_.ObserverCount(), 2);
    // The emptied holders hold nothing to give back.
    EXPECT_EQ(pool_.ReleasePixmap(nullptr, shared[3].get()), 0);
    EXPECT_EQ(pool_.ObserverCount(), 2);
}

}  // namespace
