// The one gate of a page's writes: the files pages may never write, however
// a path is spelled, and the real path of everything else.
#include "platform/files/protected_path.h"

#include <gtest/gtest.h>

#include "platform/files/vfs.h"
#include "support/vfs_root.h"

namespace {

TEST(ProtectedPath, EverySpellingOfAProtectedFileIsRefusedAndEveryOtherPathResolves) {
    testsupport::VfsRoot root;
    // Whether a page may write the path itself (kPath) and whether it may
    // make it as a folder for files that are asked for one by one
    // (kIntoFolder).
    const struct {
        const char16_t* path;
        bool path_ok;
        bool into_ok;
    } cases[] = {
        // The framework package and everything it serves.
        {u"ORBITA:\\framework.dat", false, false},
        {u"ORBITA:\\.\\framework.dat", false, false},
        {u"ORBITA:\\\\framework.dat", false, false},
        {u"ORBITA:\\./.\\framework.dat\\.", false, false},
        {u"ORBITA:/framework.dat/", false, false},
        {u"ORBITA:\\FRAMEWORK.DAT", false, false},
        {u"ORBITA:\\framework.dat\\page.lua", false, false},  // a folder of its name
        {u"ORBITA:\\framework", false, false},
        {u"ORBITA:\\framework\\vivozi.xml", false, false},
        {u"ORBITA:\\Framework\\.\\script\\home.lua", false, false},
        {u"ORBITA:\\\\framework\\\\script\\", false, false},
        // What the engine reads at start.
        {u"MODULE:\\proxy.xml", false, false},
        {u"ORBITA:\\module\\proxy.xml", false, false},
        {u"ORBITA:\\Module\\\\.\\Proxy.XML", false, false},
        {u"MODULE:\\xudp.xml", false, false},
        {u"MODULE:\\.\\comrepository.xml", false, false},
        {u"MODULE:\\agentdef.xml", false, false},
        {u"ORBITA:\\channelid.ini", false, false},
        {u"ORBITA:\\bin.zip", false, false},
        {u"CACHE:\\etag.dat", false, false},
        {u"CACHE:\\lastmodified.dat", false, false},
        {u"CACHE:\\MAXAGE.dat", false, false},
        // The journals of temporary files, which say what the start removes.
        {u"MODULE:\\tempfiles\\1a2b", false, false},
        {u"MODULE:\\tempfiles", false, false},
        {u"MODULE:\\tempfiles\\", false, false},
        {u"MODULE:\\.\\TempFiles\\\\1a2b", false, false},
        {u"ORBITA:\\Module\\TempFiles", false, false},
        {u"ORBITA:\\module//tempfiles/./sub/1a2b", false, false},
        {u"MODULE:\\tempfiles2\\1a2b", true, true},
        // Folders that hold them: moving one would take them along, files
        // put into one are asked for on their own.
        {u"MODULE:\\", false, true},
        {u"ORBITA:\\module", false, true},
        {u"ORBITA:\\", false, true},
        {u"ORBITA:\\.", false, true},
        {u"CACHE:\\.", false, true},
        {u"CACHE:\\\\", false, true},
        // Paths that do not resolve are refused as well.
        {u"ORBITA:\\..\\outside.txt", false, false},
        {u"MODULE:\\sub\\..\\proxy.xml", false, false},
        {u"orbita:\\framework.dat", false, false},
        {u"KTMEM://page", false, false},
        // Everything else is the page's.
        {u"ORBITA:\\frameworks.dat", true, true},
        {u"ORBITA:\\framework.data", true, true},
        {u"ORBITA:\\frameworkx\\a.lua", true, true},
        {u"MODULE:\\proxy.xml.bak", true, true},
        {u"MODULE:\\proxy.xml~", true, true},
        {u"MODULE:\\app\\proxy.xml", true, true},
        {u"CACHE:\\image\\etag.dat", true, true},
        {u"DOWNLOAD:\\result.txt", true, true},
        {u"USERDATA:\\notes\\.\\a.txt", true, true},
        {u"ORBITA:\\photos\\", true, true},
    };
    for (const auto& c : cases) {
        const std::string name = testsupport::Narrow(c.path);
        WChar real[kVfsPathUnits], expected[kVfsPathUnits];
        Vfs_ResolvePath(c.path, expected, kVfsPathUnits);
        const WChar answer = ProtectedPath_ResolveForPageWrite(c.path, real, kVfsPathUnits);
        EXPECT_EQ(answer != 0, c.path_ok) << name;
        // The real path answered is the one every writer resolves; nothing
        // is left in the buffer of a refused path.
        EXPECT_EQ(testsupport::Narrow(real), c.path_ok ? testsupport::Narrow(expected) : "")
            << name;
        EXPECT_EQ(ProtectedPath_ResolveForPageWrite(c.path, nullptr, 0) != 0, c.path_ok) << name;
        EXPECT_EQ(ProtectedPath_ResolveForPageWrite(c.path, real, kVfsPathUnits,
                                                    PageWrite::kIntoFolder) != 0,
                  c.into_ok)
            << name;
    }
    EXPECT_EQ(ProtectedPath_ResolveForPageWrite(nullptr, nullptr, 0), 0);
}

TEST(ProtectedPath, ARealPathThatDoesNotFitIsRefusedNotCut) {
    testsupport::VfsRoot root;
    WChar real[8] = {'x'};
    EXPECT_EQ(ProtectedPath_ResolveForPageWrite(u"DOWNLOAD:\\result.txt", real, 8), 0);
    EXPECT_EQ(real[0], 0);
    const std::u16string longName = u"DOWNLOAD:\\" + std::u16string(300, u'a');
    EXPECT_EQ(ProtectedPath_ResolveForPageWrite(longName.c_str(), nullptr, 0), 0);
}

}  // namespace
