#include "platform/base/host_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_heard;

void Hear(const char* text) { g_heard.push_back(text); }

class HostNotes : public ::testing::Test {
protected:
    void SetUp() override {
        g_heard.clear();
        HostNotes_Forget();
        previous_ = HostNotes_SetWatch(Hear);
    }
    void TearDown() override {
        HostNotes_SetWatch(previous_);
        HostNotes_Forget();
    }
    HostNoteWatch previous_ = nullptr;
};

}  // namespace

TEST_F(HostNotes, EachNoteIsToldOnceWithItsFileAndLine) {
    const struct {
        const char* file;
        int line;
        const char* text;
        const char* told;  // null: not told again
    } cases[] = {
        {"a.xml", 3, "a mistake", "a.xml:3: a mistake"},
        {"a.xml", 3, "a mistake", nullptr},
        {"a.xml", 4, "a mistake", "a.xml:4: a mistake"},
        {"a.xml", 3, "another mistake", "a.xml:3: another mistake"},
        {"b.png", 0, "missing", "b.png: missing"},
        {nullptr, 2, "no file", "?:2: no file"},
        {"b.png", 0, "missing", nullptr},
        {"c.xml", 1, "", nullptr},
        {"%s%n.xml", 1, "%s%n", "%s%n.xml:1: %s%n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = g_heard.size();
        HostNotes_Once(c.file, c.line, c.text);
        if (c.told) {
            ASSERT_EQ(g_heard.size(), before + 1);
            EXPECT_EQ(g_heard.back(), c.told);
        } else {
            EXPECT_EQ(g_heard.size(), before);
        }
    }
}

TEST_F(HostNotes, PastTheRememberedNotesOneLastLineSaysSo) {
    for (int i = 0; i < 600; ++i) HostNotes_Once("page.xml", i + 1, "a mistake");
    ASSERT_EQ(g_heard.size(), 513u);
    EXPECT_EQ(g_heard[511], "page.xml:512: a mistake");
    EXPECT_NE(g_heard.back().find("are not told"), std::string::npos);
    // Forgotten (a new run), the notes are told again.
    HostNotes_Forget();
    HostNotes_Once("page.xml", 1, "a mistake");
    EXPECT_EQ(g_heard.back(), "page.xml:1: a mistake");
}

TEST_F(HostNotes, WithoutAWatchNothingIsToldOrRemembered) {
    HostNotes_SetWatch(nullptr);
    HostNotes_Once("a.xml", 1, "a mistake");
    HostNotes_SetWatch(Hear);
    HostNotes_Once("a.xml", 1, "a mistake");
    ASSERT_EQ(g_heard.size(), 1u);
}
