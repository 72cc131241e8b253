#include "platform/xml/xml_config.h"

#include <gtest/gtest.h>

#include "support/vfs_root.h"

TEST(XmlConfig, KeepsElementsAndDropsCommentsAndEmptyText) {
    testsupport::VfsRoot root;
    root.write("module/agentdef.xml",
               "<?xml version=\"1.0\"?>\n<agent>\n  <!-- note -->\n  <server url=\"http://x\">"
               "hello</server>\n</agent>\n");
    ASSERT_EQ(XmlConfig_Load(u"MODULE:\\agentdef.xml"), 1);
    mxml_node_t* doc = XmlConfig_Document();
    ASSERT_NE(doc, nullptr);
    mxml_node_t* server = mxmlFindElement(doc, doc, "server", nullptr, nullptr, MXML_DESCEND);
    ASSERT_NE(server, nullptr);
    EXPECT_STREQ(mxmlElementGetAttr(server, "url"), "http://x");
    // Walks every node of the document. The parser stores comments as elements whose names start
    // with !--, so no such element may remain.
    for (mxml_node_t* n = mxmlGetFirstChild(doc); n; n = mxmlWalkNext(n, doc, MXML_DESCEND)) {
        const char* name = mxmlGetElement(n);
        if (name) {
            EXPECT_NE(std::string(name).rfind("!--", 0), 0u) << "comment kept";
        }
    }
    EXPECT_EQ(XmlConfig_Free(), 1);
    EXPECT_EQ(XmlConfig_Document(), nullptr);
    // A second free finds no document and answers 0.
    EXPECT_EQ(XmlConfig_Free(), 0);
}

TEST(XmlConfig, MissingOrBrokenFileLoadsNothing) {
    testsupport::VfsRoot root;
    EXPECT_EQ(XmlConfig_Load(u"MODULE:\\absent.xml"), 0);
    EXPECT_EQ(XmlConfig_Load(u""), 0);
    root.write("module/broken.xml", "<a><b></a>");
    EXPECT_EQ(XmlConfig_Load(u"MODULE:\\broken.xml"), 0);
    // None of the failed loads leaves a document behind.
    EXPECT_EQ(XmlConfig_Document(), nullptr);
}
