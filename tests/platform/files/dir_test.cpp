#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <string>

#include "platform/files/dir.h"
#include "platform/text/str.h"
#include "support/counting_meter.h"
#include "support/vfs_root.h"

namespace {

// Every name a listing gives, with "/" after folders.
std::set<std::string> List(const std::u16string& pattern) {
    std::set<std::string> names;
    DirEntry entry{};
    DirListing* listing = Dir_Open(pattern.c_str(), &entry);
    if (!listing) return names;
    do {
        names.insert(testsupport::Narrow(entry.name) + (entry.directory ? "/" : ""));
    } while (Dir_Read(listing, &entry));
    Dir_Close(listing);
    return names;
}

}  // namespace

TEST(Dir, ExtensionFilters) {
    testsupport::VfsRoot root;
    for (const char* name : {"a.png", "b.PNG", "c.tar.gz", "d.gz", "e.txt", ".png", "png"})
        root.write(std::string("pics/") + name, "x");
    root.write("pics/sub/f.png", "x");
    using Set = std::set<std::string>;
    EXPECT_EQ(List(u"ORBITA:\\pics\\*"),
              (Set{"./", "../", "a.png", "b.PNG", "c.tar.gz", "d.gz", "e.txt", ".png", "png",
                   "sub/"}));
    EXPECT_EQ(List(u"ORBITA:\\pics\\*.png"), (Set{"a.png", ".png"}));  // case-sensitive
    EXPECT_EQ(List(u"ORBITA:\\pics\\*.tar.gz"), (Set{"c.tar.gz", "d.gz"}));  // only ".gz" counts
    EXPECT_EQ(List(u"ORBITA:\\pics\\x*.txt"), (Set{"e.txt"}));  // text before the star ignored
    EXPECT_EQ(List(u"ORBITA:\\pics\\*.*").size(), 10u);         // ".*" is no filter
    EXPECT_TRUE(List(u"ORBITA:\\pics\\*.jpg").empty());
    EXPECT_TRUE(List(u"ORBITA:\\nothing\\*").empty());
}

TEST(Dir, EntriesCarryTimesAndTheDirectoryFlag) {
    testsupport::VfsRoot root;
    root.write("d/file.txt", "x");
    root.write("d/sub/inner.txt", "x");
    DirEntry entry{};
    entry.size = 77;
    DirListing* listing = Dir_Open(u"MODULE:\\..\\d\\*.txt", &entry);
    EXPECT_EQ(listing, nullptr);  // no climbing out of a drive folder
    listing = Dir_Open(u"ORBITA:\\d\\*.txt", &entry);
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(testsupport::Narrow(entry.name), "file.txt");
    EXPECT_EQ(entry.directory, 0);
    EXPECT_GT(entry.modified, 1000000000);
    EXPECT_GT(entry.changed, 1000000000);
    EXPECT_EQ(entry.size, 77);  // left as the caller set it
    EXPECT_EQ(Dir_Read(listing, &entry), 0);
    Dir_Close(listing);
    EXPECT_EQ(Dir_Read(nullptr, &entry), 0);
}

TEST(Dir, CreateAndRemove) {
    testsupport::VfsRoot root;
    EXPECT_EQ(Dir_Create(u"ORBITA:\\one"), 1);
    EXPECT_EQ(Dir_Create(u"ORBITA:\\one"), 0);           // exists
    EXPECT_EQ(Dir_Create(u"ORBITA:\\two\\three"), 0);    // parents are not made
    root.write("one/a/b/c.txt", "x");
    root.write("outside/keep.txt", "keep");
    // A link inside the tree is removed, not followed.
    ASSERT_EQ(symlink(root.file("outside").c_str(), root.file("one/a/link").c_str()), 0);
    EXPECT_EQ(Dir_Remove(u"ORBITA:\\one"), 1);
    EXPECT_FALSE(root.exists("one"));
    EXPECT_EQ(root.read("outside/keep.txt"), "keep");
    EXPECT_EQ(Dir_Remove(u"ORBITA:\\one"), 0);
    EXPECT_EQ(Dir_Remove(u"ORBITA:\\..\\"), 0);
}

TEST(Dir, StorageQueries) {
    int64_t freeSpace = -1, total = -1;
    EXPECT_EQ(Sys_GetDiskFreeSpace(u"ORBITA:\\", &freeSpace, &total), 1);
    EXPECT_EQ(freeSpace, 0);
    EXPECT_EQ(total, 17300);
    EXPECT_EQ(Sys_GetDiskFreeSpace(u"ORBITA:\\", nullptr, &total), 0);
    EXPECT_EQ(Sys_GetFlashCardName(), nullptr);
}

using testsupport::Metered;
using testsupport::MeterStep;

// A listing a page asks for keeps at most its bound of names: one name more
// that passes the pattern and the folder is refused before it is kept. The
// meter hears of every name read and of the memory the names are kept in,
// and stops the reading when it says so.
TEST(Dir, ABoundedListingIsRefusedPastItsBoundAndMetered) {
    testsupport::VfsRoot root;
    for (int i = 0; i < 10; ++i) root.write("d/f" + std::to_string(i) + ".txt", "x");
    root.write("d/other.png", "x");
    const struct {
        const char16_t* pattern;
        int64_t limit;
        int64_t status;
    } cases[] = {
        {u"ORBITA:\\d\\*", 13, kDirListed},  // ten, one more, "." and ".."
        {u"ORBITA:\\d\\*", 12, kDirTooMany},
        {u"ORBITA:\\d\\*.txt", 10, kDirListed},
        {u"ORBITA:\\d\\*.txt", 9, kDirTooMany},
        {u"ORBITA:\\none\\*", 9, kDirNothing},
    };
    for (const auto& c : cases) {
        Metered metered;
        WorkMeter meter{MeterStep, &metered};
        DirEntry entry{};
        int64_t status = 99;
        DirListing* listing = Dir_OpenBounded(c.pattern, &entry, c.limit, &meter, &status);
        EXPECT_EQ(status, c.status) << testsupport::Narrow(c.pattern) << " " << c.limit;
        EXPECT_EQ(listing != nullptr, c.status == kDirListed);
        int64_t count = 0;
        if (listing) {
            do ++count; while (Dir_Read(listing, &entry));
            Dir_Close(listing);
            EXPECT_EQ(count, c.limit);
            // Every name of the folder read, each kept one's bytes counted.
            EXPECT_GE(metered.units, uint64_t{13} * 64);
            EXPECT_GE(metered.bytes, count * 48);
        }
    }
    // A meter that says stop at its third call ends the reading there.
    Metered metered;
    metered.stopAt = 3;
    WorkMeter meter{MeterStep, &metered};
    DirEntry entry{};
    int64_t status = 99;
    EXPECT_EQ(Dir_OpenBounded(u"ORBITA:\\d\\*", &entry, 100, &meter, &status), nullptr);
    EXPECT_EQ(status, kDirStopped);
    EXPECT_EQ(metered.calls, 3);
}
