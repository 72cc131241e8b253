// A page that releases the framework package (ReleaseMirrorImage), on the
// real engine run by the headless runner: pages release only the mounts
// pages made. The page's own mount of the package goes; the engine's stays,
// and every picture, script and page of the package is read after it as
// before.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/image_fixtures.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

// The page mounts the framework package at a folder of its own, then
// releases the package: what it answers, whether each mount still reads,
// then a script, a picture and a page of the package.
const char kScript[] = R"LUA(
local function reads(path)
  local f = io.open(path, "rb")
  if not f then return "gone" end
  f:close()
  return "reads"
end
function Release()
  report("own mount " .. InstallMirrorImage("ORBITA:\\framework.dat", "MODULE:\\fw\\"))
  report("answers " .. select("#", ReleaseMirrorImage("ORBITA:\\framework.dat")))
  report("own mount " .. reads("MODULE:\\fw\\lib.lua"))
  report("framework " .. reads("ORBITA:\\framework\\lib.lua"))
  local ok, answer = pcall(dofile, "ORBITA:\\framework\\lib.lua")
  report("script " .. (ok and answer or "failed"))
  picture = CreateSprite("image", GetCurScene())
  SetSpriteRect(picture, 0, 0, 20, 20)
  SetSpriteImageUrl(picture, "ORBITA:\\framework\\green.png")
  SetTimer(2, 100, "Look")
end
function Look()
  local w, h = GetSpriteProperty(picture, "src_size")
  report("picture " .. w .. "x" .. h)
  LoadScene("ORBITA:\\framework\\other.xml")
end
SetTimer(1, 10, "Release")
)LUA";

std::string Page(const std::string& script, const std::string& name) {
    return "<root><header><script src=\"ORBITA:\\framework\\" + script +
           "\"></script></header><body name=\"" + name + "\" rect=\"0,0,240,400\"></body></root>";
}

}  // namespace

TEST(FrameworkRelease, APageReleasingTheFrameworkPackageLeavesItReadable) {
    testsupport::ShellHome shell;
    testsupport::TempRoot dir;
    LauncherOptions options = testsupport::HeadlessOptions(dir, 240, 400);
    int runs = 0;
    const std::vector<std::string> lines = testsupport::RunForReport(
        dir, &options,
        {{"vivozi.xml", Page("page.lua", "page")},
         {"page.lua", testsupport::kReportScript + std::string(kScript)},
         {"lib.lua", "return 'from the package'"},
         {"green.png", testsupport::EncodeSolidPng(20, 20, 0, 255, 0)},
         {"other.xml", Page("other.lua", "other")},
         {"other.lua", testsupport::kReportScript + std::string("report('other page')")}},
        "tick 40\n", &runs);
    EXPECT_EQ(lines, (std::vector<std::string>{"own mount 1", "answers 0", "own mount gone",
                                               "framework reads", "script from the package",
                                               "picture 20x20", "other page"}));
}
