/*
 * Checks template expansion by loading page bodies, expanding them and comparing an indented dump
 * of the resulting tree. Xml_ExpandTemplates takes the element just before a dataset element as
 * the definition and replaces the pair with one copy per instance, filling $(name) placeholders
 * from that instance's attributes. Xml_SubstituteAttrs does the filling on an element and its
 * descendants. Xml_ReplaceIdRefs fills empty dataset elements that carry an id with the children
 * of the instance's dataset of the same id.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/xml/xml.h"
#include "support/xml_dump.h"

using testsupport::XmlDump;

namespace {

struct TreeDeleter {
    void operator()(mxml_node_t* node) const { mxmlDelete(node); }
};
using Tree = std::unique_ptr<mxml_node_t, TreeDeleter>;

// Expands "dataset" in a page body and gives the resulting tree.
std::string Expand(const char* body) {
    // The tree must exist before expanding; a failed load still goes on to the dump so that every
    // expectation reports.
    Tree tree(Xml_LoadString(nullptr, body, nullptr));
    EXPECT_NE(tree, nullptr) << body;
    // Expansion works in place and hands back the node it was given.
    EXPECT_EQ(Xml_ExpandTemplates(tree.get(), "dataset"), tree.get());
    return XmlDump(tree.get());
}

}  // namespace

TEST(XmlTemplate, DatasetInstances) {
    // The last copy is the definition itself; an instance without the
    // attribute leaves the value as it was.
    EXPECT_EQ(Expand("<body><img src=\"img_$(id).png\" alt=\"$\"/>"
                     "<dataset><i id=\"1\"/><i id=\"2\"/><i other=\"x\"/></dataset><end/></body>"),
              "E[body]\n"
              "  E[img] src=\"img_1.png\" alt=\"$\"\n"
              "  E[img] src=\"img_2.png\" alt=\"$\"\n"
              "  E[img] src=\"img_$(id).png\" alt=\"$\"\n"
              "  E[end]\n");
    // Here the definition is the body's first child, so its pointer can be kept and found again
    // after expanding.
    Tree tree(Xml_LoadString(nullptr,
                             "<body><d n=\"$(id)\"/><dataset><i id=\"a\"/><i id=\"b\"/></dataset>"
                             "</body>",
                             nullptr));
    mxml_node_t* definition = mxmlGetFirstChild(tree.get());
    Xml_ExpandTemplates(tree.get(), "dataset");
    // The dataset is removed and no element follows it, so the definition, which becomes the last
    // copy, ends the body.
    EXPECT_EQ(mxmlGetLastChild(tree.get()), definition);
    // The definition keeps the values of the last instance, "b", not its placeholders.
    EXPECT_STREQ(mxmlElementGetAttr(definition, "n"), "b");
}

TEST(XmlTemplate, PlaceholderRules) {
    struct Case {
        const char* value;
        const char* expected;
    };
    // Each value is set on the copy and on its child, so every case also shows that the child is
    // filled.
    const Case cases[] = {
        {"$(a)-$(b)", "$(a)-$(b)"},  // b is missing: the whole value stays
        {"$(a)-$(c)", "A-C"},
        {"x$(a", "x$(a"},            // unclosed
        {"$a $(a)$(a)", "$a AA"},
        {"$()", "$()"},              // no attribute with an empty name
        {"$(A)", "$(A)"},            // names are case-sensitive
        {"pre $(long) post", "pre 0123456789012345678901234567890123456789 post"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        Tree copy(mxmlNewElement(nullptr, "k"));
        mxml_node_t* child = mxmlNewElement(copy.get(), "child");
        mxmlElementSetAttr(copy.get(), "v", c.value);
        mxmlElementSetAttr(child, "w", c.value);
        Tree instance(mxmlNewElement(nullptr, "i"));
        mxmlElementSetAttr(instance.get(), "a", "A");
        mxmlElementSetAttr(instance.get(), "c", "C");
        mxmlElementSetAttr(instance.get(), "long", "0123456789012345678901234567890123456789");
        Xml_SubstituteAttrs(copy.get(), instance.get());
        EXPECT_STREQ(mxmlElementGetAttr(copy.get(), "v"), c.expected) << c.value;
        EXPECT_STREQ(mxmlElementGetAttr(child, "w"), c.expected) << c.value;
    }
    // Values far beyond the first working buffer.
    Tree copy(mxmlNewElement(nullptr, "k"));
    std::string many;
    // 500 placeholders, each to become 3000 bytes.
    for (int i = 0; i < 500; ++i) many += "[$(a)]";
    mxmlElementSetAttr(copy.get(), "v", many.c_str());
    Tree instance(mxmlNewElement(nullptr, "i"));
    std::string big(3000, 'z');
    mxmlElementSetAttr(instance.get(), "a", big.c_str());
    Xml_SubstituteAttrs(copy.get(), instance.get());
    // Each "[$(a)]" becomes the 3000 z's between its two brackets: 500 times 3002 bytes, 1,501,000
    // in all.
    EXPECT_EQ(strlen(mxmlElementGetAttr(copy.get(), "v")), 500u * 3002u);
}

TEST(XmlTemplate, UsesWithoutDefinitionOrInstances) {
    // With no element before it, the dataset and its instances go and nothing is copied.
    EXPECT_EQ(Expand("<body><dataset><i id=\"1\"/></dataset><after/></body>"),
              "E[body]\n  E[after]\n");
    // An empty dataset removes its definition along with itself and makes no copies.
    EXPECT_EQ(Expand("<body><keep/><def/><dataset></dataset><after/></body>"),
              "E[body]\n  E[keep]\n  E[after]\n");
    // Text around the elements is passed over: it neither ends the walk nor
    // counts as definition or instance.
    EXPECT_EQ(Expand("<body>\n  <d v=\"$(x)\"/>\n  <dataset>\n    <i x=\"1\"/>\n  </dataset>\n"
                     "  <e w=\"$(y)\"/> <dataset> <i y=\"2\"/> </dataset></body>"),
              "E[body]\n  T1[]\n  T1[]\n  E[d] v=\"1\"\n  T1[]\n  T1[]\n  E[e] w=\"2\"\n");
}

TEST(XmlTemplate, IdReferencesMoveInstanceChildren) {
    // Only a dataset reference with an id the instance also has is filled, even inside a nested
    // element; "none", the one without an id, and "icon" for the second instance stay empty.
    EXPECT_EQ(Expand("<body>"
                     "<row t=\"$(title)\"><dataset id=\"icon\"/><c><dataset id=\"tail\"/></c>"
                     "<dataset id=\"none\"/><dataset/></row>"
                     "<dataset>"
                     "<i title=\"one\"><dataset id=\"icon\"><img n=\"1\"/></dataset>"
                     "<dataset id=\"tail\">t1</dataset></i>"
                     "<i title=\"two\"><dataset id=\"tail\">t2</dataset></i>"
                     "</dataset></body>"),
              "E[body]\n"
              "  E[row] t=\"one\"\n"
              "    E[dataset] id=\"icon\"\n      E[img] n=\"1\"\n"
              "    E[c]\n      E[dataset] id=\"tail\"\n        T0[t1]\n"
              "    E[dataset] id=\"none\"\n    E[dataset]\n"
              "  E[row] t=\"two\"\n"
              "    E[dataset] id=\"icon\"\n"
              "    E[c]\n      E[dataset] id=\"tail\"\n        T0[t2]\n"
              "    E[dataset] id=\"none\"\n    E[dataset]\n");
}

TEST(XmlTemplate, NonElementsAndNullsAreSafe) {
    EXPECT_EQ(Xml_ExpandTemplates(nullptr, "dataset"), nullptr);
    Tree text(mxmlNewText(nullptr, 0, "x"));
    // A text node is neither copy nor instance, so both calls leave it unchanged, as the dump
    // shows.
    Xml_SubstituteAttrs(text.get(), text.get());
    Xml_ReplaceIdRefs(text.get(), text.get(), "dataset");
    Xml_ReplaceIdRefs(nullptr, nullptr, nullptr);
    EXPECT_EQ(XmlDump(text.get()), "T0[x]\n");
}
