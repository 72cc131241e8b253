#include "graphics/core/app_ledger.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "graphics/bitmap/bitmap.h"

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

}  // namespace
