// The packer of the bundled application, and the demo application it packs.
#include "shell/pack/app_pack.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/xml/xml.h"
#include "platform/zip/mirror_image.h"
#include "support/shell_home.h"
#include "support/vfs_root.h"

namespace {

// Mounts a packed folder where the engine mounts its framework package.
bool MountFramework(const testsupport::ShellHome& home, const std::string& folder) {
    std::vector<AppPackEntry> entries;
    std::string error;
    if (!AppPack_CollectFolder(folder, "", &entries, &error)) return false;
    if (!AppPack_Write(home.root() + "/framework.dat", entries, nullptr, &error)) return false;
    return MirrorImage_Install(u"ORBITA:\\framework.dat", nullptr, u"ORBITA:\\framework\\", 1, 8) ==
           1;
}

std::string ReadVirtual(const std::string& path) {
    char* bytes = nullptr;
    int64_t n = File_ReadAll(testsupport::Wide(path).c_str(), &bytes);
    std::string text = n > 0 ? std::string(bytes, static_cast<size_t>(n)) : std::string();
    Mem_Free(bytes);
    return text;
}

bool ExistsVirtual(const std::string& path) {
    return File_Exists(testsupport::Wide(path).c_str()) != 0;
}

// Every attribute value below a node that names a file of the framework package.
void CollectPaths(mxml_node_t* node, std::vector<std::string>* paths) {
    for (mxml_node_t* n = node; n; n = mxmlWalkNext(n, node, MXML_DESCEND)) {
        if (mxmlGetType(n) != MXML_ELEMENT) continue;
        for (int i = 0; i < mxmlElementGetAttrCount(n); ++i) {
            const char* name = nullptr;
            std::string value = mxmlElementGetAttrByIndex(n, i, &name);
            // Button states name their picture after "src:".
            size_t at = value.find("ORBITA:\\framework\\");
            if (at == std::string::npos) continue;
            std::string path = value.substr(at);
            paths->push_back(path.substr(0, path.find(';')));
        }
    }
}

bool Compiles(const std::string& chunk, const std::string& name, std::string* error) {
    lua_State* L = luaL_newstate();
    bool ok = luaL_loadbuffer(L, chunk.data(), chunk.size(), name.c_str()) == 0;
    if (!ok) *error = lua_tostring(L, -1);
    lua_close(L);
    return ok;
}

}  // namespace

TEST(AppPack, PackedFolderReadsAsAMountedPackage) {
    testsupport::ShellHome home;
    testsupport::TempRoot src;
    src.write("b/inner.txt", "inner");
    src.write("a.xml", "<root/>");
    src.write("empty.txt", "");
    std::vector<AppPackEntry> entries;
    std::string error;
    ASSERT_TRUE(AppPack_CollectFolder(src.path(), "", &entries, &error)) << error;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a.xml");  // sorted, sub-folders by their path
    EXPECT_EQ(entries[1].name, "b/inner.txt");
    ASSERT_TRUE(MountFramework(home, src.path()));
    EXPECT_EQ(ReadVirtual("ORBITA:\\framework\\b\\inner.txt"), "inner");
    EXPECT_EQ(ReadVirtual("ORBITA:\\framework\\a.xml"), "<root/>");
    EXPECT_TRUE(ExistsVirtual("ORBITA:\\framework\\empty.txt"));

    // The same files give the same bytes, and the archive is left alone.
    std::string archive = src.file("out.zip");
    bool changed = false;
    ASSERT_TRUE(AppPack_Write(archive, entries, &changed, &error));
    EXPECT_TRUE(changed);
    std::string first = src.read("out.zip");
    ASSERT_TRUE(AppPack_Write(archive, entries, &changed, &error));
    EXPECT_FALSE(changed);
    EXPECT_EQ(src.read("out.zip"), first);
}

TEST(AppPack, UnreadableFilesAndBadNamesAreRefused) {
    testsupport::TempRoot dir;
    dir.write("x.txt", "x");
    std::string error;
    EXPECT_FALSE(AppPack_Write(dir.file("a.zip"), {{"x.txt", dir.file("missing")}}, nullptr, &error));
    EXPECT_FALSE(AppPack_Write(dir.file("a.zip"), {{"/x.txt", dir.file("x.txt")}}, nullptr, &error));
    EXPECT_FALSE(AppPack_Write(dir.file("a.zip"), {{"", dir.file("x.txt")}}, nullptr, &error));
    EXPECT_FALSE(dir.exists("a.zip"));
    std::vector<AppPackEntry> entries;
    EXPECT_FALSE(AppPack_CollectFolder(dir.file("none"), "", &entries, &error));
}

// Until the engine shows them, the demo pages are checked for what can go
// wrong in them already: markup that does not parse, files they name that the
// package lacks, and scripts that do not compile.
TEST(DemoApplication, PagesParseAndNameFilesOfTheirPackage) {
    testsupport::ShellHome home;
    ASSERT_TRUE(MountFramework(home, std::string(ENGINE_SOURCE_DIR) + "/apps/framework"));
    for (const char* page : {"vivozi.xml", "detail.xml"}) {
        SCOPED_TRACE(page);
        std::string text = ReadVirtual(std::string("ORBITA:\\framework\\") + page);
        ASSERT_FALSE(text.empty());
        mxml_node_t* tree = Xml_LoadString(nullptr, text.c_str(), MXML_OPAQUE_CALLBACK);
        ASSERT_NE(tree, nullptr);
        mxml_node_t* root = mxmlFindElement(tree, tree, "root", nullptr, nullptr, MXML_DESCEND);
        ASSERT_NE(root, nullptr);
        EXPECT_NE(mxmlFindElement(root, root, "body", nullptr, nullptr, MXML_DESCEND), nullptr);
        std::vector<std::string> paths;
        CollectPaths(root, &paths);
        EXPECT_FALSE(paths.empty());
        for (const std::string& path : paths) EXPECT_TRUE(ExistsVirtual(path)) << path;
        for (mxml_node_t* n = root; n; n = mxmlWalkNext(n, root, MXML_DESCEND)) {
            int64_t length = 0;
            const char* chunk = mxmlGetType(n) == MXML_ELEMENT ? Xml_GetCData(n, &length) : nullptr;
            std::string error;
            if (chunk) {
                EXPECT_TRUE(Compiles(std::string(chunk, length), page, &error)) << error;
            }
        }
        mxmlDelete(tree);
    }
    std::string error;
    std::string script = ReadVirtual("ORBITA:\\framework\\script\\home.lua");
    EXPECT_TRUE(Compiles(script, "home.lua", &error)) << error;
    // The style-sheet reader knows no comments: one would swallow a selector.
    EXPECT_EQ(ReadVirtual("ORBITA:\\framework\\css\\demo.css").find("/*"), std::string::npos);
}
