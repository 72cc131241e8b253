/*
 * Checks node helpers built on the mxml tree. Xml_GetAttrW and Xml_SetAttrW convert attribute
 * values between UTF-8 and 16-bit WChar strings within fixed limits. Xml_CloneTree copies a tree
 * into a detached copy, leaving out blobs and opaque text. The blob helpers create custom nodes
 * holding raw bytes and read them back. Trees are compared through XmlDump: E marks an element, T0
 * and T1 mark text words without and with their whitespace flag, and B marks a blob.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"
#include "support/xml_dump.h"

using testsupport::XmlDump;

namespace {
struct TreeDeleter {
    void operator()(mxml_node_t* node) const { mxmlDelete(node); }
};
using Tree = std::unique_ptr<mxml_node_t, TreeDeleter>;
}  // namespace

TEST(XmlAttrW, CutToCapacity) {
    Tree e(mxmlNewElement(nullptr, "e"));
    mxmlElementSetAttr(e.get(), "v", "abcdef");
    // Two three-byte UTF-8 characters, which read back below as two WChars.
    mxmlElementSetAttr(e.get(), "w", "\xE4\xB8\xAD\xE6\x96\x87");
    WChar buffer[8];
    for (WChar& u : buffer) u = 0xFFFF;
    // A capacity of 4 holds three characters plus the terminator, giving abc.
    EXPECT_EQ(Xml_GetAttrW(e.get(), "v", buffer, 4), 1);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(buffer[4], 0xFFFF);  // nothing written past the capacity
    EXPECT_EQ(Xml_GetAttrW(e.get(), "w", buffer, 8), 1);
    EXPECT_EQ(std::u16string(buffer), u"\u4e2d\u6587");
    // A missing attribute still answers 1, with an empty string.
    EXPECT_EQ(Xml_GetAttrW(e.get(), "missing", buffer, 8), 1);
    EXPECT_EQ(buffer[0], 0);
    // A capacity of 0 leaves no room even for the terminator and answers 0. A capacity of 1 gives
    // an empty string.
    EXPECT_EQ(Xml_GetAttrW(e.get(), "v", buffer, 0), 0);
    EXPECT_EQ(Xml_GetAttrW(e.get(), "v", buffer, 1), 1);
    EXPECT_EQ(buffer[0], 0);
}

TEST(XmlAttrW, SetCutsAtWholeCharacter) {
    Tree e(mxmlNewElement(nullptr, "e"));
    std::u16string wide(171, u'\u4e2d');  // 513 bytes of UTF-8
    EXPECT_EQ(Xml_SetAttrW(e.get(), "v", wide.c_str()), 1);
    // The limit is 512 bytes of UTF-8. The 171 three-byte characters need 513, so the last
    // character is dropped whole: 170 * 3 = 510.
    EXPECT_EQ(Str_Len(mxmlElementGetAttr(e.get(), "v")), 510);  // 170 whole characters
    std::u16string ascii(600, u'x');
    Xml_SetAttrW(e.get(), "v", ascii.c_str());
    // ASCII is cut exactly at 512 bytes.
    EXPECT_EQ(Str_Len(mxmlElementGetAttr(e.get(), "v")), 512);
    // A null value stores an empty string.
    Xml_SetAttrW(e.get(), "n", nullptr);
    EXPECT_STREQ(mxmlElementGetAttr(e.get(), "n"), "");
    EXPECT_EQ(Xml_SetAttrW(nullptr, "n", u"x"), 0);
}

TEST(XmlClone, CopiesElementsAndText) {
    Tree tree(Xml_LoadString(
        nullptr, "<a x=\"1\" y=\"2\"><b>one two</b><!--c--><c z=\"3\"><d/></c>tail</a>", nullptr));
    // Adds a 12-byte blob and then an opaque node as the last children of a. The clone below
    // leaves out both.
    Xml_NewBlobElement(tree.get(), "![CDATA[\x1BL]]", 12);
    mxmlNewOpaque(tree.get(), "opaque");
    Tree copy(Xml_CloneTree(tree.get()));
    ASSERT_NE(copy, nullptr);
    // The copy is detached and has no parent.
    EXPECT_EQ(mxmlGetParent(copy.get()), nullptr);
    // Blobs and opaque text are not copied; everything else is.
    EXPECT_EQ(XmlDump(copy.get()),
              "E[a] x=\"1\" y=\"2\"\n  E[b]\n    T0[one]\n    T1[two]\n  E[!--c--]\n"
              "  E[c] z=\"3\"\n    E[d]\n  T0[tail]\n");
    Tree text(Xml_CloneTree(mxmlGetLastChild(mxmlFindElement(tree.get(), tree.get(), "b", nullptr,
                                                             nullptr, MXML_DESCEND))));
    EXPECT_EQ(XmlDump(text.get()), "T1[two]\n");
    // The last child is the opaque node, and cloning it alone gives null.
    EXPECT_EQ(Xml_CloneTree(mxmlGetLastChild(tree.get())), nullptr);
    EXPECT_EQ(Xml_CloneTree(nullptr), nullptr);

    Tree deep(mxmlNewElement(nullptr, "d"));
    mxml_node_t* at = deep.get();
    // Builds a chain of 50001 nested elements. The clone must copy all of it, counted by following
    // first children.
    for (int i = 0; i < 50000; ++i) at = mxmlNewElement(at, "d");
    Tree deepCopy(Xml_CloneTree(deep.get()));
    int depth = 0;
    for (mxml_node_t* n = deepCopy.get(); n; n = mxmlGetFirstChild(n)) ++depth;
    EXPECT_EQ(depth, 50001);
}

TEST(XmlBlob, Accessors) {
    Tree parent(mxmlNewElement(nullptr, "p"));
    // A null data pointer gives no blob.
    EXPECT_EQ(Xml_NewBlobElement(parent.get(), nullptr, 3), nullptr);
    mxml_node_t* blob = Xml_NewBlobElement(parent.get(), "xyz", 3);
    ASSERT_TRUE(Xml_IsBlob(blob));
    int64_t length = 0;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Xml_GetBlob(blob, &length)), 3), "xyz");
    EXPECT_EQ(length, 3);
    EXPECT_EQ(Xml_GetCData(blob, &length), nullptr);  // not a CDATA block
    // A custom node not made by Xml_NewBlobElement is not a blob, and neither is an element.
    mxml_node_t* other = mxmlNewCustom(parent.get(), nullptr, nullptr);
    EXPECT_FALSE(Xml_IsBlob(other));
    EXPECT_FALSE(Xml_IsBlob(parent.get()));
    mxml_node_t* cdata = mxmlNewCDATA(parent.get(), "plain");
    // A plain CDATA node gives its text and a length of 5.
    EXPECT_STREQ(Xml_GetCData(cdata, &length), "plain");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(Xml_GetCData(parent.get(), &length), nullptr);
}
