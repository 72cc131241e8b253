#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"
#include "support/native_memory.h"
#include "support/xml_dump.h"

using testsupport::XmlDump;

namespace {

struct TreeDeleter {
    void operator()(mxml_node_t* node) const { mxmlDelete(node); }
};
using Tree = std::unique_ptr<mxml_node_t, TreeDeleter>;

std::string Save(mxml_node_t* node, mxml_save_cb_t whitespace) {
    int64_t length = -1;
    MemPtr<char> text(Xml_SaveString(node, whitespace, &length));
    if (!text) return "<null>";
    EXPECT_EQ(text.get()[length], 0);
    return std::string(text.get(), length);
}

Tree Reload(const std::string& text) {
    return Tree(Xml_ParseBuffer(nullptr, text.data(), static_cast<int64_t>(text.size()), nullptr,
                                nullptr, nullptr));
}

const char* NoSpace(mxml_node_t*, int) { return nullptr; }

const char* Marks(mxml_node_t* node, int where) {
    static std::string mark;
    const char* name = mxmlGetType(node) == MXML_ELEMENT ? mxmlGetElement(node) : "#";
    mark = "{" + std::to_string(where) + std::string(name).substr(0, 3) + "}";
    return mark.c_str();
}

}  // namespace

// With a whitespace callback the text is the library's own save (for trees
// without the engine's node forms).
TEST(XmlSave, SameTextAsTheLibrary) {
    const char* documents[] = {
        "<?xml version=\"1.0\"?><r><a/><b x=\"1\" y=\"&quot;&amp;&lt;\">t u &amp; v</b></r>",
        "<r><!-- c --><?pi?><e>1</e> <f> </f></r>",
        "<!DOCTYPE html><html><body a=\"\xC3\xA9\">\xE4\xB8\xAD</body></html>",
    };
    std::string wrapped = "<r>";  // lines that reach the wrap margin at every column
    for (int i = 0; i < 40; ++i) {
        std::string name = "e" + std::string(i % 7, 'n');
        wrapped += "<" + name + " a=\"" + std::string(i, 'v') + "\" b=\"1\">";
        wrapped += std::string(i % 13, 'w') + " x " + std::string(i, 'y') + " z</" + name + ">";
    }
    wrapped += "</r>";
    std::vector<std::string> all(std::begin(documents), std::end(documents));
    all.push_back(wrapped);
    for (const std::string& doc : all) {
        Tree tree(Xml_LoadString(nullptr, doc.c_str(), nullptr));
        ASSERT_NE(tree, nullptr) << doc;
        for (mxml_save_cb_t cb : {NoSpace, Marks}) {
            char* library = mxmlSaveAllocString(tree.get(), cb);
            EXPECT_EQ(Save(tree.get(), cb), library) << doc;
            free(library);
        }
    }
}

TEST(XmlSave, LineFeedsWithoutCallback) {
    Tree tree(Xml_LoadString(nullptr, "<?xml v?><r><a/><b k=\"v\">t</b></r>", nullptr));
    EXPECT_EQ(Save(tree.get(), nullptr),
              "<?xml v?>\n<r>\n<a />\n<b k=\"v\">\nt</b>\n</r>\n");
    Tree one(mxmlNewElement(nullptr, "one"));
    EXPECT_EQ(Save(one.get(), NoSpace), "<one />\n");  // a last line that is not empty ends
    EXPECT_EQ(Xml_SaveString(nullptr, nullptr, nullptr), nullptr);
}

// CDATA (of the loader and of the library's constructor) and blobs survive
// a save and reload unchanged.
TEST(XmlSave, SectionsSurviveReload) {
    std::string code("\x1BLuaQ\0\x01]]\0x>", 12);
    std::string doc = "<r><s><![CDATA[" + code + "]]></s><t><![CDATA[a<b]]c &amp;]]></t></r>";
    Tree tree(Xml_ParseBuffer(nullptr, doc.data(), static_cast<int64_t>(doc.size()), nullptr,
                              nullptr, nullptr));
    ASSERT_NE(tree, nullptr);
    mxmlNewCDATA(tree.get(), "library form");
    Xml_NewCData(tree.get(), "engine form");
    for (mxml_save_cb_t cb : {NoSpace, static_cast<mxml_save_cb_t>(nullptr)}) {
        std::string saved = Save(tree.get(), cb);
        EXPECT_NE(saved.find(std::string("<![CDATA[") + code + "]]>"), std::string::npos);
        Tree back = Reload(saved);
        ASSERT_NE(back, nullptr) << testsupport::XmlEscape(saved.c_str(), saved.size());
        mxml_node_t* b = back.get();
        auto section = [&](const char* parent) {
            mxml_node_t* e = mxmlFindElement(b, b, parent, nullptr, nullptr, MXML_DESCEND);
            for (mxml_node_t* c = mxmlGetFirstChild(e); c; c = mxmlGetNextSibling(c)) {
                int64_t n = 0;
                if (const char* text = Xml_GetCData(c, &n)) return std::string(text, n);
            }
            return std::string("<none>");
        };
        EXPECT_EQ(section("s"), code);
        EXPECT_EQ(section("t"), "a<b]]c &amp;");
        std::string rest;
        for (mxml_node_t* c = mxmlGetFirstChild(b); c; c = mxmlGetNextSibling(c))
            if (mxmlGetType(c) == MXML_ELEMENT) rest += std::string(mxmlGetElement(c)) + "|";
        EXPECT_EQ(rest, "s|t|![CDATA[library form]]|![CDATA[engine form]]|");
    }
}

