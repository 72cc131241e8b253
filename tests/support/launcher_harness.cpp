#include "support/launcher_harness.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include "platform/port/objc_bridge.h"
#include "platform/port/sys_info.h"
#include "platform/threads/hook.h"
#include "shell/headless/headless_runner.h"
#include "shell/pack/app_pack.h"
#include "support/script_budget.h"
#include "support/temp_root.h"

namespace testsupport {

namespace {

constexpr int kEventFrame = 13;

std::string Pack(const TempRoot& dir, const std::string& name,
                 const std::map<std::string, std::string>& files,
                 std::vector<AppPackEntry> entries = {}) {
    for (const auto& file : files) {
        dir.write("src-" + name + "/" + file.first, file.second);
        entries.push_back({file.first, dir.file("src-" + name + "/" + file.first)});
    }
    std::string error;
    std::string archive = dir.file(name);
    if (!AppPack_Write(archive, entries, nullptr, &error)) return std::string();
    return archive;
}

}  // namespace

const char kReportScript[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
)LUA";

std::string MakeBundle(const TempRoot& dir, const std::map<std::string, std::string>& framework,
                       const std::map<std::string, std::string>& firstRun) {
    std::string package = Pack(dir, "framework.dat", framework);
    return Pack(dir, "zerith.zip", firstRun, {{"framework.dat", package}});
}

std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> ReportLines(const TempRoot& dir, const std::string& home) {
    const std::string path = home + "/Documents/File/module/report.txt";
    return TextLines(dir.exists(path) ? dir.read(path) : std::string());
}

std::vector<std::string> RunForReport(const TempRoot& dir, LauncherOptions* options,
                                      const std::map<std::string, std::string>& framework,
                                      const std::string& input, int* runs) {
    options->bundle = MakeBundle(dir, framework);
    dir.write("input.txt", input);
    options->script = dir.file("input.txt");
    const std::string home = "home" + std::to_string(++*runs);
    options->home = dir.file(home);
    HeadlessReport run;
    std::string error;
    EXPECT_EQ(Headless_Run(*options, &run, &error), 0) << error;
    return ReportLines(dir, home);
}

std::string TickerScript(int periodMs) {
    const std::string period = std::to_string(periodMs);
    return R"LUA(
ticks, marker = 0, 0
function Tick()
  ticks = ticks + 1
  if marker == 0 then marker = CreateSprite("node", GetCurScene()) end
  SetSpriteRect(marker, ticks % 2, 300, 4, 4)
  SetTimer(1, )LUA" + period + R"LUA(, "Tick")
end
SetTimer(1, )LUA" + period + R"LUA(, "Tick")
)LUA";
}

LauncherOptions HeadlessOptions(const TempRoot& dir, int width, int height) {
    LauncherOptions options;
    options.mode = LauncherMode::kHeadless;
    options.home = dir.file("home");
    options.bundle = MakeBundle(dir, {{"vivozi.xml", "<root><body/></root>"}});
    options.bundleVersion = "1.0";
    options.width = width;
    options.height = height;
    options.screenshots = dir.file("shots");
    options.network = 2;  // the machine's own network plays no part
    // A headless run measures page code on the machine's clock, as a window
    // does, and a page's heavy work may take seconds on a busy sanitizer
    // machine: runs that are not about the time budget are not cut by it.
    // Tests of the budget set their own (or a clock of their own).
    options.scriptTimeMs = kUnreachableBudgetMs;
    return options;
}

FramePainter::FramePainter() {
    entry_ = Hook_AddEvent(0, [](void* user, int code, int64_t, int64_t) {
        if (code != kEventFrame) return 0;
        auto* self = static_cast<FramePainter*>(user);
        ++self->frames_;
        int width = Sys_GetScreenWidth(), height = Sys_GetScreenHeight();
        glScissor(0, 0, width, height);
        glClearColor(0x10 / 255.f, 0x20 / 255.f, 0x40 / 255.f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // GL counts rows from the bottom: the rectangle's top edge is 4 rows down.
        int w = width / 2, h = height / 2;
        glScissor(4, height - 4 - h, w, h);
        if (self->frames_ < 10)
            glClearColor(1, 0, 0, 1);
        else
            glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        ObjC().Flip(0, 0, width, height);
        // The frame is taken: the engine behind the painter neither ticks
        // nor paints, so every picture the launcher shows is this one.
        return 1;
    }, this);
}

FramePainter::~FramePainter() { Hook_RemoveEvent(entry_); }

}  // namespace testsupport
