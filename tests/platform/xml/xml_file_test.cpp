/*
 * Checks the file-level XML calls. Xml_LoadFile and Xml_SaxLoadFile read an opened FileHandle
 * whose body is either plain text, text after a fixed header, or a zlib-compressed body ending in
 * a trailer, with or without the header. Xml_SaveFile writes a tree to an open handle.
 * Xml_SaveToPath and Xml_SaveToPathWhile replace a file by path, and each test checks that no
 * name~ file is left beside it. XmlDump turns each tree into text, with <null> for no tree, so
 * results compare as strings.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/mem_file.h"
#include "platform/xml/xml.h"
#include "support/vfs_root.h"
#include "support/xml_dump.h"

using testsupport::XmlDump;

namespace {

// Lets unique_ptr free a whole tree through mxmlDelete.
struct TreeDeleter {
    void operator()(mxml_node_t* node) const { mxmlDelete(node); }
};
using Tree = std::unique_ptr<mxml_node_t, TreeDeleter>;

// The text in zlib's wrapper, as a compressed container body.
std::string Compress(const std::string& text) {
    // compressBound gives the most room compress2 can need at level 9. compress2 then sets size to
    // the real length, and the string is cut to it.
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
              reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
    out.resize(size);
    return out;
}

// A four-byte mark followed by 16 filler bytes, 20 bytes in all.
const std::string kHeader = std::string("PK\x07\x08", 4) + std::string(16, '\x11');
// The four-byte mark that must follow a compressed body.
const std::string kTrailer = std::string("PK\x09\x0A", 4);
const char kDocument[] = "<?xml version=\"1.0\"?>\n<Root><List><Item name=\"a\" value=\"1\"/></List></Root>";

// Loads the file below the root with Xml_LoadFile.
std::string LoadFile(const testsupport::VfsRoot& root, const std::string& name,
                     const std::string& bytes) {
    root.write(name, bytes);
    // Mode 0 opens the file for reading, which is why the read-only save below fails.
    FileHandle* file = File_Open(testsupport::Wide("ORBITA:\\" + name).c_str(), 0);
    EXPECT_NE(file, nullptr);
    // The load takes what it needs from the handle, so the file can be closed before the tree is
    // dumped.
    Tree tree(Xml_LoadFile(nullptr, file, nullptr));
    File_Close(file);
    return XmlDump(tree.get());
}

}  // namespace

TEST(XmlFile, ContainerAndCompressedBodies) {
    testsupport::VfsRoot root;
    // The string loader's dump is the reference that every file variant must match.
    const std::string expected = XmlDump(Tree(Xml_LoadString(nullptr, kDocument, nullptr)).get());
    ASSERT_NE(expected, "<null>");
    EXPECT_EQ(LoadFile(root, "plain.xml", kDocument), expected);
    EXPECT_EQ(LoadFile(root, "header.xml", kHeader + kDocument), expected);
    EXPECT_EQ(LoadFile(root, "zlib.xml", kHeader + Compress(kDocument) + kTrailer), expected);
    EXPECT_EQ(LoadFile(root, "bare.xml", Compress(kDocument) + kTrailer), expected);
    // A trailer on a body that is not compressed, an empty file, a header
    // alone and a parse error all give null.
    EXPECT_EQ(LoadFile(root, "fake.xml", kHeader + kDocument + kTrailer), "<null>");
    EXPECT_EQ(LoadFile(root, "empty.xml", ""), "<null>");
    EXPECT_EQ(LoadFile(root, "header-only.xml", kHeader), "<null>");
    EXPECT_EQ(LoadFile(root, "dup.xml", "<a x=\"1\" x=\"1\"/>"), "<null>");
    EXPECT_EQ(Xml_LoadFile(nullptr, nullptr, nullptr), nullptr);
}

TEST(XmlFile, BlobsAndSaxFromFiles) {
    testsupport::VfsRoot root;
    // The bytes include NULs, so the length of 10 is given explicitly. They hold ]] but not ]]>.
    std::string code("\x1BLuaQ\0\0]]x", 10);
    root.write("page.xml", "<page><script><![CDATA[" + code + "]]></script><!-- c --></page>");
    FileHandle* file = File_Open(u"ORBITA:\\page.xml", 0);
    int events = 0;
    // Counts every event and retains every node except comments, so the comment is released and
    // missing from the dump.
    auto keep = [](mxml_node_t* node, mxml_sax_event_t event, void* data) {
        ++*static_cast<int*>(data);
        if (event != MXML_SAX_COMMENT) mxmlRetain(node);
    };
    Tree tree(Xml_SaxLoadFile(nullptr, file, nullptr, keep, &events));
    File_Close(file);
    // The six events are the opens and closes of page and script, the CDATA blob and the comment.
    EXPECT_EQ(events, 6);
    EXPECT_EQ(XmlDump(tree.get()),
              "E[page]\n  E[script]\n    B[![CDATA[\\x1bLuaQ\\x00\\x00]]x]]]\n");
}

TEST(XmlFile, SaveToAnOpenFile) {
    testsupport::VfsRoot root;
    Tree tree(Xml_LoadString(nullptr, kDocument, nullptr));
    FileHandle* file = File_Open(u"ORBITA:\\out.xml", 5);
    ASSERT_NE(file, nullptr);
    // Xml_SaveFile answers 0 on success and -1 on failure.
    EXPECT_EQ(Xml_SaveFile(tree.get(), file, nullptr), 0);
    File_Close(file);
    EXPECT_EQ(root.read("out.xml"),
              "<?xml version=\"1.0\"?>\n<Root>\n<List>\n<Item name=\"a\" value=\"1\" />\n</List>\n"
              "</Root>\n");
    // A handle that cannot be written reports the failure.
    root.write("read-only.xml", "old");
    FileHandle* readOnly = File_Open(u"ORBITA:\\read-only.xml", 0);
    EXPECT_EQ(Xml_SaveFile(tree.get(), readOnly, nullptr), -1);
    File_Close(readOnly);
    // A published one-byte memory file opened with mode 0 cannot be written either.
    const WChar* name = MemFile_Publish(const_cast<char*>("x"), 1, 1);
    FileHandle* memory = File_Open(name, 0);
    EXPECT_EQ(Xml_SaveFile(tree.get(), memory, nullptr), -1);
    File_Close(memory);
    MemFile_Delete(name);
    EXPECT_EQ(Xml_SaveFile(nullptr, nullptr, nullptr), -1);
}

// Counts each ask and answers false on the second, which stops the render there. NeverStop below
// always answers true.
bool StopAtSecondNode(void* user, int64_t) { return ++*static_cast<int*>(user) < 2; }
bool NeverStop(void* user, int64_t) { return ++*static_cast<int*>(user) > 0; }

// A render its caller stops leaves the old file whole, with no temporary
// file beside it; one that goes on replaces the file.
TEST(XmlFile, SaveToPathStoppedKeepsTheOldFile) {
    testsupport::VfsRoot root;
    Tree tree(Xml_LoadString(nullptr, "<Root><List/></Root>", nullptr));
    root.write("store.xml", "old content");
    int asks = 0;
    EXPECT_EQ(Xml_SaveToPathWhile(tree.get(), u"ORBITA:\\store.xml", nullptr, StopAtSecondNode,
                                  &asks),
              0);
    // The second ask said stop, so the save answers 0 and the old content stays.
    EXPECT_EQ(asks, 2);
    EXPECT_EQ(root.read("store.xml"), "old content");
    EXPECT_FALSE(root.exists("store.xml~"));
    asks = 0;
    EXPECT_EQ(Xml_SaveToPathWhile(tree.get(), u"ORBITA:\\store.xml", nullptr, NeverStop, &asks),
              1);
    // Asked twice again, and told to go on both times, the save completes and replaces the file.
    EXPECT_EQ(asks, 2);
    EXPECT_EQ(root.read("store.xml"), "<Root>\n<List />\n</Root>\n");
}

TEST(XmlFile, SaveToPathReplacesOrKeepsTheOldFile) {
    testsupport::VfsRoot root;
    Tree tree(Xml_LoadString(nullptr, "<Root><List/></Root>", nullptr));
    root.write("store.xml", "old content");
    EXPECT_EQ(Xml_SaveToPath(tree.get(), u"ORBITA:\\store.xml", nullptr), 1);
    EXPECT_EQ(root.read("store.xml"), "<Root>\n<List />\n</Root>\n");
    EXPECT_FALSE(root.exists("store.xml~"));
    // The rename cannot replace a folder: the folder stays and no temporary
    // file is left behind.
    root.write("folder.xml/inside", "x");
    // A folder stands at the target path, so the rename cannot replace it and the save answers 0.
    EXPECT_EQ(Xml_SaveToPath(tree.get(), u"ORBITA:\\folder.xml", nullptr), 0);
    EXPECT_EQ(root.read("folder.xml/inside"), "x");
    EXPECT_FALSE(root.exists("folder.xml~"));
    // A path climbing out of the root with .. and a path into a missing folder both answer 0.
    EXPECT_EQ(Xml_SaveToPath(tree.get(), u"ORBITA:\\..\\escape.xml", nullptr), 0);
    EXPECT_EQ(Xml_SaveToPath(tree.get(), u"ORBITA:\\missing-folder\\x.xml", nullptr), 0);
}