TEST(XmlSave, AttributesRoundTrip) {
    Tree tree(mxmlNewElement(nullptr, "r"));
    const char* value = "quote\" amp& lt< gt> apos' \xC3\xA9 tab\t";
    mxmlElementSetAttr(tree.get(), "v", value);
    mxmlNewText(tree.get(), 0, "a&b<c>");
    Tree back = Reload(Save(tree.get(), NoSpace));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(mxmlElementGetAttr(back.get(), "v"), value);
    EXPECT_EQ(XmlDump(back.get()), XmlDump(tree.get()));
}

TEST(XmlSave, DeepTreeWithoutRecursion) {
    Tree root(mxmlNewElement(nullptr, "d"));
    mxml_node_t* at = root.get();
    for (int i = 0; i < 100000; ++i) at = mxmlNewElement(at, "d");
    std::string saved = Save(root.get(), NoSpace);
    EXPECT_EQ(saved.size(), 100000 * 7 + 5 + 1u);
    EXPECT_EQ(saved.substr(saved.size() - 9), "</d></d>\n");
}

// The caller of a render that may stop: it notes the bytes written at every
// ask and answers false at ask number stopAt (0: never).
struct Asker {
    int stopAt = 0;
    std::vector<int64_t> seen;
};

bool AskerGoesOn(void* user, int64_t bytesSoFar) {
    auto* asker = static_cast<Asker*>(user);
    asker->seen.push_back(bytesSoFar);
    return static_cast<int>(asker->seen.size()) != asker->stopAt;
}

// A render asks before every node with what it has written so far, and stops
// where its caller says: nothing is answered, not even a length.
TEST(XmlSave, ARenderAsksBeforeEveryNodeAndStopsWhenTold) {
    // Four nodes: r, a, the text t, b.
    Tree tree(Xml_LoadString(nullptr, "<r><a k=\"v\">t</a><b/></r>", nullptr));
    ASSERT_NE(tree, nullptr);
    const std::string whole = Save(tree.get(), NoSpace);
    ASSERT_EQ(whole, "<r><a k=\"v\">t</a><b /></r>\n");
    {
        Asker asker;
        int64_t length = -1;
        MemPtr<char> text(Xml_SaveStringWhile(tree.get(), NoSpace, &length, AskerGoesOn, &asker));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text.get(), length), whole);
        EXPECT_EQ(asker.seen, (std::vector<int64_t>{0, 3, 12, 17}));
    }
    for (int stopAt : {1, 2, 4}) {
        Asker asker{stopAt, {}};
        int64_t length = -1;
        EXPECT_EQ(Xml_SaveStringWhile(tree.get(), NoSpace, &length, AskerGoesOn, &asker), nullptr)
            << stopAt;
        EXPECT_EQ(length, 0) << stopAt;
        EXPECT_EQ(asker.seen.size(), static_cast<size_t>(stopAt)) << "asked on after the stop";
    }
}

// A render stopped near its end frees the megabytes it had built.
TEST(XmlSave, AStoppedRenderFreesWhatItBuilt) {
    Tree root(mxmlNewElement(nullptr, "r"));
    const std::string text(1000, 't');
    for (int i = 0; i < 20000; ++i) mxmlNewText(mxmlNewElement(root.get(), "e"), 0, text.c_str());
    // r, then an element and its text for each of the 20,000.
    Asker asker{40000, {}};
    const uint64_t before = testsupport::NativeBytesInUse();
    EXPECT_EQ(Xml_SaveStringWhile(root.get(), NoSpace, nullptr, AskerGoesOn, &asker), nullptr);
    const uint64_t after = testsupport::NativeBytesInUse();
    ASSERT_EQ(asker.seen.size(), 40000u);
    EXPECT_GT(asker.seen.back(), 19000000);  // the render had built 19 MB
    EXPECT_LT(after, before + 1000000) << "kept " << (after - before) << " bytes";
}

