// SVG pictures drawn aside by the SVG worker look and answer to a page as
// pictures drawn at once, on the real engine run by the headless runner:
// one moved or resized at every frame shows in every frame after its first
// drawing, on the GL and the software device alike; "src_size" read in the
// handler that set a picture (and after a resize) is the size the picture
// is drawn at, in every style; a picture that failed is drawn once the page
// wrote its file whole, and PNG bytes under an SVG name are drawn. Each run
// goes on until what it waits for happened (the run's frames are a cap).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/codec/svg_worker_client.h"
#include "shell/headless/headless_runner.h"
#include "shell/start/launcher.h"
#include "support/fake_clock.h"
#include "support/frame_watch.h"
#include "support/image_fixtures.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

constexpr int64_t kBudgetMs = 1000;
constexpr int64_t kCeilingMb = 128;
// The most frames a run may take: reached, it did not see what it waits for.
constexpr int kFrameCap = 20000;
// The same for runs whose pictures come within some tens of frames.
constexpr int kMovingFrameCap = 5000;
// Page code is timed by a clock that moves this much at every look.
constexpr int64_t kStepUs = 100;
constexpr int kScreenW = 240, kScreenH = 400;

// What a frame begins with: the picture the frame before showed.
struct Frame {
    int64_t number = 0;
    std::vector<uint8_t> screen;  // RGBA, top row first, kScreenW wide
    SvgWorkerCounts worker;
};

bool IsGreen(const uint8_t* p) { return p[0] < 80 && p[1] > 180 && p[2] < 80; }

// The green pixels of the screen, and the leftmost column that has one.
int64_t GreenPixels(const std::vector<uint8_t>& screen, int* left = nullptr) {
    int64_t n = 0;
    int first = kScreenW;
    for (size_t i = 0; i + 3 < screen.size(); i += 4) {
        if (!IsGreen(&screen[i])) continue;
        ++n;
        const int x = static_cast<int>((i / 4) % kScreenW);
        if (x < first) first = x;
    }
    if (left) *left = first;
    return n;
}

bool GreenAt(const std::vector<uint8_t>& screen, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kScreenW + x) * 4;
    return at + 3 < screen.size() && IsGreen(&screen[at]);
}

std::string Green(int side) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(side) +
           "\" height=\"" + std::to_string(side) + "\"><rect width=\"" + std::to_string(side) +
           "\" height=\"" + std::to_string(side) + "\" fill=\"#00ff00\"/></svg>";
}

std::string Page(const std::string& body) {
    return "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
           "<body name=\"page\" rect=\"0,0,240,400\">" +
           body + "</body></root>";
}

// The cases of a page that reads its pictures' sizes, and how it reads one.
const char kSizeLua[] = R"LUA(cases = {}
local function Size(e)
  local w, h = GetSpriteProperty(e, "src_size")
  return tostring(w) .. "x" .. tostring(h)
end
)LUA";

// The page's timers: Set sets the pictures; once told (go.txt), Settled
// writes the size of each case again (settled.txt).
const char kSettledLua[] = R"LUA(function Settled()
  local go = io.open("MODULE:\\go.txt", "r")
  if not go then SetTimer(4, 100, "Settled") return end
  go:close()
  local f = io.open("MODULE:\\settled.txt", "w")
  for _, c in ipairs(cases) do f:write(c.name, " ", Size(c.e), "\n") end
  f:close()
end
SetTimer(3, 50, "Set")
SetTimer(4, 100, "Settled")
)LUA";

class SvgShown : public ::testing::Test {
protected:
    struct Outcome {
        bool met = false;
        std::string log;
    };

    std::string ModuleFile(const std::string& name) const {
        return dir_.file(home_ + "/Documents/File/module/" + name);
    }
    std::string ModuleText(const std::string& name) const {
        const std::string path = home_ + "/Documents/File/module/" + name;
        return dir_.exists(path) ? dir_.read(path) : std::string();
    }
    void WriteModule(const std::string& name, const std::string& text) const {
        dir_.write(home_ + "/Documents/File/module/" + name, text);
    }

