// The background file search end to end: the port resolves the folder, the
// shell walks it on its own thread and every hit reaches the callback on the
// main thread; every search ends with its last answer.
#include "shell/services/file_explore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/port/port_request.h"
#include "shell/start/main_thread_queue.h"
#include "support/shell_home.h"
#include "support/vfs_root.h"

namespace {

// One recorded callback: the hit's fields are copied out so the checks can run after the callback
// returns, and the thread id lets the test check that every hit is delivered on the test's own
// thread.
struct Hit {
    std::string path;
    int64_t size, total, percent, done;
    std::thread::id thread;
};

// Global because Record is a plain function pointer and the searches here pass no user pointer; it
// is filled only while MainQueue_Drain runs.
std::vector<Hit> g_hits;

void Record(FileSearchRequest*, void*, const FileSearchHit* hit) {
    g_hits.push_back({testsupport::Narrow(hit->path), hit->size, hit->total, hit->percent, hit->done,
                      std::this_thread::get_id()});
}

// Starts a search and drains the main-thread queue until its last answer.
void Search(const char16_t* folder, const char16_t* extension) {
    g_hits.clear();
    // Positional fields: the folder, the extension filter, a null pointer, then the callback.
    FileSearchDescriptor d{folder, extension, nullptr, Record};
    ASSERT_NE(Sys_FileExplore(&d), nullptr);
    // Stops only once a hit with done set arrives; the empty check keeps back() from reading an
    // empty vector, and each wait allows the queue up to 60 seconds.
    while (g_hits.empty() || !g_hits.back().done) {
        ASSERT_TRUE(MainQueue_WaitForTask(60000)) << "the search never ended";
        MainQueue_Drain();
    }
}

}  // namespace

// Three names match, b.TXT included, so matching ignores case and skip.png is left out; hits come
// in name order, with the subfolder after the files.
TEST(FileExplore, HitsCarryTotalAndPercentAndEndAtHundred) {
    testsupport::ShellHome home;
    home.write("Documents/File/docs/a.txt", "1");
    home.write("Documents/File/docs/b.TXT", "22");
    home.write("Documents/File/docs/sub/c.txt", "333");
    home.write("Documents/File/docs/skip.png", "x");
    Search(u"ORBITA:\\docs\\", u"txt");
    ASSERT_EQ(g_hits.size(), 3u);
    std::string base = home.root() + "/docs/";
    EXPECT_EQ(g_hits[0].path, base + "a.txt");
    EXPECT_EQ(g_hits[1].path, base + "b.TXT");
    EXPECT_EQ(g_hits[2].path, base + "sub/c.txt");
    EXPECT_EQ(g_hits[2].size, 3);
    // Percent is hits so far times 100 over the total, truncated: 100 over 3 gives 33, 200 over 3
    // gives 66, and the last hit gives 100.
    const int64_t percents[] = {33, 66, 100};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_hits[i].percent, percents[i]);
        EXPECT_EQ(g_hits[i].total, 3);
        EXPECT_EQ(g_hits[i].done, i == 2 ? 1 : 0);
        EXPECT_EQ(g_hits[i].thread, std::this_thread::get_id());
    }
    // "*" takes any extension, so skip.png now counts too: 4 hits.
    Search(u"ORBITA:\\docs\\", u"*");
    EXPECT_EQ(g_hits.size(), 4u);
}

// Each folder here finds nothing: one holds only a .png, one does not exist, one climbs out of the
// root, one is not an ORBITA path, and one is null. Each still ends with exactly one answer that
// has an empty path, total 0 and percent 100. secret.txt sits outside the root to show it is never
// reached.
TEST(FileExplore, EmptyMissingAndOutsideFoldersStillEnd) {
    testsupport::ShellHome home;
    home.write("Documents/File/empty/.keep.png", "");
    home.write("secret.txt", "outside the root");
    for (const char16_t* folder : {u"ORBITA:\\empty\\", u"ORBITA:\\missing\\", u"ORBITA:\\..\\",
                                   u"/etc/", static_cast<const char16_t*>(nullptr)}) {
        Search(folder, u"txt");
        ASSERT_EQ(g_hits.size(), 1u);
        EXPECT_EQ(g_hits[0].path, "");
        EXPECT_EQ(g_hits[0].total, 0);
        EXPECT_EQ(g_hits[0].percent, 100);
    }
}

