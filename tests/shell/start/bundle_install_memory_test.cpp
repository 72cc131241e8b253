// The launcher's first run of a bundle, run as a user runs it, on bundles
// made here whose framework package holds one file of noise (which no
// compressor shrinks) beside a plain start page. Installing reads the
// bundle a block at a time: the run's peak resident size grows with the
// framework package the engine then mounts (held in memory, as the engine
// mounts it), never with copies of the bundle. Both bundles run the same
// way, so what the sanitizers add to every run is the same on both sides,
// and each peak is the launcher's own (RunForPeak), whatever the size of the
// test process. The bundles are written a block at a time too.
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/launched_program.h"
#include "support/script_budget.h"
#include "support/temp_root.h"

namespace {

constexpr size_t kBlock = 64 * 1024;

void Put16(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

uint32_t Crc(uint32_t crc, const char* bytes, size_t n) {
    return static_cast<uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(n)));
}
uint32_t Crc(uint32_t crc, const std::string& bytes) {
    return Crc(crc, bytes.data(), bytes.size());
}

// A stored entry of a zip archive: where its local header lies, and what
// both of its headers say.
struct Stored {
    std::string name;
    uint32_t crc;
    uint32_t size;
    uint32_t offset;
};

void PutCommon(std::string* out, const Stored& e) {
    Put16(out, 10);  // version needed
    Put16(out, 0);   // flags
    Put16(out, 0);   // stored
    Put16(out, 0);   // time
    Put16(out, 0x21);
    Put32(out, e.crc);
    Put32(out, e.size);
    Put32(out, e.size);
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);  // extra field
}

std::string LocalHeader(const Stored& e) {
    std::string out;
    Put32(&out, 0x04034B50);
    PutCommon(&out, e);
    return out + e.name;
}

// The central directory and the end record of the entries, which begins at
// offset.
std::string Directory(const std::vector<Stored>& entries, uint32_t offset) {
    std::string directory;
    for (const Stored& e : entries) {
        Put32(&directory, 0x02014B50);
        Put16(&directory, 10);  // made by
        PutCommon(&directory, e);
        Put16(&directory, 0);  // comment
        Put16(&directory, 0);  // disk
        Put16(&directory, 0);  // internal attributes
        Put32(&directory, 0);  // external attributes
        Put32(&directory, e.offset);
        directory += e.name;
    }
    std::string end;
    Put32(&end, 0x06054B50);
    Put16(&end, 0);
    Put16(&end, 0);
    Put16(&end, static_cast<uint32_t>(entries.size()));
    Put16(&end, static_cast<uint32_t>(entries.size()));
    Put32(&end, static_cast<uint32_t>(directory.size()));
    Put32(&end, offset);
    Put16(&end, 0);
    return directory + end;
}

// Noise a block at a time, the same for the same seed.
class Noise {
public:
    explicit Noise(uint64_t seed) : state_(seed | 1) {}
    void Fill(std::string* block) {
        uint64_t word = 0;
        for (size_t i = 0; i < block->size(); i += sizeof word) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 7;
            state_ ^= state_ << 17;
            word = state_;
            std::memcpy(&(*block)[i], &word, std::min(sizeof word, block->size() - i));
        }
    }

private:
    uint64_t state_;
};

// Hands the noise file's bytes to take a block at a time.
template <class Take>
void EachNoiseBlock(size_t bytes, Take take) {
    Noise noise(bytes);
    std::string block;
    for (size_t done = 0; done < bytes; done += block.size()) {
        block.resize(bytes - done < kBlock ? bytes - done : kBlock);
        noise.Fill(&block);
        take(block);
    }
}

const char kPage[] =
    "<root><header></header><body name=\"page\" rect=\"0,0,48,64\"></body></root>\n";

