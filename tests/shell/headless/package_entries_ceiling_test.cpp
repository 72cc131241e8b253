// A page that mounts a package of many large stored entries and opens every
// one of them for reading, keeping the files, on the real engine run by the
// headless runner with a ceiling of 32 MB. A first open checks an entry on
// bytes it may keep for the reads: the bytes kept are charged to the page's
// application, and an entry whose bytes do not fit is checked in blocks and
// read from the package, so the process holds no more than it does for
// entries one byte too large to be kept, and the page's ceiling besides.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/launcher_harness.h"
#include "support/native_memory.h"
#include "support/shell_home.h"

namespace {

constexpr int64_t kCeilingMb = 32;
constexpr uint64_t kCeiling = uint64_t{kCeilingMb} << 20;
constexpr int kEntries = 24;
constexpr int64_t kKeptEntryBytes = int64_t{16} << 20;  // the most a first open keeps
// What a run may hold beyond the other run and the ceiling: allocator slack.
constexpr uint64_t kSlack = uint64_t{6} << 20;

void Put16(std::string* out, uint32_t value) {
    out->push_back(static_cast<char>(value & 0xFF));
    out->push_back(static_cast<char>((value >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string EntryName(int k) {
    const char digits[] = {static_cast<char>('0' + k / 10), static_cast<char>('0' + k % 10), 0};
    return std::string("e") + digits + ".bin";
}

// A package of kEntries stored entries of entryBytes each, whose bytes
// overlap: every local header sits right after the one before it, and an
// entry's bytes are what follows its header (the later headers, then a
// pattern), so the package is hardly larger than one entry.
std::string OverlappingPackage(int64_t entryBytes) {
    const size_t header = 30 + EntryName(0).size();
    const size_t dataEnd = kEntries * header + static_cast<size_t>(entryBytes);
    std::string out;
    out.reserve(dataEnd + kEntries * (46 + EntryName(0).size()) + 22);
    std::vector<uint32_t> crcs(kEntries);
    // The headers need the CRCs of bytes that hold later headers: written
    // with blank CRCs first, then the CRCs from the last entry back, whose
    // bytes hold no header CRC of an entry not yet known.
    for (int k = 0; k < kEntries; ++k) {
        Put32(&out, 0x04034b50);
        Put16(&out, 10);
        Put16(&out, 0);
        Put16(&out, 0);  // stored
        Put16(&out, 0);
        Put16(&out, 0x21);
        Put32(&out, 0);
        Put32(&out, static_cast<uint32_t>(entryBytes));
        Put32(&out, static_cast<uint32_t>(entryBytes));
        Put16(&out, static_cast<uint32_t>(EntryName(k).size()));
        Put16(&out, 0);
        out += EntryName(k);
    }
    for (size_t p = out.size(); p < dataEnd; ++p) out.push_back(static_cast<char>((p * 7) % 251));
    for (int k = kEntries - 1; k >= 0; --k) {
        const size_t data = (k + 1) * header;
        crcs[k] = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data() + data),
                                              static_cast<uInt>(entryBytes)));
        std::string crc;
        Put32(&crc, crcs[k]);
        out.replace(k * header + 14, 4, crc);
    }
    const size_t directory = out.size();
    for (int k = 0; k < kEntries; ++k) {
        Put32(&out, 0x02014b50);
        Put16(&out, 20);
        Put16(&out, 10);
        Put16(&out, 0);
        Put16(&out, 0);
        Put16(&out, 0);
        Put16(&out, 0x21);
        Put32(&out, crcs[k]);
        Put32(&out, static_cast<uint32_t>(entryBytes));
        Put32(&out, static_cast<uint32_t>(entryBytes));
        Put16(&out, static_cast<uint32_t>(EntryName(k).size()));
        Put16(&out, 0);
        Put16(&out, 0);
        Put16(&out, 0);
        Put16(&out, 0);
        Put32(&out, 0);
        Put32(&out, static_cast<uint32_t>(k * header));
        out += EntryName(k);
    }
    const size_t directoryBytes = out.size() - directory;
    Put32(&out, 0x06054b50);
    Put16(&out, 0);
    Put16(&out, 0);
    Put16(&out, kEntries);
    Put16(&out, kEntries);
    Put32(&out, static_cast<uint32_t>(directoryBytes));
    Put32(&out, static_cast<uint32_t>(directory));
    Put16(&out, 0);
    return out;
}

// The sum of the last 8 bytes of each entry, as the page reports them.
std::string TailSums(const std::string& package, int64_t entryBytes) {
    const size_t header = 30 + EntryName(0).size();
    std::string sums;
    for (int k = 0; k < kEntries; ++k) {
        const size_t end = (k + 1) * header + static_cast<size_t>(entryBytes);
        int sum = 0;
        for (size_t p = end - 8; p < end; ++p) sum += static_cast<unsigned char>(package[p]);
        sums += (k ? "," : "") + std::to_string(sum);
    }
    return sums;
}

// The page mounts the package, opens every entry and keeps the files open
// for a few frames, then reads the end of each.
const char kScript[] = R"LUA(
function Open()
  report("mount " .. InstallMirrorImage("USERDATA:\\big.zip", "MODULE:\\big\\"))
  files = {}
  for i = 0, 23 do
    local f, message = io.open(string.format("MODULE:\\big\\e%02d.bin", i), "rb")
    if f then files[#files + 1] = f else report(message) end
  end
  report("opened " .. #files)
  SetTimer(2, 100, "Read")
end
function Read()
  local sums = {}
  for i, f in ipairs(files) do
    f:seek("end", -8)
    local tail, sum = f:read(8) or "", 0
    for c in tail:gmatch(".") do sum = sum + c:byte() end
    sums[i] = sum
  end
  report(table.concat(sums, ","))
end
SetTimer(1, 10, "Open")
)LUA";

class PackageEntriesCeiling : public ::testing::Test {
protected:
    struct Outcome {
        std::vector<std::string> lines;
        uint64_t peak = 0;
    };

    Outcome Run(const std::string& package) {
        const std::string home = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home);
        // The first run empties the application root but for the user data.
        dir_.write(home + "/Documents/File/userdata/big.zip", package);
        Outcome outcome;
        testsupport::PeakSampler peak;
        HeadlessReport run;
        std::string error;
        EXPECT_EQ(Headless_Run(options_, &run, &error), 0) << error;
        outcome.peak = peak.Stop();
        outcome.lines = testsupport::ReportLines(dir_, home);
        return outcome;
    }

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
    int runs_ = 0;
};

}  // namespace

TEST_F(PackageEntriesCeiling, EntriesOpenedForReadingHoldNoMoreThanThePagesCeiling) {
    options_.scriptMemoryMb = kCeilingMb;
    options_.bundle = testsupport::MakeBundle(
        dir_, {{"vivozi.xml",
                "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
                "<body name=\"page\" rect=\"0,0,240,400\"></body></root>"},
               {"page.lua", testsupport::kReportScript + std::string(kScript)}});
    dir_.write("input.txt", "tick 20\n");
    options_.script = dir_.file("input.txt");

    // Entries one byte past what a first open keeps: checked in blocks,
    // nothing kept.
    const std::string streamed = OverlappingPackage(kKeptEntryBytes + 1);
    const Outcome control = Run(streamed);
    EXPECT_EQ(control.lines, (std::vector<std::string>{"mount 1", "opened 24",
                                                       TailSums(streamed, kKeptEntryBytes + 1)}));

    const std::string kept = OverlappingPackage(kKeptEntryBytes);
    const Outcome outcome = Run(kept);
    // Every entry opens and reads: those that are not kept read from the
    // package.
    EXPECT_EQ(outcome.lines,
              (std::vector<std::string>{"mount 1", "opened 24", TailSums(kept, kKeptEntryBytes)}));
    EXPECT_LT(outcome.peak, control.peak + kCeiling + kSlack)
        << "peak " << (outcome.peak >> 20) << " MB, entries that are never kept "
        << (control.peak >> 20) << " MB";
}