// Both links point outside the folder, one at a directory and one at a .txt file. Only real.txt is
// reported, so neither link is walked or counted as a hit.
TEST(FileExplore, SymbolicLinksAreNotFollowed) {
    testsupport::ShellHome home;
    home.write("Documents/File/d/real.txt", "r");
    home.write("outside/leak.txt", "secret");
    ASSERT_EQ(symlink(home.file("outside").c_str(), home.file("Documents/File/d/link").c_str()), 0);
    ASSERT_EQ(symlink(home.file("outside/leak.txt").c_str(),
                      home.file("Documents/File/d/leak.txt").c_str()), 0);
    Search(u"ORBITA:\\d\\", u"txt");
    ASSERT_EQ(g_hits.size(), 1u);
    EXPECT_EQ(g_hits[0].path, home.root() + "/d/real.txt");
}

// The first search has delivered at most one hit when the second starts. Search clears the list,
// so a single hit afterwards shows that nothing more from the first search reached Record.
TEST(FileExplore, ANewSearchReplacesARunningOne) {
    testsupport::ShellHome home;
    for (int i = 0; i < 5; ++i) home.write("Documents/File/many/f" + std::to_string(i) + ".txt", "x");
    home.write("Documents/File/one/only.txt", "x");
    g_hits.clear();
    FileSearchDescriptor first{u"ORBITA:\\many\\", u"txt", nullptr, Record};
    Sys_FileExplore(&first);
    ASSERT_TRUE(MainQueue_WaitForTask(60000));
    MainQueue_Drain();  // at least the first hit of the first search
    size_t fromFirst = g_hits.size();
    Search(u"ORBITA:\\one\\", u"txt");
    ASSERT_EQ(g_hits.size(), 1u);  // Search cleared the list: only the new search answered
    EXPECT_EQ(g_hits[0].path, home.root() + "/one/only.txt");
    EXPECT_LE(fromFirst, 1u);
}

// The cancel comes after the first task is queued and before any drain. Shutdown ends the thread,
// so the final drain shows that hits already queued for the cancelled search are dropped.
TEST(FileExplore, CancelStopsTheSearchAndDropsItsHits) {
    testsupport::ShellHome home;
    for (int i = 0; i < 5; ++i) home.write("Documents/File/many/f" + std::to_string(i) + ".txt", "x");
    g_hits.clear();
    FileSearchDescriptor d{u"ORBITA:\\many\\", u"txt", nullptr, Record};
    Sys_FileExplore(&d);
    ASSERT_TRUE(MainQueue_WaitForTask(60000));
    Sys_CancelFileExplore();
    FileExplore_Shutdown();  // the search thread ends without a drain
    MainQueue_Drain();
    EXPECT_TRUE(g_hits.empty());
}

// A leading "." or "*." in the extension is ignored, and "*" and "*.*" match every name. An empty
// extension matches a name with no dot. A name needs a dot before the extension, so "ajpg" and a
// bare "jpg" do not match.
TEST(FileExplore, ExtensionMatching) {
    const struct {
        const char* name;
        const char* extension;
        bool match;
    } cases[] = {
        {"a.jpg", "jpg", true},  {"a.JPG", ".jpg", true}, {"a.jpg", "*.jpg", true},
        {"ajpg", "jpg", false},  {"a.png", "jpg", false}, {"a.png", "*", true},
        {"a.png", "*.*", true},  {"a", "", true},         {"jpg", "jpg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileExplore_Matches(c.name, c.extension), c.match) << c.name << " " << c.extension;
}
