#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "platform/xml/xml.h"
#include "support/counting_meter.h"
#include "support/xml_dump.h"

using testsupport::XmlDump;

namespace {

struct TreeDeleter {
    void operator()(mxml_node_t* node) const { mxmlDelete(node); }
};
using Tree = std::unique_ptr<mxml_node_t, TreeDeleter>;

std::string Load(const std::string& text, mxml_load_cb_t type = nullptr) {
    Tree tree(Xml_ParseBuffer(nullptr, text.data(), static_cast<int64_t>(text.size()), type,
                              nullptr, nullptr));
    return XmlDump(tree.get());
}

void Quiet(const char*) {}

// What the library's own string loader builds.
std::string LibraryLoad(const std::string& text, mxml_load_cb_t type = nullptr) {
    mxmlSetErrorCallback(Quiet);
    Tree tree(mxmlLoadString(nullptr, text.c_str(), type));
    return XmlDump(tree.get());
}

mxml_type_t OpaqueType(mxml_node_t*) { return MXML_OPAQUE; }
mxml_type_t IntegerType(mxml_node_t*) { return MXML_INTEGER; }
mxml_type_t RealType(mxml_node_t*) { return MXML_REAL; }
mxml_type_t IgnoreType(mxml_node_t*) { return MXML_IGNORE; }
mxml_type_t CustomType(mxml_node_t*) { return MXML_CUSTOM; }

}  // namespace

// On ordinary documents the loop builds exactly the library's trees: words
// and their whitespace flags, empty whitespace words, entities, attributes,
// declarations as the top node.
TEST(XmlParse, SameTreesAsTheLibrary) {
    const char* documents[] = {
        "<a>hello world</a>",
        "<a> hi </a>",
        "<a>\n  <b/>\n</a>",
        "<a x=1 y=\"2\" z='3'>t</a>",
        "<a x =  \"1\"/>",
        "<a x=\"&quot;&lt;&gt;&amp;&#65;&#x42;\" y='1\"'/>",
        "<a x=\"1\" X=\"2\" x2=\"multi\nline\"/>",
        "<a>&amp;&lt;&#65;&#x1F600;&nbsp;x</a>",
        "<a-b.c:d><e></e><f>1<g/>2</f></a-b.c:d>",
        "<?xml version=\"1.0\"?><root><i/></root>",
        "<?xml version=\"1.0\"?>\n<root>\n<i n=\"1\"/>\n</root>\n",
        "<!DOCTYPE html><a/>",
        "<a><!-- c -- d --><?pi x?><!DOCTYPE x></a>",
        "\xEF\xBB\xBF<a>\xC3\xA9\xE4\xB8\xAD \xF0\x9F\x98\x80</a>",
        "<a>]]></a>",
        "<a/>trailing text",
        "<r><a>x</a> <b>y</b>\tz</r>",
    };
    for (const char* doc : documents) {
        EXPECT_EQ(Load(doc), LibraryLoad(doc)) << doc;
        EXPECT_EQ(Load(doc, OpaqueType), LibraryLoad(doc, OpaqueType)) << doc;
    }
    EXPECT_EQ(Load("<a> 1 2 <b>-3</b></a>", IntegerType),
              LibraryLoad("<a> 1 2 <b>-3</b></a>", IntegerType));
    EXPECT_EQ(Load("<a> 1.5 2 </a>", RealType), LibraryLoad("<a> 1.5 2 </a>", RealType));
    EXPECT_EQ(Load("<a> x <b/></a>", IgnoreType), LibraryLoad("<a> x <b/></a>", IgnoreType));
}

TEST(XmlParse, ShapesOfTheEngine) {
    // A carriage return separates words like any other space.
    EXPECT_EQ(Load("<a>x\r\ny</a>"), "E[a]\n  T0[x]\n  T1[y]\n");
    // Leading whitespace is fine; comments and CDATA before or after the
    // root are dropped, so the root stays the top node.
    EXPECT_EQ(Load("\n  <!-- head --><a/>\n<!-- tail --><?pi?>"), "E[a]\n");
    // CDATA keeps its closing brackets in the name.
    EXPECT_EQ(Load("<a><![CDATA[x<y]]z &amp;]]></a>"), "E[a]\n  E[![CDATA[x<y]]z &amp;]]]\n");
    EXPECT_EQ(Load("<a><!----></a>"), "E[a]\n  E[!----]\n");
    EXPECT_EQ(Load("<a b=1/>"), "E[a] b=\"1\"\n");
    EXPECT_EQ(Load("<a></a >"), "E[a]\n");
    EXPECT_EQ(Load(""), "<null>");
    EXPECT_EQ(Load("  \n "), "<null>");
}

