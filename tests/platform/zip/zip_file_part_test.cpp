// Archives read in place from a host file outside the virtual drives, whole
// or as a part of it: a package stored in a bundle opens as the archive it
// holds, and nothing outside the part is ever read as the archive's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/base/mem.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_extract.h"
#include "support/temp_root.h"
#include "support/vfs_root.h"  // RunZipScript

namespace {

struct Closer {
    void operator()(unz_file* r) const { unz_close(r); }
};
using Reader = std::unique_ptr<unz_file, Closer>;

// Every entry's size and CRC-32 as the reader gives them ("<fail>" when it
// refuses one).
std::map<std::string, std::string> Entries(unz_file* r) {
    std::map<std::string, std::string> out;
    while (unz_goto_next(r)) {
        unsigned char* data = nullptr;
        const int64_t n = Zip_ReadEntry(r, &data);
        out[r->name] = n > 0 ? std::to_string(n) + " bytes, crc " +
                                   std::to_string(crc32(0, data, static_cast<uInt>(n)))
                             : "<fail>";
        Mem_Free(data);
    }
    return out;
}

std::string Described(const std::string& bytes) {
    return std::to_string(bytes.size()) + " bytes, crc " +
           std::to_string(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                static_cast<uInt>(bytes.size())));
}

}  // namespace

TEST(ZipFilePart, APackageStoredInAnArchiveOpensInPlace) {
    testsupport::TempRoot dir;
    ASSERT_EQ(testsupport::RunZipScript(dir, R"(
inner = build([entry('page.xml', b'<page/>' * 40), entry('data.bin', b'data ' * 300, 8)])
write('inner.zip', inner)
write('outer.zip', build([entry('before.txt', b'before ' * 50, 8), entry('inner.zip', inner),
                          entry('after.txt', b'after ' * 30)]))
)"),
              0);
    const std::string outer = dir.file("outer.zip");
    std::string pages, data;
    for (int i = 0; i < 40; ++i) pages += "<page/>";
    for (int i = 0; i < 300; ++i) data += "data ";
    const std::map<std::string, std::string> innerEntries = {{"page.xml", Described(pages)},
                                                             {"data.bin", Described(data)}};

    // The whole file, as the archive it is.
    Reader holder(unz_open_file_part(outer.c_str(), 0, -1));
    unz_file* whole = holder.get();
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(Entries(whole).size(), 3u);
    // The stored package, where it lies in the file.
    ASSERT_TRUE(Zip_GotoNamedEntry(whole, u"inner.zip"));
    uint32_t size = 0, compressed = 0;
    int64_t at = 0;
    ASSERT_NE(unz_get_current_info(whole, &size, &compressed, nullptr, &at, nullptr), nullptr);
    ASSERT_EQ(size, static_cast<uint32_t>(dir.read("inner.zip").size()));
    Reader part(unz_open_file_part(outer.c_str(), at, size));
    unz_file* inner = part.get();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(Entries(inner), innerEntries);
    // Reads stop at the part's end: the entry after it is not the part's.
    char bytes[64];
    EXPECT_EQ(unz_read_at(inner, size - 4, bytes, sizeof bytes), 4);
    EXPECT_EQ(unz_read_at(inner, size, bytes, sizeof bytes), -1);
    // Such a reader has no path of its own: nothing reopens or rewrites it.
    const std::string before = dir.read("outer.zip");
    EXPECT_EQ(inner->path, nullptr);
    EXPECT_EQ(unz_delete_entry(inner, "page.xml"), 0);
    EXPECT_TRUE(dir.read("outer.zip") == before);
    part.reset();
    holder.reset();

    // Parts that hold no archive, or do not lie in the file, and paths
    // that are no regular file, open nothing (and a FIFO does not wait for
    // a writer).
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string path;
        int64_t start, length;
    } refused[] = {
        {"the package cut by a byte", outer, at, size - 1},
        {"a part of no archive", outer, 0, 200},
        {"a part past the file's end", outer, at, 1 << 20},
        {"a negative start", outer, -1, 10},
        {"a missing file", dir.file("missing.zip"), 0, -1},
        {"a folder", dir.path(), 0, -1},
        {"a FIFO", dir.file("fifo"), 0, -1},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Reader(unz_open_file_part(c.path.c_str(), c.start, c.length)), nullptr);
    }
}
