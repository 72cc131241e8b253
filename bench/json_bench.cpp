// bench-layer: platform
// Parsing a 5 MB JSON document: the engine's arena parser against cJSON, in
// one run, each parse followed by freeing its tree; and printing the parsed
// tree back to text, unformatted, on both sides. Repeated parses on one
// thread reuse the arena blocks the previous tree gave back, as an
// application parsing reply after reply does. Before the rows, the two
// trees are compared item by item and the two printed texts byte by byte:
// a row whose outputs differ shows no speed.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>

#include <cstring>
#include <string>

#include "bench_summary.h"
#include "platform/base/arena.h"
#include "platform/base/mem.h"
#include "platform/json/json.h"

namespace {

// Records like the ones pages and analytics exchange: nested objects,
// arrays, numbers of every shape, texts with escapes.
const std::string& Document() {
    static const std::string text = [] {
        std::string s = "{\"items\":[";
        for (int i = 0; s.size() < 5 * 1024 * 1024; ++i) {
            if (i) s += ",";
            std::string n = std::to_string(i);
            s += "{\"id\":" + n + ",\"name\":\"item " + n + " \\u00e9\\\"q\\\"\",\"price\":" + n +
                 "." + std::to_string(i % 100) + ",\"ratio\":-" + std::to_string(i % 7) + "e-3" +
                 ",\"tags\":[\"a\",\"bb\",\"ccc\"],\"flags\":{\"on\":true,\"off\":false,"
                 "\"none\":null},\"url\":\"http://example.com/p/" + n +
                 "/image.png\",\"count\":" + std::to_string(i * 37 % 100000) + "}";
        }
        return s + "]}";
    }();
    return text;
}

void EngineParse(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        JsonItem* tree = Json_Parse(text.c_str());
        benchmark::DoNotOptimize(tree);
        Json_Delete(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["arena_kept_MB"] = static_cast<double>(Arena_CachedBytes()) / (1 << 20);
}

void CJsonParse(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        cJSON* tree = cJSON_Parse(text.c_str());
        benchmark::DoNotOptimize(tree);
        cJSON_Delete(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void EnginePrint(benchmark::State& state) {
    JsonItem* tree = Json_Parse(Document().c_str());
    for (auto _ : state) {
        char* text = Json_Print(tree, 0);
        benchmark::DoNotOptimize(text);
        Mem_Free(text);
    }
    Json_Delete(tree);
}

void CJsonPrint(benchmark::State& state) {
    cJSON* tree = cJSON_Parse(Document().c_str());
    for (auto _ : state) {
        char* text = cJSON_PrintUnformatted(tree);
        benchmark::DoNotOptimize(text);
        cJSON_free(text);
    }
    cJSON_Delete(tree);
}

// Whether the engine's tree holds what cJSON's holds: the same types,
// values, keys and order.
bool SameTree(const JsonItem* ours, const cJSON* peer) {
    for (; ours && peer; ours = ours->next, peer = peer->next) {
        const char* ourKey = ours->key ? ours->key : "";
        const char* peerKey = peer->string ? peer->string : "";
        if (std::strcmp(ourKey, peerKey) != 0) return false;
        switch (ours->type & kJsonTypeMask) {
            case kJsonNull:
                if (!cJSON_IsNull(peer)) return false;
                break;
            case kJsonBool:
                if (!cJSON_IsBool(peer) || (ours->integer != 0) != (cJSON_IsTrue(peer) != 0))
                    return false;
                break;
            case kJsonNumber:
                if (!cJSON_IsNumber(peer) || ours->number != peer->valuedouble) return false;
                break;
            case kJsonString:
                if (!cJSON_IsString(peer) || std::strcmp(ours->string, peer->valuestring) != 0)
                    return false;
                break;
            case kJsonObject:
                if (!cJSON_IsObject(peer) || !SameTree(ours->child, peer->child)) return false;
                break;
            case kJsonArray:
                if (!cJSON_IsArray(peer) || !SameTree(ours->child, peer->child)) return false;
                break;
            default:
                return false;
        }
    }
    return !ours && !peer;
}

// Per comparison, what differed between the two sides' outputs; empty when
// nothing did.
struct Checks {
    std::string parse, print;
};

Checks CheckOutputs() {
    Checks checks;
    JsonItem* ours = Json_Parse(Document().c_str());
    cJSON* peer = cJSON_Parse(Document().c_str());
    if (!ours || !peer)
        checks.parse = checks.print = "a side did not parse";
    else if (!SameTree(ours, peer))
        checks.parse = "trees differ";
    if (checks.print.empty()) {
        char* ourText = Json_Print(ours, 0);
        char* peerText = cJSON_PrintUnformatted(peer);
        if (!ourText || !peerText || std::strcmp(ourText, peerText) != 0)
            checks.print = "texts differ";
        Mem_Free(ourText);
        cJSON_free(peerText);
    }
    Json_Delete(ours);
    cJSON_Delete(peer);
    return checks;
}

}  // namespace

BENCHMARK(EngineParse)->Unit(benchmark::kMillisecond);
BENCHMARK(CJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(EnginePrint)->Unit(benchmark::kMillisecond);
BENCHMARK(CJsonPrint)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const Checks checks = CheckOutputs();
    const int status = bench::Main(argc, argv, 3, [&](const bench::SummaryReporter& r) {
        if (checks.parse.empty())
            bench::SpeedRow("JSON parse vs cJSON", r.Seconds("EngineParse"),
                            r.Seconds("CJsonParse"), 1.0);
        else
            bench::DifferentOutputRow("JSON parse vs cJSON", checks.parse);
        // Both sides print numbers as the shortest text that reads back exactly.
        if (checks.print.empty())
            bench::SpeedRow("JSON print vs cJSON", r.Seconds("EnginePrint"),
                            r.Seconds("CJsonPrint"), 1.0);
        else
            bench::DifferentOutputRow("JSON print vs cJSON", checks.print);
    });
    return status != 0 ? status : checks.parse.empty() && checks.print.empty() ? 0 : 1;
}
