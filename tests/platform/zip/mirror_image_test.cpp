#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/files/dir.h"
#include "platform/files/file.h"
#include "platform/text/md5.h"
#include "platform/text/str.h"
#include "platform/zip/mirror_image.h"
#include "platform/zip/zip.h"
#include "support/file_size_limit.h"
#include "support/vfs_root.h"

namespace {

// The content of a virtual file, "<none>" when it does not open; kind is
// the handle's kind.
std::string Read(const std::u16string& path, int flags = 0, int64_t* kind = nullptr) {
    FileHandle* f = File_Open(path.c_str(), flags);
    if (!f) return "<none>";
    if (kind) *kind = f->kind;
    std::string out;
    char b[5];
    for (int64_t n; (n = File_Read(f, b, sizeof b)) > 0;) out.append(b, n);
    File_Close(f);
    return out;
}

// Writes bytes at a position of an entry opened with flags; File_Close's result.
int Write(const std::u16string& path, int flags, int64_t at, const std::string& bytes) {
    FileHandle* f = File_Open(path.c_str(), flags);
    if (!f) return -1;
    EXPECT_EQ(File_Seek(f, at, 0), 1);
    EXPECT_EQ(File_Write(f, bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
    return File_Close(f);
}

std::set<std::string> List(const std::u16string& pattern) {
    std::set<std::string> names;
    DirEntry entry{};
    entry.modified = 99;
    DirListing* listing = Dir_Open(pattern.c_str(), &entry);
    if (!listing) return names;
    EXPECT_EQ(listing->kind, kDirKindPackage);
    do {
        names.insert(testsupport::Narrow(entry.name) + (entry.directory ? "/" : ""));
        EXPECT_EQ(entry.modified, 99);  // package listings fill name and flag only
    } while (Dir_Read(listing, &entry));
    Dir_Close(listing);
    return names;
}

// A package of stored entries (and a few that must not be served).
const char* kPackage = R"(
with zipfile.ZipFile('pkg.zip', 'w') as z:
    z.writestr('readme.txt', b'hello world')
    z.writestr('Pages/Main.xml', b'<main/>')
    z.writestr('pages/list.xml', b'<list/>')
    z.writestr('images/a.png', b'PNG-A' * 100)
    z.writestr('images/b.png', b'PNG-B')
    z.writestr('top.png', b'top')
    z.writestr('deflated.txt', b'squeezed ' * 20, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('dir/', b'')
    z.writestr('sub/deep/x.txt', b'deep')
)";

// The bytes of the file `name` that a zip script leaves in a fresh folder
// (given a pkg.zip of package's bytes first, when there are some); empty
// when it could not be made. The tests make each such file once for the whole
// program and write its bytes where they need it: a start of Python costs
// seconds on a busy machine.
std::string Made(const std::string& script, const std::string& name,
                 const std::string& package = std::string()) {
    testsupport::TempRoot maker;
    if (!package.empty()) maker.write("pkg.zip", package);
    return testsupport::RunZipScript(maker, script) == 0 && maker.exists(name) ? maker.read(name)
                                                                               : std::string();
}

const std::string& PackageBytes() {
    static const std::string bytes = Made(kPackage, "pkg.zip");
    return bytes;
}

// Writes kPackage as pkg.zip below the root; false when it could not be made.
bool WritePackage(const testsupport::VfsRoot& root) {
    if (PackageBytes().empty()) return false;
    root.write("pkg.zip", PackageBytes());
    return true;
}

}  // namespace

TEST(MirrorImage, ServesStoredEntriesUnderTheMountFolder) {
    testsupport::VfsRoot root;
    ASSERT_TRUE(WritePackage(root));
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\framework", 1, 0), 1);
    int64_t kind = -1;
    EXPECT_EQ(Read(u"ORBITA:\\framework\\Pages\\Main.xml", 0, &kind), "<main/>");
    EXPECT_EQ(kind, kFileKindPackage);
    // The part after the mount folder ignores ASCII case; the mount folder does not.
    EXPECT_EQ(Read(u"ORBITA:\\framework\\PAGES\\main.XML"), "<main/>");
    EXPECT_EQ(Read(u"ORBITA:\\Framework\\pages\\main.xml"), "<none>");
    EXPECT_EQ(Read(u"ORBITA:\\framework\\deflated.txt"), "<none>");  // compressed: not served
    EXPECT_EQ(Read(u"ORBITA:\\framework\\dir"), "<none>");
    EXPECT_EQ(File_Exists(u"ORBITA:\\framework\\images\\a.png"), 1);
    EXPECT_EQ(File_Exists(u"ORBITA:\\framework\\deflated.txt"), 0);

    // A real file wins; flag 8 asks for the package only.
    root.write("framework/readme.txt", "real");
    EXPECT_EQ(Read(u"ORBITA:\\framework\\readme.txt", 0, &kind), "real");
    EXPECT_EQ(kind, kFileKindReal);
    EXPECT_EQ(Read(u"ORBITA:\\framework\\readme.txt", 8, &kind), "hello world");
    EXPECT_EQ(kind, kFileKindPackage);

    // Seeking stays within the entry and leaves the position alone on failure.
    FileHandle* f = File_Open(u"ORBITA:\\framework\\top.png", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(File_GetSize(f), 3);
    EXPECT_EQ(File_Seek(f, -1, 1), 1);
    EXPECT_EQ(File_Getc(f), 'p');
    EXPECT_EQ(File_Getc(f), -1);
    EXPECT_EQ(File_Seek(f, 1, 0), 1);
    EXPECT_EQ(File_Seek(f, 5, 2), 0);
    EXPECT_EQ(File_Tell(f), 1);
    EXPECT_EQ(File_Error(f), -1);
    EXPECT_EQ(File_Write(f, "x", 1), 0);  // opened without write access
    EXPECT_EQ(File_Truncate(f), 0);
    File_Close(f);

    // The index key: MD5 of the UTF-16LE bytes of the lower-cased mount
    // folder and entry name.
    std::string text = root.path() + "/framework/pages/main.xml";
    for (char& c : text) c = static_cast<char>(Char_Lwr(static_cast<unsigned char>(c)));
    std::u16string units = testsupport::Wide(text);
    std::string bytes;
    for (char16_t u : units) bytes += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    unsigned char key[16];
    Md5_Buffer(bytes.data(), bytes.size(), key);
    const MirrorImage& m = MirrorImage_Slots()[0];
    bool found = false;
    for (int64_t i = 0; i < m.indexCount; ++i) found = found || Mem_Compare(m.index[i].key, key, 16) == 0;
    EXPECT_TRUE(found);
    EXPECT_EQ(m.indexCount, 7);  // stored files only
    for (int64_t i = 1; i < m.indexCount; ++i)
        EXPECT_LE(MirrorIndex_Compare(m.index[i - 1].key, m.index[i].key, nullptr), 0);
}

TEST(MirrorImage, PriorityThenMountOrderDecide) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
for n in 'ab':
    with zipfile.ZipFile(n + '.zip', 'w') as z:
        z.writestr('x.txt', n.upper())
)"), 0);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\a.zip", nullptr, u"ORBITA:\\m\\", 2, 0), 1);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\b.zip", nullptr, u"ORBITA:\\m\\", 1, 0), 1);
    EXPECT_EQ(Read(u"ORBITA:\\m\\x.txt"), "B");
    MirrorImage_ReleaseAll();
    EXPECT_EQ(Read(u"ORBITA:\\m\\x.txt"), "<none>");  // the recent-open cache went too

    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\b.zip", nullptr, u"ORBITA:\\m\\", 2, 0), 1);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\a.zip", nullptr, u"ORBITA:\\m\\", 2, 0), 1);
    EXPECT_EQ(Read(u"ORBITA:\\m\\x.txt"), "A");  // equal priorities: the newer mount
    EXPECT_EQ(Read(u"ORBITA:\\m\\x.txt"), "A");  // again, from the recent-open cache
    MirrorImage_Release(u"ORBITA:\\a.zip");
    EXPECT_EQ(Read(u"ORBITA:\\m\\x.txt"), "B");
    // Mounting the same package at the same folder again replaces the mount.
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\b.zip", nullptr, u"ORBITA:\\m\\", 2, 0), 1);
    int used = 0;
    for (int i = 0; i < kMirrorImageSlots; ++i) used += MirrorImage_Slots()[i].reader != nullptr;
    EXPECT_EQ(used, 1);
    EXPECT_EQ(MirrorImage_Install(u"", nullptr, u"ORBITA:\\m\\", 2, 0), 0);
    EXPECT_EQ(MirrorImage_Install(u"ORBITA:\\missing.zip", nullptr, u"ORBITA:\\m\\", 2, 0), 0);
    EXPECT_EQ(MirrorImage_Install(u"ORBITA:\\b.zip", nullptr, u"ORBITA:\\..\\m\\", 2, 0), 0);
}