TEST(XmlParse, ErrorsGiveNull) {
    const char* documents[] = {
        "<a x=\"1\" x=\"2\"/>",          // duplicate attribute
        "<a></b>",                        // mismatched close
        "<a><b></a></b>",
        "<A></a>",
        "<a>",                            // missing close
        "<a><b/>",
        "<a>x</a",                        // cut-off close tag
        "</a>",
        "<a/><b/>",                       // a second root
        "hello<a/>",                      // text before the root
        "<a disabled/>",                  // attribute without value
        "<a b=>",
        "<a b=\"x>",
        "<a/ >",
        "< a/>",
        "<>",
        "<a></a x>",
        "<a>\x01</a>",                    // control characters
        "<a b=\"\x02\"/>",
        "<a\x01/>",
        "<a>\xC3</a>",                    // broken UTF-8
        "<a>\xFF</a>",
        "<a>\xC0\x80</a>",
        "<a>\xF4\x90\x80\x80</a>",
        "<a>&bogus;</a>",                 // entities
        "<a>&amp</a>",
        "<a>&#0;</a>",
        "<a>&#1;</a>",
        "<a>&#x110000;</a>",
        "<a>&#;</a>",
        "<a>&#x-41;</a>",
        "<a b=\"&bad;\"/>",
        "<a><![CDATA[abc</a>",            // unterminated sections
        "<a><!-- abc</a>",
        "<a><?pi</a>",
        "<a><!DOCTYPE</a>",
        "<!-->",
        "<\n",
    };
    // Nothing is reported anywhere, and nothing is left behind (the sanitizer
    // checks leaks).
    testing::internal::CaptureStderr();
    for (const char* doc : documents) {
        EXPECT_EQ(Load(doc), "<null>") << testsupport::XmlEscape(doc);
    }
    Tree text(mxmlNewText(nullptr, 0, "t"));
    mxmlSetElement(text.get(), "x");  // the library's own complaints stay quiet too
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Load("<a>x</a>", CustomType), "<null>");  // no node kind for the text
}

TEST(XmlParse, DepthAndAttributeBounds) {
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<n>";
        for (int i = 0; i < depth; ++i) s += "</n>";
        return s;
    };
    std::string ok = nested(kXmlMaxDepth);
    Tree tree(Xml_LoadString(nullptr, ok.c_str(), nullptr));
    EXPECT_NE(tree, nullptr);
    std::string deep = nested(kXmlMaxDepth + 1);
    EXPECT_EQ(Xml_LoadString(nullptr, deep.c_str(), nullptr), nullptr);
    std::string huge(2000000, 'x');
    for (size_t i = 0; i < huge.size(); i += 3) huge.replace(i, 3, "<n>");
    EXPECT_EQ(Xml_LoadString(nullptr, huge.c_str(), nullptr), nullptr);

    auto attributes = [](int count) {
        std::string s = "<a";
        for (int i = 0; i < count; ++i) s += " a" + std::to_string(i) + "=\"\"";
        return s + "/>";
    };
    Tree many(Xml_LoadString(nullptr, attributes(kXmlMaxAttributes).c_str(), nullptr));
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(mxmlElementGetAttrCount(many.get()), kXmlMaxAttributes);
    EXPECT_EQ(Xml_LoadString(nullptr, attributes(kXmlMaxAttributes + 1).c_str(), nullptr),
              nullptr);
}

TEST(XmlParse, Utf16WithByteOrderMark) {
    const std::string text = "<a b=\"\xC3\xA9\">\xF0\x9F\x98\x80</a>";
    const std::u16string units = u"<a b=\"\u00e9\">\U0001F600</a>";
    for (bool big : {false, true}) {
        std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t u : units) {
            char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            bytes += big ? std::string{hi, lo} : std::string{lo, hi};
        }
        EXPECT_EQ(Load(bytes), Load(text)) << big;
    }
    EXPECT_EQ(Load(std::string("\xFF\xFE<\0a", 5)), "<null>");  // odd length
}

