#include "graphics/core/app_ledger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/core/app_maker.h"
#include "platform/base/mem.h"

namespace {

constexpr uint64_t kMb = uint64_t{1} << 20;

// Each test charges an application of its own name under a small ceiling,
// and leaves the ledger as it found it.
class AppLedgerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ceiling_ = AppLedger_Ceiling();
        AppLedger_SetCeiling(16 * kMb);
        AppLedger_SetCurrent(::testing::UnitTest::GetInstance()->current_test_info()->name());
        app_ = AppLedger_Current();
        ASSERT_GT(app_, 0);
    }
    void TearDown() override {
        EXPECT_EQ(AppLedger_Bytes(app_), 0u) << "a charge was not given back";
        AppLedger_SetCurrent(nullptr);
        AppLedger_SetCeiling(ceiling_);
    }
    uint64_t ceiling_ = 0;
    int32_t app_ = 0;
};

// A picture is charged to the application it is made for before its planes
// are allocated, and one that does not fit is not made at all.
TEST_F(AppLedgerTest, PicturesAreChargedWhereTheyAreMade) {
    Bitmap* fits = Bitmap_CreateWithDepth(1024, 1024, 32);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(AppLedger_Bytes(app_), 4 * kMb);
    // 8192 x 2048 takes 64 MB: more than the whole ceiling.
    EXPECT_EQ(Bitmap_CreateWithDepth(8192, 2048, 32), nullptr);
    EXPECT_EQ(AppLedger_Bytes(app_), 4 * kMb);
    // A copy is charged as a new picture; a 16-bit one with its alpha plane.
    Bitmap* copy = Bitmap_Clone(fits);
    ASSERT_NE(copy, nullptr);
    Bitmap* low = Bitmap_CreateWithDepth(1000, 1000, 16);
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(AppLedger_Bytes(app_), 8 * kMb + 2000 * 1000 + 1000 * 1000);
    Bitmap* last = Bitmap_CreateWithDepth(1024, 1024, 32);
    ASSERT_NE(last, nullptr);
    // Past what is left (the ceiling less the reserve for the page's script).
    EXPECT_EQ(Bitmap_Clone(fits), nullptr);
    EXPECT_EQ(AppLedger_Bytes(app_), 12 * kMb + 2000 * 1000 + 1000 * 1000);
    Bitmap_Destroy(last);
    Bitmap_Destroy(low);
    Bitmap_Destroy(copy);
    Bitmap_Destroy(fits);
}

// Work done for another application (an element of it being drawn) is
// charged to that one, and given back to it wherever the thing goes.
TEST_F(AppLedgerTest, AScopeNamesTheApplicationWorkIsDoneFor) {
    AppLedger_SetCurrent("other");
    const int32_t other = AppLedger_Current();
    AppLedger_SetCurrent(::testing::UnitTest::GetInstance()->current_test_info()->name());
    Bitmap* mine = Bitmap_CreateWithDepth(512, 512, 32);
    Bitmap* theirs = nullptr;
    {
        AppLedgerScope acting(other);
        EXPECT_EQ(AppLedger_Acting(), other);
        theirs = Bitmap_CreateWithDepth(256, 256, 32);
        {
            AppLedgerScope nobody(kAppReleased);
            Bitmap* none = Bitmap_CreateWithDepth(256, 256, 32);
            ASSERT_NE(none, nullptr);
            Bitmap_Destroy(none);
        }
        EXPECT_EQ(AppLedger_Acting(), other);
    }
    EXPECT_EQ(AppLedger_Acting(), app_);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(AppLedger_Bytes(app_), kMb);
    EXPECT_EQ(AppLedger_Bytes(other), 256 * 1024u);
    Bitmap_Destroy(theirs);
    EXPECT_EQ(AppLedger_Bytes(other), 0u);
    Bitmap_Destroy(mine);
}

// A charge may grow, shrink and move between applications; a growth that
// does not fit leaves it as it was. Charges come and go on other threads
// too (a request deleted by the network thread) without losing a byte.
TEST_F(AppLedgerTest, ChargesGrowShrinkAndComeBackFromAnyThread) {
    {
        AppCharge charge;
        ASSERT_TRUE(charge.Set(kMb));
        EXPECT_FALSE(charge.Set(16 * kMb));
        EXPECT_EQ(charge.Bytes(), kMb);
        EXPECT_EQ(AppLedger_Bytes(app_), kMb);
        ASSERT_TRUE(charge.Set(1000));
        EXPECT_EQ(AppLedger_Bytes(app_), 1000u);
        ASSERT_TRUE(charge.SetFor(kAppReleased, 1000));
        EXPECT_EQ(AppLedger_Bytes(app_), 0u);
        ASSERT_TRUE(charge.SetFor(app_, 2000));
        // Traded, each gives back what it now holds to whom it is owed.
        AppCharge other;
        ASSERT_TRUE(other.SetFor(kAppReleased, 500));
        charge.Exchange(&other);
        EXPECT_EQ(charge.Bytes(), 500u);
        EXPECT_EQ(charge.App(), kAppReleased);
        EXPECT_EQ(other.App(), app_);
        other.Return();
        EXPECT_EQ(AppLedger_Bytes(app_), 0u);
        charge.Exchange(&charge);
        EXPECT_EQ(charge.Bytes(), 500u);
    }
    EXPECT_EQ(AppLedger_Bytes(app_), 0u);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 20000; ++i) {
                AppCharge charge;
                ASSERT_TRUE(charge.SetFor(app_, 100));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
}