    // Runs the page (vivozi.xml) with the files on the device until done
    // holds, at most cap frames.
    Outcome Run(LauncherDevice device, const std::map<std::string, std::string>& files,
                const std::function<bool(const Frame&)>& done, int cap = kFrameCap) {
        LauncherOptions options = testsupport::HeadlessOptions(dir_, kScreenW, kScreenH);
        options.bundle = testsupport::MakeBundle(dir_, files);
        home_ = "home" + std::to_string(++runs_);
        options.home = dir_.file(home_);
        options.device = device;
        options.scriptTimeMs = kBudgetMs;
        options.scriptMemoryMb = kCeilingMb;
        dir_.write("input.txt", "tick " + std::to_string(cap) + "\n");
        options.script = dir_.file("input.txt");
        Outcome outcome;
        Frame frame;
        HeadlessReport report;
        std::string error;
        {
            testsupport::FakeClock clock;
            clock.stepPerRead(kStepUs);
            testsupport::FrameWatch watch(
                [&] {
                    ++frame.number;
                    int w = 0, h = 0;
                    frame.screen = Launcher_ScreenRgba(&w, &h);
                    if (w != kScreenW || h != kScreenH) frame.screen.clear();
                    frame.worker = SvgWorker_GetCounts();
                    return done(frame);
                },
                1);
            EXPECT_EQ(Headless_Run(options, &report, &error), 0) << error;
            outcome.met = watch.met();
        }
        const std::string log = home_ + "/Documents/File/module/Vestrel.log";
        outcome.log = dir_.exists(log) ? dir_.read(log) : std::string();
        return outcome;
    }

    // Runs a page that wrote the sizes it read as it set its pictures
    // (asked.txt) until it wrote them again (settled.txt): every drawing
    // answered and nothing asked for some frames, the page is told to read
    // the sizes again (go.txt, kSettledLua).
    Outcome RunUntilSettled(LauncherDevice device,
                            const std::map<std::string, std::string>& files) {
        bool told = false;
        int64_t quiet = 0, lastRequests = -1;
        return Run(device, files, [&](const Frame& f) {
            if (ModuleText("asked.txt").empty()) return false;
            quiet = f.worker.requests == lastRequests && f.worker.waiting == 0 ? quiet + 1 : 0;
            lastRequests = f.worker.requests;
            if (!told && quiet >= 10) {
                WriteModule("go.txt", "now");
                told = true;
            }
            return told && !ModuleText("settled.txt").empty();
        });
    }

    int runs_ = 0;
    std::string home_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
};

// A green icon moved a pixel at every frame (or every other frame), or
// resized at every frame, by the page's timer: once first drawn it shows in
// every frame, and a move asks the worker for nothing.
TEST_F(SvgShown, APictureMovedOrResizedAtEveryFrameShowsInEveryFrame) {
    struct Case {
        const char* name;
        const char* step;  // Lua: moves or resizes "icon" at step n
        bool moves;
    } cases[] = {
        {"moved a pixel every frame", "SetSpriteRect(icon, 20 + n % 40, 20, 24, 24)", true},
        {"moved every other frame",
         "if n % 2 == 0 then SetSpriteRect(icon, 20 + math.floor(n / 2) % 40, 20, 24, 24) end",
         true},
        {"resized every frame", "local s = 24 + n % 8\nSetSpriteRect(icon, 20, 20, s, s)", false},
    };
    constexpr int kFramesWatched = 60;
    for (LauncherDevice device : {LauncherDevice::kGL, LauncherDevice::kSoftware}) {
        const char* deviceName = device == LauncherDevice::kGL ? "GL" : "software";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(deviceName) + ": " + c.name);
            const std::string script =
                "n = 0\nfunction Step()\n"
                "  SetTimer(2, 1, \"Step\")\n  n = n + 1\n"
                "  icon = GetChildSprite(GetCurScene(), 0)\n" + std::string(c.step) +
                "\nend\nSetTimer(2, 1, \"Step\")\n";
            std::map<std::string, std::string> files{
                {"vivozi.xml",
                 Page("<image name=\"icon\" rect=\"20,20,24,24\" style=\"autosize\" "
                      "src=\"ORBITA:\\framework\\icon.svg\"/>")},
                {"page.lua", script},
                {"icon.svg", Green(24)}};
            int64_t drawnAt = 0, blank = 0, watched = 0, requestsAtDrawing = 0;
            std::vector<int> lefts;
            std::string blankFrames;
            const Outcome o = Run(device, files, [&](const Frame& f) {
                if (f.screen.empty()) return false;
                int left = 0;
                const bool shown = GreenPixels(f.screen, &left) >= 24 * 24;
                if (drawnAt == 0) {
                    if (!shown) return false;
                    drawnAt = f.number;
                    requestsAtDrawing = f.worker.requests;
                }
                ++watched;
                lefts.push_back(left);
                if (!shown) {
                    ++blank;
                    blankFrames += " " + std::to_string(f.number - drawnAt);
                }
                return watched >= kFramesWatched;
            }, kMovingFrameCap);
            EXPECT_TRUE(o.met) << "never drawn";
            if (!o.met) continue;
            EXPECT_EQ(blank, 0) << "frames after the first drawing without the picture:"
                                << blankFrames;
            if (c.moves) {
                // It did move, and moving asked for no drawing.
                int moved = 0;
                for (size_t i = 1; i < lefts.size(); ++i) moved += lefts[i] != lefts[i - 1];
                EXPECT_GE(moved, kFramesWatched / 3);
                EXPECT_EQ(SvgWorker_GetCounts().requests, requestsAtDrawing);
            }
        }
    }
}

