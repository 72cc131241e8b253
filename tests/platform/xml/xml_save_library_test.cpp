// The engine's XML renderer writes what the installed Mini-XML library's
// save to a string writes, byte for byte, on a table of trees: quotes and
// entities, texts that reach the wrap margin at every column (escaped and
// tabbed words, UTF-8, numbers), attributes around the margin, nested and
// empty elements, declarations, comments and CDATA, and last lines that do
// and do not end in a line feed. Each tree is rendered by every way the
// engine saves (whole, stoppable with a caller that lets it finish, to a
// path) and held against mxmlSaveAllocString with the same whitespace
// callback.
#include <gtest/gtest.h>
#include <mxml.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "platform/xml/xml.h"
#include "support/vfs_root.h"

namespace {

struct TreeDeleter {
    void operator()(mxml_node_t* node) const { mxmlDelete(node); }
};
using Tree = std::unique_ptr<mxml_node_t, TreeDeleter>;

// The callback the engine's saves pass: no whitespace of its own.
const char* NoWhitespace(mxml_node_t*, int) { return nullptr; }

// Whitespace with tabs, spaces and line feeds, so that the library's column
// after the callback's text matters.
const char* Indents(mxml_node_t* node, int where) {
    const char* name = mxmlGetType(node) == MXML_ELEMENT ? mxmlGetElement(node) : "";
    if (name[0] == 'i') return where == MXML_WS_BEFORE_OPEN ? "\t \t" : nullptr;
    if (name[0] == 'n') return where == MXML_WS_AFTER_OPEN ? "\n\t" : nullptr;
    if (name[0] == 's') return where == MXML_WS_BEFORE_CLOSE ? "    " : nullptr;
    return where == MXML_WS_AFTER_CLOSE ? "\t" : nullptr;
}

std::string Library(mxml_node_t* node, mxml_save_cb_t whitespace) {
    char* text = mxmlSaveAllocString(node, whitespace);
    std::string out = text ? text : "";
    free(text);
    return out;
}

std::string Engine(mxml_node_t* node, mxml_save_cb_t whitespace) {
    int64_t length = -1;
    MemPtr<char> text(Xml_SaveString(node, whitespace, &length));
    return text ? std::string(text.get(), static_cast<size_t>(length)) : "<null>";
}

bool GoesOn(void* user, int64_t) {
    ++*static_cast<int*>(user);
    return true;
}

std::string EngineWhile(mxml_node_t* node, mxml_save_cb_t whitespace) {
    int64_t length = -1;
    int asked = 0;
    MemPtr<char> text(Xml_SaveStringWhile(node, whitespace, &length, GoesOn, &asked));
    EXPECT_GT(asked, 0);
    return text ? std::string(text.get(), static_cast<size_t>(length)) : "<null>";
}

// A text of words, each escaped or not, so that a line reaches the margin
// at a column given by its first word's length.
void Words(mxml_node_t* parent, int first, const char* word, int count) {
    mxmlNewText(parent, 0, std::string(static_cast<size_t>(first), 'f').c_str());
    for (int i = 0; i < count; ++i) mxmlNewText(parent, 1, word);
}

struct TreeCase {
    std::string name;
    std::function<mxml_node_t*()> make;
};

std::vector<TreeCase> Cases() {
    std::vector<TreeCase> cases = {
        {"quotes in text, opaque text and attributes",
         [] {
             mxml_node_t* r = mxmlNewElement(nullptr, "r");
             mxmlNewText(r, 0, "say \"hi\"");
             mxmlNewText(r, 1, "'single'");
             mxmlNewOpaque(mxmlNewElement(r, "o"), "an \"opaque\" text");
             mxmlElementSetAttr(mxmlNewElement(r, "a"), "q", "\"quoted\" & 'apos'");
             return r;
         }},
        {"entities everywhere",
         [] {
             mxml_node_t* r = mxmlNewElement(nullptr, "r");
             mxmlNewText(r, 0, "a&b<c>d");
             mxmlNewText(mxmlNewElement(r, "e&f"), 0, "x");
             mxmlElementSetAttr(r, "v", "<&>\"");
             mxmlElementSetAttr(r, "\"q&n\"tail", "1");
             mxmlNewElement(r, "\"quoted<\"rest");
             mxmlElementSetAttr(r, "bare", nullptr);
             return r;
         }},
        {"declarations, comments, instructions, CDATA",
         [] {
             mxml_node_t* d = mxmlNewElement(nullptr, "?xml version=\"1.0\"?");
             mxml_node_t* r = mxmlNewElement(d, "r");
             mxmlNewElement(r, "!-- a \"comment\" & more --");
             mxmlNewElement(r, "?pi x?");
             mxmlNewElement(r, "!DOCTYPE r");
             mxmlNewCDATA(r, "a <b> & \"c\"");
             mxmlNewText(mxmlNewCDATA(r, "with a child"), 0, "kid");
             mxmlNewText(mxmlNewElement(r, "!-- holding --"), 0, "inside");
             return d;
         }},
        {"empty elements and empty texts",
         [] {
             mxml_node_t* r = mxmlNewElement(nullptr, "r");
             mxmlNewElement(r, "e");
             mxmlNewText(mxmlNewElement(r, "t"), 0, "");
             mxmlNewText(mxmlNewElement(r, "w"), 1, "");
             mxmlElementSetAttr(mxmlNewElement(r, "a"), "k", "");
             return r;
         }},
        {"integers and reals",
         [] {
             mxml_node_t* r = mxmlNewElement(nullptr, "r");
             mxmlNewInteger(r, -2147483647 - 1);
             mxmlNewReal(r, 7.7e64);
             mxmlNewReal(r, -0.5);
             mxmlNewInteger(r, 0);
             mxmlNewReal(r, 1e240);
             for (int i = 0; i < 40; ++i) mxmlNewInteger(r, i * 37);
             for (int i = 0; i < 40; ++i) mxmlNewReal(r, i / 8.0);
             mxml_node_t* m = mxmlNewElement(r, "m");
             mxmlNewText(m, 1, "word");
             mxmlNewInteger(m, 5);
             mxmlNewOpaque(m, "op");
             mxmlNewReal(m, 2.5);
             return r;
         }},
        {"opaque texts with line feeds and tabs",
         [] {
             mxml_node_t* r = mxmlNewElement(nullptr, "r");
             mxmlNewOpaque(r, std::string(60, 'o').append("\n\tline two").c_str());
             for (int i = 0; i < 6; ++i) mxmlNewText(r, 1, "after");
             return r;
         }},
        {"a last line that ends in a line feed",
         [] {
             mxml_node_t* r = mxmlNewElement(nullptr, "r");
             mxmlNewOpaque(mxmlNewElement(r, "p"), "text\n");
             return r;
         }},
        {"a lone text ending in a line feed", [] { return mxmlNewText(nullptr, 1, "x\n"); }},
        {"a lone opaque text", [] { return mxmlNewOpaque(nullptr, "plain & \"simple\""); }},
        {"nested elements with attributes at the margin",
         [] {
             mxml_node_t* r = mxmlNewElement(nullptr, "root");
             mxml_node_t* at = r;
             for (int i = 0; i < 30; ++i) {
                 at = mxmlNewElement(at, i % 3 ? "item" : "nest");
                 mxmlElementSetAttr(at, "id", std::to_string(i).c_str());
                 mxmlElementSetAttr(at, "label", std::string(static_cast<size_t>(i % 11), 'l').c_str());
                 mxmlElementSetAttr(at, "amp", std::string(static_cast<size_t>(i % 5), '&').c_str());
                 mxmlNewText(at, 1, "text");
             }
             return r;
         }},
        {"UTF-8 words",
         [] {
             mxml_node_t* r = mxmlNewElement(nullptr, "r");
             for (int i = 0; i < 60; ++i)
                 mxmlNewText(r, 1, i % 2 ? "\xE4\xB8\xAD\xE6\x96\x87" : "caf\xC3\xA9");
             mxmlElementSetAttr(r, "t", "\xC3\xA9\xC3\xA9\xC3\xA9");
             return r;
         }},
        {"words with tabs",
         [] {
             mxml_node_t* r = mxmlNewElement(nullptr, "r");
             for (int i = 0; i < 50; ++i) mxmlNewText(r, 1, "\t\tw");
             return r;
         }},
    };
    // A line of words reaching the margin at every column, with plain,
    // escaped and quoted words.
    for (const char* word : {"word", "&amp", "\"q\"", "<>"}) {
        for (int first = 55; first <= 80; ++first) {
            cases.push_back({std::string("words from column ") + std::to_string(first) + " of " + word,
                             [first, word] {
                                 mxml_node_t* r = mxmlNewElement(nullptr, "s");
                                 Words(mxmlNewElement(r, "i"), first, word, 12);
                                 Words(mxmlNewElement(r, "n"), first, word, 12);
                                 return r;
                             }});
        }
    }
    // Attributes whose width reaches the margin at every column.
    for (int first = 50; first <= 75; ++first) {
        cases.push_back({"attributes from column " + std::to_string(first), [first] {
                             mxml_node_t* r = mxmlNewElement(nullptr, "r");
                             mxml_node_t* e = mxmlNewElement(r, "e");
                             mxmlElementSetAttr(e, "first", std::string(static_cast<size_t>(first), 'v').c_str());
                             mxmlElementSetAttr(e, "b", "&\"");
                             mxmlElementSetAttr(e, "c", "1");
                             mxmlElementSetAttr(e, "d", nullptr);
                             mxmlNewText(e, 1, "t");
                             return r;
                         }});
    }
    return cases;
}

TEST(XmlSaveLibrary, EveryWayOfSavingWritesWhatTheLibraryWrites) {
    testsupport::VfsRoot root;
    for (const TreeCase& c : Cases()) {
        Tree tree(c.make());
        ASSERT_NE(tree, nullptr) << c.name;
        for (mxml_save_cb_t whitespace : {NoWhitespace, Indents}) {
            const char* how = whitespace == NoWhitespace ? " (no whitespace)" : " (indents)";
            const std::string expected = Library(tree.get(), whitespace);
            EXPECT_EQ(Engine(tree.get(), whitespace), expected) << c.name << how;
            EXPECT_EQ(EngineWhile(tree.get(), whitespace), expected) << c.name << how;
            if (whitespace != NoWhitespace) continue;
            // The page's save to a file.
            root.write("saved.xml", "<old/>");
            int asked = 0;
            EXPECT_EQ(Xml_SaveToPathWhile(tree.get(), u"ORBITA:\\saved.xml", whitespace, GoesOn,
                                          &asked),
                      1)
                << c.name;
            EXPECT_EQ(root.read("saved.xml"), expected) << c.name;
        }
        // A node inside the tree renders alone, as the library renders it.
        if (mxml_node_t* child = mxmlGetFirstChild(tree.get())) {
            EXPECT_EQ(Engine(child, NoWhitespace), Library(child, NoWhitespace)) << c.name;
        }
    }
}

// Numbers past what the library's own buffer holds (its text stops after 254
// bytes) are written whole.
TEST(XmlSaveLibrary, RealNumbersAreWrittenWhole) {
    for (double value : {7.7e64, -1.7976931348623157e308, 1e300, 123.456}) {
        Tree tree(mxmlNewElement(nullptr, "r"));
        mxmlNewReal(tree.get(), value);
        char number[400];
        std::snprintf(number, sizeof number, "%f", value);
        EXPECT_EQ(Engine(tree.get(), NoWhitespace), "<r>" + std::string(number) + "</r>\n") << value;
    }
}

}  // namespace
