/*
 * Tests rewriting an archive in place: deleting, adding and replacing entries through an open
 * reader, then checking the result. Each test builds its archives with RunZipScript inside a
 * virtual root and opens them through the ORBITA: drive. After each change it reads the archive
 * back with Names and Content, and asks ArchiveIsValid or PythonChecks whether another reader
 * accepts the file. Both helpers clear the reader's positioned flag before walking, so each walk
 * starts at the first entry wherever an earlier call left the reader. Failure cases compare the
 * file's bytes before and after, because a refused change must leave the old archive exactly as it
 * was.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_extract.h"
#include "support/file_size_limit.h"
#include "support/vfs_root.h"

namespace {

// Collects every entry name by walking the reader from its first entry. Clearing positioned before
// the walk restarts it there, and clearing it again afterwards lets the next Names or Content call
// start over as well.
std::set<std::string> Names(unz_file* r) {
    std::set<std::string> names;
    r->positioned = false;
    while (unz_goto_next(r)) names.insert(r->name);
    r->positioned = false;
    return names;
}

// The content of an entry read by the reader itself after a rewrite.
std::string Content(unz_file* r, const std::string& name) {
    r->positioned = false;
    // The name is matched exactly and case-sensitively here, unlike the name match in
    // unz_delete_entry, so tests pass the stored spelling.
    while (unz_goto_next(r)) {
        if (name != r->name) continue;
        unsigned char* data = nullptr;
        int64_t n = Zip_ReadEntry(r, &data);
        // A length of 0 or less gives an empty string, so an empty or refused entry reads as "".
        // Only a name that is absent gives "<missing>".
        std::string out(reinterpret_cast<char*>(data), n > 0 ? n : 0);
        Mem_Free(data);
        return out;
    }
    return "<missing>";
}

// Python's view of an entry: content, method and CRC.
int PythonChecks(const testsupport::TempRoot& root, const std::string& archive,
                 const std::string& checks) {
    // Opens the archive as z in Python and runs the given assert lines after it. The script's exit
    // status is the result, so 0 means every assert held.
    return testsupport::RunZipScript(root, "z = zipfile.ZipFile('" + archive + "')\n" + checks);
}

// Mixes stored and deflated entries with a folder entry and an archive comment. The name
// 'a.txt.bak' starts with 'a.txt', so deletion can be checked against prefixes of names.
const char* kFiveEntries = R"(
with zipfile.ZipFile('arc.zip', 'w') as z:
    z.writestr('a.txt', b'alpha')
    z.writestr('a.txt.bak', b'backup', compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('dir/', b'')
    z.writestr('dir/c.txt', b'see ' * 100, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('z.txt', b'zed')
    z.comment = b'an archive comment'
)";

}  // namespace

TEST(ZipRewrite, DeleteMatchesWholeNamesIgnoringCase) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, kFiveEntries), 0);
    unz_file* r = unz_open(u"ORBITA:\\arc.zip", 0);
    ASSERT_NE(r, nullptr);
    const std::string before = root.read("arc.zip");
    // Not there (a prefix of a name is not the name): nothing is rewritten.
    EXPECT_EQ(unz_delete_entry(r, "a"), 1);
    // 'A.TX' differs from 'a.txt' both in case and in length. Ignoring case must not turn a prefix
    // into a match.
    EXPECT_EQ(unz_delete_entry(r, "A.TX"), 1);
    // unz_delete_entry answered 1 for both missing names, so 1 does not mean that an entry was
    // removed. Only the unchanged bytes show that nothing was rewritten.
    EXPECT_EQ(root.read("arc.zip"), before);
    // The whole name matches without regard to case, so this removes 'a.txt' and leaves
    // 'a.txt.bak'.
    EXPECT_EQ(unz_delete_entry(r, "A.TXT"), 1);
    EXPECT_EQ(Names(r), (std::set<std::string>{"a.txt.bak", "dir/", "dir/c.txt", "z.txt"}));
    EXPECT_EQ(unz_get_count(r), 4);
    EXPECT_EQ(Content(r, "a.txt.bak"), "backup");
    EXPECT_EQ(Content(r, "z.txt"), "zed");
    // The rewrite leaves no copy named with a trailing '~' beside the archive.
    EXPECT_FALSE(root.exists("arc.zip~"));
    EXPECT_TRUE(testsupport::ArchiveIsValid(root, "arc.zip"));
    // A deflated entry inside a folder deletes the same way. The folder entry 'dir/' is an entry
    // of its own and stays.
    EXPECT_EQ(unz_delete_entry(r, "dir/c.txt"), 1);
    EXPECT_EQ(Names(r), (std::set<std::string>{"a.txt.bak", "dir/", "z.txt"}));
    EXPECT_TRUE(testsupport::ArchiveIsValid(root, "arc.zip"));
    unz_close(r);
}

TEST(ZipRewrite, ArchivesWithDataDescriptorsAndContainerHeader) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
es = [entry('one.txt', b'one ' * 50, 8), entry('two.txt', b'two'), entry('three.txt', b'3' * 99, 8)]
write('d12.zip', build(es, descriptor=12))
write('d16.zip', build(es, descriptor=16))
write('boxed.zip', build(es, prefix=CONTAINER))
)"), 0);
    // Info-ZIP's zip writes to a pipe here, so it cannot seek back into its output. This gives a
    // fourth layout, in which two.txt holds 'bbbbbbbb'.
    ASSERT_EQ(testsupport::RunCommand("cd '" + root.path() +
                                      "' && printf 'aaaa' > one.txt && printf 'bbbbbbbb' > "
                                      "two.txt && zip -q - one.txt two.txt | cat > izs.zip"),
              0);
    // Each archive holds one.txt and two.txt. Deleting one.txt must turn every layout into a file
    // that both this reader and ArchiveIsValid accept.
    for (const char* name : {"d12.zip", "d16.zip", "boxed.zip", "izs.zip"}) {
        unz_file* r = unz_open(testsupport::Wide(std::string("ORBITA:\\") + name).c_str(), 0);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_EQ(unz_delete_entry(r, "one.txt"), 1) << name;
        EXPECT_EQ(r->base, 0);  // a rewritten archive has no container header
        EXPECT_EQ(Names(r).count("one.txt"), 0u);
        // two.txt differs only in izs.zip, which was built from the files written just above.
        EXPECT_EQ(Content(r, "two.txt"), std::string(name) == "izs.zip" ? "bbbbbbbb" : "two");
        unz_close(r);
        // Checked after unz_close, so the file is judged as the reader finally left it.
        EXPECT_TRUE(testsupport::ArchiveIsValid(root, name)) << name;
    }
    // The file itself matches r->base being 0: the rewritten boxed.zip does not open with these
    // four bytes.
    EXPECT_NE(root.read("boxed.zip").substr(0, 4), std::string("PK\x07\x08", 4));
}

TEST(ZipRewrite, AddStoresTheFileWithItsCrc) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, kFiveEntries), 0);
    root.write("empty.bin", "");
    root.write("data.bin", std::string(5000, 'd') + "tail");
    // Flag 8 holds the archive in memory, yet the additions still reach arc.zip on disk, as the
    // ArchiveIsValid and Python checks below show.
    unz_file* r = unz_open(u"ORBITA:\\arc.zip", 8);  // held in memory: the same rewrite
    ASSERT_NE(r, nullptr);
    // An empty source still becomes an entry. Python later checks that it has CRC 0, size 0 and
    // the stored method.
    EXPECT_EQ(unz_add_file(r, "new/empty.bin", testsupport::Wide(root.file("empty.bin")).c_str()), 1);
    EXPECT_EQ(unz_add_file(r, "new/data.bin", testsupport::Wide(root.file("data.bin")).c_str()), 1);
    // The 5 original entries plus the 2 added ones give 7.
    EXPECT_EQ(unz_get_count(r), 7);
    EXPECT_EQ(Content(r, "new/data.bin"), std::string(5000, 'd') + "tail");
    unz_close(r);
    EXPECT_TRUE(testsupport::ArchiveIsValid(root, "arc.zip"));
    // Python confirms three things: added files are stored (method 0) with the CRC of their bytes,
    // the deflated 'dir/c.txt' survives the rewrite, and the archive comment is gone.
    EXPECT_EQ(PythonChecks(root, "arc.zip", R"(
e = z.getinfo('new/empty.bin')
d = z.getinfo('new/data.bin')
assert e.CRC == 0 and e.file_size == 0 and e.compress_type == 0
assert d.compress_type == 0 and d.CRC == zlib.crc32(b'd' * 5000 + b'tail')
assert z.read('new/data.bin') == b'd' * 5000 + b'tail'
assert z.read('dir/c.txt') == b'see ' * 100
assert z.comment == b''
)"), 0);
}

TEST(ZipRewrite, ReplaceIsOneRewrite) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, kFiveEntries), 0);
    root.write("new.txt", "ALPHA!");
    unz_file* r = unz_open(u"ORBITA:\\arc.zip", 0);
    ASSERT_NE(r, nullptr);
    // Replacing removes 'a.txt' and adds the new file under the same name, so the count stays at
    // 5.
    EXPECT_EQ(unz_replace_entry(r, "a.txt", testsupport::Wide(root.file("new.txt")).c_str()), 1);
    EXPECT_EQ(unz_get_count(r), 5);
    EXPECT_EQ(Content(r, "a.txt"), "ALPHA!");
    // A source that cannot be read: neither the removal nor the addition happens.
    const std::string before = root.read("arc.zip");
    // missing.txt is never created, so the source cannot be read and the call answers 0 before
    // touching the file.
    EXPECT_EQ(unz_replace_entry(r, "z.txt", testsupport::Wide(root.file("missing.txt")).c_str()), 0);
    EXPECT_EQ(root.read("arc.zip"), before);
    EXPECT_EQ(Content(r, "z.txt"), "zed");
    unz_close(r);
    EXPECT_TRUE(testsupport::ArchiveIsValid(root, "arc.zip"));
}

TEST(ZipRewrite, FailuresKeepTheOldArchive) {
    testsupport::VfsRoot root;
    // many_empty(65535) builds an archive that is already at the 16-bit entry limit, for the count
    // check below.
    ASSERT_EQ(testsupport::RunZipScript(root, std::string(kFiveEntries) +
                                                  "write('many.zip', many_empty(65535))\n"),
              0);
    root.write("src.txt", "source");
    const std::u16string source = testsupport::Wide(root.file("src.txt"));
    const std::string before = root.read("arc.zip");
    unz_file* r = unz_open(u"ORBITA:\\arc.zip", 0);
    ASSERT_NE(r, nullptr);
    {
        // The new archive cannot be written whole.
        testsupport::FileSizeLimit full(64);
        // While full is in scope, the rewrite cannot write the new archive whole, so both calls
        // answer 0. Leaving the block lifts the limit before the bytes are compared.
        EXPECT_EQ(unz_delete_entry(r, "a.txt"), 0);
        EXPECT_EQ(unz_add_file(r, "b.txt", source.c_str()), 0);
    }
    EXPECT_EQ(root.read("arc.zip"), before);
    EXPECT_EQ(Content(r, "a.txt"), "alpha");  // the reader still works
    // Names that do not fit the name field are refused, never cut.
    EXPECT_EQ(unz_add_file(r, std::string(256, 'n').c_str(), source.c_str()), 0);
    // An empty name is refused like an overlong one.
    EXPECT_EQ(unz_add_file(r, "", source.c_str()), 0);
    unz_close(r);

    // The entry count is 16 bits wide: a 65,536th entry is refused.
    const std::string many = root.read("many.zip");
    r = unz_open(u"ORBITA:\\many.zip", 0);
    ASSERT_NE(r, nullptr);
    // Adding one more entry would need a count of 65,536, which does not fit. The call answers 0
    // and the file stays byte for byte as it was.
    EXPECT_EQ(unz_add_file(r, "one-too-many", source.c_str()), 0);
    EXPECT_EQ(root.read("many.zip"), many);
    // Replacing removes one entry before adding one, so the count never passes 65,535 and the
    // rewrite goes through.
    EXPECT_EQ(unz_replace_entry(r, "e00001", source.c_str()), 1);  // same count: fine
    EXPECT_EQ(unz_get_count(r), 65535);
    EXPECT_EQ(Content(r, "e00001"), "source");
    unz_close(r);

    // An archive opened from a buffer has no file to rewrite.
    auto* bytes = static_cast<char*>(Mem_Alloc(before.size()));
    Mem_Copy(bytes, before.data(), before.size());
    // The reader gets a name that looks like a path, but no file stands behind it, so a delete
    // that would rewrite answers 0.
    r = unz_open_memory(u"KTMEM://buffer-archive", bytes, before.size());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(unz_delete_entry(r, "a.txt"), 0);
    unz_close(r);
}

// Removing the last entry leaves an archive of no entries, which is an
// archive like any other: the rewrite succeeds and the reader opens it.
TEST(ZipRewrite, DeletingTheOnlyEntryLeavesAnEmptyArchiveThatOpens) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
with zipfile.ZipFile('one.zip', 'w') as z:
    z.writestr('only.txt', b'alone')
write('empty.zip', build([]))
write('junk.zip', b'PK\x05\x06' + struct.pack('<HHHHIIH', 0, 0, 1, 1, 0, 0, 0))
)"),
              0);
    unz_file* r = unz_open(u"ORBITA:\\one.zip", 0);
    ASSERT_NE(r, nullptr);
    // Deleting the only entry still answers 1 and leaves a count of 0.
    EXPECT_EQ(unz_delete_entry(r, "only.txt"), 1);
    EXPECT_EQ(unz_get_count(r), 0);
    EXPECT_TRUE(Names(r).empty());
    unz_close(r);
    // Python's zipfile also reads the rewritten file, as an archive with no names.
    EXPECT_EQ(PythonChecks(root, "one.zip", "assert z.namelist() == []\n"), 0);
    // The rewritten one.zip and empty.zip, built from no entries, both open with a count of 0.
    for (const char16_t* path : {u"ORBITA:\\one.zip", u"ORBITA:\\empty.zip"}) {
        r = unz_open(path, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(unz_get_count(r), 0);
        unz_close(r);
    }
    // An end record at the start that claims entries is still no archive.
    EXPECT_EQ(unz_open(u"ORBITA:\\junk.zip", 0), nullptr);
}