// The page's handler sets a picture in each style and reads its size at
// once, on an element of its first size and on one resized after the
// picture was set; the sizes read once every picture was drawn are the
// same. Documents whose root says their size plainly, and one whose size
// only the worker's measure tells.
TEST_F(SvgShown, TheSizeReadAsAPictureIsSetIsTheSizeItIsDrawnAt) {
    const char* const styles[] = {"normal", "maxsize", "autosize", "minsize",
                                  "tile", "center", "sudoku-auto", "sudoku-tile"};
    struct Document {
        const char* file;
        std::string root;
    } documents[] = {
        {"plain.svg", "width=\"20\" height=\"10\""},
        {"box.svg", "viewBox=\"0 0 20 10\""},
        {"measured.svg", "width=\"100%\" height=\"100%\" viewBox=\"0 0 20 10\""},
    };
    // At 40 x 30, then 30 x 20; the document is 20 x 10.
    const std::map<std::string, std::string> expected{
        {"normal", "20x10 20x10"},      {"maxsize", "40x20 30x15"},
        {"autosize", "40x30 30x20"},    {"minsize", "60x30 40x20"},
        {"tile", "20x10 20x10"},        {"center", "20x10 20x10"},
        {"sudoku-auto", "40x30 30x20"}, {"sudoku-tile", "40x30 30x20"},
    };
    std::string list;
    for (const char* style : styles) list += std::string("\"") + style + "\", ";
    std::string docs;
    for (const Document& d : documents) docs += std::string("\"") + d.file + "\", ";
    // Each case an element of its own, in a cell of its own.
    const std::string script = "styles = {" + list + "}\ndocs = {" + docs + "}\n" + kSizeLua +
                               R"LUA(function Set()
  local i = 0
  for _, doc in ipairs(docs) do
    for _, style in ipairs(styles) do
      for _, resized in ipairs({false, true}) do
        local e = CreateSprite("image", GetCurScene())
        SetSpriteRect(e, (i % 5) * 48, math.floor(i / 5) * 32, 40, 30)
        SetSpriteProperty(e, "style", style)
        SetSpriteImageUrl(e, "ORBITA:\\framework\\" .. doc)
        if resized then SetSpriteRect(e, (i % 5) * 48, math.floor(i / 5) * 32, 30, 20) end
        cases[#cases + 1] = {e = e, name = doc .. " " .. style .. " " .. tostring(resized),
                             asked = Size(e)}
        i = i + 1
      end
    end
  end
  local f = io.open("MODULE:\\asked.txt", "w")
  for _, c in ipairs(cases) do f:write(c.name, " ", c.asked, "\n") end
  f:close()
end
)LUA" + std::string(kSettledLua);
    std::map<std::string, std::string> files{{"vivozi.xml", Page("")}, {"page.lua", script}};
    for (const Document& d : documents)
        files[d.file] = "<svg xmlns=\"http://www.w3.org/2000/svg\" " + d.root +
                        "><rect width=\"20\" height=\"10\" fill=\"#00ff00\"/></svg>";
    const Outcome o = RunUntilSettled(LauncherDevice::kGL, files);
    ASSERT_TRUE(o.met) << o.log;
    const std::vector<std::string> asked = testsupport::TextLines(ModuleText("asked.txt"));
    const std::vector<std::string> settled = testsupport::TextLines(ModuleText("settled.txt"));
    ASSERT_EQ(asked.size(), settled.size());
    size_t checked = 0;
    for (size_t i = 0; i < asked.size(); ++i) {
        if (asked[i].empty()) continue;
        ++checked;
        EXPECT_EQ(asked[i], settled[i]) << "read as it was set, then once drawn";
        // "<doc> <style> <resized> <size>"
        const size_t a = asked[i].find(' '), b = asked[i].find(' ', a + 1),
                     c = asked[i].find(' ', b + 1);
        const std::string style = asked[i].substr(a + 1, b - a - 1);
        const bool resized = asked[i].substr(b + 1, c - b - 1) == "true";
        const std::string& sizes = expected.at(style);
        EXPECT_EQ(asked[i].substr(c + 1), sizes.substr(resized ? sizes.find(' ') + 1 : 0,
                                                      resized ? std::string::npos
                                                              : sizes.find(' ')))
            << asked[i];
    }
    EXPECT_EQ(checked, 3u * 8u * 2u);
}