// A charge that does not fit asks for room before it fails, on the engine's
// thread only (the thread that named the room maker) and never from inside
// the room maker itself; a refusal is counted with what it wanted.
TEST_F(AppLedgerTest, AChargeAsksForRoomBeforeItFails) {
    static AppCharge* kept = nullptr;  // what a kept page would hold
    static int asked = 0;
    static bool nestedFitted = true;
    AppCharge held;
    ASSERT_TRUE(held.Set(12 * kMb));
    kept = &held;
    asked = 0;
    AppLedger_SetRoomMaker([](int32_t app, uint64_t bytes) {
        ++asked;
        // A charge made while room is made does not ask again.
        AppCharge nested;
        nestedFitted = nested.SetFor(app, 8 * kMb);
        kept->Return();
        return AppLedger_Fits(app, bytes);
    });
    const AppRefusals before = AppLedger_Refusals();

    // Another thread's charge fails as it is: nothing is released for it.
    bool otherFitted = true;
    std::thread([&] {
        AppCharge charge;
        otherFitted = charge.SetFor(app_, 8 * kMb);
    }).join();
    EXPECT_FALSE(otherFitted);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(AppLedger_Refusals().count, before.count);  // counted on its own thread

    {
        AppCharge charge;
        EXPECT_TRUE(charge.Set(8 * kMb));
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(nestedFitted);
        EXPECT_EQ(held.Bytes(), 0u);
        EXPECT_EQ(AppLedger_Refusals().count, before.count + 1);  // the nested one
        // Nothing left to release: refused, with what it wanted.
        EXPECT_FALSE(AppLedger_Charge(app_, 12 * kMb));
        EXPECT_EQ(asked, 2);
        const AppRefusals after = AppLedger_Refusals();
        EXPECT_EQ(after.count, before.count + 3);
        EXPECT_EQ(after.app, app_);
        EXPECT_EQ(after.bytes, 12 * kMb);
    }
    AppLedger_SetRoomMaker(nullptr);
    kept = nullptr;
}

// The ledger fills the allocator's charge hooks for the test's length only:
// the other suites of the program count what they charge themselves.
struct DefaultCharge {
    DefaultCharge() { AppLedger_ChargeAllocations(); }
    ~DefaultCharge() { Mem_SetChargeHooks(MemChargeHooks{}); }
};

// Charged by default: a block the engine allocates while a scope names an
// application (its page code, an element of it being drawn) is charged to
// it, as its size and header, and given back when freed on any thread; a
// scope of no application, MemNoCharge and the Uncharged flavour charge
// nobody; a default charge may pass the ceiling by its overdraft while the
// application keeps pages, never further: one that does not fit then fails
// the allocation.
TEST_F(AppLedgerTest, AllocationsInAnApplicationsScopeAreChargedToIt) {
    const DefaultCharge charged;
    void* outside = Mem_Alloc(1000);
    void* block = nullptr;
    void* uncharged = nullptr;
    {
        AppLedgerScope acting(app_);
        block = Mem_Alloc(1000);
        EXPECT_EQ(AppLedger_Bytes(app_), Mem_ChargedBytes(1000));
        {
            AppLedgerScope nobody(kAppReleased);
            void* none = Mem_Alloc(1000);
            Mem_Free(none);
        }
        {
            MemNoCharge own;
            uncharged = Mem_Alloc(1000);
        }
        uncharged = Mem_Realloc(uncharged, 4000);  // still nobody's
        EXPECT_EQ(AppLedger_Bytes(app_), Mem_ChargedBytes(1000));
        // Past the ceiling and its overdraft: refused, as exhaustion would be.
        const uint64_t overdraft = AppLedger_Ceiling() / kAppLedgerOverdraftShare;
        EXPECT_EQ(Mem_Alloc(AppLedger_Ceiling() + overdraft), nullptr);
        EXPECT_EQ(AppLedger_Bytes(app_), Mem_ChargedBytes(1000));
        // Within the overdraft, while the application keeps pages: made,
        // though no explicit charge fits then; with one page, refused.
        EXPECT_EQ(Mem_Alloc(AppLedger_Ceiling() - kAppLedgerReserve), nullptr);
        AppLedger_AddHolder(app_, 2);
        void* scratch = Mem_Alloc(AppLedger_Ceiling() - kAppLedgerReserve);
        AppLedger_AddHolder(app_, -2);
        ASSERT_NE(scratch, nullptr);
        EXPECT_FALSE(AppLedger_Fits(app_, 1));
        Mem_Free(scratch);
        EXPECT_EQ(AppLedger_Bytes(app_), Mem_ChargedBytes(1000));
    }
    EXPECT_EQ(AppLedger_Bytes(app_), Mem_ChargedBytes(1000));
    std::thread([&] { Mem_Free(block); }).join();
    EXPECT_EQ(AppLedger_Bytes(app_), 0u);
    Mem_Free(uncharged);
    Mem_Free(outside);
}

