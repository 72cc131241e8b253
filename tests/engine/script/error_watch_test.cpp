// The host's copy of the engine's errors: each text told once, remembered in
// the host's one set of texts told once, with its notes of mistakes in the
// application's files and under the same bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/error_watch.h"
#include "platform/base/host_notes.h"

namespace {

std::vector<std::string> g_errors;
std::vector<std::string> g_notes;

class ErrorWatch : public ::testing::Test {
protected:
    void SetUp() override {
        g_errors.clear();
        g_notes.clear();
        previousErrors_ = EngineErrors_SetWatch([](const char* text) { g_errors.push_back(text); });
        previousNotes_ = HostNotes_SetWatch([](const char* text) { g_notes.push_back(text); });
    }
    void TearDown() override {
        HostNotes_SetWatch(previousNotes_);
        EngineErrors_SetWatch(previousErrors_);
    }
    EngineErrorWatch previousErrors_ = nullptr;
    HostNoteWatch previousNotes_ = nullptr;
};

}  // namespace

TEST_F(ErrorWatch, ErrorsAndNotesShareOneSetOfTextsToldOnce) {
    // The same words as an error and as a note are told by each.
    EngineErrors_Note("page.xml:1: bad");
    EngineErrors_Note("page.xml:1: bad");
    HostNotes_Once("page.xml", 1, "bad");
    HostNotes_Once("page.xml", 1, "bad");
    EXPECT_EQ(g_errors, std::vector<std::string>{"page.xml:1: bad"});
    EXPECT_EQ(g_notes, std::vector<std::string>{"page.xml:1: bad"});
    // Notes fill the set but for three texts: three more errors are told,
    // then one last line says that more are not.
    for (int i = 2; i < kHostNotesRemembered - 3; ++i) HostNotes_Once("page.xml", i, "a mistake");
    for (int i = 0; i < 10; ++i) EngineErrors_Note(("error " + std::to_string(i)).c_str());
    EXPECT_EQ(g_errors,
              (std::vector<std::string>{"page.xml:1: bad", "error 0", "error 1", "error 2",
                                        "more errors of the application's pages are "
                                        "not told"}));
    // A new run of the host (a new watch) remembers again.
    EngineErrors_SetWatch([](const char* text) { g_errors.push_back(text); });
    EngineErrors_Note("error 9");
    EXPECT_EQ(g_errors.back(), "error 9");
}
