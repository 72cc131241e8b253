#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/core/app_ledger.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/gl/gl_state.h"
#include "graphics/gl/text_texture_cache.h"
#include "platform/port/objc_bridge.h"
#include "support/fake_text_shell.h"
#include "support/gl_context.h"

namespace {

class TextTextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl_.ok()) << gl_.error();
        // Text 6 pixels a unit and 10 high, drawn as full coverage.
        shell_.unitWidth = 6;
        shell_.lineHeight = 10;
        device_ = Device_Create(8, 8, kDeviceModeGL);
        font_ = Font_Create(u"Sans", 10, 0);
        Device_SetFont(device_, font_);
    }
    void TearDown() override {
        GLDevice_ReleaseTextTextures();
        GLDevice_ForcePowerOfTwo(-1);
        Device_Free(device_);
        Font_Free(font_);
    }
    int Rendered() const { return static_cast<int>(shell_.drawn.size()); }
    int Get(const std::u16string& text, uint32_t color = 0xFF000000) {
        return GLDevice_GetTextTexture(text.c_str(), static_cast<int64_t>(text.size()), color, font_,
                                       device_, 0);
    }

    testsupport::HeadlessGL gl_{8, 8};
    testsupport::FakeTextShell shell_;
    GfxDevice* device_ = nullptr;
    PlatformFont* font_ = nullptr;
};

TEST_F(TextTextureCacheTest, SameTextIsRenderedOnceAndColourMakesASecondEntry) {
    int a = Get(u"hello");
    EXPECT_EQ(Get(u"hello"), a);
    EXPECT_EQ(Rendered(), 1);
    const TextTextureEntry& e = GLDevice_TextCache()->entries[a];
    EXPECT_NE(e.texture, 0u);
    EXPECT_EQ(e.textWidth, 30);
    EXPECT_EQ(e.textHeight, 10);
    EXPECT_EQ(e.textureWidth, 0);  // any size allowed here

    int red = Get(u"hello", 0xFFFF0000);
    EXPECT_NE(red, a);
    EXPECT_EQ(Rendered(), 2);
    // A prefix of a cached text is a different text.
    EXPECT_NE(Get(u"hell"), a);
    // Only the given units count: "hello" out of a longer string is a hit.
    EXPECT_EQ(GLDevice_GetTextTexture(u"hello world", 5, 0xFF000000, font_, device_, 0), a);
    // The same font record with a new id (a remade font) is a miss.
    font_->id = static_cast<uint16_t>(font_->id + 1);
    EXPECT_NE(Get(u"hello"), a);
    EXPECT_EQ(Rendered(), 4);
}

TEST_F(TextTextureCacheTest, TheTwoHundredFiftySeventhTextReplacesTheLeastRecentlyDrawn) {
    for (int i = 0; i < kTextTextureCount; ++i) {
        EXPECT_EQ(Get(u"t" + std::u16string(1, static_cast<char16_t>(0x4E00 + i))), i);
    }
    // Touch entry 0 again: entry 1 is now the least recently drawn.
    EXPECT_EQ(Get(u"t" + std::u16string(1, char16_t{0x4E00})), 0);
    int replaced = Get(u"new");
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(Rendered(), kTextTextureCount + 1);
    // The replaced text must be rendered again.
    Get(u"t" + std::u16string(1, char16_t{0x4E01}));
    EXPECT_EQ(Rendered(), kTextTextureCount + 2);
}