// The size read in the handler that sets a picture is the one read once
// the worker answered, for documents whose root says their size plainly
// but which the worker reads otherwise: three the worker's reader refuses
// (a tag left open, one closed out of turn, a reference it does not know)
// show nothing and answer 0 x 0 from the first; one whose type declaration
// holds a ">" in a quoted literal (the reader ends the declaration there,
// and reads the root of 2 x 5 in the literal) answers 2 x 5. Before, the
// three answered 48 x 48 as they were set and 0 x 0 once failed, and the
// declaration's 40 x 30, then 2 x 5 once drawn.
TEST_F(SvgShown, TheSizeReadAsAPictureIsSetIsTheOneTheWorkerReads) {
    const std::string open =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\">";
    const std::string rect = "<rect width=\"48\" height=\"48\" fill=\"#00ff00\"/>";
    const std::map<std::string, std::string> documents{
        {"left-open.svg", open + rect},
        {"out-of-turn.svg", open + "<g>" + rect + "</svg>"},
        {"unknown-reference.svg",
         open + "<rect width=\"48\" height=\"48\" fill=\"&green;\"/></svg>"},
        {"literal.svg",
         "<!DOCTYPE svg \"><svg xmlns='http://www.w3.org/2000/svg' width='2' height='5'/><!--\">"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\"/><!-- -->\n"},
        {"plain.svg", open + rect + "</svg>"},
    };
    const std::map<std::string, std::string> expected{
        {"left-open.svg", "0x0"}, {"out-of-turn.svg", "0x0"}, {"unknown-reference.svg", "0x0"},
        {"literal.svg", "2x5"},   {"plain.svg", "48x48"},
    };
    std::string docs;
    for (const auto& d : documents) docs += "\"" + d.first + "\", ";
    const std::string script = "docs = {" + docs + "}\n" + kSizeLua + R"LUA(function Set()
  for i, doc in ipairs(docs) do
    local e = CreateSprite("image", GetCurScene())
    SetSpriteRect(e, 0, i * 50, 48, 48)
    SetSpriteImageUrl(e, "ORBITA:\\framework\\" .. doc)
    cases[#cases + 1] = {e = e, name = doc, asked = Size(e)}
  end
  local f = io.open("MODULE:\\asked.txt", "w")
  for _, c in ipairs(cases) do f:write(c.name, " ", c.asked, "\n") end
  f:close()
end
)LUA" + std::string(kSettledLua);
    std::map<std::string, std::string> files{{"vivozi.xml", Page("")}, {"page.lua", script}};
    files.insert(documents.begin(), documents.end());
    const Outcome o = RunUntilSettled(LauncherDevice::kSoftware, files);
    ASSERT_TRUE(o.met) << o.log;
    const std::vector<std::string> asked = testsupport::TextLines(ModuleText("asked.txt"));
    const std::vector<std::string> settled = testsupport::TextLines(ModuleText("settled.txt"));
    ASSERT_EQ(asked.size(), settled.size());
    size_t checked = 0;
    for (size_t i = 0; i < asked.size(); ++i) {
        if (asked[i].empty()) continue;
        ++checked;
        const std::string name = asked[i].substr(0, asked[i].find(' '));
        EXPECT_EQ(asked[i], name + " " + expected.at(name)) << "as it was set";
        EXPECT_EQ(settled[i], name + " " + expected.at(name)) << "once the worker answered";
    }
    EXPECT_EQ(checked, documents.size());
}

