// Conversions and copies of long texts a piece at a time, each piece told
// to a meter.
#include "platform/text/metered_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "platform/base/work_meter.h"
#include "platform/text/str.h"
#include "support/counting_meter.h"

// Converted a piece at a time, a text answers as converted whole: two- and
// three-byte characters, a cut sequence, runs of stray continuing bytes and
// a 0 byte placed across the pieces' ends, with and without a buffer, and
// a buffer too small; every byte read is told, a piece at a time.
TEST(MeteredText, Utf8ToWideAnswersAsTheWholeAndStops) {
    const std::string filler(8190, 'a');
    const std::vector<std::string> tails = {
        "\xE2\x82\xAC\xE2\x82\xAC", "b\xE2\x82\xACx", "bb\xE2\x82\xAC", "\xC3\xA9\xC3\xA9",
        "b\xC3\xA9\x80\x80\x80z", "\xE2\x82", "b\x80\x80\x80\x80\x80", std::string("ab\0cd", 5)};
    for (const std::string& tail : tails) {
        for (int copies : {1, 3}) {
            std::string text;
            for (int i = 0; i < copies; ++i) text += filler + tail;
            SCOPED_TRACE(testing::Message() << tail.size() << " x" << copies);
            const auto count = static_cast<int64_t>(text.size());
            const int64_t whole = Str_Utf8ToWBuf(text.data(), count, nullptr, 0);
            testsupport::Metered counted;
            const WorkMeter meter{testsupport::MeterStep, &counted};
            EXPECT_EQ(Str_Utf8ToWBufMetered(text.data(), count, nullptr, 0, &meter), whole);
            if (text.find('\0') == std::string::npos) EXPECT_EQ(counted.units, text.size());
            for (int64_t capacity : {whole, whole - 3}) {
                std::u16string expected(static_cast<size_t>(whole), u'?');
                std::u16string got(static_cast<size_t>(whole), u'?');
                const int64_t n = Str_Utf8ToWBuf(text.data(), count, &expected[0], capacity);
                EXPECT_EQ(Str_Utf8ToWBufMetered(text.data(), count, &got[0], capacity, nullptr), n);
                EXPECT_EQ(got, expected);
            }
        }
    }
    // A meter that answers "stop" ends the conversion at that piece.
    const std::string text(5 * 8192, 'x');
    testsupport::Metered stopping;
    stopping.stopAt = 3;
    const WorkMeter meter{testsupport::MeterStep, &stopping};
    EXPECT_EQ(Str_Utf8ToWBufMetered(text.data(), static_cast<int64_t>(text.size()), nullptr, 0,
                                    &meter),
              -1);
    EXPECT_EQ(stopping.calls, 3);
    EXPECT_EQ(stopping.units, 3u * 8192);
    // Without a meter nothing stops it.
    EXPECT_EQ(Str_Utf8ToWBufMetered("ab", 2, nullptr, 0, nullptr), 2);
}

// A long text is copied whole, 0 units and all, the meter told every unit;
// a meter that answers "stop" part way leaves no copy.
TEST(MeteredText, ACopyOfALongTextAndAStoppedOne) {
    std::u16string text;
    for (int i = 0; text.size() < 20000; ++i)
        text += static_cast<char16_t>(i % 7 == 0 ? 0 : 0x4E00 + i);
    const auto count = static_cast<int64_t>(text.size());
    testsupport::Metered counted;
    const WorkMeter meter{testsupport::MeterStep, &counted};
    MemPtr<char16_t> copy(WStr_NDupMetered(text.data(), count, &meter));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy.get(), text.size() + 1), text + u'\0');
    EXPECT_EQ(counted.units, text.size());
    testsupport::Metered stopping;
    stopping.stopAt = 2;
    const WorkMeter stopper{testsupport::MeterStep, &stopping};
    EXPECT_EQ(WStr_NDupMetered(text.data(), count, &stopper), nullptr);
    EXPECT_EQ(stopping.calls, 2);
    MemPtr<char16_t> empty(WStr_NDupMetered(u"", 0, nullptr));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty.get()[0], 0);
    EXPECT_EQ(WStr_NDupMetered(nullptr, 3, nullptr), nullptr);
}