// Surrogates are halves of UTF-16 pairs, not characters, and U+FFFE and
// U+FFFF are no characters either: refused like any invalid UTF-8, raw, as
// character references or from UTF-16 input; their neighbours load.
TEST(XmlParse, SurrogatesAndNonCharactersAreRefused) {
    const std::string refused[] = {
        "<a>\xED\xA0\x80</a>",
        "<a>\xED\xBF\xBF</a>",
        "<a>\xEF\xBF\xBE</a>",
        "<a>\xEF\xBF\xBF</a>",
        "<a b=\"\xED\xB0\x80\"/>",
        "<a b=\"\xEF\xBF\xBF\"/>",
        "<a>&#xD800;</a>",
        "<a>&#57343;</a>",
        "<a>&#xFFFE;</a>",
        "<a b=\"&#xFFFF;\"/>",
        std::string("\xFF\xFE<\0a\0>\0\x00\xD8<\0/\0a\0>\0", 18),  // a lone high surrogate
        std::string("\xFF\xFE<\0a\0>\0\x00\xDC<\0/\0a\0>\0", 18),  // a lone low one
    };
    for (const std::string& doc : refused) {
        EXPECT_EQ(Load(doc), "<null>") << testsupport::XmlEscape(doc.c_str());
    }
    const std::string accepted[] = {
        "<a>\xED\x9F\xBF</a>",     "<a>\xEE\x80\x80</a>", "<a>\xEF\xBF\xBD</a>",
        "<a>\xF0\x90\x80\x80</a>", "<a>&#xFFFD;</a>",     "<a b=\"&#x10000;\"/>",
    };
    for (const std::string& doc : accepted) {
        EXPECT_NE(Load(doc), "<null>") << testsupport::XmlEscape(doc.c_str());
    }
    EXPECT_TRUE(Xml_IsValidText("tab\tline\r\n \xE4\xBD\xA0 \xF0\x9F\x98\x80"));
    for (const char* text : {"\x01", "\xFF", "\xED\xA0\x80", "\xEF\xBF\xBE", "\xC3"})
        EXPECT_FALSE(Xml_IsValidText(text)) << testsupport::XmlEscape(text);
}

TEST(XmlParse, TextCursorAndParent) {
    const char* text = "<a/>  ";
    const char* cursor = text;
    Tree tree(Xml_ParseText(nullptr, &cursor, nullptr, nullptr, nullptr));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(cursor, text + strlen(text));

    // Under a parent: several nodes, the first is the result; an error
    // removes only what this load added.
    Tree top(mxmlNewElement(nullptr, "top"));
    mxmlNewElement(top.get(), "old");
    mxml_node_t* first = Xml_LoadString(top.get(), "<x/><y>1</y>", nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(mxmlGetElement(first), "x");
    EXPECT_EQ(XmlDump(top.get()), "E[top]\n  E[old]\n  E[x]\n  E[y]\n    T0[1]\n");
    EXPECT_EQ(Xml_LoadString(top.get(), "<p/><q><r></q>", nullptr), nullptr);
    EXPECT_EQ(XmlDump(top.get()), "E[top]\n  E[old]\n  E[x]\n  E[y]\n    T0[1]\n");
}

TEST(XmlParse, BlobKeepsCompiledCodeRaw) {
    // Compiled code with NUL bytes, "]]" and ">" inside (but no "]]>").
    std::string code("\x1BLua\x51\0\x01]]\0>x]\x04\x08", 16);
    for (size_t extra : {0, 100}) {
        std::string body = code + std::string(extra, '\x7F');
        std::string doc = "<root>\n<script><![CDATA[" + body + "]]></script></root>";
        Tree tree(Xml_ParseBuffer(nullptr, doc.data(), static_cast<int64_t>(doc.size()), nullptr,
                                  nullptr, nullptr));
        ASSERT_NE(tree, nullptr);
        mxml_node_t* script = mxmlFindElement(tree.get(), tree.get(), "script", nullptr, nullptr,
                                              MXML_DESCEND);
        mxml_node_t* blob = mxmlGetFirstChild(script);
        ASSERT_TRUE(Xml_IsBlob(blob));
        int64_t length = 0;
        const unsigned char* block = Xml_GetBlob(blob, &length);
        EXPECT_EQ(length, static_cast<int64_t>(body.size()) + 10);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), length),
                  "![CDATA[" + body + "]]");
        int64_t codeLength = 0;
        const char* chunk = Xml_GetCData(blob, &codeLength);
        EXPECT_EQ(std::string(chunk, codeLength), body);
        EXPECT_EQ(Xml_GetFirstCDataLine(), 2);
    }
    // The section ends at the first "]]>", wherever the code had it; with no
    // end at all the load fails.
    std::string cut = "<a><![CDATA[\x1BL]]]>x</a>";
    Tree shortBlob(Xml_LoadString(nullptr, cut.c_str(), nullptr));
    int64_t length = 0;
    const char* chunk = Xml_GetCData(mxmlGetFirstChild(shortBlob.get()), &length);
    EXPECT_EQ(std::string(chunk, length), "\x1BL]");
    EXPECT_EQ(Xml_LoadString(nullptr, "<a><![CDATA[\x1BLua]]</a>", nullptr), nullptr);
}

TEST(XmlParse, FirstCDataLine) {
    Tree a(Xml_LoadString(nullptr, "<a>\n\n<b/>\n<![CDATA[x]]><![CDATA[y]]>\n</a>", nullptr));
    EXPECT_EQ(Xml_GetFirstCDataLine(), 4);
    Tree b(Xml_LoadString(nullptr, "<a/>", nullptr));
    EXPECT_EQ(Xml_GetFirstCDataLine(), 1);
}