// Pictures that failed, whose files the page then writes whole: each is
// drawn (whatever the page does with "src" besides), as a PNG picture is
// that the page named ".svg".
TEST_F(SvgShown, AFailedPictureWrittenAnewAndAPngUnderAnSvgNameAreDrawn) {
    struct Case {
        const char* name;
        const char* after;  // Lua run once the file was written anew, with e
    } cases[] = {
        {"written anew", ""},
        {"written anew, src set again", "SetSpriteImageUrl(e, path)"},
        {"written anew, src set away and back",
         "SetSpriteImageUrl(e, \"ORBITA:\\\\framework\\\\flat.png\")\n"
         "      back[#back + 1] = {e = e, path = path}"},
    };
    const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
    std::string afters;
    for (int i = 0; i < count; ++i)
        afters += "    if i == " + std::to_string(i + 1) + " then\n      " + cases[i].after +
                  "\n    end\n";
    const std::string good = Green(20);
    const std::string script = R"LUA(
local broken = '<svg xmlns="http://www.w3.org/2000/svg" width="0" height="20"/>'
local good = ')LUA" + good + R"LUA('
late, back = {}, {}
function Start()
  for i = 1, )LUA" + std::to_string(count) + R"LUA( do
    local f = io.open("MODULE:\\late" .. i .. ".svg", "w")
    f:write(broken, "<!-- ", i, " -->")
    f:close()
    local e = CreateSprite("image", GetCurScene())
    SetSpriteRect(e, (i - 1) * 30, 0, 20, 20)
    SetSpriteImageUrl(e, "MODULE:\\late" .. i .. ".svg")
    late[i] = e
  end
  png = CreateSprite("image", GetCurScene())
  SetSpriteRect(png, 0, 40, 20, 20)
  SetSpriteImageUrl(png, "ORBITA:\\framework\\p.svg")
  SetTimer(5, 100, "Poll")
end
local function Sizes()
  local f = io.open("MODULE:\\sizes.txt", "w")
  for i, e in ipairs(late) do
    local w, h = GetSpriteProperty(e, "src_size")
    f:write(w, "x", h, "\n")
  end
  local w, h = GetSpriteProperty(png, "src_size")
  f:write(w, "x", h, "\n")
  f:close()
end
function Poll()
  SetTimer(5, 100, "Poll")
  for _, b in ipairs(back) do SetSpriteImageUrl(b.e, b.path) end
  back = {}
  Sizes()
  local go = io.open("MODULE:\\go.txt", "r")
  if not go or written then
    if go then go:close() end
    return
  end
  go:close()
  written = true
  for i, e in ipairs(late) do
    local path = "MODULE:\\late" .. i .. ".svg"
    local f = io.open(path, "w")
    f:write(good)
    f:close()
)LUA" + afters + R"LUA(  end
end
SetTimer(6, 10, "Start")
)LUA";
    std::map<std::string, std::string> files{
        {"vivozi.xml", Page("")},
        {"page.lua", script},
        {"p.svg", testsupport::EncodeSolidPng(20, 20, 0, 255, 0)},
        {"flat.png", testsupport::EncodeSolidPng(20, 20, 0, 0, 255)}};
    bool told = false;
    std::string before;
    int64_t quiet = 0, lastRequests = -1;
    const int64_t firstRequests = SvgWorker_GetCounts().requests;
    const Outcome o = Run(LauncherDevice::kGL, files, [&](const Frame& f) {
        if (f.screen.empty()) return false;
        quiet = f.worker.requests == lastRequests && f.worker.waiting == 0 ? quiet + 1 : 0;
        lastRequests = f.worker.requests;
        // Each failed (measured, not a document) and nothing more asked:
        // the page is told to write the files anew.
        if (!told && f.worker.requests - firstRequests >= count && quiet >= 10 &&
            !ModuleText("sizes.txt").empty()) {
            before = ModuleText("sizes.txt");
            for (int i = 0; i < count; ++i)
                EXPECT_FALSE(GreenAt(f.screen, i * 30 + 10, 10)) << cases[i].name << ": before";
            WriteModule("go.txt", "now");
            told = true;
        }
        if (!told) return false;
        for (int i = 0; i < count; ++i)
            if (!GreenAt(f.screen, i * 30 + 10, 10)) return false;
        return GreenAt(f.screen, 10, 50) && ModuleText("sizes.txt") == "20x20\n20x20\n20x20\n20x20\n";
    }, kMovingFrameCap);
    EXPECT_TRUE(o.met) << "sizes: " << ModuleText("sizes.txt") << o.log;
    EXPECT_EQ(before, "0x0\n0x0\n0x0\n20x20\n") << "the failures before the files were written";
}

}  // namespace