TEST_F(TextTextureCacheTest, TheTexturesTogetherStayUnderTheByteBound) {
    // 64 units of 64 x 256 pixels: a megabyte a text.
    shell_.unitWidth = 64;
    shell_.lineHeight = 256;
    auto text = [](int i) { return std::u16string(64, static_cast<char16_t>(0x4E00 + i)); };
    for (int i = 0; i < 40; ++i) {
        Get(text(i));
        uint64_t held = 0;
        for (const TextTextureEntry& e : GLDevice_TextCache()->entries) held += e.bytes;
        EXPECT_EQ(held, GLDevice_TextTextureBytes());
        EXPECT_LE(held, kTextTextureBytes) << "after text " << i;
    }
    EXPECT_EQ(Rendered(), 40);
    // The newest texts are kept; the oldest went, the least recently drawn
    // first, and comes back rendered again.
    Get(text(39));
    EXPECT_EQ(Rendered(), 40);
    Get(text(0));
    EXPECT_EQ(Rendered(), 41);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An entry's texture and text are charged to the application drawing it
// for as long as the entry is kept; a text whose picture or texture does
// not fit in that application's memory makes no entry (it is not drawn).
// The application's own older entries go first to make it room.
TEST_F(TextTextureCacheTest, EntriesAreChargedToTheApplicationDrawingThem) {
    const uint64_t ceiling = AppLedger_Ceiling();
    AppLedger_SetCeiling(uint64_t{4} << 20);
    AppLedger_SetCurrent("text-textures");
    const int32_t app = AppLedger_Current();
    // 64 units of 64 x 256 pixels: a megabyte a text.
    shell_.unitWidth = 64;
    shell_.lineHeight = 256;
    auto text = [](int i) { return std::u16string(64, static_cast<char16_t>(0x4E00 + i)); };
    const uint64_t mb = uint64_t{1} << 20, copy = 65 * sizeof(char16_t);
    {
        AppLedgerScope acting(app);
        const int first = Get(text(0));
        ASSERT_GE(first, 0);
        EXPECT_EQ(AppLedger_Bytes(app), mb + copy);
        EXPECT_EQ(GLDevice_TextCache()->entries[first].app, app);
        ASSERT_GE(Get(text(1)), 0);
        EXPECT_EQ(AppLedger_Bytes(app), 2 * (mb + copy));
        // A third and a fourth: the picture and the texture of a new text
        // take 2 MB at once, so the older entries make room for them.
        ASSERT_GE(Get(text(2)), 0);
        ASSERT_GE(Get(text(3)), 0);
        EXPECT_LE(AppLedger_Bytes(app), (uint64_t{4} << 20) - kAppLedgerReserve);
        // Another application's text is charged to that one.
        {
            AppLedgerScope nobody(kAppReleased);
            const uint64_t before = AppLedger_Bytes(app);
            ASSERT_GE(Get(text(4)), 0);
            EXPECT_EQ(AppLedger_Bytes(app), before);
        }
        // 64 units of 256 x 256 pixels: 4 MB, more than the whole ceiling.
        shell_.unitWidth = 256;
        const int drawn = Rendered();
        EXPECT_EQ(Get(text(5)), -1);
        EXPECT_EQ(Rendered(), drawn);  // the shell was never asked
    }
    GLDevice_ReleaseTextTextures();
    EXPECT_EQ(AppLedger_Bytes(app), 0u);
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
}

TEST_F(TextTextureCacheTest, PowerOfTwoEntriesGetPaddedTextures) {
    GLDevice_ForcePowerOfTwo(1);
    int i = Get(u"abcdef");  // 36 x 10
    const TextTextureEntry& e = GLDevice_TextCache()->entries[i];
    EXPECT_EQ(e.textWidth, 36);
    EXPECT_EQ(e.textureWidth, 64);
    EXPECT_EQ(e.textureHeight, 16);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextTextureCacheTest, ReleaseEmptiesTheTableAndKeepsTheStampCounting) {
    Get(u"one");
    Get(u"two");
    uint32_t stamp = GLDevice_StateCache()->textStamp;
    GLDevice_StateCache()->maxTextureSize = 2048;
    GLDevice_SetupTexturing(1);
    for (const TextTextureEntry& e : GLDevice_TextCache()->entries) {
        EXPECT_EQ(e.texture, 0u);
        EXPECT_EQ(e.text, nullptr);
    }
    EXPECT_EQ(GLDevice_StateCache()->maxTextureSize, 0);
    EXPECT_EQ(GLDevice_StateCache()->textStamp, stamp);
    Get(u"one");
    EXPECT_EQ(Rendered(), 3);
    EXPECT_EQ(GLDevice_StateCache()->textStamp, stamp + 1);
}

TEST_F(TextTextureCacheTest, NoImageKeepsATextureWithoutSize) {
    ObjCBridge table = ObjC();
    table.DrawTextBitmap = nullptr;  // the fixed answer: no image
    ObjC_Install(table);
    int i = Get(u"x");
    ASSERT_GE(i, 0);
    EXPECT_NE(GLDevice_TextCache()->entries[i].texture, 0u);
    EXPECT_EQ(GLDevice_TextCache()->entries[i].textWidth, 0);
    EXPECT_EQ(GLDevice_GetTextTexture(nullptr, 3, 0, font_, device_, 0), -1);
}

// The lookup goes through a hash of the key; which entry a text finds and
// which one a new text replaces must stay those of a scan of the whole
// table by least recent use. A model of that scan checks a long mixed run
// of hits and misses over more texts than the table holds.
TEST_F(TextTextureCacheTest, HashedLookupKeepsTheLeastRecentlyUsedOrder) {
    struct ModelEntry {
        std::u16string text;
        uint32_t color = 0;
        uint64_t stamp = 0;
        bool used = false;
    };
    std::vector<ModelEntry> model(kTextTextureCount);
    uint64_t clock = 0;
    int renders = 0;
    auto expected = [&](const std::u16string& text, uint32_t color) {
        for (int i = kTextTextureCount - 1; i >= 0; --i) {
            if (model[i].used && model[i].text == text && model[i].color == color) {
                model[i].stamp = ++clock;
                return i;
            }
        }
        int slot = -1;
        for (int i = 0; i < kTextTextureCount && slot < 0; ++i)
            if (!model[i].used) slot = i;
        if (slot < 0) {
            slot = 0;
            for (int i = 1; i < kTextTextureCount; ++i)
                if (model[i].stamp < model[slot].stamp) slot = i;
        }
        model[slot] = ModelEntry{text, color, ++clock, true};
        ++renders;
        return slot;
    };
    uint32_t seed = 12345;
    for (int step = 0; step < 4000; ++step) {
        seed = seed * 1103515245u + 12345u;
        // Mostly a working set of 200 texts, sometimes one of 600 others.
        const uint32_t pick = (seed >> 8) % 1000;
        const int id = pick < 900 ? static_cast<int>(pick % 200) : 200 + static_cast<int>(pick % 600);
        const uint32_t color = (seed >> 20) % 5 == 0 ? 0xFFFF0000u : 0xFF000000u;
        const std::u16string text = u"label " + std::u16string(1, static_cast<char16_t>(0x4E00 + id));
        ASSERT_EQ(Get(text, color), expected(text, color)) << "step " << step;
    }
    EXPECT_EQ(Rendered(), renders);
    // Releasing empties the index as well: every text is a miss again.
    GLDevice_ReleaseTextTextures();
    EXPECT_EQ(Get(u"label " + std::u16string(1, char16_t{0x4E00})), 0);
    EXPECT_EQ(Rendered(), renders + 1);
}

}  // namespace
