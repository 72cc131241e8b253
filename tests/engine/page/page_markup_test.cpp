/*
 * Checks PageMarkup's parsing of page text or files into an mxml tree. Comments and
 * whitespace-only text are dropped, and the last CDATA section is kept as a global pending chunk:
 * a 32-bit length followed by the bytes, with a flag for precompiled code. A failed or stopped
 * parse gives no tree and keeps the chunk from before. SetAside and Restore let a nested load run
 * without losing the outer chunk. Because the chunk is shared state, each test releases it before
 * it ends.
 */
#include "engine/page/page_markup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/work_meter.h"
#include "platform/files/file.h"
#include "support/counting_meter.h"
#include "support/vfs_root.h"

namespace {

// Owns a parsed tree and frees it when the test's scope ends.
struct Tree {
    explicit Tree(mxml_node_t* n) : node(n) {}
    ~Tree() { mxmlDelete(node); }
    mxml_node_t* node;
};

std::string Chunk() {
    const void* chunk = PageMarkup_PendingChunk();
    if (!chunk) return "<none>";
    int32_t length = 0;
    // memcpy reads the length prefix whatever the chunk's alignment.
    std::memcpy(&length, chunk, sizeof length);
    return std::string(static_cast<const char*>(chunk) + sizeof length, static_cast<size_t>(length));
}

TEST(PageMarkup, KeepsElementsAndTheLastCDataAsThePendingChunk) {
    Tree doc(PageMarkup_LoadText(
        "<root><!-- note --><header><![CDATA[first()]]></header>\n  <body a=\"1\">"
        "<label/> <![CDATA[x = 1 -- ]] ok]]></body></root>"));
    ASSERT_NE(doc.node, nullptr);
    // The body's CDATA replaces the header's "first()", and the "]]" followed by a space stays
    // part of the text, since only "]]>" ends the section.
    EXPECT_EQ(Chunk(), "x = 1 -- ]] ok");
    EXPECT_EQ(PageMarkup_PendingIsPrecompiled(), 0);
    mxml_node_t* root = doc.node;
    ASSERT_STREQ(mxmlGetElement(root), "root");
    // No comment and no empty text: header, then body.
    mxml_node_t* first = mxmlGetFirstChild(root);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(mxmlGetElement(first), "header");
    mxml_node_t* body = mxmlGetNextSibling(first);
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(mxmlGetElement(body), "body");
    EXPECT_EQ(mxmlGetNextSibling(body), nullptr);
    PageMarkup_ReleasePendingChunk();
    EXPECT_EQ(PageMarkup_PendingChunk(), nullptr);
}

TEST(PageMarkup, PrecompiledChunksKeepTheirBytes) {
    testsupport::VfsRoot root;
    // The length argument keeps the embedded zero byte that a C-string constructor would stop at.
    std::string code("\x1bLua\x51\x00\x01\x04zz", 10);
    root.write("p.xml", "<root><body><![CDATA[" + code + "]]></body></root>");
    FileHandle* file = File_Open(u"ORBITA:\\p.xml", 0);
    ASSERT_NE(file, nullptr);
    Tree doc(PageMarkup_LoadFile(file));
    File_Close(file);
    ASSERT_NE(doc.node, nullptr);
    EXPECT_EQ(Chunk(), code);
    // The chunk's bytes come back whole, zero byte included, and this chunk is flagged as
    // precompiled.
    EXPECT_EQ(PageMarkup_PendingIsPrecompiled(), 1);
    PageMarkup_ReleasePendingChunk();
}

TEST(PageMarkup, ParseErrorsGiveNothingAndKeepThePendingChunk) {
    Tree good(PageMarkup_LoadText("<root><![CDATA[kept()]]></root>"));
    // The unclosed body makes the parse fail: it returns null and does not replace the chunk from
    // the good load.
    EXPECT_EQ(PageMarkup_LoadText("<root><![CDATA[lost()]]><body></root>"), nullptr);
    EXPECT_EQ(Chunk(), "kept()");
    EXPECT_EQ(PageMarkup_LoadText(nullptr), nullptr);
    EXPECT_EQ(PageMarkup_LoadFile(nullptr), nullptr);
    PageMarkup_ReleasePendingChunk();
}

TEST(PageMarkup, NestedLoadsKeepTheOuterChunk) {
    Tree outer(PageMarkup_LoadText("<root><![CDATA[outer()]]></root>"));
    // Setting the chunk aside leaves nothing pending, so the inner load starts clean.
    void* saved = PageMarkup_SetAsidePendingChunk();
    EXPECT_EQ(Chunk(), "<none>");
    Tree inner(PageMarkup_LoadText("<root><![CDATA[inner()]]></root>"));
    EXPECT_EQ(Chunk(), "inner()");
    // Restoring the saved chunk drops the inner chunk and puts the outer one back.
    PageMarkup_RestorePendingChunk(saved);  // the inner one goes
    EXPECT_EQ(Chunk(), "outer()");
    PageMarkup_ReleasePendingChunk();
}

}  // namespace

// A page file read through a meter: every byte of it and the nodes it makes
// are told, and a meter that stops the read, as it begins or halfway through
// the elements, gives no markup, the read stopped (not markup that does not
// parse), and keeps the chunk of the markup before.
TEST(PageMarkup, AMeterHearsTheReadAndStopsIt) {
    testsupport::VfsRoot root;
    std::string page = "<root><body><![CDATA[new()]]>";
    for (int i = 0; i < 5000; ++i) page += "<node name=\"n\" data=\"d\"/>";
    root.write("p.xml", page + "</body></root>");
    struct Case {
        const char* name;
        // At 16 the meter stops after the read has begun, partway through the 5000 elements.
        int stopAt;  // the meter's call that answers false (0: none)
        bool read;
    };
    for (const Case& c : {Case{"stopped as the read begins", 1, false},
                          Case{"stopped halfway through the elements", 16, false},
                          Case{"read whole", 0, true}}) {
        SCOPED_TRACE(c.name);
        Tree before(PageMarkup_LoadText("<root><![CDATA[before()]]></root>"));
        testsupport::Metered metered;
        metered.stopAt = c.stopAt;
        const WorkMeter meter{testsupport::MeterStep, &metered};
        FileHandle* file = File_Open(u"ORBITA:\\p.xml", 0);
        ASSERT_NE(file, nullptr);
        // The -1 start shows that LoadFile really wrote a status.
        int64_t status = -1;
        Tree doc(PageMarkup_LoadFile(file, &status, &meter));
        File_Close(file);
        EXPECT_EQ(doc.node != nullptr, c.read);
        EXPECT_EQ(status, c.read ? 0 : kFileReadStopped);
        EXPECT_EQ(Chunk(), c.read ? "new()" : "before()");
        if (c.read) {
            // The meter is told at least one unit for each byte of the file.
            EXPECT_GE(metered.units, page.size());
            // The file's bytes were given back; the nodes' are held.
            EXPECT_GT(metered.bytes, 5000 * 2 * 4);
            EXPECT_LT(metered.bytes, static_cast<int64_t>(page.size()) * 40);
        }
        PageMarkup_ReleasePendingChunk();
    }
}