// Pages release only the mounts pages made: the engine's own mount of the
// same package (held in memory, as the framework package is) stays, and
// so does a page's mount of another package. The engine's release takes
// every mount of the package.
TEST(MirrorImage, PagesReleaseOnlyTheMountsPagesMade) {
    testsupport::VfsRoot root;
    ASSERT_TRUE(WritePackage(root));
    root.write("other.zip", PackageBytes());
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\framework", 1, 8), 1);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\mine", 2,
                                  kMirrorImageByPage),
              1);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\other.zip", nullptr, u"ORBITA:\\other", 2,
                                  kMirrorImageByPage),
              1);
    MirrorImage_ReleasePageMounts(u"ORBITA:\\pkg.zip");
    EXPECT_EQ(Read(u"ORBITA:\\framework\\top.png"), "top");
    EXPECT_EQ(Read(u"ORBITA:\\mine\\top.png"), "<none>");
    EXPECT_EQ(Read(u"ORBITA:\\other\\top.png"), "top");
    MirrorImage_Release(u"ORBITA:\\pkg.zip");
    EXPECT_EQ(Read(u"ORBITA:\\framework\\top.png"), "<none>");
    EXPECT_EQ(Read(u"ORBITA:\\other\\top.png"), "top");
}

TEST(MirrorImage, TenMountsAtMost) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
for i in range(11):
    with zipfile.ZipFile('p%d.zip' % i, 'w') as z:
        z.writestr('f.txt', str(i))
)"), 0);
    for (int i = 0; i < 10; ++i) {
        std::u16string p = testsupport::Wide("ORBITA:\\p" + std::to_string(i) + ".zip");
        std::u16string m = testsupport::Wide("ORBITA:\\m" + std::to_string(i) + "\\");
        EXPECT_EQ(MirrorImage_Install(p.c_str(), nullptr, m.c_str(), 2, 0), 1);
    }
    EXPECT_EQ(MirrorImage_Install(u"ORBITA:\\p10.zip", nullptr, u"ORBITA:\\m10\\", 2, 0), 0);
    EXPECT_EQ(Read(u"ORBITA:\\m7\\f.txt"), "7");
}

