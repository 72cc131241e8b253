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
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
        std::vector<std::string> contents(kEntries);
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

void BM_EngineExtract(benchmark::State& state) {
    Fixture& f = Fixture::Get();
    std::u16string archive = Wide(f.archive);
    std::u16string folder = Wide(f.root + "/out_engine/");
    for (auto _ : state) {
        Empty(state, f.root + "/out_engine");
        ZipExtract* x = Zip_OpenForExtract(archive.c_str(), folder.c_str());
        if (!x) state.SkipWithError("archive did not open");
        int written = 0;
        while (x && Zip_GotoNext(x)) written += Zip_ExtractCurrent(x);
        Zip_CloseExtract(x);
        if (written != kEntries) state.SkipWithError("an entry failed");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_LibzipExtract(benchmark::State& state) {
    Fixture& f = Fixture::Get();
    std::string out = f.root + "/out_libzip/";
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        Empty(state, f.root + "/out_libzip");
        int error = 0;
        zip_t* z = zip_open(f.archive.c_str(), ZIP_RDONLY, &error);
        if (!z) state.SkipWithError("archive did not open");
        std::set<std::string> made;
        zip_int64_t count = z ? zip_get_num_entries(z, 0) : 0;
        int written = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            std::string path = out + zip_get_name(z, i, 0);
            for (size_t slash = out.size() - 1; (slash = path.find('/', slash + 1)) != std::string::npos;) {
                std::string folder = path.substr(0, slash);
                if (made.insert(folder).second) mkdir(folder.c_str(), 0777);
            }
            zip_file_t* entry = zip_fopen_index(z, i, 0);
            // A temporary name renamed into place, as the engine writes.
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
        if (z) zip_close(z);
        if (written != kEntries) state.SkipWithError("an entry failed");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_UnzipProcess(benchmark::State& state) {
    Fixture& f = Fixture::Get();
    std::string command = "unzip -qo '" + f.archive + "' -d '" + f.root + "/out_unzip'";
    for (auto _ : state) {
        Empty(state, f.root + "/out_unzip");
        if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

}  // namespace

BENCHMARK(BM_EngineExtract)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibzipExtract)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return bench::Main(argc, argv, 3, [](const bench::SummaryReporter& r) {
        const double engine = r.Seconds("BM_EngineExtract");
        bench::SpeedRow("zip extract vs libzip", engine, r.Seconds("BM_LibzipExtract"), 1.0);
        bench::SpeedRow("zip extract vs unzip", engine, r.Seconds("BM_UnzipProcess"), 1.0);
    });
}
