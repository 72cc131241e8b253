// bench-layer: platform
// Loading a 5 MB XML document: the engine's load loop against Mini-XML's
// own mxmlLoadString (both build the same Mini-XML trees) and against
// pugixml, in one run, each load followed by freeing its tree. Saving: the
// engine's renderer, stoppable between nodes as a page's save runs it (a
// caller asked before every node), against Mini-XML's mxmlSaveAllocString
// with the engine's whitespace callback, on that document's tree and on a
// page-sized one saved many times; the texts are compared byte for byte
// first, and a row whose texts differ shows no speed. Before the load rows
// the trees are compared: the engine's with Mini-XML's node by node
// (names, attributes in order, text words with their spacing, comments;
// of a CDATA section the text, the engine keeping "]]" in the element's
// name where Mini-XML drops it),
// and with pugixml's by elements, attributes, text and CDATA (pugixml
// keeps no comments and no spacing between words); a row whose trees
// differ shows no speed.
#include <benchmark/benchmark.h>
#include <mxml.h>

#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "bench_summary.h"
#include "platform/base/mem.h"
#include "platform/xml/xml.h"

namespace {

// Page-like markup: nested elements with several attributes, words of text,
// entities, comments and CDATA scripts.
const std::string& Document() {
    static const std::string text = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n";
        for (int i = 0; s.size() < 5 * 1024 * 1024; ++i) {
            std::string n = std::to_string(i);
            s += "  <list name=\"list" + n + "\" x=\"10\" y=\"" + n + "\" width=\"480\">\n";
            s += "    <item id=\"" + n + "\" src=\"img_" + n + ".png\" onclick=\"Open(" + n +
                 ")\">Item number " + n + " &amp; more text &lt;here&gt;</item>\n";
            s += "    <label text=\"caf\xC3\xA9 " + n + "\" color=\"#FF00" + std::to_string(i % 10) +
                 "0\" font-size=\"14\"/>\n";
            s += "    <!-- row " + n + " -->\n";
            if (i % 8 == 0) s += "    <script><![CDATA[local a = " + n + " if a < 3 then end]]></script>\n";
            s += "  </list>\n";
        }
        return s + "</root>\n";
    }();
    return text;
}