TEST(MirrorImage, WritesGoBackIntoThePackage) {
    testsupport::VfsRoot root;
    ASSERT_TRUE(WritePackage(root));
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\fw\\", 1, 0), 1);
    // Read first, so the write below starts from the recent-open cache.
    EXPECT_EQ(Read(u"ORBITA:\\fw\\readme.txt"), "hello world");
    // Keep another entry open across the rewrite: its bytes move.
    FileHandle* other = File_Open(u"ORBITA:\\fw\\images\\a.png", 0);
    ASSERT_NE(other, nullptr);
    char first[5];
    EXPECT_EQ(File_Read(other, first, 5), 5);

    // Writing after a seek to the start overwrites, as in a real file.
    EXPECT_EQ(Write(u"ORBITA:\\fw\\readme.txt", 1, 0, "HELLO"), 1);
    EXPECT_EQ(root.read("fw/readme.txt"), "HELLO world");  // the working copy stays
    EXPECT_TRUE(testsupport::ArchiveHolds(root, "pkg.zip", R"(
i = z.getinfo('readme.txt')
assert z.read('readme.txt') == b'HELLO world' and i.compress_type == 0
assert i.CRC == zlib.crc32(b'HELLO world')
assert z.read('deflated.txt') == b'squeezed ' * 20
)"));
    std::string rest;
    char b[64];
    for (int64_t n; (n = File_Read(other, b, sizeof b)) > 0;) rest.append(b, n);
    File_Close(other);
    std::string pngA;
    for (int i = 0; i < 100; ++i) pngA += "PNG-A";
    EXPECT_EQ(std::string(first, 5) + rest, pngA);

    // Without the working copy the package itself answers with the new bytes.
    std::remove(root.file("fw/readme.txt").c_str());
    EXPECT_EQ(Read(u"ORBITA:\\fw\\readme.txt"), "HELLO world");
    // A longer write replaces the whole entry.
    EXPECT_EQ(Write(u"ORBITA:\\fw\\readme.txt", 9, 0, "Goodbye, world"), 1);
    std::remove(root.file("fw/readme.txt").c_str());
    EXPECT_EQ(Read(u"ORBITA:\\fw\\readme.txt"), "Goodbye, world");

    // Opened for writing but left unchanged: the package is not rewritten.
    const std::string before = root.read("pkg.zip");
    FileHandle* f = File_Open(u"ORBITA:\\fw\\top.png", 9);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(File_Close(f), 1);
    EXPECT_EQ(root.read("pkg.zip"), before);

    // A new entry (package only, created): added as a stored entry.
    FileHandle* created = File_Open(u"ORBITA:\\fw\\notes\\new.txt", 12);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(File_Write(created, "fresh", 5), 5);
    EXPECT_EQ(File_Close(created), 1);
    EXPECT_TRUE(testsupport::ArchiveIsValid(root, "pkg.zip"));
    std::remove(root.file("fw/notes/new.txt").c_str());
    EXPECT_EQ(Read(u"ORBITA:\\fw\\notes\\new.txt"), "fresh");
}

TEST(MirrorImage, AFailedWriteBackLeavesThePackageAsItWas) {
    testsupport::VfsRoot root;
    ASSERT_TRUE(WritePackage(root));
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\fw\\", 1, 8), 1);
    const std::string before = root.read("pkg.zip");
    {
        // The working copy fits, the new archive does not.
        testsupport::FileSizeLimit full(256);
        EXPECT_EQ(Write(u"ORBITA:\\fw\\readme.txt", 9, 0, "lost"), 0);
    }
    EXPECT_EQ(root.read("pkg.zip"), before);
    // What was written is kept at the entry's path, and nothing else is left.
    EXPECT_EQ(root.read("fw/readme.txt"), "losto world");
    EXPECT_EQ(root.list("fw"), std::vector<std::string>{"readme.txt"});
    EXPECT_EQ(Read(u"ORBITA:\\fw\\readme.txt"), "losto world");
    EXPECT_EQ(Read(u"ORBITA:\\fw\\readme.txt", 8), "hello world");
    // Held in memory (flag 8), a successful write-back reaches the file too.
    EXPECT_EQ(Write(u"ORBITA:\\fw\\readme.txt", 9, 0, "saved"), 1);
    EXPECT_EQ(Read(u"ORBITA:\\fw\\readme.txt", 8), "saved world");
    EXPECT_TRUE(testsupport::ArchiveIsValid(root, "pkg.zip"));
}

TEST(MirrorImage, PackageFolderListings) {
    testsupport::VfsRoot root;
    ASSERT_TRUE(WritePackage(root));
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\fw\\", 1, 0), 1);
    using Set = std::set<std::string>;
    EXPECT_EQ(List(u"ORBITA:\\fw\\*"), (Set{"readme.txt", "pages/", "images/", "top.png", "sub/"}));
    EXPECT_EQ(List(u"ORBITA:\\fw\\*.png"), (Set{"top.png"}));
    EXPECT_EQ(List(u"ORBITA:\\fw\\IMAGES\\*.png"), (Set{"a.png", "b.png"}));
    EXPECT_EQ(List(u"ORBITA:\\fw\\pages\\*.*"), (Set{"main.xml", "list.xml"}));
    EXPECT_EQ(List(u"ORBITA:\\fw\\sub\\*"), (Set{"deep/"}));
    EXPECT_EQ(List(u"ORBITA:\\fw\\*.gif"), Set{});
    EXPECT_EQ(List(u"ORBITA:\\elsewhere\\*"), Set{});
}

TEST(MirrorImage, PackagesInsidePackages) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
import io
inner = io.BytesIO()
with zipfile.ZipFile(inner, 'w') as z:
    z.writestr('x.txt', b'inner x')
with zipfile.ZipFile('outer.zip', 'w') as z:
    z.writestr('inner.zip', inner.getvalue(), compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('app.zip', inner.getvalue())
)"), 0);
    // An inner package held in memory under its combined name.
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\outer.zip", u"inner.zip", u"ORBITA:\\nested\\", 2, 8), 1);
    EXPECT_EQ(Read(u"ORBITA:\\nested\\x.txt"), "inner x");
    const std::string outer = root.read("outer.zip");
    // Never written back into the outer package: the written bytes are kept
    // at the entry's path, as a real file, and the save succeeded.
    EXPECT_EQ(Write(u"ORBITA:\\nested\\x.txt", 9, 0, "changed"), 1);
    EXPECT_EQ(root.read("outer.zip"), outer);
    EXPECT_EQ(root.read("nested/x.txt"), "changed");
    EXPECT_EQ(Read(u"ORBITA:\\nested\\x.txt"), "changed");
    EXPECT_EQ(root.list("nested"), std::vector<std::string>{"x.txt"});
    MirrorImage_Release(u"ORBITA:\\outer.zip");  // not this mount's name
    std::remove(root.file("nested/x.txt").c_str());
    EXPECT_EQ(Read(u"ORBITA:\\nested\\x.txt"), "inner x");
    MirrorImage_Release(u"ORBITA:\\outer.zip/inner.zip");
    EXPECT_EQ(Read(u"ORBITA:\\nested\\x.txt"), "<none>");

    // A package that exists only as an entry of a mounted package.
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\outer.zip", nullptr, u"ORBITA:\\fw\\", 1, 0), 1);
    unz_file* r = unz_open(u"ORBITA:\\fw\\app.zip", 0);  // read through the mount, into memory
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->path, nullptr);
    EXPECT_EQ(unz_get_count(r), 1);
    unz_close(r);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\fw\\app.zip", nullptr, u"ORBITA:\\app\\", 2, 0), 1);
    EXPECT_TRUE(root.exists("fw/app.zip"));  // copied out to its real path first
    EXPECT_EQ(Read(u"ORBITA:\\app\\x.txt"), "inner x");
}

