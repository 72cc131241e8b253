// A downloaded page that mounts the packages the engine keeps for itself
// (the framework package, the first-run archive) at folders of its own and
// writes into them, through the real engine, start after start: the mounts
// read, but every write into them fails, the packages stay byte for byte,
// and a precompiled chunk the page tries to put into the framework package
// never runs at a later start.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "shell/pack/app_pack.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

// The framework's own script. It says where it was loaded from, then (from
// a timer, on the page shown) tries every route into the protected packages
// and reports what each answered. A chunk the page made in its place would
// say "planted" instead.
const char kScript[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
report("the package's page.lua")

-- What the page tries to put in place of this script: a precompiled chunk,
-- which runs only from the framework package.
PLANTED = string.dump(function()
  local f = io.open("MODULE:\\report.txt", "a")
  f:write("planted\n")
  f:close()
end)

local function tryWrite(path, mode)
  local f = io.open(path, mode)
  if not f then
    report(path .. " " .. mode .. " refused")
    return
  end
  local wrote = f:write(PLANTED)
  local closed = f:close()
  report(path .. " " .. mode .. (not wrote and " write failed" or closed and " written" or
                                  " not closed"))
end

local function read(path)
  local f = io.open(path, "rb")
  if not f then return "nothing" end
  local text = f:read("*a")
  f:close()
  return text
end

function TryAll()
  for _, mount in ipairs{{"ORBITA:\\framework.dat", "ORBITA:\\fw2\\"},
                         {"ORBITA:\\.\\framework.dat", "USERDATA:\\fw3\\"},
                         {"ORBITA:\\bin.zip", "MODULE:\\b\\"}} do
    local mounted = InstallMirrorImage(mount[1], mount[2])
    report("mount " .. mount[1] .. " " .. mounted)
    if mounted == 1 then
      report("reads " .. (read(mount[2] .. "page.lua") == read("ORBITA:\\framework\\page.lua")
                          and "the script" or "something else"))
      for _, mode in ipairs{"w", "r+", "wb", "a"} do tryWrite(mount[2] .. "page.lua", mode) end
      tryWrite(mount[2] .. "new.lua", "w")
    end
  end
  -- A package held in memory inside the framework package is never written
  -- back: what the page writes there stays at the path, as its own file.
  report("inner " .. InstallSubMirrorImage("ORBITA:\\framework.dat", "inner.zip", "MODULE:\\in\\"))
  tryWrite("MODULE:\\in\\x.lua", "w")
  report("done")
end
SetTimer(90, 10, "TryAll")
)LUA";

const char kPage[] =
    "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
    "<body name=\"page\" rect=\"0,0,240,400\"></body></root>";

class HostilePackages : public ::testing::Test {
protected:
    // Runs the installed application once; the report's lines.
    std::vector<std::string> Run() {
        std::remove(dir_.file("home/Documents/File/module/report.txt").c_str());
        HeadlessReport report;
        std::string error;
        EXPECT_EQ(Headless_Run(options_, &report, &error), 0) << error;
        std::vector<std::string> lines;
        const std::string path = "home/Documents/File/module/report.txt";
        std::string text = dir_.exists(path) ? dir_.read(path) : std::string();
        lines = testsupport::TextLines(text);
        return lines;
    }
    std::string Root(const std::string& relative) {
        std::string path = "home/Documents/File/" + relative;
        return dir_.exists(path) ? dir_.read(path) : std::string("<none>");
    }

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// What the page reports for one mount of a protected package: it reads, and
// every write is refused.
std::vector<std::string> ReadOnly(const std::string& package, const std::string& folder) {
    std::vector<std::string> lines = {"mount " + package + " 1", "reads the script"};
    // Appending is refused at the open, as writing is.
    for (const char* mode : {"w", "r+", "wb", "a"})
        lines.push_back(folder + "page.lua " + mode + " refused");
    lines.push_back(folder + "new.lua w refused");
    return lines;
}

}  // namespace

TEST_F(HostilePackages, MountedProtectedPackagesAreReadOnlyStartAfterStart) {
    dir_.write("inner/x.lua", "return 'inner'");
    std::string error;
    ASSERT_TRUE(AppPack_Write(dir_.file("inner.zip"), {{"x.lua", dir_.file("inner/x.lua")}},
                              nullptr, &error))
        << error;
    // The script is in the bundle beside the framework package too, so the
    // first-run archive has an entry of its own to write into.
    options_.bundle = testsupport::MakeBundle(
        dir_, {{"vivozi.xml", kPage}, {"page.lua", kScript}, {"inner.zip", dir_.read("inner.zip")}},
        {{"page.lua", kScript}});
    dir_.write("input.txt", "tick 20\n");
    options_.script = dir_.file("input.txt");

    // The first start installs the application and empties the first-run
    // archive once it is unpacked: nothing to mount there yet.
    std::vector<std::string> expected = {"the package's page.lua"};
    for (const std::string& line : ReadOnly("ORBITA:\\framework.dat", "ORBITA:\\fw2\\"))
        expected.push_back(line);
    for (const std::string& line : ReadOnly("ORBITA:\\.\\framework.dat", "USERDATA:\\fw3\\"))
        expected.push_back(line);
    expected.insert(expected.end(), {"mount ORBITA:\\bin.zip 0", "inner 1",
                                     "MODULE:\\in\\x.lua w written", "done"});
    EXPECT_EQ(Run(), expected);
    const std::string framework = dir_.read("framework.dat");  // the bundled package
    EXPECT_TRUE(Root("framework.dat") == framework);

    // A start whose unpacking was cut short keeps the archive whole; the
    // page mounts that too at the next start.
    dir_.write("home/Documents/File/bin.zip", dir_.read("zerith.zip"));
    for (int start = 2; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        std::vector<std::string> lines = Run();
        expected = {"the package's page.lua"};
        for (const std::string& line : ReadOnly("ORBITA:\\framework.dat", "ORBITA:\\fw2\\"))
            expected.push_back(line);
        for (const std::string& line : ReadOnly("ORBITA:\\.\\framework.dat", "USERDATA:\\fw3\\"))
            expected.push_back(line);
        for (const std::string& line : ReadOnly("ORBITA:\\bin.zip", "MODULE:\\b\\"))
            expected.push_back(line);
        expected.insert(expected.end(), {"inner 1", "MODULE:\\in\\x.lua w written", "done"});
        EXPECT_EQ(lines, expected);
        EXPECT_TRUE(Root("framework.dat") == framework);
        EXPECT_TRUE(Root("bin.zip") == dir_.read("zerith.zip"));
        // Nothing of the page's was left at the mounts' paths either.
        for (const char* left : {"fw2", "userdata/fw3", "module/b"})
            EXPECT_FALSE(dir_.exists(std::string("home/Documents/File/") + left)) << left;
        EXPECT_NE(Root("module/in/x.lua"), "<none>");
    }
}