// The maker names who pays on the thread that named it, while no scope
// does; other threads' allocations are nobody's.
TEST_F(AppLedgerTest, TheMakerPaysOnItsOwnThread) {
    const DefaultCharge charged;
    const int32_t maker = AppLedger_SetMaker(app_);
    void* mine = Mem_Alloc(100);
    void* theirs = nullptr;
    std::thread([&] { theirs = Mem_Alloc(100); }).join();
    EXPECT_EQ(AppLedger_Bytes(app_), Mem_ChargedBytes(100));
    AppLedger_SetMaker(maker);
    void* after = Mem_Alloc(100);
    EXPECT_EQ(AppLedger_Bytes(app_), Mem_ChargedBytes(100));
    for (void* block : {mine, theirs, after}) Mem_Free(block);
}

// A block that outlives its application's slot (the slot taken by another
// name once the first held nothing on the ledger) is given back to nobody,
// never to the new application.
TEST_F(AppLedgerTest, ABlockOutlivingItsApplicationsSlotIsGivenBackToNobody) {
    const DefaultCharge charged;
    AppLedger_SetCurrent("short-lived");
    const int32_t gone = AppLedger_Current();
    void* block = nullptr;
    {
        AppLedgerScope acting(gone);
        block = Mem_Alloc(100);
    }
    // Its count cleared as if what it held had gone; new names take idle
    // slots, the lowest first: the ones below it are kept busy until a new
    // name lands on it.
    AppLedger_Uncharge(gone, Mem_ChargedBytes(100));
    std::vector<std::unique_ptr<AppCharge>> busy;
    int32_t newcomer = -1;
    for (int i = 0; i < 4096 && newcomer != gone; ++i) {
        AppLedger_SetCurrent(("newcomer" + std::to_string(i)).c_str());
        newcomer = AppLedger_Current();
        busy.push_back(std::make_unique<AppCharge>());
        ASSERT_TRUE(busy.back()->SetFor(newcomer, 1000));
    }
    ASSERT_EQ(newcomer, gone);
    Mem_Free(block);
    EXPECT_EQ(AppLedger_Bytes(newcomer), 1000u);
    busy.clear();
    AppLedger_SetCurrent(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// A name that a page of the application starts counts against the
// application's ceiling: what it holds is counted with the application's
// own, a charge past their sum is refused, and a name started from it counts
// there too. The name keeps a slot of its own, and a name started by the
// host has a ceiling of its own. Once the started name holds nothing, the
// host may start it afresh, with its own ceiling.
TEST_F(AppLedgerTest, NamesAPageStartsShareItsApplicationsCeiling) {
    AppCharge own;
    ASSERT_TRUE(own.SetFor(app_, 6 * kMb));
    AppLedger_StartFor("started-by-page", app_);
    const int32_t started = AppLedger_Current();
    EXPECT_NE(started, app_);
    EXPECT_EQ(AppLedger_Account(started), app_);
    {
        AppCharge first;
        ASSERT_TRUE(first.SetFor(started, 6 * kMb));
        EXPECT_EQ(AppLedger_Bytes(app_), 12 * kMb);
        EXPECT_EQ(AppLedger_Bytes(started), 12 * kMb);
        AppLedger_AddElements(started, 10);
        EXPECT_EQ(AppLedger_Elements(app_), 10);
        AppLedger_AddElements(started, -10);
        // A name started from the started one counts at the first ceiling.
        AppLedger_StartFor("started-again", started);
        const int32_t again = AppLedger_Current();
        EXPECT_EQ(AppLedger_Account(again), app_);
        AppCharge second;
        EXPECT_FALSE(second.SetFor(again, 6 * kMb));
        EXPECT_TRUE(second.SetFor(again, 2 * kMb));
        EXPECT_EQ(AppLedger_Bytes(app_), 14 * kMb);
        // The host's own start of a new name: a ceiling of its own.
        AppLedger_SetCurrent("started-by-host");
        const int32_t host = AppLedger_Current();
        EXPECT_EQ(AppLedger_Account(host), host);
        AppCharge third;
        EXPECT_TRUE(third.SetFor(host, 6 * kMb));
        EXPECT_EQ(AppLedger_Bytes(app_), 14 * kMb);
        // A name that holds something keeps the ceiling it counts against.
        AppLedger_SetCurrent("started-by-page");
        EXPECT_EQ(AppLedger_Account(started), app_);
    }
    // Holding nothing, it is started afresh by the host.
    AppLedger_SetCurrent("started-by-page");
    EXPECT_EQ(AppLedger_Current(), started);
    EXPECT_EQ(AppLedger_Account(started), started);
    EXPECT_EQ(AppLedger_Bytes(started), 0u);
    EXPECT_EQ(AppLedger_Bytes(app_), 6 * kMb);
    AppLedger_SetCurrent(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

}  // namespace