// What a package says about its entries must hold before they are served:
// bytes that do not match their CRC are never read (but a page may replace
// them), and an entry whose listing name (local) and lookup name (central)
// disagree is left out while the rest of its package is served.
TEST(MirrorImage, DamagedOrDisagreeingEntriesAreNeverServed) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
write('crc.zip', build([entry('good.txt', b'good bytes'),
                        entry('bad.txt', b'bad bytes', crc=0x12345678)]))
write('names.zip', build([entry('kept.txt', b'kept'),
                          entry('served.txt', b'one', local_name='shown.txt'),
                          entry('also.txt', b'also')]))
)"),
              0);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\crc.zip", nullptr, u"ORBITA:\\fw\\", 1, 0), 1);
    for (int flags : {0, 8}) {
        EXPECT_EQ(Read(u"ORBITA:\\fw\\good.txt", flags), "good bytes");
        EXPECT_EQ(Read(u"ORBITA:\\fw\\bad.txt", flags), "<none>");  // twice: the verdict is kept
    }
    EXPECT_EQ(Pkg_ExtractToFile(testsupport::Wide(root.file("fw/bad.txt")).c_str(),
                                testsupport::Wide(root.file("out.txt")).c_str(), 0),
              0);
    EXPECT_FALSE(root.exists("out.txt"));
    // Opened for writing, the damaged entry starts empty (its bytes are not
    // content) and the page's bytes replace it in the package.
    FileHandle* f = File_Open(u"ORBITA:\\fw\\bad.txt", 9);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(File_GetSize(f), 0);
    EXPECT_EQ(File_Write(f, "mended", 6), 6);
    EXPECT_EQ(File_Close(f), 1);
    EXPECT_TRUE(testsupport::ArchiveIsValid(root, "crc.zip"));
    EXPECT_EQ(Read(u"ORBITA:\\fw\\bad.txt", 8), "mended");
    EXPECT_EQ(Read(u"ORBITA:\\fw\\good.txt", 8), "good bytes");

    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\names.zip", nullptr, u"ORBITA:\\other\\", 1, 0), 1);
    EXPECT_EQ(Read(u"ORBITA:\\other\\served.txt"), "<none>");
    EXPECT_EQ(Read(u"ORBITA:\\other\\shown.txt"), "<none>");
    EXPECT_EQ(Read(u"ORBITA:\\other\\kept.txt"), "kept");
    EXPECT_EQ(Read(u"ORBITA:\\other\\also.txt"), "also");
    EXPECT_EQ(List(u"ORBITA:\\other\\*"), (std::set<std::string>{"kept.txt", "also.txt"}));
}

