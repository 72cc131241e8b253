// bench-layer: platform
// Extracting a 2,000-entry archive of mixed stored and deflated entries into
// a folder: the engine's zip reader against libzip and against Info-ZIP's
// unzip run as a process, on the same archive in the same run. Every reader
// checks each entry's CRC-32 as it writes the file.
//
// Every side writes the same way: into a folder emptied before each
// iteration (outside the timing), so no side truncates or replaces existing
// files. The engine writes each file under a temporary name and renames it
// into place (a cut extraction never leaves a half file under the real
// name); the libzip side does the same. unzip, a separate program, writes
// its files directly.
//
// Before the timings each side extracts the archive once into a folder of
// its own, and every folder must hold exactly the archive's entries, byte
// for byte (nothing missing, nothing more: no stray temporary file); a side
// that differs turns its row into "same output as the peer / NO" and the
// program fails.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"
#include "platform/zip/zip_extract.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 2000;

struct Fixture {
    std::string root;
    std::string archive;
    std::vector<std::string> names;
    std::vector<std::string> contents;

    Fixture() {
        char folder[] = "/tmp/zip-bench-XXXXXX";
        if (!mkdtemp(folder)) abort();
        root = folder;
        archive = root + "/bench.zip";
        ObjCBridge bridge{};
        bridge.GetDocumentPath = [] { return Get().root.c_str(); };
        ObjC_Install(bridge);
        Build();
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    static Fixture& Get() {
        static Fixture fixture;
        return fixture;
    }

    // Text-like entries of 200 bytes to 8 KB in 40 folders; every third stored.
    void Build() {
        int error = 0;
        zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!z) abort();
        contents.assign(kEntries, std::string());
        names.assign(kEntries, std::string());
        for (int i = 0; i < kEntries; ++i) {
            std::string& text = contents[i];
            size_t size = 200 + (i * 7919) % 8000;
            unsigned seed = static_cast<unsigned>(i) * 2654435761u;
            while (text.size() < size) {
                seed = seed * 1103515245u + 12345u;
                text += "word" + std::to_string(seed % 97) + (seed % 5 ? " " : "\n");
            }
            char name[64];
            snprintf(name, sizeof name, "dir%02d/file%04d.txt", i % 40, i);
            names[i] = name;
            zip_source_t* source = zip_source_buffer(z, text.data(), text.size(), 0);
            zip_int64_t index = zip_file_add(z, name, source, ZIP_FL_ENC_UTF_8);
            if (index < 0) abort();
            zip_set_file_compression(z, index, i % 3 == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 6);
        }
        if (zip_close(z) != 0) abort();
    }
};

std::u16string Wide(const std::string& utf8) {
    std::u16string out(utf8.size(), u'\0');
    out.resize(Str_Utf8ToWBuf(utf8.data(), utf8.size(), &out[0], out.size()));
    return out;
}

// Empties the output folder, outside the timing.
void Empty(benchmark::State& state, const std::string& folder) {
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    state.ResumeTiming();
}

// The engine's extraction into folder ("/" ended); the entries written.
int EngineExtract(const std::string& folder) {
    std::u16string archive = Wide(Fixture::Get().archive);
    std::u16string into = Wide(folder);
    ZipExtract* x = Zip_OpenForExtract(archive.c_str(), into.c_str());
    int written = 0;
    while (x && Zip_GotoNext(x)) written += Zip_ExtractCurrent(x);
    Zip_CloseExtract(x);
    return written;
}

// libzip's, written as the engine writes: a temporary name renamed into
// place.
int LibzipExtract(const std::string& out) {
    std::vector<char> buffer(65536);
    int error = 0;
    zip_t* z = zip_open(Fixture::Get().archive.c_str(), ZIP_RDONLY, &error);
    if (!z) return 0;
    std::set<std::string> made;
    zip_int64_t count = zip_get_num_entries(z, 0);
    int written = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        std::string path = out + zip_get_name(z, i, 0);
        for (size_t slash = out.size() - 1; (slash = path.find('/', slash + 1)) != std::string::npos;) {
            std::string folder = path.substr(0, slash);
            if (made.insert(folder).second) mkdir(folder.c_str(), 0777);
        }
        zip_file_t* entry = zip_fopen_index(z, i, 0);
        const std::string temporary = path + "~";
        FILE* file = fopen(temporary.c_str(), "wb+");
        bool ok = entry && file;
        for (zip_int64_t n; ok && (n = zip_fread(entry, buffer.data(), buffer.size())) != 0;)
            ok = n > 0 && fwrite(buffer.data(), 1, n, file) == static_cast<size_t>(n);
        if (file) ok = fclose(file) == 0 && ok;
        if (entry) zip_fclose(entry);
        ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
        written += ok;
    }
    zip_close(z);
    return written;
}

