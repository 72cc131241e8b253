// Pictures whose files gave none (missing, or no picture in them), on the
// real engine run by the headless runner: a damaged picture is read once,
// not at every paint, so twenty damaged 4 MB PNG pictures moved at every
// frame cost the frames what twenty whole ones do; and a picture whose file
// the page writes (or writes anew) while nothing else is drawn again shows
// within a second of the run's clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/png_codec.h"
#include "platform/base/mem.h"
#include "platform/time/clock.h"
#include "shell/headless/headless_runner.h"
#include "shell/start/launcher.h"
#include "support/frame_watch.h"
#include "support/image_fixtures.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

constexpr int kScreenW = 240, kScreenH = 400;

std::string Page() {
    return "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
           "<body name=\"page\" rect=\"0,0,240,400\"></body></root>";
}

// Bytes the process has read from files and sockets so far.
uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// A PNG picture of side x side pixels of noise (every channel, alpha
// included), which does not compress: some 4 MB at 1024. Damaged, the end
// of its data, the data's CRC and its closing chunk are overwritten: that
// is found once the whole picture was read and decoded.
std::string NoisePng(int side, uint32_t seed, bool damaged) {
    Bitmap* bitmap = Bitmap_CreateWithDepth(side, side, 32);
    EXPECT_NE(bitmap, nullptr);
    if (!bitmap) return std::string();
    uint32_t x = seed * 2654435761u + 1;
    for (int64_t y = 0; y < side; ++y) {
        uint8_t* p = bitmap->pixels + y * Bitmap_Stride(bitmap);
        for (int64_t i = 0; i < int64_t{side} * 4; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            p[i] = static_cast<uint8_t>(x);
        }
    }
    bitmap->hasAlpha = 1;
    uint8_t* data = nullptr;
    int64_t size = 0;
    EXPECT_EQ(Png_EncodeMemory(bitmap, &data, &size), 1);
    std::string out(reinterpret_cast<char*>(data), static_cast<size_t>(size));
    Mem_Free(data);
    Bitmap_Destroy(bitmap);
    if (damaged) out.replace(out.size() - 20, 20, 20, '\x5a');
    return out;
}

std::string GreenSvg(int side) {
    const std::string s = std::to_string(side);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + s + "\" height=\"" + s +
           "\"><rect width=\"" + s + "\" height=\"" + s + "\" fill=\"#00ff00\"/></svg>";
}

bool IsGreen(const uint8_t* p) { return p[0] < 80 && p[1] > 180 && p[2] < 80; }

class PictureFiles : public ::testing::Test {
protected:
    std::string ModuleFile(const std::string& name) const {
        return home_ + "/Documents/File/module/" + name;
    }

    // Runs the page (page.lua = script) with the files, until done holds
    // (asked before every frame), at most cap frames. The log the host was
    // told.
    std::string Run(std::map<std::string, std::string> files, const std::string& script,
                    const std::function<bool(int64_t frame)>& done, int cap, bool* met) {
        files["vivozi.xml"] = Page();
        files["page.lua"] = script;
        options_.bundle = testsupport::MakeBundle(dir_, files);
        home_ = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home_);
        dir_.write("input.txt", "tick " + std::to_string(cap) + "\n");
        options_.script = dir_.file("input.txt");
        HeadlessReport report;
        std::string error;
        {
            int64_t frame = 0;
            testsupport::FrameWatch watch([&] { return done(++frame); }, 1);
            EXPECT_EQ(Headless_Run(options_, &report, &error), 0) << error;
            *met = watch.met();
        }
        const std::string log = ModuleFile("Vestrel.log");
        return dir_.exists(log) ? dir_.read(log) : std::string();
    }

    void SetUp() override {
        options_.device = LauncherDevice::kSoftware;
        options_.scriptMemoryMb = 256;
        options_.network = 0;
    }

    int runs_ = 0;
    std::string home_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, kScreenW, kScreenH);
};