// A package replaced on disk while it is mounted: a write-back rebuilds the
// package as it is now, never the view taken at mount, whether the mount
// reads the file or holds it in memory.
TEST(MirrorImage, AWriteBackKeepsWhatReplacedThePackageSinceTheMount) {
    for (int flags : {0, 8}) {
        SCOPED_TRACE(flags);
        testsupport::VfsRoot root;
        ASSERT_TRUE(WritePackage(root));
        ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\fw\\", 1, flags), 1);
        EXPECT_EQ(Read(u"ORBITA:\\fw\\readme.txt"), "hello world");
        // Another writer replaces the package by a rename: one entry changed,
        // one added.
        static const std::string replacing = Made(R"(
with zipfile.ZipFile('pkg.zip') as old, zipfile.ZipFile('next.zip', 'w') as z:
    for i in old.infolist():
        data = b'replaced' if i.filename == 'readme.txt' else old.read(i.filename)
        z.writestr(i, data)
    z.writestr('added.txt', b'new entry')
)", "next.zip", PackageBytes());
        ASSERT_FALSE(replacing.empty());
        root.write("next.zip", replacing);
        ASSERT_EQ(std::rename(root.file("next.zip").c_str(), root.file("pkg.zip").c_str()), 0);
        EXPECT_EQ(Write(u"ORBITA:\\fw\\top.png", 9, 0, "TOP"), 1);
        EXPECT_TRUE(testsupport::ArchiveHolds(root, "pkg.zip", R"(
assert z.read('top.png') == b'TOP', z.read('top.png')
assert z.read('readme.txt') == b'replaced', z.read('readme.txt')
assert z.read('added.txt') == b'new entry'
assert z.read('deflated.txt') == b'squeezed ' * 20
)"));
        // The mount itself serves the package as it is now.
        EXPECT_EQ(Read(u"ORBITA:\\fw\\readme.txt", 8), "replaced");
        EXPECT_EQ(Read(u"ORBITA:\\fw\\added.txt", 8), "new entry");
    }
}

// One package file mounted at two folders: each mount's write-back keeps the
// other's, and each mount reads what the other wrote.
TEST(MirrorImage, MountsOfOnePackageSeeEachOthersWriteBacks) {
    for (int flags : {0, 8}) {
        SCOPED_TRACE(flags);
        testsupport::VfsRoot root;
        ASSERT_TRUE(WritePackage(root));
        ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\a\\", 1, flags), 1);
        ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\b\\", 1, flags), 1);
        EXPECT_EQ(Read(u"ORBITA:\\b\\readme.txt"), "hello world");
        EXPECT_EQ(Write(u"ORBITA:\\a\\readme.txt", 9, 0, "first"), 1);
        EXPECT_EQ(Read(u"ORBITA:\\b\\readme.txt", 8), "first world");
        EXPECT_EQ(Write(u"ORBITA:\\b\\top.png", 9, 0, "TOP"), 1);
        EXPECT_EQ(Read(u"ORBITA:\\a\\top.png", 8), "TOP");
        EXPECT_EQ(Read(u"ORBITA:\\a\\readme.txt", 8), "first world");
        EXPECT_TRUE(testsupport::ArchiveHolds(root, "pkg.zip", R"(
assert z.read('readme.txt') == b'first world', z.read('readme.txt')
assert z.read('top.png') == b'TOP'
)"));
    }
}

// A new entry whose working copy cannot be made takes no writes and does
// not close as a success.
TEST(MirrorImage, ANewEntryWithoutAWorkingCopyFailsItsWritesAndClose) {
    testsupport::VfsRoot root;
    ASSERT_TRUE(WritePackage(root));
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\fw\\", 1, 0), 1);
    const std::string before = root.read("pkg.zip");
    root.write("fw/notes", "a file where the folder would be");
    FileHandle* created = File_Open(u"ORBITA:\\fw\\notes\\new.txt", 12);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(File_Write(created, "fresh", 5), -1);
    EXPECT_EQ(File_Error(created), -1);
    EXPECT_EQ(File_Close(created), 0);
    EXPECT_EQ(root.read("pkg.zip"), before);
}

// A write-back works in a temporary file and leaves nothing else behind;
// an entry opened for writing and left unchanged leaves no file either.
TEST(MirrorImage, WriteBackLeavesOnlyTheEntryFile) {
    testsupport::VfsRoot root;
    ASSERT_TRUE(WritePackage(root));
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\fw\\", 1, 0), 1);
    FileHandle* f = File_Open(u"ORBITA:\\fw\\readme.txt", 9);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(root.exists("fw/readme.txt"));  // not in place while it is worked on
    EXPECT_EQ(File_Write(f, "HELLO", 5), 5);
    EXPECT_EQ(File_Close(f), 1);
    EXPECT_EQ(root.list("fw"), std::vector<std::string>{"readme.txt"});
    EXPECT_EQ(root.read("fw/readme.txt"), "HELLO world");
    f = File_Open(u"ORBITA:\\fw\\top.png", 9);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(File_Close(f), 1);
    EXPECT_EQ(root.list("fw"), std::vector<std::string>{"readme.txt"});
}

// A listing open while the package is rewritten (a write-back through
// another mount of the same file, or through its own) goes on where it was
// and reports every entry once; one whose mount is released ends.
TEST(MirrorImage, AListingGoesOnAcrossAWriteBack) {
    static const std::string forty = Made(R"(
with zipfile.ZipFile('pkg.zip', 'w') as z:
    for i in range(40):
        z.writestr('f%02d.txt' % i, b'x' * i)
)", "pkg.zip");
    ASSERT_FALSE(forty.empty());
    for (const char16_t* writer : {u"ORBITA:\\b\\", u"ORBITA:\\a\\"}) {
        testsupport::VfsRoot root;
        root.write("pkg.zip", forty);
        ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\a\\", 1, 0), 1);
        ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\b\\", 1, 0), 1);
        std::multiset<std::string> listed;
        DirEntry entry{};
        DirListing* listing = Dir_Open(u"ORBITA:\\a\\*", &entry);
        ASSERT_NE(listing, nullptr);
        listed.insert(testsupport::Narrow(entry.name));
        for (int i = 0; i < 10 && Dir_Read(listing, &entry); ++i)
            listed.insert(testsupport::Narrow(entry.name));
        std::u16string changed = std::u16string(writer) + u"f07.txt";
        EXPECT_EQ(Write(changed, 9, 0, "seven"), 1);
        while (Dir_Read(listing, &entry)) listed.insert(testsupport::Narrow(entry.name));
        Dir_Close(listing);
        std::multiset<std::string> all;
        for (int i = 0; i < 40; ++i) all.insert((i < 10 ? "f0" : "f") + std::to_string(i) + ".txt");
        EXPECT_EQ(listed, all) << testsupport::Narrow(writer);
        MirrorImage_ReleaseAll();
    }
    testsupport::VfsRoot root;
    ASSERT_TRUE(WritePackage(root));
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\fw\\", 1, 0), 1);
    DirEntry entry{};
    DirListing* listing = Dir_Open(u"ORBITA:\\fw\\*", &entry);
    ASSERT_NE(listing, nullptr);
    MirrorImage_Release(u"ORBITA:\\pkg.zip");
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\other\\", 1, 0), 1);
    EXPECT_EQ(Dir_Read(listing, &entry), 0);
    Dir_Close(listing);
}

// The packages pages may not write (the framework package, the first-run
// archive) mount anywhere, but read-only: no entry opens for writing, so
// nothing is rewritten into them and nothing is left at the entry's path. A
// package held in memory inside one is never rewritten either, so it keeps
// taking writes at its paths. An ordinary package takes the same writes.
TEST(MirrorImage, AProtectedPackageMountsReadOnlyWhereverItIsMounted) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
import io
inner = io.BytesIO()
with zipfile.ZipFile(inner, 'w') as z:
    z.writestr('x.txt', b'inner x')
for name in ('framework.dat', 'bin.zip', 'own.zip'):
    with zipfile.ZipFile(name, 'w') as z:
        z.writestr('page.lua', b'return 1')
        z.writestr('inner.zip', inner.getvalue())
)"), 0);
    struct Row {
        const char16_t* package;
        const char16_t* folder;
        const char* real;  // the mount folder below the root
        bool writable;
    };
    const Row rows[] = {
        {u"ORBITA:\\framework.dat", u"ORBITA:\\fw2\\", "fw2", false},
        {u"ORBITA:\\.\\framework.dat", u"ORBITA:\\fw3\\", "fw3", false},
        {u"ORBITA:\\bin.zip", u"MODULE:\\b\\", "module/b", false},
        {u"ORBITA:\\own.zip", u"ORBITA:\\own\\", "own", true},
    };
    for (const Row& row : rows) {
        const std::u16string folder = row.folder;
        SCOPED_TRACE(testsupport::Narrow(row.folder));
        ASSERT_EQ(MirrorImage_Install(row.package, nullptr, row.folder, 2, 0), 1);
        std::string file = testsupport::Narrow(row.package + 8);
        if (file.compare(0, 2, ".\\") == 0) file = file.substr(2);
        const std::string before = root.read(file);
        EXPECT_EQ(Read(folder + u"page.lua"), "return 1");
        // An entry for writing, one to create, and the same through the
        // recent-open cache, which the read above filled.
        EXPECT_EQ(Write(folder + u"page.lua", 1, 0, "planted") == 1, row.writable);
        EXPECT_EQ(Write(folder + u"new.lua", 12, 0, "planted") == 1, row.writable);
        EXPECT_EQ(Write(folder + u"PAGE.lua", 9, 0, "planted") == 1, row.writable);
        // An open to append is refused as one to write is, not left to fail
        // at its first write.
        for (int flags : {4, 5, 12}) {
            FileHandle* appending = File_Open((folder + u"page.lua").c_str(), flags);
            EXPECT_EQ(appending != nullptr, row.writable) << "flags " << flags;
            File_Close(appending);
        }
        if (row.writable) {
            EXPECT_FALSE(root.read(file) == before);
            EXPECT_TRUE(testsupport::ArchiveIsValid(root, file));
            continue;
        }
        EXPECT_TRUE(root.read(file) == before);
        EXPECT_FALSE(root.exists(row.real + std::string("/page.lua")));
        EXPECT_FALSE(root.exists(row.real + std::string("/new.lua")));
        EXPECT_EQ(Read(folder + u"page.lua"), "return 1");

        // A package inside it is held in memory: written at its paths only.
        const std::u16string nested = folder + u"nested\\";
        ASSERT_EQ(MirrorImage_Install(row.package, u"inner.zip", nested.c_str(), 2, 8), 1);
        EXPECT_EQ(Write(nested + u"x.txt", 9, 0, "changed"), 1);
        EXPECT_EQ(root.read(row.real + std::string("/nested/x.txt")), "changed");
        EXPECT_TRUE(root.read(file) == before);
    }
}

