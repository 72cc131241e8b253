// The files pages may never write, however a path is spelled.
#include "platform/files/protected_path.h"

#include <gtest/gtest.h>

#include "support/vfs_root.h"

namespace {

TEST(ProtectedPath, EverySpellingOfAProtectedFileIsProtected) {
    testsupport::VfsRoot root;
    const struct {
        const char16_t* path;
        int protectedPath;
    } cases[] = {
        // The framework package and everything it serves.
        {u"ORBITA:\\framework.dat", 1},
        {u"ORBITA:\\.\\framework.dat", 1},
        {u"ORBITA:\\\\framework.dat", 1},
        {u"ORBITA:\\./.\\framework.dat\\.", 1},
        {u"ORBITA:/framework.dat/", 1},
        {u"ORBITA:\\FRAMEWORK.DAT", 1},
        {u"ORBITA:\\framework", 1},
        {u"ORBITA:\\framework\\vivozi.xml", 1},
        {u"ORBITA:\\Framework\\.\\script\\home.lua", 1},
        // What the engine reads at start.
        {u"MODULE:\\proxy.xml", 1},
        {u"ORBITA:\\module\\proxy.xml", 1},
        {u"MODULE:\\xudp.xml", 1},
        {u"MODULE:\\.\\comrepository.xml", 1},
        {u"MODULE:\\agentdef.xml", 1},
        {u"ORBITA:\\channelid.ini", 1},
        {u"ORBITA:\\bin.zip", 1},
        {u"CACHE:\\etag.dat", 1},
        {u"CACHE:\\lastmodified.dat", 1},
        {u"CACHE:\\maxage.dat", 1},
        // The journals of temporary files, which say what the start removes.
        {u"MODULE:\\tempfiles\\1a2b", 1},
        {u"ORBITA:\\Module\\TempFiles", 1},
        {u"MODULE:\\tempfiles2\\1a2b", 0},
        // Folders that hold them: moving one would take them along.
        {u"MODULE:\\", 1},
        {u"ORBITA:\\module", 1},
        {u"ORBITA:\\", 1},
        {u"CACHE:\\.", 1},
        // Paths that do not resolve are refused as well.
        {u"ORBITA:\\..\\outside.txt", 1},
        {u"orbita:\\framework.dat", 1},
        {u"KTMEM://page", 1},
        // Everything else is the page's.
        {u"ORBITA:\\frameworks.dat", 0},
        {u"ORBITA:\\framework.data", 0},
        {u"ORBITA:\\frameworkx\\a.lua", 0},
        {u"MODULE:\\proxy.xml.bak", 0},
        {u"MODULE:\\app\\proxy.xml", 0},
        {u"CACHE:\\image\\etag.dat", 0},
        {u"DOWNLOAD:\\result.txt", 0},
        {u"USERDATA:\\notes\\.\\a.txt", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProtectedPath_Check(c.path), c.protectedPath) << testsupport::Narrow(c.path);
    }
    EXPECT_EQ(ProtectedPath_Check(nullptr), 1);
}

}  // namespace
