#include "engine/page/page_markup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/files/file.h"
#include "support/vfs_root.h"

namespace {

struct Tree {
    explicit Tree(mxml_node_t* n) : node(n) {}
    ~Tree() { mxmlDelete(node); }
    mxml_node_t* node;
};

std::string Chunk() {
    const void* chunk = PageMarkup_PendingChunk();
    if (!chunk) return "<none>";
    int32_t length = 0;
    std::memcpy(&length, chunk, sizeof length);
    return std::string(static_cast<const char*>(chunk) + sizeof length, static_cast<size_t>(length));
}

TEST(PageMarkup, KeepsElementsAndTheLastCDataAsThePendingChunk) {
    Tree doc(PageMarkup_LoadText(
        "<root><!-- note --><header><![CDATA[first()]]></header>\n  <body a=\"1\">"
        "<label/> <![CDATA[x = 1 -- ]] ok]]></body></root>"));
    ASSERT_NE(doc.node, nullptr);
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
    std::string code("\x1bLua\x51\x00\x01\x04zz", 10);
    root.write("p.xml", "<root><body><![CDATA[" + code + "]]></body></root>");
    FileHandle* file = File_Open(u"ORBITA:\\p.xml", 0);
    ASSERT_NE(file, nullptr);
    Tree doc(PageMarkup_LoadFile(file));
    File_Close(file);
    ASSERT_NE(doc.node, nullptr);
    EXPECT_EQ(Chunk(), code);
    EXPECT_EQ(PageMarkup_PendingIsPrecompiled(), 1);
    PageMarkup_ReleasePendingChunk();
}

TEST(PageMarkup, ParseErrorsGiveNothingAndKeepThePendingChunk) {
    Tree good(PageMarkup_LoadText("<root><![CDATA[kept()]]></root>"));
    EXPECT_EQ(PageMarkup_LoadText("<root><![CDATA[lost()]]><body></root>"), nullptr);
    EXPECT_EQ(Chunk(), "kept()");
    EXPECT_EQ(PageMarkup_LoadText(nullptr), nullptr);
    EXPECT_EQ(PageMarkup_LoadFile(nullptr), nullptr);
    PageMarkup_ReleasePendingChunk();
}

TEST(PageMarkup, NestedLoadsKeepTheOuterChunk) {
    Tree outer(PageMarkup_LoadText("<root><![CDATA[outer()]]></root>"));
    void* saved = PageMarkup_SetAsidePendingChunk();
    EXPECT_EQ(Chunk(), "<none>");
    Tree inner(PageMarkup_LoadText("<root><![CDATA[inner()]]></root>"));
    EXPECT_EQ(Chunk(), "inner()");
    PageMarkup_RestorePendingChunk(saved);  // the inner one goes
    EXPECT_EQ(Chunk(), "outer()");
    PageMarkup_ReleasePendingChunk();
}

}  // namespace
