// bench-layer: platform
// Reading a 256 MB stored entry of a package mounted afresh, whole, in
// 1 MB blocks: the engine's mounted package (its open costs nothing up
// front; the reads check the entry's CRC-32 as they go) against libzip's
// entry reader, which checks the CRC-32 at the end too, on the same archive
// in the same run. A second pair times the open alone: what a page's frame
// waits for before its first read.
//
// Before the timings each side reads the entry once and must give the
// entry's bytes; a side that differs turns its rows into "same output as
// the peer / NO" and the program fails.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/crc32.h"
#include "platform/zip/mirror_image.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kEntryBytes = int64_t{256} << 20;
constexpr int64_t kBlock = int64_t{1} << 20;

struct Fixture {
    std::string root;
    std::string archive;
    uint32_t crc = 0;

    Fixture() {
        char folder[] = "/tmp/package-entry-bench-XXXXXX";
        if (!mkdtemp(folder)) abort();
        root = folder;
        archive = root + "/bench.zip";
        ObjCBridge bridge{};
        bridge.GetDocumentPath = [] { return Get().root.c_str(); };
        ObjC_Install(bridge);
        Vfs_ResetDriveCache();
        std::vector<unsigned char> bytes(static_cast<size_t>(kEntryBytes));
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i % 251);
        crc = Crc32_Update(0, bytes.data(), kEntryBytes);
        int error = 0;
        zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!z) abort();
        zip_source_t* source = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(z, "big.bin", source, 0);
        if (index < 0) abort();
        zip_set_file_compression(z, index, ZIP_CM_STORE, 0);
        if (zip_close(z) != 0) abort();
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    static Fixture& Get() {
        static Fixture fixture;
        return fixture;
    }
};

// Mounted afresh: the entry is not checked yet, as after a start.
FileHandle* EngineOpen() {
    if (MirrorImage_Install(u"ORBITA:\\bench.zip", nullptr, u"ORBITA:\\m", 1, 0) != 1) return nullptr;
    return File_Open(u"ORBITA:\\m\\big.bin", 0);
}

// The CRC-32 of what was read, or 0 when a read failed or came out short.
uint32_t EngineRead(FileHandle* f, std::vector<unsigned char>* block) {
    int64_t total = 0;
    uint32_t crc = 0;
    for (int64_t n; (n = File_Read(f, block->data(), kBlock)) > 0; total += n)
        crc = Crc32_Update(crc, block->data(), n);
    File_Close(f);
    return total == kEntryBytes ? crc : 0;
}

zip_file_t* LibzipOpen(zip_t** z) {
    int error = 0;
    *z = zip_open(Fixture::Get().archive.c_str(), ZIP_RDONLY, &error);
    return *z ? zip_fopen(*z, "big.bin", 0) : nullptr;
}

uint32_t LibzipRead(zip_t* z, zip_file_t* f, std::vector<unsigned char>* block) {
    int64_t total = 0;
    uint32_t crc = 0;
    for (zip_int64_t n; f && (n = zip_fread(f, block->data(), kBlock)) > 0; total += n)
        crc = Crc32_Update(crc, block->data(), n);
    const bool whole = f && zip_fclose(f) == 0 && total == kEntryBytes;
    if (z) zip_close(z);
    return whole ? crc : 0;
}

void BM_EngineRead(benchmark::State& state) {
    std::vector<unsigned char> block(static_cast<size_t>(kBlock));
    for (auto _ : state) {
        FileHandle* f = EngineOpen();
        if (!f || EngineRead(f, &block) == 0) state.SkipWithError("the read failed");
    }
}

void BM_LibzipRead(benchmark::State& state) {
    std::vector<unsigned char> block(static_cast<size_t>(kBlock));
    for (auto _ : state) {
        zip_t* z = nullptr;
        zip_file_t* f = LibzipOpen(&z);
        if (LibzipRead(z, f, &block) == 0) state.SkipWithError("the read failed");
    }
}

void BM_EngineOpen(benchmark::State& state) {
    for (auto _ : state) {
        FileHandle* f = EngineOpen();
        if (!f) state.SkipWithError("the open failed");
        state.PauseTiming();
        File_Close(f);
        state.ResumeTiming();
    }
}

void BM_LibzipOpen(benchmark::State& state) {
    for (auto _ : state) {
        zip_t* z = nullptr;
        zip_file_t* f = LibzipOpen(&z);
        if (!f) state.SkipWithError("the open failed");
        state.PauseTiming();
        if (f) zip_fclose(f);
        if (z) zip_close(z);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_EngineRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibzipRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineOpen)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LibzipOpen)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    const Fixture& fixture = Fixture::Get();
    std::vector<unsigned char> block(static_cast<size_t>(kBlock));
    FileHandle* f = EngineOpen();
    const bool engineSame = f && EngineRead(f, &block) == fixture.crc;
    zip_t* z = nullptr;
    zip_file_t* zf = LibzipOpen(&z);
    const bool libzipSame = LibzipRead(z, zf, &block) == fixture.crc;
    const std::string difference = !engineSame   ? "engine: the entry's bytes differ"
                                   : !libzipSame ? "libzip: the entry's bytes differ"
                                                 : "";
    const int status = bench::Main(argc, argv, 3, [&](const bench::SummaryReporter& r) {
        if (!difference.empty()) {
            bench::DifferentOutputRow("package entry read vs libzip", difference);
            bench::DifferentOutputRow("package entry open vs libzip", difference);
            return;
        }
        bench::SpeedRow("package entry read vs libzip", r.Seconds("BM_EngineRead"),
                        r.Seconds("BM_LibzipRead"), 0.8);
        bench::SpeedRow("package entry open vs libzip", r.Seconds("BM_EngineOpen"),
                        r.Seconds("BM_LibzipOpen"), 0.5);
    });
    MirrorImage_ReleaseAll();
    return status != 0 ? status : difference.empty() ? 0 : 1;
}