// A package folder of many folders lists each of them once, at its first
// entry; the walk through the package's index is metered entry by entry, and
// a meter that says stop ends the listing.
TEST(MirrorImage, AFolderOfManyFoldersListsEachOnceAndIsMetered) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
with zipfile.ZipFile('pkg.zip', 'w') as z:
    for i in range(1000):
        z.writestr('top/d%d/a.txt' % i, b'a')
        z.writestr('top/d%d/b.txt' % i, b'b')
)"),
              0);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\m\\", 1, 0), 1);
    struct Seen {
        uint64_t units = 0;
        int calls = 0;
        int stopAt = 0;
    };
    auto step = [](void* user, uint64_t units, int64_t) {
        auto* seen = static_cast<Seen*>(user);
        seen->units += units;
        return ++seen->calls != seen->stopAt;
    };
    for (int stopAt : {0, 500}) {
        Seen seen;
        seen.stopAt = stopAt;
        WorkMeter meter{step, &seen};
        std::multiset<std::string> listed;
        DirEntry entry{};
        int64_t status = 99;
        DirListing* listing =
            Dir_OpenBounded(u"ORBITA:\\m\\top\\*", &entry, 65536, &meter, &status);
        ASSERT_NE(listing, nullptr);
        EXPECT_EQ(status, kDirListed);
        do listed.insert(testsupport::Narrow(entry.name)); while (Dir_Read(listing, &entry));
        Dir_Close(listing);
        if (stopAt == 0) {
            EXPECT_EQ(listed.size(), 1000u);
            std::set<std::string> once(listed.begin(), listed.end());
            EXPECT_EQ(once.size(), 1000u);
            // Each of the 2,000 entries of the index was walked.
            EXPECT_EQ(seen.calls, 2000);
        } else {
            EXPECT_EQ(seen.calls, stopAt);
            EXPECT_LT(listed.size(), 1000u);
        }
    }
    MirrorImage_ReleaseAll();
}