// Twenty 4 MB PNG pictures in the application's folder, each on an element
// the page moves a pixel at every frame: damaged ones are read once (each
// told once as a picture that cannot be decoded) and whole ones are read
// once, so the frames after the first ones read next to nothing in both
// runs. The bytes the process reads are counted, not the time a frame
// takes: a busy machine changes nothing. Before, every paint read and
// decoded every damaged picture again (80 MB a frame; the frames ran at 12
// a second where the whole pictures ran at 60).
TEST_F(PictureFiles, DamagedPicturesMovedAtEveryFrameAreReadOnceAsWholeOnesAre) {
    constexpr int kPictures = 20, kSide = 1024;
    // Frames the pictures have to be read and found (or not), then frames
    // whose reading is counted.
    constexpr int64_t kSettleFrames = 20, kCountedFrames = 60;
    const std::string script = R"LUA(
SetPixmpPoolSize(100000, 100000)
es, n = {}, 0
function Start()
  for i = 1, 20 do
    local e = CreateSprite("image", GetCurScene())
    SetSpriteRect(e, (i - 1) % 5 * 48, math.floor((i - 1) / 5) * 48, 40, 40)
    SetSpriteImageUrl(e, "MODULE:\\d" .. i .. ".png")
    es[i] = e
  end
  SetTimer(2, 1, "Step")
end
function Step()
  SetTimer(2, 1, "Step")
  n = n + 1
  for i, e in ipairs(es) do
    SetSpriteRect(e, (i - 1) % 5 * 48 + n % 8, math.floor((i - 1) / 5) * 48, 40, 40)
  end
end
SetTimer(1, 10, "Start")
)LUA";
    uint64_t pictureBytes = 0;
    uint64_t read[2] = {};
    for (int damaged = 0; damaged < 2; ++damaged) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        std::vector<std::string> pictures;
        for (int i = 0; i < kPictures; ++i)
            pictures.push_back(NoisePng(kSide, static_cast<uint32_t>(i + 1), damaged != 0));
        pictureBytes = pictures[0].size();
        ASSERT_GT(pictureBytes, uint64_t{4} << 20);
        uint64_t countedFrom = 0;
        bool met = false;
        const std::string log = Run({}, script,
                                    [&](int64_t frame) {
                                        // Before the page names them.
                                        if (frame == 1)
                                            for (int i = 0; i < kPictures; ++i)
                                                dir_.write(ModuleFile("d" + std::to_string(i + 1) +
                                                                      ".png"),
                                                           pictures[i]);
                                        if (frame == kSettleFrames) countedFrom = BytesRead();
                                        if (frame < kSettleFrames + kCountedFrames) return false;
                                        read[damaged] = BytesRead() - countedFrom;
                                        return true;
                                    },
                                    kSettleFrames + kCountedFrames + 10, &met);
        ASSERT_TRUE(met);
        int told = 0;
        for (const std::string& line : testsupport::TextLines(log))
            told += line.find("cannot be decoded") != std::string::npos;
        EXPECT_EQ(told, damaged ? kPictures : 0) << log;
    }
    // Less than one picture's file in all the counted frames.
    EXPECT_LT(read[1], pictureBytes) << "damaged pictures: " << (read[1] >> 20) << " MB read in "
                                     << kCountedFrames << " frames; whole ones: "
                                     << (read[0] >> 20) << " MB";
    EXPECT_LT(read[0], pictureBytes);
}

// Pictures whose files the page writes after they failed (missing, or no
// picture in them), on a page that nothing draws again afterwards: each is
// shown within a second of the run's clock. Before, each was read again
// only at a paint, which never came (600 frames).
TEST_F(PictureFiles, AFileWrittenWhileNothingIsDrawnAgainShowsWithinASecond) {
    struct Case {
        const char* name;
        const char* file;    // in the module folder
        const char* before;  // the package's file copied there first, or "" for none
        const char* after;   // the package's file copied there at the write
    } cases[] = {
        {"a missing PNG picture written", "late.png", "", "green.png"},
        {"a damaged PNG picture written anew", "damaged.png", "damaged.png", "green.png"},
        {"a missing SVG picture written", "late.svg", "", "green.svg"},
        {"a broken SVG picture written anew", "broken.svg", "broken.svg", "green.svg"},
    };
    const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
    std::string rows;
    for (const Case& c : cases)
        rows += std::string("  {\"") + c.file + "\", \"" + c.before + "\", \"" + c.after + "\"},\n";
    const std::string script = "cases = {\n" + rows + R"LUA(}
function Copy(from, to)
  local f = io.open("ORBITA:\\framework\\" .. from, "rb")
  local bytes = f:read("*a")
  f:close()
  f = io.open("MODULE:\\" .. to, "wb")
  f:write(bytes)
  f:close()
end
function Start()
  for i, c in ipairs(cases) do
    if c[2] ~= "" then Copy(c[2], c[1]) end
    local e = CreateSprite("image", GetCurScene())
    SetSpriteRect(e, (i - 1) * 30, 0, 20, 20)
    SetSpriteImageUrl(e, "MODULE:\\" .. c[1])
  end
  SetTimer(2, 1000, "Write")
end
-- The page's last work: it changes no element.
function Write()
  for _, c in ipairs(cases) do Copy(c[3], c[1]) end
  local f = io.open("MODULE:\\written.txt", "w")
  f:write(tostring(GetTickTime()))
  f:close()
end
SetTimer(1, 10, "Start")
)LUA";
    std::string broken = testsupport::EncodeSolidPng(20, 20, 0, 255, 0);
    broken = broken.substr(0, 8) + std::string(64, '\x5a');
    const std::map<std::string, std::string> files{
        {"green.png", testsupport::EncodeSolidPng(20, 20, 0, 255, 0)},
        {"damaged.png", broken},
        {"green.svg", GreenSvg(20)},
        {"broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"20\"/>"}};
    auto shown = [&](int i) {
        int w = 0, h = 0;
        const std::vector<uint8_t> screen = Launcher_ScreenRgba(&w, &h);
        const int x = i * 30 + 10, y = 10;
        if (w != kScreenW || h != kScreenH) return false;
        return IsGreen(&screen[(static_cast<size_t>(y) * w + x) * 4]);
    };
    std::vector<std::string> shownBefore;
    uint32_t writtenAt = 0, lastShownAt = 0;
    bool met = false;
    Run(files, script,
        [&](int64_t) {
            const uint32_t now = Sys_GetTickMs();
            if (writtenAt == 0) {
                if (!dir_.exists(ModuleFile("written.txt"))) return false;
                writtenAt = now;
                for (int i = 0; i < count; ++i)
                    if (shown(i)) shownBefore.push_back(cases[i].name);
            }
            for (int i = 0; i < count; ++i)
                if (!shown(i)) return false;
            lastShownAt = now;
            return true;
        },
        600, &met);
    EXPECT_TRUE(shownBefore.empty()) << "shown before the write: " << shownBefore[0];
    ASSERT_NE(writtenAt, 0u) << "the page did not write its pictures";
    EXPECT_TRUE(met) << "not all shown within 600 frames of the write";
    if (met) EXPECT_LE(lastShownAt - writtenAt, 1000u);
}

}  // namespace