void EngineLoad(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        mxml_node_t* tree = Xml_LoadString(nullptr, text.c_str(), nullptr);
        if (!tree) state.SkipWithError("the engine did not load the document");
        mxmlDelete(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void MiniXmlLoadString(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        mxml_node_t* tree = mxmlLoadString(nullptr, text.c_str(), MXML_NO_CALLBACK);
        if (!tree) state.SkipWithError("Mini-XML did not load the document");
        mxmlDelete(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void PugixmlLoad(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_buffer(text.data(), text.size()))
            state.SkipWithError("pugixml did not load the document");
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// ---- Saving ----

// The whitespace callback the engine's saves pass.
const char* NoWhitespace(mxml_node_t*, int) { return nullptr; }

// A caller that lets the render finish, counting what it is told as a
// page's meter does.
bool CountingGoOn(void* user, int64_t bytesSoFar) {
    *static_cast<int64_t*>(user) += bytesSoFar & 1;
    return true;
}

// The tree saved: the whole document, or a page of about 2 KB (its first
// dozen lists).
mxml_node_t* SavedTree(bool page) {
    static mxml_node_t* whole = mxmlLoadString(nullptr, Document().c_str(), MXML_NO_CALLBACK);
    static mxml_node_t* small = [] {
        const std::string& text = Document();
        size_t end = 0;
        for (int i = 0; i < 12; ++i) end = text.find("</list>", end) + 7;
        const std::string part = "<root>" + text.substr(text.find("<list"), end - text.find("<list")) + "</root>";
        return mxmlLoadString(nullptr, part.c_str(), MXML_NO_CALLBACK);
    }();
    return page ? small : whole;
}

std::string EngineSaved(mxml_node_t* tree) {
    int64_t length = 0, asked = 0;
    char* text = Xml_SaveStringWhile(tree, NoWhitespace, &length, CountingGoOn, &asked);
    std::string out = text ? std::string(text, static_cast<size_t>(length)) : "";
    Mem_Free(text);
    return out;
}

std::string LibrarySaved(mxml_node_t* tree) {
    char* text = mxmlSaveAllocString(tree, NoWhitespace);
    std::string out = text ? text : "";
    free(text);
    return out;
}

// Saves per iteration: the page many times, the document once.
int64_t Saves(bool page) { return page ? 200 : 1; }

void EngineSave(benchmark::State& state) {
    const bool page = state.range(0) != 0;
    mxml_node_t* tree = SavedTree(page);
    for (auto _ : state) {
        for (int64_t i = 0; i < Saves(page); ++i) {
            int64_t length = 0, asked = 0;
            char* text = Xml_SaveStringWhile(tree, NoWhitespace, &length, CountingGoOn, &asked);
            if (!text) state.SkipWithError("the engine did not save the tree");
            benchmark::DoNotOptimize(text);
            Mem_Free(text);
        }
    }
}

void MiniXmlSave(benchmark::State& state) {
    const bool page = state.range(0) != 0;
    mxml_node_t* tree = SavedTree(page);
    for (auto _ : state) {
        for (int64_t i = 0; i < Saves(page); ++i) {
            char* text = mxmlSaveAllocString(tree, NoWhitespace);
            if (!text) state.SkipWithError("Mini-XML did not save the tree");
            benchmark::DoNotOptimize(text);
            free(text);
        }
    }
}

// ---- The trees written out for comparison ----

// Text words joined by single spaces, whatever spacing stood between them.
void AddWords(std::string* out, const char* text) {
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        if (!out->empty()) *out += ' ';
        *out += word;
    }
}

// A Mini-XML tree from node on (with its siblings). Exact: every node with
// its kind, each text word with its spacing flag. Otherwise what pugixml
// keeps: elements, attributes, text words and CDATA, no comments and no
// declarations.
void WriteMxml(mxml_node_t* node, bool exact, std::string* out) {
    std::string text;
    auto flush = [&] {
        if (!text.empty()) *out += "text:" + text + "\n";
        text.clear();
    };
    for (; node; node = mxmlGetNextSibling(node)) {
        const mxml_type_t type = mxmlGetType(node);
        if (type == MXML_TEXT) {
            int space = 0;
            const char* word = mxmlGetText(node, &space);
            if (exact)
                *out += std::string("word:") + (space ? " " : "") + (word ? word : "") + "\n";
            else
                AddWords(&text, word ? word : "");
            continue;
        }
        flush();
        if (type != MXML_ELEMENT) {
            *out += "node of type " + std::to_string(type) + "\n";
            continue;
        }
        const char* name = mxmlGetElement(node);
        const std::string n = name ? name : "";
        if (!exact && (n.rfind("!--", 0) == 0 || n.rfind("?", 0) == 0)) {
            // A declaration holds the rest of the document.
            WriteMxml(mxmlGetFirstChild(node), exact, out);
            continue;
        }
        if (n.rfind("![CDATA[", 0) == 0) {
            // The engine's CDATA element keeps the closing "]]" in its name,
            // Mini-XML's does not: the text inside is what is compared.
            std::string inside = n.substr(8);
            if (inside.size() >= 2 && inside.compare(inside.size() - 2, 2, "]]") == 0)
                inside.resize(inside.size() - 2);
            *out += "cdata:" + inside + "\n";
            continue;
        }
        *out += "<" + n;
        for (int i = 0; i < mxmlElementGetAttrCount(node); ++i) {
            const char* attribute = nullptr;
            const char* value = mxmlElementGetAttrByIndex(node, i, &attribute);
            *out += std::string(" ") + (attribute ? attribute : "") + "=\"" + (value ? value : "") +
                    "\"";
        }
        *out += ">\n";
        WriteMxml(mxmlGetFirstChild(node), exact, out);
        *out += "</" + n + ">\n";
    }
    flush();
}

void WritePugi(const pugi::xml_node& first, std::string* out) {
    std::string text;
    auto flush = [&] {
        if (!text.empty()) *out += "text:" + text + "\n";
        text.clear();
    };
    for (pugi::xml_node node = first; node; node = node.next_sibling()) {
        if (node.type() == pugi::node_pcdata) {
            AddWords(&text, node.value());
            continue;
        }
        flush();
        if (node.type() == pugi::node_cdata) {
            *out += std::string("cdata:") + node.value() + "\n";
            continue;
        }
        if (node.type() != pugi::node_element) continue;
        *out += std::string("<") + node.name();
        for (const pugi::xml_attribute& a : node.attributes())
            *out += std::string(" ") + a.name() + "=\"" + a.value() + "\"";
        *out += ">\n";
        WritePugi(node.first_child(), out);
        *out += std::string("</") + node.name() + ">\n";
    }
    flush();
}

// Per peer, what differed between the engine's tree and the peer's; empty
// when nothing did.
struct Checks {
    std::string miniXml, pugixml;
};

Checks CheckOutputs() {
    Checks checks;
    const std::string& text = Document();
    mxml_node_t* ours = Xml_LoadString(nullptr, text.c_str(), nullptr);
    mxml_node_t* peer = mxmlLoadString(nullptr, text.c_str(), MXML_NO_CALLBACK);
    pugi::xml_document document;
    const bool pugiLoaded = static_cast<bool>(document.load_buffer(text.data(), text.size()));
    std::string ourExact, peerExact, ourPlain, pugiPlain;
    if (ours) WriteMxml(ours, true, &ourExact);
    if (peer) WriteMxml(peer, true, &peerExact);
    if (ours) WriteMxml(ours, false, &ourPlain);
    if (pugiLoaded) WritePugi(document.first_child(), &pugiPlain);
    if (!ours || !peer)
        checks.miniXml = "a side did not load";
    else if (ourExact != peerExact)
        checks.miniXml = "trees differ";
    if (!ours || !pugiLoaded)
        checks.pugixml = "a side did not load";
    else if (ourPlain != pugiPlain)
        checks.pugixml = "trees differ";
    mxmlDelete(ours);
    mxmlDelete(peer);
    return checks;
}

}  // namespace

BENCHMARK(EngineLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(MiniXmlLoadString)->Unit(benchmark::kMillisecond);
BENCHMARK(PugixmlLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MiniXmlSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const Checks checks = CheckOutputs();
    // The saved texts, whole document and page, byte for byte.
    std::string savesDiffer;
    for (bool page : {false, true}) {
        const std::string ours = EngineSaved(SavedTree(page)), theirs = LibrarySaved(SavedTree(page));
        if (ours.empty() || ours != theirs) savesDiffer = "texts differ";
    }
    const int status = bench::Main(argc, argv, 3, [&](const bench::SummaryReporter& r) {
        const double engine = r.Seconds("EngineLoad");
        if (checks.miniXml.empty())
            bench::SpeedRow("XML load vs Mini-XML", engine, r.Seconds("MiniXmlLoadString"), 1.0);
        else
            bench::DifferentOutputRow("XML load vs Mini-XML", checks.miniXml);
        // pugixml builds its own lighter trees: for reference only.
        if (checks.pugixml.empty())
            bench::SpeedRow("XML load vs pugixml", engine, r.Seconds("PugixmlLoad"), 0);
        else
            bench::DifferentOutputRow("XML load vs pugixml", checks.pugixml);
        const char* const saveRows[] = {"XML save of 5 MB vs Mini-XML", "XML save of a page x200 vs Mini-XML"};
        for (int page = 0; page < 2; ++page) {
            const std::string arg = "/" + std::to_string(page);
            if (savesDiffer.empty())
                bench::SpeedRow(saveRows[page], r.Seconds("EngineSave" + arg),
                                r.Seconds("MiniXmlSave" + arg), 0.9);
            else
                bench::DifferentOutputRow(saveRows[page], savesDiffer);
        }
    });
    return status != 0                                                            ? status
           : checks.miniXml.empty() && checks.pugixml.empty() && savesDiffer.empty() ? 0
                                                                                  : 1;
}
