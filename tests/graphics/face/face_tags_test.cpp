// Emoticon characters into face tags and back.
#include "graphics/face/face_tags.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/face/face_image_pool.h"
#include "platform/base/mem.h"
#include "platform/base/work_meter.h"

namespace {

std::u16string Tag(const std::u16string& name) {
    return std::u16string(kFaceTagPrefix) + name + kFaceTagSuffix;
}

// The result as text, "(null)" for none; frees it.
std::u16string Take(WChar* text) {
    if (!text) return u"(null)";
    std::u16string out(text);
    Mem_Free(text);
    return out;
}

class FaceTags : public ::testing::Test {
protected:
    void Load(const std::string& conf) {
        pool.LoadText(conf.data(), static_cast<int64_t>(conf.size()));
    }
    std::u16string From(const std::u16string& text) {
        return Take(FaceTags_FromText(text.c_str(), &pool));
    }
    std::u16string To(const std::u16string& text) {
        return Take(FaceTags_ToText(text.c_str(), &pool));
    }
    CFaceImagePool pool{nullptr};
};

TEST_F(FaceTags, EmoticonsBecomeTagsByTheirKeys) {
    Load(
        "0xd8,0x3d,0xde,0x04;grin\n"
        "0xf0,0x9f,0x98,0x84;smile\n"
        "0x26,0x3a,0x0,0x0;sun\n"
        "0xa9,0x0,0x0,0x0;copy\n");
    struct Case {
        std::u16string text;
        std::u16string expected;
    } cases[] = {
        // A surrogate pair is its four bytes.
        {u"a\xD83D\xDE04z", u"a" + Tag(u"grin") + u"z"},
        // The unit F09F and the next one.
        {u"\xF09F\x9884", Tag(u"smile")},
        // Four units holding the bytes, zero- or sign-extended.
        {u"\x00F0\x009F\x0098\x0084!", Tag(u"smile") + u"!"},
        {u"\xFFF0\xFF9F\xFF98\xFF84", Tag(u"smile")},
        // A symbol unit is its two bytes; a zero low byte ends the key.
        {u"it is \x263A", u"it is " + Tag(u"sun")},
        {u"\xA900", Tag(u"copy")},
    };
    for (const Case& c : cases) EXPECT_EQ(From(c.text), c.expected);
}

TEST_F(FaceTags, AnUnknownEmoticonTakesTheFallbackFaceOrIsKept) {
    // Without the fallback face an unknown emoticon stays as it was.
    Load("0x26,0x3a,0x0,0x0;sun\n");
    EXPECT_EQ(From(u"x\xD83D\xDE00y"), u"(null)") << "nothing replaced";
    EXPECT_EQ(From(u"\x263A\xD83D\xDE00"), Tag(u"sun") + u"\xD83D\xDE00");
    EXPECT_EQ(From(u"\x2601"), u"(null)");

    Load("0xf0,0x9f,0x98,0x8a;fallback\n");
    EXPECT_EQ(From(u"x\xD83D\xDE00y"), u"x" + Tag(u"fallback") + u"y");
    EXPECT_EQ(From(u"\x2601"), Tag(u"fallback"));
    // Skin tones and regional indicators written as sign-extended bytes
    // never take the fallback face.
    EXPECT_EQ(From(u"\xFFF0\xFF9F\xFF8F\xFFBB"), u"(null)");
    EXPECT_EQ(From(u"\xFFF0\xFF9F\xFF87\xFFA8"), u"(null)");
    EXPECT_EQ(From(u"\x00F0\x009F\x008F\x00BB"), Tag(u"fallback")) << "zero-extended ones do";
}

TEST_F(FaceTags, TextsWithoutEmoticonsGiveNull) {
    Load("0xf0,0x9f,0x98,0x8a;fallback\n");
    EXPECT_EQ(From(u"plain text"), u"(null)");
    EXPECT_EQ(From(u""), u"(null)");
    EXPECT_EQ(Take(FaceTags_FromText(nullptr, &pool)), u"(null)");
    EXPECT_EQ(Take(FaceTags_FromText(u"\x263A", nullptr)), u"(null)") << "no table";
    // A high surrogate at the very end has no partner to read.
    EXPECT_EQ(From(u"end\xD83D"), u"(null)");
}

TEST_F(FaceTags, TagsTurnBackIntoTheirCharacters) {
    Load(
        "0x26,0x3a,0x0,0x0;sun\n"
        "0xd8,0x3d,0xde,0x04;grin\n"
        "0xf0,0x9f,0x98,0x84;smile\n"
        "0x0,0x1,0x2,0x3;zero\n"
        "0x21,0x22,0x0,0x0;trade\n"
        "0xe2,0x9c,0x0,0x0;half\n");
    struct Case {
        std::u16string text;
        std::u16string expected;
    } cases[] = {
        {u"a" + Tag(u"sun") + u"b",
         u"a\x263A"
         u"b"},                                    // one-unit symbol
        {Tag(u"grin"), u"\xD83D\xDE04"},           // surrogate pair
        {Tag(u"smile") + u"!", u"\xF09F\x9884!"},  // two units
        {Tag(u"zero"), u"\xD83D\xDE0A"},           // first byte 0
        {Tag(u"trade"), u"\x2122"},
        {Tag(u"half"), u"\xE29C"},  // up to the first zero unit
        {Tag(u"sun") + Tag(u"grin"), u"\x263A\xD83D\xDE04"},
    };
    for (const Case& c : cases) EXPECT_EQ(To(c.text), c.expected);
}

TEST_F(FaceTags, OnlyWholeTagsOfKnownFacesAreReplaced) {
    Load("0x26,0x3a,0x0,0x0;sun\n");
    const std::u16string prefix = kFaceTagPrefix;
    struct Case {
        std::u16string text;
        const char* why;
    } kept[] = {
        {Tag(u"sunny"), "a longer name than the entry's"},
        {Tag(u"su") + u"......", "a shorter name"},
        {Tag(u"moon"), "a name the table lacks"},
        {prefix + u"sun;rect=0,0,16,16;style=autosize>", "another size"},
        {prefix + u"sun;rect=0,0,32,32;style=autos", "cut short"},
        {u"......................................................" + prefix + u"sun",
         "no semicolon"},
        {u"just a long text without any face tag in it at all, none at all", "no tag"},
    };
    for (const Case& c : kept) EXPECT_EQ(To(c.text), u"(null)") << c.why;
    EXPECT_EQ(To(Tag(u"")), u"(null)") << "an empty tag is too short to look at";
    // A kept broken tag does not stop a good one after it.
    EXPECT_EQ(To(Tag(u"moon") + Tag(u"sun")), Tag(u"moon") + u"\x263A");
}

// A page's long text is gone through metered: told nothing is spent, the
// meter hears of every unit read and written and the answer is the
// unmetered one; a meter that stops it part way gives no text and says so.
// Texts dense with faces, with faces far apart and without any.
TEST_F(FaceTags, ALongTextIsMeteredAndStops) {
    Load("0xd8,0x3d,0xde,0x04;grin\n0x26,0x3a,0x0,0x0;sun\n");
    static uint64_t told;
    static uint64_t allowance;
    const WorkMeter meter{[](void*, uint64_t units, int64_t) {
                              told += units;
                              return told <= allowance;
                          },
                          nullptr};
    struct Case {
        const char* name;
        std::u16string piece;
        bool replaces;
    } cases[] = {
        {"faces side by side", u"\xD83D\xDE04\x263A", true},
        {"a face now and then", u"some words between the faces \x263A", true},
        {"no face", u"only words and no face at all", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text;
        while (text.size() < 60000) text += c.piece;
        told = 0;
        allowance = UINT64_MAX;
        bool stopped = true;
        const std::u16string whole = From(text);
        const std::u16string metered = Take(FaceTags_FromText(text.c_str(), &pool, &meter, &stopped));
        EXPECT_FALSE(stopped);
        EXPECT_TRUE(metered == whole);
        EXPECT_EQ(whole != u"(null)", c.replaces);
        // Read, each unit, and what was built, at least once.
        const uint64_t built = c.replaces ? whole.size() : 0;
        EXPECT_GE(told + 8192, text.size() + built);

        told = 0;
        allowance = 20000;
        MemPtr<WChar> cut(FaceTags_FromText(text.c_str(), &pool, &meter, &stopped));
        EXPECT_EQ(cut, nullptr);
        EXPECT_TRUE(stopped);
        // Stopped at the first step past the allowance.
        EXPECT_LT(told, allowance + 8192 + 4 * 2 * 2 + 200);
    }
    // A short text is converted before the first step.
    told = 0;
    allowance = 0;
    bool stopped = true;
    EXPECT_EQ(Take(FaceTags_FromText(u"a\x263A", &pool, &meter, &stopped)), u"a" + Tag(u"sun"));
    EXPECT_FALSE(stopped);
}

TEST_F(FaceTags, ConversionsRoundTrip) {
    Load("0xd8,0x3d,0xde,0x04;grin\n0x26,0x3a,0x0,0x0;sun\n");
    const std::u16string text = u"hi \xD83D\xDE04 and \x263A!";
    const std::u16string tagged = From(text);
    EXPECT_EQ(tagged, u"hi " + Tag(u"grin") + u" and " + Tag(u"sun") + u"!");
    EXPECT_EQ(To(tagged), text);
}

}  // namespace
