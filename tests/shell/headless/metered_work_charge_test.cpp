// Work a page's call meters charges its memory through the meter alone: a
// document whose tree takes more than half of the page's ceiling still
// opens, as it would not if the engine allocator charged the tree by default
// as well. Run by the headless runner on the real engine under a small
// ceiling.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/work_meter.h"
#include "platform/json/json.h"
#include "shell/headless/headless_runner.h"
#include "shell/start/launcher.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

constexpr int64_t kCeilingMb = 16;
constexpr uint64_t kCeiling = uint64_t{kCeilingMb} << 20;

const char kPrelude[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
)LUA";

// The document of n zeros in an array, as the page builds it.
std::string Zeros(int64_t n) {
    std::string text = "[";
    for (int64_t i = 0; i < n; ++i) text += i ? ",0" : "0";
    return text + "]";
}

bool CountBytes(void* user, uint64_t, int64_t bytes) {
    *static_cast<int64_t*>(user) += bytes;
    return true;
}

// What the parser says the tree of Zeros(n) takes. Parsed on a thread of
// its own: the parser's blocks, kept by the thread that freed them for its
// next parse, would otherwise be the page's next tree, made of nobody's
// blocks and charged by default to nobody.
int64_t TreeBytes(int64_t n) {
    int64_t bytes = 0;
    std::thread parse([&] {
        const WorkMeter meter{CountBytes, &bytes};
        const std::string text = Zeros(n);
        Json_Delete(Json_ParseMetered(text.c_str(), nullptr, &meter));
    });
    parse.join();
    return bytes;
}

class MeteredWorkCharge : public ::testing::Test {
protected:
    std::vector<std::string> Run(const std::string& script) {
        std::map<std::string, std::string> files;
        files.emplace("start.lua", kPrelude + script);
        files.emplace("vivozi.xml",
                      "<root><header><script src=\"ORBITA:\\framework\\start.lua\"></script>"
                      "</header><body name=\"start\" rect=\"0,0,240,400\"></body></root>");
        options_.bundle = testsupport::MakeBundle(dir_, files);
        dir_.write("input.txt", "tick 20\n");
        options_.script = dir_.file("input.txt");
        options_.home = dir_.file("home" + std::to_string(++runs_));
        options_.screenshots = dir_.file("shots" + std::to_string(runs_));
        HeadlessReport run;
        std::string error;
        EXPECT_EQ(Headless_Run(options_, &run, &error), 0) << error;
        const std::string report =
            "home" + std::to_string(runs_) + "/Documents/File/module/report.txt";
        std::vector<std::string> lines;
        const std::string text = dir_.exists(report) ? dir_.read(report) : std::string();
        lines = testsupport::TextLines(text);
        return lines;
    }

    int runs_ = 0;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// A tree of about 60% of the ceiling: charged once it fits beside the page's
// own memory (its text is a tenth of that); charged twice it passes the
// ceiling, and the call fails with the memory error.
TEST_F(MeteredWorkCharge, ADocumentOfMoreThanHalfTheCeilingOpens) {
    options_.scriptMemoryMb = kCeilingMb;
    const int64_t probe = 100000;
    const int64_t perItem = TreeBytes(probe) / probe;
    ASSERT_GT(perItem, 8);
    const int64_t n = static_cast<int64_t>(kCeiling * 6 / 10) / perItem;
    ASSERT_NEAR(static_cast<double>(TreeBytes(n)), kCeiling * 0.6, kCeiling * 0.05);
    struct Row {
        const char* name;
        const char* open;  // opens doc (the text) or the file holding it
    };
    const Row rows[] = {
        {"jsonOpenString", "jsonOpenString(doc)"},
        {"jsonOpenFile", "jsonOpenFile('MODULE:\\\\doc.json')"},
    };
    for (const Row& row : rows) {
        const std::string script = "local n = " + std::to_string(n) + R"LUA(
doc = "[" .. string.rep("0,", n - 1) .. "0]"
local f = io.open("MODULE:\\doc.json", "w") f:write(doc) f:close()
collectgarbage()
local ok, tree = pcall(function() return )LUA" + row.open + R"LUA( end)
if ok and tree then
  report("opened")
  jsonRelease(tree)
else
  report("refused: " .. tostring(tree))
end
doc = nil
collectgarbage()
)LUA";
        EXPECT_EQ(Run(script), std::vector<std::string>{"opened"}) << row.name;
    }
}

}  // namespace
