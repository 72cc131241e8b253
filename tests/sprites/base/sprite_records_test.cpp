#include "sprites/base/sprite_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "platform/base/mem_pool.h"

namespace {

// The records come from the elements' pool: with the pool keeping blocks (the
// sanitized build keeps none unless told), a new record may be the block an
// older one of its kind was freed in.
class SpriteRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        MemPool_Release();
        previous_ = MemPool_SetLimit(1 << 16);
    }
    void TearDown() override {
        MemPool_Release();
        MemPool_SetLimit(previous_);
    }

private:
    int64_t previous_ = 0;
};

// Fills a record with bytes no fresh record holds, then frees it.
template <class T, class Free>
void Scribble(T* record, Free free) {
    ASSERT_NE(record, nullptr);
    std::memset(static_cast<void*>(record), 0x5A, sizeof(T));
    if constexpr (std::is_same_v<T, SpriteLayoutRecord>) record->type = nullptr;
    free(record);
}

}  // namespace

// A record made where another one was freed starts as a fresh one: zeroed,
// with its own defaults, nothing of the old values left.
TEST_F(SpriteRecordTest, RecordsStartFreshInReusedBlocks) {
    for (int round = 0; round < 2; ++round) {
        Scribble(SpriteFont_New(), SpriteFont_Free);
        SpriteFont* font = SpriteFont_New();
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->size, 0);
        EXPECT_EQ(font->sizeKind, 0);
        EXPECT_EQ(font->style, 0);
        EXPECT_EQ(font->family[0], 0);
        EXPECT_EQ(font->family[kSpriteFontFamilyUnits - 1], 0);
        EXPECT_EQ(font->autoFlag, 1);
        SpriteFont_Free(font);

        Scribble(SpriteBox_New(), SpriteBox_Free);
        SpriteBoxRecord* box = SpriteBox_New();
        ASSERT_NE(box, nullptr);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(box->values[i], 0) << i;
            EXPECT_EQ(box->units[i], kSpriteBoxAbsent) << i;
        }
        EXPECT_EQ(box->accumulator, nullptr);
        EXPECT_EQ(box->parentExtent, 0);
        EXPECT_EQ(box->screenSide, 0);
        EXPECT_EQ(box->parentSide, 0);
        SpriteBox_Free(box);

        Scribble(SpriteLayout_New(), SpriteLayout_Free);
        SpriteLayoutRecord* layout = SpriteLayout_New();
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->type, nullptr);
        EXPECT_EQ(layout->columns, 1);
        EXPECT_EQ(layout->rows, 1);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(layout->margins[i], 0) << i;
            EXPECT_EQ(layout->paddings[i], 0) << i;
        }
        SpriteLayout_Free(layout);

        Scribble(SpriteEffect_New(), SpriteEffect_Free);
        SpriteEffectRecord* effect = SpriteEffect_New();
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->state, kSpriteEffectIdle);
        EXPECT_EQ(effect->xOffset, 0);
        EXPECT_EQ(effect->yOffset, 0);
        EXPECT_EQ(effect->startTime, 0);
        SpriteEffect_Free(effect);
    }
    // Every record went back to the pool.
    EXPECT_GT(MemPool_KeptBytes(), 0);
}