namespace {
struct SaxLog {
    std::vector<std::string> events;
    bool keepElements = true;
};

void Record(mxml_node_t* node, mxml_sax_event_t event, void* data) {
    auto* log = static_cast<SaxLog*>(data);
    std::string what;
    if (mxmlGetType(node) == MXML_ELEMENT) what = mxmlGetElement(node);
    else if (mxmlGetType(node) == MXML_TEXT) what = std::string("'") + mxmlGetText(node, nullptr) + "'";
    else what = "blob";
    log->events.push_back(std::to_string(event) + ":" + what);
    // Keep elements, not comments or text, as the page reader does.
    if (log->keepElements && event == MXML_SAX_ELEMENT_OPEN) mxmlRetain(node);
}
}  // namespace

TEST(XmlParse, SaxEventsAndRelease) {
    const char* doc = "<?xml v?><r a=\"1\"><!--c--><b>t u</b><![CDATA[d]]><e/></r>";
    SaxLog log;
    Tree tree(Xml_SaxLoadString(nullptr, doc, nullptr, Record, &log));
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"3:?xml v?", "5:r", "1:!--c--", "5:b", "2:'t'", "2:'u'",
                                        "4:b", "0:![CDATA[d]]", "5:e", "4:e", "4:r"}));
    // The declaration holds the document, retained or not; the comment,
    // text and CDATA were released.
    EXPECT_EQ(XmlDump(tree.get()), "E[?xml v?]\n  E[r] a=\"1\"\n    E[b]\n    E[e]\n");

    // Without sections of its own kinds the library's loader reports the
    // same events and keeps the same nodes.
    const char* plain = "<?xml v?><r a=\"1\"><b>t u</b> <e/><f><g/></f></r>";
    SaxLog ours, library;
    Tree ourTree(Xml_SaxLoadString(nullptr, plain, nullptr, Record, &ours));
    mxmlSetErrorCallback(Quiet);
    Tree libraryTree(mxmlSAXLoadString(nullptr, plain, nullptr, Record, &library));
    EXPECT_EQ(ours.events, library.events);
    EXPECT_EQ(XmlDump(ourTree.get()), XmlDump(libraryTree.get()));

    // Nothing retained: the load leaves nothing (the sanitizer checks leaks).
    SaxLog none;
    none.keepElements = false;
    EXPECT_EQ(Xml_SaxLoadString(nullptr, "<r><b>x</b></r>", nullptr, Record, &none), nullptr);
    EXPECT_EQ(none.events.size(), 5u);
    // An error after retained nodes frees them all.
    SaxLog error;
    EXPECT_EQ(Xml_SaxLoadString(nullptr, "<r><b>x</b><c x='1' x='2'/></r>", nullptr, Record,
                                &error),
              nullptr);
}

using testsupport::Metered;
using testsupport::MeterStep;

// A metered load builds the tree an unmetered one builds, and tells its
// meter of every byte read and of what the nodes hold as it goes (a long
// comment while it is read; named entities and attributes by what looking
// them up costs); a meter that says stop ends the load there with nothing
// left behind (the leak checker sees every node freed).
TEST(XmlParse, AMeteredLoadTellsItsWorkAndCanBeStopped) {
    std::string text = "<r><!--" + std::string(100000, 'c') + "-->";
    for (int i = 0; i < 5000; ++i)
        text += "<e a=\"" + std::to_string(i) + "\" b=\"&amp;&eacute;\">w &lt; &hellip; w</e>";
    text += "<many";
    for (int i = 0; i < 1000; ++i) text += " a" + std::to_string(i) + "=\"v\"";
    text += "/></r>";
    Metered metered;
    WorkMeter meter{MeterStep, &metered};
    Tree tree(Xml_LoadStringMetered(nullptr, text.c_str(), nullptr, &meter));
    Tree plain(Xml_LoadString(nullptr, text.c_str(), nullptr));
    ASSERT_TRUE(tree && plain);
    EXPECT_EQ(XmlDump(tree.get()), XmlDump(plain.get()));
    // The length found, the text read, 15,002 nodes and 10,000 named
    // entities looked up; the 1,000 attributes of one element each checked
    // against those before it (about half a million comparisons).
    EXPECT_GE(metered.units, 2 * text.size() + 15002 * 64 + 10000 * 256 + 1000 * 999 * 16);
    EXPECT_GE(metered.bytes, int64_t{15002} * 128 + 11000 * 48);
    EXPECT_GT(metered.calls, 100);
    for (int stopAt : {1, 2, 5, 200, metered.calls}) {
        Metered stopping;
        stopping.stopAt = stopAt;
        WorkMeter stopper{MeterStep, &stopping};
        EXPECT_EQ(Xml_LoadStringMetered(nullptr, text.c_str(), nullptr, &stopper), nullptr)
            << stopAt;
        EXPECT_EQ(stopping.calls, stopAt);
    }
}
