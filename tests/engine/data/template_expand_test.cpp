/*
 * Tests ExpandTemplate, which copies an XML element tree and fills $(key) placeholders in its
 * attribute values from one dataset record. A placeholder takes the first text pair with exactly
 * that key, and a value with any placeholder it cannot fill is copied unchanged as a whole. The
 * copy's root takes the tree's platename as its element name. The template itself is never
 * modified. A null template gives null, and a null record copies every value unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/data/dataset.h"
#include "engine/data/template.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"
#include "support/xml_dump.h"

namespace {

// A record of text pairs "k=v" (a value "<none>" gives no pair).
struct Record {
    // Builds a one-record dataset; pairs are added in the order given, so duplicate keys are all
    // kept.
    Record(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        set.AddRecord();
        for (const auto& p : pairs) set.AddPair(Str_Dup(p.first), Str_Dup(p.second));
    }
    const CPtrArray* get() const { return set.GetRecord(0); }
    CDataSet set;
};

using testsupport::XmlDump;

// Owns a tree from creation or expansion and deletes it with mxmlDelete, so both the template and
// each copy are freed.
struct Tree {
    explicit Tree(mxml_node_t* n) : node(n) {}
    ~Tree() { mxmlDelete(node); }
    mxml_node_t* node;
};

mxml_node_t* Load(const char* text) { return Xml_LoadString(nullptr, text, MXML_OPAQUE_CALLBACK); }

TEST(ExpandTemplate, FillsPlaceholdersFromTheFirstPairOfTheKey) {
    // Note that "$(title) costs $(price)" stays whole: one key that cannot be filled keeps even
    // the title that could have been filled.
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {"$(title)", "A"},
        {"img_$(id).png", "img_7.png"},
        {"$(title) costs $(price)", "$(title) costs $(price)"},  // price missing: all kept
        {"$5 and $(id)", "$5 and 7"},                             // "$" without "(" is text
        {"US$ 9", "US$ 9"},
        {"$(id", "$(id"},                                         // unclosed
        {"$()", "$()"},                                           // no such key
        {"$(dup)", "one"},                                        // first pair wins
        {"$(ID)", "$(ID)"},                                       // keys are exact
        {"plain", "plain"},
    };
    Record record{{"title", "A"}, {"id", "7"}, {"dup", "one"}, {"dup", "two"}};
    for (const Case& c : cases) {
        Tree tpl(mxmlNewElement(nullptr, "plate"));
        mxmlElementSetAttr(tpl.node, "text", c.value);
        Tree copy(ExpandTemplate(tpl.node, record.get()));
        ASSERT_NE(copy.node, nullptr);
        EXPECT_STREQ(mxmlElementGetAttr(copy.node, "text"), c.expected) << c.value;
        // Expansion writes only to the copy.
        EXPECT_STREQ(mxmlElementGetAttr(tpl.node, "text"), c.value);  // template untouched
    }
}

TEST(ExpandTemplate, WalksEveryElementAndNamesTheRootByPlatename) {
    Tree tpl(Load("<plate plateurl=\"d.json\" platetag=\"items\">"
                  "<label name=\"t$(n)\" text=\"$(title)\"/>"
                  "<group platename=\"item\"><image src=\"$(img)\"/></group></plate>"));
    ASSERT_NE(tpl.node, nullptr);
    Record record{{"n", "1"}, {"title", "Hello"}, {"img", "a.png"}};
    Tree copy(ExpandTemplate(tpl.node, record.get()));
    ASSERT_NE(copy.node, nullptr);
    // The platename sits on the nested group, yet it is the root that is renamed to item; the
    // group keeps both its own name and its platename attribute.
    EXPECT_EQ(XmlDump(copy.node),
              "E[item] plateurl=\"d.json\" platetag=\"items\"\n"
              "  E[label] name=\"t1\" text=\"Hello\"\n"
              "  E[group] platename=\"item\"\n"
              "    E[image] src=\"a.png\"\n");
}

TEST(ExpandTemplate, WithoutPlatenameTheCopyKeepsItsName) {
    Tree tpl(Load("<plate><label text=\"$(x)\"/></plate>"));
    Record record{{"x", "1"}};
    Tree copy(ExpandTemplate(tpl.node, record.get()));
    ASSERT_NE(copy.node, nullptr);
    EXPECT_STREQ(mxmlGetElement(copy.node), "plate");
    EXPECT_EQ(ExpandTemplate(nullptr, record.get()), nullptr);
    // A null record fills nothing.
    Tree same(ExpandTemplate(tpl.node, nullptr));
    EXPECT_EQ(XmlDump(same.node), "E[plate]\n  E[label] text=\"$(x)\"\n");
}

TEST(ExpandTemplate, NestedDatasetPairsFillNothing) {
    Record record{{"a", "x"}};
    CDataSet* inner = new CDataSet();
    // The added pair is named dataset and holds a nested dataset instead of text.
    record.set.AddDataSet(inner);
    Tree tpl(mxmlNewElement(nullptr, "plate"));
    mxmlElementSetAttr(tpl.node, "v", "$(dataset)$(a)");
    Tree copy(ExpandTemplate(tpl.node, record.get()));
    // $(dataset) cannot be filled from a nested dataset, so by the whole-value rule $(a) is left
    // unfilled as well.
    EXPECT_STREQ(mxmlElementGetAttr(copy.node, "v"), "$(dataset)$(a)");
}

}  // namespace
