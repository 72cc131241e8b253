// The first start's unpacking of a whole archive, and the same walk run dry:
// on every archive the dry run answers what the unpacking then does, entry
// for entry, and writes nothing.
#include "platform/zip/zip_unpack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "platform/zip/zip.h"
#include "support/vfs_root.h"

namespace {

// What Zip_UnpackAll answered: whether the whole archive was unpacked, and if not, which entry
// failed and how.
struct Outcome {
    bool complete;
    ZipUnpackFailure failure;
};

// Opens the archive, runs Zip_UnpackAll into folder in the given mode with 'framework.dat' as the
// package's name, and closes the reader. If the open fails, the test records it and the outcome
// stays incomplete with a default failure.
Outcome Unpack(const std::u16string& archive, const std::u16string& folder, ZipWrite write) {
    Outcome out{false, {}};
    unz_file* reader = unz_open(archive.c_str(), 0);
    EXPECT_NE(reader, nullptr);
    if (!reader) return out;
    out.complete = Zip_UnpackAll(reader, folder.c_str(), "framework.dat", write, &out.failure);
    unz_close(reader);
    return out;
}

}  // namespace

TEST(ZipUnpack, TheDryRunAnswersWhatTheUnpackingDoes) {
    testsupport::VfsRoot root;
    // entry counts from 1 in archive order. It is 0 on success, and also when the failure belongs
    // to no single entry, as when the package exists only as a folder entry.
    struct Case {
        const char* name;
        const char* archive;  // a Python expression over zipgen's entry() and build()
        bool complete;
        int64_t entry;  // the first entry that fails
        ZipEntryOutcome dry;
        ZipEntryOutcome written;  // the same failure, met on the disk
    };
    // When two entries claim the same place, the dry run reports kZipEntryPlaceTaken but the real
    // write meets the clash on the disk as kZipEntryNotStored. In every other case both runs
    // report the same outcome.
    const Case cases[] = {
        {"a whole archive",
         "build([entry('dir/', b''), entry('dir/a.txt', b'a' * 3000, 8), entry('empty.txt', b''),"
         " entry('framework.dat', b'package'), entry('b.txt', b'b')])",
         true, 0, kZipEntryWritten, kZipEntryWritten},
        {"a folder name whose local header names a file",
         "build([entry('data/', b'notes', local_name='data/notes.txt'), entry('b.txt', b'b')])",
         false, 1, kZipEntryFolderName, kZipEntryFolderName},
        {"a name too long for the engine's paths",
         "build([entry('b.txt', b'b'), entry('n' * 250, b'long')])",
         false, 2, kZipEntryNoPlace, kZipEntryNoPlace},
        {"a file, then a file below it",
         "build([entry('a', b'file'), entry('a/b', b'below')])",
         false, 2, kZipEntryPlaceTaken, kZipEntryNotStored},
        {"a file below a name, then a file of that name",
         "build([entry('c/d', b'below'), entry('c', b'file')])",
         false, 2, kZipEntryPlaceTaken, kZipEntryNotStored},
        {"a file below a name spelled with a dot, then a file of that name",
         "build([entry('e/f', b'below'), entry('./e', b'file')])",
         false, 2, kZipEntryPlaceTaken, kZipEntryNotStored},
        {"a name whose last component is a dot",
         "build([entry('g/.', b'dot')])",
         false, 1, kZipEntryFolderName, kZipEntryFolderName},
        {"a component longer than a folder entry may be",
         "build([entry('\\u8a9e' * 90, b'long in bytes')])",
         false, 1, kZipEntryNoPlace, kZipEntryNoPlace},
        {"a name that climbs out",
         "build([entry('../x', b'outside')])",
         false, 1, kZipEntryBadName, kZipEntryBadName},
        {"bytes that do not match their CRC",
         "build([entry('crc.txt', b'bytes', crc=1)])",
         false, 1, kZipEntryBadData, kZipEntryBadData},
        {"a deflate stream cut short",
         "build([entry('cut.txt', b'squeeze me ' * 400, 8, cut=20)])",
         false, 1, kZipEntryBadData, kZipEntryBadData},
        {"a method the engine does not read",
         "build([entry('bz.txt', b'bzip2', 12)])",
         false, 1, kZipEntryUnsupported, kZipEntryUnsupported},
        {"the framework package only as a folder entry",
         "build([entry('b.txt', b'b'), entry('framework.dat', b'package', external=0x10)])",
         false, 0, kZipEntryFolderName, kZipEntryFolderName},
        {"the framework package's place is another entry's folder",
         "build([entry('framework.dat/x', b'x'), entry('framework.dat', b'package')])",
         false, 2, kZipEntryPlaceTaken, kZipEntryNotStored},
        {"a directory that ends before its count",
         "(lambda d: d[:-22] + struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 3, 3,"
         " *struct.unpack('<II', d[-10:-2]), 0))(build([entry('a.txt', b'a'), entry('b.txt', b'b')]))",
         false, 2, kZipEntryDirectoryEnds, kZipEntryDirectoryEnds},
    };
    // Each case's archive is written as caseN.zip, where N is its index, all in one script run.
    std::string script;
    for (size_t i = 0; i < std::size(cases); ++i)
        script += "write('case" + std::to_string(i) + ".zip', " + cases[i].archive + ")\n";
    ASSERT_EQ(testsupport::RunZipScript(root, script), 0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "case" + std::to_string(n++);
        const std::u16string archive = testsupport::Wide("ORBITA:\\" + name + ".zip");
        const std::u16string folder = testsupport::Wide("ORBITA:\\" + name + "\\");

        // The dry run comes first, so the check below that nothing was written sees the root
        // before any real unpacking.
        Outcome dry = Unpack(archive, folder, ZipWrite::kDry);
        EXPECT_EQ(dry.complete, c.complete);
        EXPECT_EQ(dry.failure.entry, c.entry);
        EXPECT_EQ(dry.failure.outcome, c.dry) << Zip_OutcomeText(dry.failure.outcome);
        EXPECT_FALSE(root.exists(name));  // nothing written, not even the folder

        // The same archive is unpacked for real into the same folder, and must stop at the same
        // entry.
        Outcome written = Unpack(archive, folder, ZipWrite::kWrite);
        EXPECT_EQ(written.complete, c.complete);
        EXPECT_EQ(written.failure.entry, c.entry);
        EXPECT_EQ(written.failure.outcome, c.written) << Zip_OutcomeText(written.failure.outcome);
        // The framework package is written only after everything else was.
        EXPECT_EQ(std::filesystem::is_regular_file(root.file(name + "/framework.dat")),
                  c.complete);
    }
    // Only case 0 completes. Its deflated 3000-byte file reads back whole, and its empty file
    // entry leaves no file on the disk.
    EXPECT_EQ(root.read("case0/dir/a.txt"), std::string(3000, 'a'));
    EXPECT_EQ(root.read("case0/framework.dat"), "package");
    EXPECT_FALSE(root.exists("case0/empty.txt"));
}