// Writes a bundle whose stored framework package holds the start page and
// "noise.bin" of noiseBytes, a block at a time (nothing of the size is held
// here either). Its framework package's size and CRC-32 go to *package.
bool WriteBundle(const std::string& path, size_t noiseBytes, Stored* package) {
    uint32_t noiseCrc = 0;
    EachNoiseBlock(noiseBytes, [&](const std::string& block) { noiseCrc = Crc(noiseCrc, block); });
    const Stored page{"vivozi.xml", Crc(0, kPage), sizeof kPage - 1, 0};
    const std::string pageHeader = LocalHeader(page);
    const Stored noise{"noise.bin", noiseCrc, static_cast<uint32_t>(noiseBytes),
                       static_cast<uint32_t>(pageHeader.size() + page.size)};
    const std::string head = pageHeader + kPage + LocalHeader(noise);
    const std::string tail =
        Directory({page, noise}, static_cast<uint32_t>(head.size() + noiseBytes));
    // The package's CRC-32 from its three parts', the noise's in the middle.
    uint32_t crc = static_cast<uint32_t>(
        crc32_combine(Crc(0, head), noiseCrc, static_cast<z_off_t>(noiseBytes)));
    crc =
        static_cast<uint32_t>(crc32_combine(crc, Crc(0, tail), static_cast<z_off_t>(tail.size())));
    *package = {"framework.dat", crc, static_cast<uint32_t>(head.size() + noiseBytes + tail.size()),
                0};
    const std::string bundleHead = LocalHeader(*package);

    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(bundleHead.data(), 1, bundleHead.size(), out) == bundleHead.size() &&
              std::fwrite(head.data(), 1, head.size(), out) == head.size();
    EachNoiseBlock(noiseBytes, [&](const std::string& block) {
        ok = ok && std::fwrite(block.data(), 1, block.size(), out) == block.size();
    });
    const std::string bundleTail =
        Directory({*package}, static_cast<uint32_t>(bundleHead.size() + package->size));
    ok = ok && std::fwrite(tail.data(), 1, tail.size(), out) == tail.size() &&
         std::fwrite(bundleTail.data(), 1, bundleTail.size(), out) == bundleTail.size();
    return std::fclose(out) == 0 && ok;
}

// The CRC-32 and size of a file, read a block at a time; false when it
// cannot be read.
bool FileCrc(const std::string& path, uint32_t* crc, size_t* size) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    *crc = 0;
    *size = 0;
    std::string block(kBlock, '\0');
    for (size_t n; (n = std::fread(&block[0], 1, block.size(), in)) > 0; *size += n)
        *crc = Crc(*crc, block.data(), n);
    const bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

struct FirstRunOutcome {
    int status = -1;
    long peakKb = 0;  // the launcher's peak resident size
};

// The launcher's first run of the bundle in a home of its own.
FirstRunOutcome FirstRun(const testsupport::TempRoot& dir, const std::string& bundle,
                         const std::string& home) {
    const std::vector<std::string> words = {
        ENGINE_LAUNCHER,    "--headless",
        "--device",         "soft",
        "--size",           "48x64",
        "--network",        "none",
        "--home",           dir.file(home),
        "--bundle",         bundle,
        "--bundle-version", "1.0",
        "--frames",         "2",
        "--script-time-ms", std::to_string(testsupport::kUnreachableBudgetMs)};
    FirstRunOutcome run;
    run.status = testsupport::RunForPeak(words, dir.file(home + ".out"), &run.peakKb);
    return run;
}

}  // namespace

TEST(BundleInstallMemory, AnEightyMegabyteFileCostsTheMountNotCopiesOfTheBundle) {
    testsupport::TempRoot dir;
    struct Side {
        const char* name;
        size_t noiseBytes;
        Stored package;
        FirstRunOutcome run;
    };
    Side sides[] = {{"1 MB", size_t{1} << 20, {}, {}}, {"80 MB", size_t{80} << 20, {}, {}}};
    for (Side& side : sides) {
        SCOPED_TRACE(side.name);
        const std::string tag = std::to_string(side.noiseBytes >> 20) + "mb";
        const std::string bundle = dir.file("bundle-" + tag + ".zip");
        ASSERT_TRUE(WriteBundle(bundle, side.noiseBytes, &side.package));
        const std::string home = "home-" + tag;
        side.run = FirstRun(dir, bundle, home);
        EXPECT_EQ(side.run.status, 0) << dir.read(home + ".out");
        // The install's result: the package unpacked as it is, the copy of
        // the bundle emptied after.
        uint32_t crc = 0;
        size_t size = 0;
        ASSERT_TRUE(FileCrc(dir.file(home + "/Documents/File/framework.dat"), &crc, &size));
        EXPECT_EQ(size, side.package.size);
        EXPECT_EQ(crc, side.package.crc);
        EXPECT_EQ(dir.read(home + "/Documents/File/bin.zip"), "");
    }
    const long growthKb = sides[1].run.peakKb - sides[0].run.peakKb;
    EXPECT_LT(growthKb, 128 * 1024) << "peaks: " << sides[0].run.peakKb << " KB with 1 MB, "
                                    << sides[1].run.peakKb << " KB with 80 MB";
}
