#include <gtest/gtest.h>

#include <string>

#include "platform/files/vfs.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"
#include "support/vfs_root.h"

namespace {

// The resolved path as UTF-8, or "<refused>".
std::string Resolve(const std::u16string& path, int64_t capacity = kVfsPathUnits) {
    std::u16string out(capacity, u'x');
    WChar separator = Vfs_ResolvePath(path.c_str(), &out[0], capacity);
    if (!separator) {
        // A refused path leaves the buffer empty, never a cut path.
        for (char16_t c : out) EXPECT_EQ(c, 0);
        return "<refused>";
    }
    EXPECT_EQ(separator, u'/');
    return testsupport::Narrow(out.c_str());
}

}  // namespace

TEST(Vfs, DrivePrefixesMapUnderTheRoot) {
    testsupport::VfsRoot root;
    const std::string r = root.path();
    const struct {
        std::u16string path;
        std::string real;
    } cases[] = {
        {u"ORBITA:\\module\\pages\\a.xml", r + "/module/pages/a.xml"},
        {u"MODULE:\\pages\\a.xml", r + "/module/pages/a.xml"},
        {u"MODULE:\\\\pages//a.xml", r + "/module/pages/a.xml"},
        {u"ORBITA:\\a.txt", r + "/a.txt"},
        {u"SMS:\\a.txt", r + "/a.txt"},
        {u"CACHE:\\image\\a.png", r + "/cache2/image/a.png"},
        {u"DOWNLOAD:\\f.bin", r + "/download/f.bin"},
        {u"USERDATA:\\u.db", r + "/userdata/u.db"},
        {u"ORBITA:\\", r + "/"},
        // A real path below the root passes unchanged (internal callers resolve twice).
        {testsupport::Wide(r + "/module//x.xml"), r + "/module/x.xml"},
    };
    for (const auto& c : cases) EXPECT_EQ(Resolve(c.path), c.real) << testsupport::Narrow(c.path.c_str());
}

TEST(Vfs, PathsThatLeaveTheRootAreRefused) {
    testsupport::VfsRoot root;
    const std::u16string refused[] = {
        u"orbita:\\a.txt",            // not a drive: a path relative to the process
        u"ORBITA:/a.txt",             // a prefix written with "/" is no prefix either
        u"ORBITA:\\..\\etc\\passwd",  // climbs out of the root
        u"MODULE:\\a\\..\\..\\x",
        u"CACHE:\\..",
        u"/etc/passwd",
        u"KTMEM://1",  // memory files are not real paths
        u"",
        testsupport::Wide(root.path() + "x/a.txt"),  // a sibling folder that merely starts like the root
        testsupport::Wide(root.path()),              // the root itself has no "/" after it
    };
    for (const auto& path : refused) EXPECT_EQ(Resolve(path), "<refused>") << testsupport::Narrow(path.c_str());
    // "." and names that only contain dots are fine.
    EXPECT_EQ(Resolve(u"ORBITA:\\.\\..a\\b..\\c"), root.path() + "/./..a/b../c");
}

TEST(Vfs, OverlongPathsAreRefusedNotCut) {
    testsupport::VfsRoot root;
    std::u16string name(400, u'a');
    EXPECT_EQ(Resolve(u"ORBITA:\\" + name), "<refused>");
    // Exactly filling the buffer leaves no room for the terminator.
    std::u16string prefix = u"ORBITA:\\";
    int64_t rootUnits = static_cast<int64_t>(root.path().size()) + 1;
    std::u16string fits(kVfsPathUnits - 1 - rootUnits, u'b');
    EXPECT_NE(Resolve(prefix + fits), "<refused>");
    EXPECT_EQ(Resolve(prefix + fits + u"b"), "<refused>");
    EXPECT_EQ(Resolve(u"ORBITA:\\abc", 8), "<refused>");
}

TEST(Vfs, NoRootMeansNoPaths) {
    ObjC_Reset();
    Vfs_ResetDriveCache();
    WChar out[kVfsPathUnits];
    EXPECT_EQ(Vfs_ResolvePath(u"ORBITA:\\a.txt", out, kVfsPathUnits), 0);
    EXPECT_EQ(Vfs_ResolvePath(u"/tmp/a.txt", out, kVfsPathUnits), 0);
    EXPECT_EQ(Vfs_GetDriveDir(out, kVfsPathUnits, 1), 0);
    // "/" as the root would put every host path inside it.
    ObjCBridge slashRoot{};
    slashRoot.GetDocumentPath = [] { return "/"; };
    ObjC_Install(slashRoot);
    Vfs_ResetDriveCache();
    EXPECT_EQ(Vfs_ResolvePath(u"/etc/passwd", out, kVfsPathUnits), 0);
    ObjC_Reset();
    Vfs_ResetDriveCache();
}

TEST(Vfs, DriveDirsOfEachKind) {
    testsupport::VfsRoot root;
    const std::string r = root.path();
    const std::pair<int, std::string> kinds[] = {
        {KTFIDL_APP, r + "/"},
        {KTFIDL_MODULE, r + "/module\\"},
        {KTFIDL_CACHE, r + "/cache2\\"},
        {KTFIDL_MMS, r + "/"},
        {KTFIDL_DOWNLOAD, r + "/download\\"},
        {KTFIDL_MYVIDIO, r + "/download\\"},
        {KTFIDL_USRDATA, r + "/userdata\\"},
    };
    for (const auto& [kind, folder] : kinds) {
        WChar out[kVfsPathUnits] = {};
        EXPECT_EQ(Vfs_GetDriveDir(out, kVfsPathUnits, kind), 1);
        EXPECT_EQ(testsupport::Narrow(out), folder) << kind;
    }
    WChar untouched[kVfsPathUnits] = {u'z', 0};
    EXPECT_EQ(Vfs_GetDriveDir(untouched, kVfsPathUnits, 8), 1);  // already held text
    WChar empty[kVfsPathUnits] = {};
    EXPECT_EQ(Vfs_GetDriveDir(empty, kVfsPathUnits, 0), 0);
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(Vfs_GetDriveDir(empty, 4, 2), 0);  // does not fit
    EXPECT_EQ(Vfs_PathSeparator(), u'/');
}

TEST(Vfs, MakeDirsCreatesEveryParent) {
    testsupport::VfsRoot root;
    std::u16string path = testsupport::Wide(root.path() + "/a/b/c/file.txt");
    Vfs_MakeDirs(path.c_str());
    EXPECT_TRUE(root.exists("a/b/c"));
    EXPECT_FALSE(root.exists("a/b/c/file.txt"));
    Vfs_MakeDirs(path.c_str());  // existing folders are fine
    EXPECT_TRUE(Vfs_IsInsideRoot(path.c_str()));
    EXPECT_FALSE(Vfs_IsInsideRoot(u"/tmp/x"));
}
