// bench-layer: platform
// Loading a 5 MB XML document: the engine's load loop against Mini-XML's
// own mxmlLoadString (both build the same Mini-XML trees) and against
// pugixml, in one run, each load followed by freeing its tree.
#include <benchmark/benchmark.h>
#include <mxml.h>

#include <pugixml.hpp>
#include <string>

#include "bench_summary.h"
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

}  // namespace

BENCHMARK(EngineLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(MiniXmlLoadString)->Unit(benchmark::kMillisecond);
BENCHMARK(PugixmlLoad)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::Main(argc, argv, 3, [](const bench::SummaryReporter& r) {
        const double engine = r.Seconds("EngineLoad");
        bench::SpeedRow("XML load vs Mini-XML", engine, r.Seconds("MiniXmlLoadString"), 1.0);
        // pugixml builds its own lighter trees: for reference only.
        bench::SpeedRow("XML load vs pugixml", engine, r.Seconds("PugixmlLoad"), 0);
    });
}