bool UnzipExtract(const std::string& out) {
    std::string command = "unzip -qo '" + Fixture::Get().archive + "' -d '" + out + "'";
    return std::system(command.c_str()) == 0;
}

void BM_EngineExtract(benchmark::State& state) {
    Fixture& f = Fixture::Get();
    for (auto _ : state) {
        Empty(state, f.root + "/out_engine");
        if (EngineExtract(f.root + "/out_engine/") != kEntries) state.SkipWithError("an entry failed");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_LibzipExtract(benchmark::State& state) {
    Fixture& f = Fixture::Get();
    for (auto _ : state) {
        Empty(state, f.root + "/out_libzip");
        if (LibzipExtract(f.root + "/out_libzip/") != kEntries) state.SkipWithError("an entry failed");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_UnzipProcess(benchmark::State& state) {
    Fixture& f = Fixture::Get();
    for (auto _ : state) {
        Empty(state, f.root + "/out_unzip");
        if (!UnzipExtract(f.root + "/out_unzip")) state.SkipWithError("unzip failed");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// What differs between a folder and the archive's entries; empty when the
// folder holds exactly the entries, byte for byte.
std::string Difference(const std::string& folder) {
    const Fixture& f = Fixture::Get();
    std::set<std::string> expected(f.names.begin(), f.names.end());
    for (size_t i = 0; i < f.names.size(); ++i) {
        std::ifstream in(folder + "/" + f.names[i], std::ios::binary);
        if (!in) return f.names[i] + " missing";
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (bytes != f.contents[i]) return f.names[i] + " differs";
    }
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory()) continue;
        const std::string name = fs::relative(it->path(), folder).string();
        if (!expected.count(name)) return "an extra file " + name;
    }
    return ec ? "folder not listed" : "";
}

// Each side extracts once into a fresh folder of its own; what differs.
struct Checks {
    std::string libzip, unzip;
};

Checks CheckOutputs() {
    const Fixture& f = Fixture::Get();
    std::error_code ec;
    for (const char* side : {"/check_engine", "/check_libzip", "/check_unzip"}) {
        fs::remove_all(f.root + side, ec);
        fs::create_directories(f.root + side, ec);
    }
    std::string engine = EngineExtract(f.root + "/check_engine/") == kEntries
                             ? Difference(f.root + "/check_engine")
                             : "an entry failed";
    std::string libzip = LibzipExtract(f.root + "/check_libzip/") == kEntries
                             ? Difference(f.root + "/check_libzip")
                             : "an entry failed";
    std::string unzip =
        UnzipExtract(f.root + "/check_unzip") ? Difference(f.root + "/check_unzip") : "unzip failed";
    Checks checks;
    if (!engine.empty()) checks.libzip = checks.unzip = "engine: " + engine;
    if (checks.libzip.empty() && !libzip.empty()) checks.libzip = "libzip: " + libzip;
    if (checks.unzip.empty() && !unzip.empty()) checks.unzip = "unzip: " + unzip;
    return checks;
}

}  // namespace

BENCHMARK(BM_EngineExtract)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibzipExtract)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    const Checks checks = CheckOutputs();
    const int status = bench::Main(argc, argv, 3, [&](const bench::SummaryReporter& r) {
        const double engine = r.Seconds("BM_EngineExtract");
        if (checks.libzip.empty())
            bench::SpeedRow("zip extract vs libzip", engine, r.Seconds("BM_LibzipExtract"), 1.0);
        else
            bench::DifferentOutputRow("zip extract vs libzip", checks.libzip);
        if (checks.unzip.empty())
            bench::SpeedRow("zip extract vs unzip", engine, r.Seconds("BM_UnzipProcess"), 1.0);
        else
            bench::DifferentOutputRow("zip extract vs unzip", checks.unzip);
    });
    return status != 0 ? status : checks.libzip.empty() && checks.unzip.empty() ? 0 : 1;
}
