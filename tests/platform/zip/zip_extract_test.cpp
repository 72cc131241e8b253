/*
 * Exercises the archive reader's extraction and search functions against archives that a script
 * builds in a fresh root for each test. ExtractAll walks the entries with the extract handle, Find
 * walks a search with a do-while loop, and FilesBelow lists what ended up on disk. Tests then
 * compare the per-entry results with the files actually written, so an entry that returns 0 but
 * still writes something is caught.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/base/mem.h"
#include "platform/files/dir.h"
#include "platform/text/str.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_extract.h"
#include "support/vfs_root.h"

namespace fs = std::filesystem;

namespace {

// Every file below a folder of the root, relative to the root.
// (The engine's journal of temporary files, which it keeps while it runs,
// is not among them.)
std::set<std::string> FilesBelow(const testsupport::TempRoot& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root.path())) {
        const std::string name = fs::relative(e.path(), root.path()).string();
        // rfind with position 0 only matches at the start, so this keeps every regular file whose
        // relative path does not begin with the journal folder.
        if (e.is_regular_file() && name.rfind("module/tempfiles/", 0) != 0) out.insert(name);
    }
    return out;
}

// Extracts every entry; name -> result of the extraction.
std::map<std::string, int> ExtractAll(const std::u16string& archive, const std::u16string& folder) {
    std::map<std::string, int> results;
    ZipExtract* x = Zip_OpenForExtract(archive.c_str(), folder.c_str());
    EXPECT_NE(x, nullptr);
    if (!x) return results;
    while (Zip_GotoNext(x)) results[Zip_GetCurrentName(x)] = Zip_ExtractCurrent(x);
    // Once the walk has run past the last entry, the current name reads back empty rather than as
    // the last entry's name.
    EXPECT_STREQ(Zip_GetCurrentName(x), "");
    Zip_CloseExtract(x);
    return results;
}

// Names a search gives, with "/" after folders.
std::set<std::string> Find(const std::u16string& archive, const std::u16string& text) {
    std::set<std::string> names;
    DirEntry entry{};
    // On success the first match is already in entry, so the do-while records it before FindNext
    // is asked for more; a null handle means there was nothing to list.
    ZipFind* find = Zip_FindOpen(archive.c_str(), text.c_str(), &entry);
    if (!find) return names;
    do {
        names.insert(testsupport::Narrow(entry.name) + (entry.directory ? "/" : ""));
    } while (Zip_FindNext(find, &entry));
    Zip_FindClose(find);
    return names;
}

}  // namespace

TEST(ZipExtract, ExtractsEveryFileWithItsSubPath) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
with zipfile.ZipFile('arc.zip', 'w') as z:
    z.writestr('top.txt', b'top')
    z.writestr('dir/', b'')
    z.writestr('dir/deep/d.txt', b'deep ' * 500, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('empty.txt', b'')
    z.writestr('a\\b.txt', b'backslash')
)"), 0);
    // A file already at the target shows that extraction overwrites it rather than skipping or
    // failing.
    root.write("out/top.txt", "old content");  // replaced
    auto results = ExtractAll(u"ORBITA:\\arc.zip", u"ORBITA:\\out");
    // Keys are the names as stored, so the backslash name stays "a\\b.txt" here, while on disk it
    // becomes a subfolder.
    EXPECT_EQ(results, (std::map<std::string, int>{{"top.txt", 1},
                                                    {"dir/", 0},  // folder entries: nothing
                                                    {"dir/deep/d.txt", 1},
                                                    {"empty.txt", 0},  // empty files: nothing
                                                    {"a\\b.txt", 1}}));
    EXPECT_EQ(root.read("out/top.txt"), "top");
    std::string deep;
    for (int i = 0; i < 500; ++i) deep += "deep ";
    EXPECT_EQ(root.read("out/dir/deep/d.txt"), deep);
    EXPECT_EQ(root.read("out/a/b.txt"), "backslash");
    EXPECT_FALSE(root.exists("out/empty.txt"));
    // script.py is left by RunZipScript; neither the folder entry nor the empty entry produced a
    // file.
    EXPECT_EQ(FilesBelow(root), (std::set<std::string>{"arc.zip", "script.py", "out/top.txt",
                                                        "out/dir/deep/d.txt", "out/a/b.txt"}));
    // A missing archive, a target that climbs above the root, and null handles all give null or 0
    // instead of failing later.
    EXPECT_EQ(Zip_OpenForExtract(u"ORBITA:\\missing.zip", u"ORBITA:\\out"), nullptr);
    EXPECT_EQ(Zip_OpenForExtract(u"ORBITA:\\arc.zip", u"ORBITA:\\..\\out"), nullptr);
    EXPECT_EQ(Zip_GotoNext(nullptr), 0);
    EXPECT_EQ(Zip_ExtractCurrent(nullptr), 0);
}

TEST(ZipExtract, EntriesThatWouldLeaveTheFolderAreRefused) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
names = ['../evil.txt', '/abs.txt', 'a/../../x.txt', '..\\win.txt', 'b\\..\\..\\y.txt',
         'C:/drive.txt', 'ORBITA:\\drive.txt', 'ok/fine.txt', 'ok/..fine..', 'nul\0cut.txt']
write('slip.zip', build([entry(n, b'payload') for n in names]))
)"), 0);
    std::error_code ec;
    // Moving the archive one folder down means that any name escaping box/out still lands inside
    // the root, where FilesBelow would see it.
    fs::create_directories(root.file("box"), ec);
    fs::rename(root.file("slip.zip"), root.file("box/slip.zip"), ec);
    auto results = ExtractAll(u"ORBITA:\\box\\slip.zip", u"ORBITA:\\box\\out\\");
    // All ten entries are visited even though most are refused, so one bad name does not end the
    // walk.
    EXPECT_EQ(results.size(), 10u);
    for (const auto& [name, result] : results)
        EXPECT_EQ(result, name == "ok/fine.txt" || name == "ok/..fine.." ? 1 : 0) << name;
    EXPECT_EQ(FilesBelow(root), (std::set<std::string>{"script.py", "box/slip.zip",
                                                        "box/out/ok/fine.txt",
                                                        "box/out/ok/..fine.."}));
}

TEST(ZipExtract, SingleEntriesToFilesFoldersAndMemory) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
with zipfile.ZipFile('arc.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('dir/', b'')
    z.writestr('dir/b.txt', b'bee')
write('bad.zip', build([entry('dir/b.txt', b'bee', 8, crc=1)]))
)"), 0);
    // The entry name is normalized first, so a leading backslash and a doubled separator still
    // find "dir/b.txt".
    EXPECT_EQ(Zip_ExtractEntryToFile(u"ORBITA:\\arc.zip", u"\\dir\\\\b.txt", u"ORBITA:\\one.txt"), 1);
    EXPECT_EQ(root.read("one.txt"), "bee");
    // A folder target takes the last name component.
    EXPECT_EQ(Zip_ExtractEntryToFile(u"ORBITA:\\arc.zip", u"dir/b.txt", u"ORBITA:\\dest\\"), 1);
    EXPECT_EQ(root.read("dest/b.txt"), "bee");
    EXPECT_EQ(Zip_ExtractEntryToFile(u"ORBITA:\\arc.zip", u"dir/", u"ORBITA:\\x.txt"), 0);
    // Name lookup is case-sensitive: "B.txt" finds nothing.
    EXPECT_EQ(Zip_ExtractEntryToFile(u"ORBITA:\\arc.zip", u"dir/B.txt", u"ORBITA:\\x.txt"), 0);
    EXPECT_EQ(Zip_ExtractEntryToFile(u"ORBITA:\\arc.zip", u"dir/b.txt", u"ORBITA:\\..\\x.txt"), 0);
    // A corrupt entry leaves the existing target alone.
    root.write("keep.txt", "kept");
    EXPECT_EQ(Zip_ExtractEntryToFile(u"ORBITA:\\bad.zip", u"dir/b.txt", u"ORBITA:\\keep.txt"), 0);
    EXPECT_EQ(root.read("keep.txt"), "kept");
    // No leftover "keep.txt~" shows that the failed write cleaned up after itself as well as
    // sparing the target.
    EXPECT_FALSE(root.exists("keep.txt~"));

    unsigned char* data = nullptr;
    EXPECT_EQ(Zip_ExtractEntryToMemory(u"ORBITA:\\arc.zip", u"dir/b.txt", &data), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 3), "bee");
    Mem_Free(data);
    EXPECT_EQ(Zip_ExtractEntryToMemory(u"ORBITA:\\bad.zip", u"dir/b.txt", &data), 0);
    // On failure the out pointer is set to null, so the caller has nothing to free.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(Zip_ExtractEntryToMemory(u"ORBITA:\\arc.zip", u"nothing", &data), 0);
}

TEST(ZipExtract, SearchListsDirectChildren) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
with zipfile.ZipFile('arc.zip', 'w') as z:
    for n in ['images/', 'images/a.png', 'images/a.png.bak', 'images/b.jpg', 'images/sub/',
              'images/sub/c.png', 'top.png', 'imagesX/d.png']:
        z.writestr(zipfile.ZipInfo(n, (2020, 5, 17, 10, 30, 20)), b'' if n.endswith('/') else b'12345')
)"), 0);
    using Set = std::set<std::string>;
    const std::u16string arc = u"ORBITA:\\arc.zip";
    // A literal after a star only has to occur somewhere after the star, which is why "a.png.bak"
    // matches "*.png".
    EXPECT_EQ(Find(arc, u"images/*.png"), (Set{"a.png", "a.png.bak"}));
    EXPECT_EQ(Find(arc, u"\\images\\\\**.png"), (Set{"a.png", "a.png.bak"}));
    EXPECT_EQ(Find(arc, u"images/"), (Set{"a.png", "a.png.bak", "b.jpg", "sub/"}));
    // Only top-level entries are listed, and "imagesX" has no folder entry of its own, so its file
    // does not surface as a folder.
    EXPECT_EQ(Find(arc, u"*"), (Set{"images/", "top.png"}));
    EXPECT_EQ(Find(arc, u"images/sub/*"), (Set{"c.png"}));
    // Without a star an entry matches when its name begins the pattern.
    EXPECT_EQ(Find(arc, u"images/a.png.bakery"), (Set{"a.png", "a.png.bak"}));
    EXPECT_EQ(Find(arc, u"images/*.gif"), Set{});
    EXPECT_EQ(Find(u"ORBITA:\\missing.zip", u"*"), Set{});

    DirEntry entry{};
    ZipFind* find = Zip_FindOpen(arc.c_str(), u"images/b*", &entry);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(testsupport::Narrow(entry.name), "b.jpg");
    EXPECT_EQ(entry.size, 5);
    EXPECT_EQ(entry.directory, 0);
    // This is MS-DOS date/time packing. The date is (2020-1980)<<9 | 5<<5 | 17 = 20657. The time
    // stores seconds halved, so 20 s becomes 10: 10<<11 | 30<<5 | 10 = 21450.
    uint32_t date = (2020 - 1980) << 9 | 5 << 5 | 17, time = 10 << 11 | 30 << 5 | 10;
    // The time word sits in the high 16 bits and the date in the low 16.
    EXPECT_EQ(entry.modified, static_cast<int64_t>(time << 16 | date));
    EXPECT_EQ(Zip_FindNext(find, &entry), 0);
    Zip_FindClose(find);
}

TEST(ZipExtract, PatternHelpers) {
    const std::pair<std::u16string, std::string> normal[] = {
        {u"\\\\a\\\\b//c", "a/b/c"}, {u"a/***.png", "a/*.png"}, {u"/", ""}, {u"x", "x"}};
    for (const auto& [text, expected] : normal) {
        MemPtr<char> out(Zip_NormalizePattern(text.c_str()));
        EXPECT_STREQ(out.get(), expected.c_str());
    }
    EXPECT_EQ(Zip_NormalizePattern(nullptr), nullptr);
    const struct {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"a.png", "*", true},        {"a.png", "*.png", true},     {"a.png.bak", "*.png", true},
        {"a.pn", "*.png", false},    {"abc.png", "a*c*", true},    {"acb", "a*c*b", true},
        {"ab", "a*c", false},        {"xa.png", "a*", false},      {"a", "abc", true},
        {"abcd", "abc", false},      {"abc", "abc", true},         {"b.png", "*.png*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Zip_MatchPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
    // The length is passed explicitly; "b..c" and "..d" are names, not parent steps.
    EXPECT_TRUE(Zip_IsSafeEntryName("a/b..c/..d", 10));
    // A length of 4 takes in the terminating 0 byte, and an embedded 0 makes the name unsafe.
    EXPECT_FALSE(Zip_IsSafeEntryName("a/b", 4));  // length with a 0 byte inside
    EXPECT_FALSE(Zip_IsSafeEntryName("", 0));
}
