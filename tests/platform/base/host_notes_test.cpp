/*
 * Tests HostNotes_Once, which passes each distinct note to the installed watch as one formatted
 * line, and HostNotes_Remember, the shared bounded set behind it. Each test installs Hear as the
 * watch, so every told line lands in g_heard, and the test starts and ends with HostNotes_Forget
 * so remembered notes do not carry over between tests. The cases cover repeats, how file and line
 * are formatted, the bound with its single closing line, and the engine-error teller sharing that
 * bound.
 */
#include "platform/base/host_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_heard;

void Hear(const char* text) { g_heard.push_back(text); }

class HostNotes : public ::testing::Test {
protected:
    // Clears what was heard and forgets earlier notes before installing Hear, and saves the watch
    // it replaces for TearDown to put back.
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
    const int remembered = kHostNotesRemembered;
    // Runs 88 notes past the bound: the first kHostNotesRemembered are told, then one line says
    // more are not told, and the rest give nothing, hence remembered + 1 lines.
    for (int i = 0; i < remembered + 88; ++i) HostNotes_Once("page.xml", i + 1, "a mistake");
    ASSERT_EQ(g_heard.size(), static_cast<size_t>(remembered) + 1);
    EXPECT_EQ(g_heard[remembered - 1], "page.xml:" + std::to_string(remembered) + ": a mistake");
    EXPECT_NE(g_heard.back().find("are not told"), std::string::npos);
    // Forgotten (a new run), the notes are told again.
    HostNotes_Forget();
    HostNotes_Once("page.xml", 1, "a mistake");
    EXPECT_EQ(g_heard.back(), "page.xml:1: a mistake");
}

// With no watch a note is dropped without being remembered, so once Hear is back the same note is
// told: one line in all.
TEST_F(HostNotes, WithoutAWatchNothingIsToldOrRemembered) {
    HostNotes_SetWatch(nullptr);
    HostNotes_Once("a.xml", 1, "a mistake");
    HostNotes_SetWatch(Hear);
    HostNotes_Once("a.xml", 1, "a mistake");
    ASSERT_EQ(g_heard.size(), 1u);
}

// The engine's errors are remembered in the same set as the notes: the
// same words are apart for each teller, the bound is the set's, and each
// teller says once that more of its texts are not told.
TEST_F(HostNotes, EveryTellerSharesOneBoundWithItsTextsApart) {
    // Fill count: this note plus the engine's same text make two entries, and the loop from 2 adds
    // kHostNotesRemembered - 2 more, so the set is exactly full.
    HostNotes_Once("a.xml", 1, "a mistake");
    EXPECT_EQ(HostNotes_Remember(kHostNoteEngineErrors, "a.xml:1: a mistake"), kHostNoteTell);
    EXPECT_EQ(HostNotes_Remember(kHostNoteEngineErrors, "a.xml:1: a mistake"), kHostNoteQuiet);
    HostNotes_Once("a.xml", 1, "a mistake");
    ASSERT_EQ(g_heard.size(), 1u);
    // The engine's errors fill the rest of the set.
    for (int i = 2; i < kHostNotesRemembered; ++i)
        ASSERT_EQ(HostNotes_Remember(kHostNoteEngineErrors, std::to_string(i).c_str()),
                  kHostNoteTell);
    // Past the full set each teller gets kHostNoteTellLast once and then kHostNoteQuiet, even for
    // a text it was told before such as "2"; the files teller's first overflow still gets its own
    // TellLast.
    const struct {
        HostNoteTeller teller;
        const char* text;
        HostNoteFate fate;
    } past[] = {
        {kHostNoteEngineErrors, "one more", kHostNoteTellLast},
        {kHostNoteEngineErrors, "and another", kHostNoteQuiet},
        {kHostNoteEngineErrors, "2", kHostNoteQuiet},
        {kHostNoteFiles, "b.xml:1: a mistake", kHostNoteTellLast},
        {kHostNoteFiles, "b.xml:2: a mistake", kHostNoteQuiet},
    };
    for (const auto& c : past) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HostNotes_Remember(c.teller, c.text), c.fate);
    }
    // A new run remembers again, every teller alike.
    HostNotes_Forget();
    // After Forget, both tellers' texts count as new again.
    EXPECT_EQ(HostNotes_Remember(kHostNoteEngineErrors, "one more"), kHostNoteTell);
    EXPECT_EQ(HostNotes_Remember(kHostNoteFiles, "b.xml:1: a mistake"), kHostNoteTell);
}
