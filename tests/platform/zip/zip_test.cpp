/*
 * Tests reading archives: each entry is walked with unz_goto_next, read whole with Zip_ReadEntry,
 * and reduced to a short line of length and CRC in a map keyed by name. The archives come from
 * Python's zipfile, from the script helpers entry() and build(), and from Info-ZIP's zip, in both
 * seekable and streamed forms. They also cover comments, a container prefix, damaged data and
 * 65,535 entries. ReadArchive opens an ORBITA: path with the flags given, so each archive can be
 * read once from the file and once with flag 8 in memory. An entry the reader refuses appears as
 * "<fail>", so one map holds good and refused entries side by side.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_extract.h"
#include "support/vfs_root.h"

namespace {

using Contents = std::map<std::string, std::string>;

// Contents are compared by length and CRC, so a failure prints short lines.
std::string Describe(const std::string& bytes) {
    char text[40];
    // zlib's crc32 started from 0 gives the CRC a ZIP entry records for these bytes, and %08lx
    // pads it to 8 hex digits.
    snprintf(text, sizeof text, "%zu bytes, crc %08lx", bytes.size(),
             crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    return text;
}

// Every entry's content as the reader gives it ("<fail>" when it refuses).
Contents ReadAllEntries(unz_file* r) {
    Contents out;
    while (unz_goto_next(r)) {
        std::string name = r->name;
        unsigned char* data = nullptr;
        int64_t n = Zip_ReadEntry(r, &data);
        if (n > 0) {
            out[name] = Describe(std::string(reinterpret_cast<char*>(data), n));
            Mem_Free(data);
        } else {
            // A length of 0 or less is a failure unless the entry's uncompressed size is 0. An
            // empty entry is then described as empty, so empty.txt compares equal to Describe("").
            out[name] = r->uncompressedSize == 0 ? Describe("") : "<fail>";
        }
    }
    return out;
}

Contents ReadArchive(const std::u16string& path, int flags = 0) {
    unz_file* r = unz_open(path.c_str(), flags);
    // EXPECT rather than ASSERT, because this function returns a value. A failed open is recorded,
    // and the empty map returned then fails the caller's comparison too.
    EXPECT_NE(r, nullptr);
    if (!r) return {};
    Contents c = ReadAllEntries(r);
    unz_close(r);
    return c;
}

// The files every writer below puts into its archive.
const char* kWriteFiles = R"(
import os
files = {'a.txt': b'alpha', 'dir/b.txt': b'beta ' * 200, 'dir/c.bin': bytes(range(256)) * 10,
         'empty.txt': b''}
for n, d in files.items():
    os.makedirs(os.path.join('src', os.path.dirname(n)), exist_ok=True)
    open(os.path.join('src', n), 'wb').write(d)
class Pipe:
    def __init__(s): s.b = bytearray()
    def write(s, x): s.b += x; return len(x)
    def flush(s): pass
)";

// The same four files as kWriteFiles, built in C++. 'beta ' 200 times is 1000 bytes, and the bytes
// 0 to 255 ten times are 2560 bytes.
const Contents kExpected = {
    {"a.txt", Describe("alpha")},
    {"dir/b.txt", Describe([] {
         std::string s;
         for (int i = 0; i < 200; ++i) s += "beta ";
         return s;
     }())},
    {"dir/c.bin", Describe([] {
         std::string s;
         for (int k = 0; k < 10; ++k)
             for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
         return s;
     }())},
    {"empty.txt", Describe("")},
};

// Drops folder entries, which carry no content.
Contents FilesOnly(Contents c) {
    // A name ending in '/' is a folder entry. erase returns the next iterator, so the loop moves
    // on without ++ on that branch.
    for (auto it = c.begin(); it != c.end();) it = it->first.back() == '/' ? c.erase(it) : ++it;
    return c;
}

}  // namespace

TEST(Zip, ReadsArchivesOfOtherWriters) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, std::string(kWriteFiles) + R"(
with zipfile.ZipFile('python.zip', 'w') as z:
    for i, (n, d) in enumerate(files.items()):
        z.writestr(n, d, compress_type=zipfile.ZIP_DEFLATED if i % 2 else zipfile.ZIP_STORED)
p = Pipe()  # not seekable: every entry gets a signed data descriptor
with zipfile.ZipFile(p, 'w') as z:
    for i, (n, d) in enumerate(files.items()):
        z.writestr(n, d, compress_type=zipfile.ZIP_DEFLATED if i % 2 else zipfile.ZIP_STORED)
write('python_stream.zip', bytes(p.b))
write('descriptor12.zip', build([entry(n, d, 8 if i % 2 else 0) for i, (n, d) in enumerate(files.items())], descriptor=12))
)"), 0);
    // The second archive goes through a pipe to cat, so zip writes it without being able to seek
    // back. Both are made from inside src, with names relative to it.
    ASSERT_EQ(testsupport::RunCommand("cd '" + root.file("src") +
                                      "' && zip -qr ../infozip.zip . && zip -qr - . | cat > ../infozip_stream.zip"),
              0);
    for (const char* name : {"python.zip", "python_stream.zip", "descriptor12.zip", "infozip.zip",
                             "infozip_stream.zip"}) {
        std::u16string path = u"ORBITA:\\";
        // The names are ASCII, so widening each char to char16_t gives the UTF-16 path.
        for (const char* p = name; *p; ++p) path += static_cast<char16_t>(*p);
        // Info-ZIP's recursive zip adds folder entries such as 'dir/', hence FilesOnly before
        // comparing.
        EXPECT_EQ(FilesOnly(ReadArchive(path)), kExpected) << name;
        EXPECT_EQ(FilesOnly(ReadArchive(path, 8)), kExpected) << name << " in memory";
    }
}

TEST(Zip, EndRecordBehindCommentsAndTheContainerHeader) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
es = [entry('x.txt', b'x' * 50), entry('y.txt', b'why ' * 40, 8)]
for c in (0, 990, 1003, 1004, 1005, 65535):
    write('comment%d.zip' % c, build(es, comment=b'c' * c))
write('fake.zip', build(es, comment=b'PK\x05\x06' + b'\0' * 30))
write('container.zip', build(es, prefix=CONTAINER))
write('container_comment.zip', build(es, prefix=CONTAINER, comment=b'PK\x05\x06 trailing'))
)"), 0);
    std::string why;
    for (int i = 0; i < 40; ++i) why += "why ";
    const Contents expected = {{"x.txt", Describe(std::string(50, 'x'))}, {"y.txt", Describe(why)}};
    // The comment lengths run from none, through several near 1000 bytes, to 65535, the most a
    // 16-bit comment length allows. The reader must find the end record behind each of them.
    // fake.zip's comment imitates an end record, and the container archives add a prefix before
    // the entries.
    for (const char16_t* name : {u"comment0.zip", u"comment990.zip", u"comment1003.zip",
                                 u"comment1004.zip", u"comment1005.zip", u"comment65535.zip",
                                 u"fake.zip", u"container.zip", u"container_comment.zip"}) {
        std::u16string path = std::u16string(u"ORBITA:\\") + name;
        EXPECT_EQ(ReadArchive(path), expected) << testsupport::Narrow(name);
    }
    unz_file* r = unz_open(u"ORBITA:\\container.zip", 0);
    ASSERT_NE(r, nullptr);
    // This prefix puts base at 20. The rewrite tests expect 0 once a rewrite has dropped the
    // header.
    EXPECT_EQ(r->base, 20);
    unz_close(r);
}

TEST(Zip, SixteenBitEntryCount) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, "write('many.zip', many_empty(65535))\n"), 0);
    unz_file* r = unz_open(u"ORBITA:\\many.zip", 0);
    ASSERT_NE(r, nullptr);
    // 65535 is the largest count 16 bits can hold, and the walk must reach every entry.
    EXPECT_EQ(unz_get_count(r), 65535);
    int walked = 0;
    std::string last;
    while (unz_goto_next(r)) {
        ++walked;
        last = r->name;
    }
    EXPECT_EQ(walked, 65535);
    // Names run upward from e00000, so the 65,535th entry is e65534.
    EXPECT_EQ(last, "e65534");
    EXPECT_EQ(r->name[0], 0);  // cleared at the end
    // Once the end is reached, further calls keep answering 0.
    EXPECT_EQ(unz_goto_next(r), 0);
    unz_close(r);
}

TEST(Zip, DamagedOrUnsupportedEntriesAreRefused) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
d = b'payload ' * 64
write('damaged.zip', build([
    entry('good.txt', d, 8),
    entry('badcrc.txt', d, 8, crc=12345),
    entry('badcrc_stored.txt', d, 0, crc=12345),
    entry('cut.txt', d, 8, cut=4),
    entry('encrypted.txt', d, 0, flags=1),
]))
with zipfile.ZipFile('bzip.zip', 'w') as z:
    z.writestr('b.txt', d, compress_type=zipfile.ZIP_BZIP2)
    z.writestr('s.txt', d)
whole = build([entry('a.txt', d)])
write('truncated.zip', whole[:-30])
write('endonly.zip', build([]))
write('junk.zip', b'this is not an archive at all' * 40)
)"), 0);
    std::string payload;
    for (int i = 0; i < 64; ++i) payload += "payload ";
    // Only good.txt reads. A wrong CRC fails the entry whether it is deflated or stored, a deflate
    // stream cut 4 bytes short fails, and an entry with flag bit 1 set is refused.
    EXPECT_EQ(ReadArchive(u"ORBITA:\\damaged.zip"),
              (Contents{{"good.txt", Describe(payload)},
                        {"badcrc.txt", "<fail>"},
                        {"badcrc_stored.txt", "<fail>"},
                        {"cut.txt", "<fail>"},
                        {"encrypted.txt", "<fail>"}}));
    // The bzip2 entry is refused while the stored entry beside it still reads.
    EXPECT_EQ(ReadArchive(u"ORBITA:\\bzip.zip"), (Contents{{"b.txt", "<fail>"}, {"s.txt", Describe(payload)}}));
    // Dropping the last 30 bytes removes the file's tail, where the end record lies, so the
    // archive does not open at all.
    EXPECT_EQ(unz_open(u"ORBITA:\\truncated.zip", 0), nullptr);
    // An end record alone is an archive of no entries.
    unz_file* empty = unz_open(u"ORBITA:\\endonly.zip", 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(unz_get_count(empty), 0);
    EXPECT_EQ(unz_goto_next(empty), 0);
    unz_close(empty);
    EXPECT_EQ(unz_open(u"ORBITA:\\junk.zip", 0), nullptr);
    EXPECT_EQ(unz_open(u"ORBITA:\\missing.zip", 0), nullptr);
    // A path that climbs above the drive's root is refused.
    EXPECT_EQ(unz_open(u"ORBITA:\\..\\damaged.zip", 0), nullptr);
}

TEST(Zip, EntryValuesAndLongNames) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
e = entry('n' * 300, b'long', external=0x20)
write('long.zip', build([e, entry('folder/', b'', external=0x10)]))
)"), 0);
    // Flag 8 holds the archive in memory; every value below must still come out as it does from
    // the file.
    unz_file* r = unz_open(u"ORBITA:\\long.zip", 8);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(unz_goto_next(r), 1);
    // The whole name is reported; nothing cuts it into another name.
    EXPECT_EQ(std::string(r->name), std::string(300, 'n'));
    uint32_t size = 0, compressed = 0, attributes = 0;
    int method = -1;
    int64_t data = 0;
    EXPECT_NE(unz_get_current_info(r, &size, &compressed, &method, &data, &attributes), nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(compressed, 4u);
    EXPECT_EQ(method, 0);
    // The data starts after the 30-byte fixed local header and the 300-byte name, with no extra
    // field: 30 + 300 = 330.
    EXPECT_EQ(data, 30 + 300);
    EXPECT_EQ(attributes, 0x20u);
    EXPECT_EQ(unz_get_dos_time(r), 0x21u);  // time 0 in the upper half, date 0x21
    int64_t localInfo = 0, nameLength = 0;
    EXPECT_EQ(unz_get_local_info(r, &localInfo, &nameLength), 1);
    // The fixed header size and the name length are reported separately, 30 and 300.
    EXPECT_EQ(localInfo, 30);
    EXPECT_EQ(nameLength, 300);
    const std::string current = r->name;
    // Reading the central directory entry again yields the same name as r->name.
    EXPECT_EQ(unz_read_cd_entry(r), current);
    char bytes[4];
    EXPECT_EQ(unz_read_at(r, data, bytes, 4), 4);
    EXPECT_EQ(std::string(bytes, 4), "long");
    // Passing nullptr for the data still answers the entry's length, 4.
    EXPECT_EQ(Zip_ReadEntry(r, nullptr), 4);
    // A name that does not fit a path below the target folder is refused.
    EXPECT_EQ(Zip_ExtractEntry(r, u"ORBITA:\\out\\", 1), 0);
    EXPECT_EQ(unz_goto_next(r), 1);
    EXPECT_EQ(Zip_ReadEntry(r, nullptr), 0);  // folder: nothing to read
    EXPECT_EQ(unz_goto_next(r), 0);
    unz_close(r);
    // A null reader answers 0 to both calls rather than failing.
    EXPECT_EQ(unz_goto_next(nullptr), 0);
    EXPECT_EQ(unz_get_count(nullptr), 0);
}
