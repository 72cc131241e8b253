#pragma once
// What launcher tests share: a bundled archive made on the spot with the
// shell's packer, options pointing the launcher at a temporary home, and a
// stand-in for the engine's paint that takes every frame event, draws a known
// picture into the shell's framebuffer and presents it the way the engine
// does (through the bridge's Flip), so the launcher is tested apart from what
// the engine draws.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/start/launcher_options.h"

struct HookEntry;

namespace testsupport {

class TempRoot;

// Writes "<dir>/zerith.zip" holding "framework.dat" (with the given files,
// name -> bytes) and any first-run files; answers its path.
std::string MakeBundle(const TempRoot& dir, const std::map<std::string, std::string>& framework,
                       const std::map<std::string, std::string>& firstRun = {});

// Headless options for a small canvas under dir: home "<dir>/home", bundle
// made by MakeBundle with one start page, screenshots "<dir>/shots".
LauncherOptions HeadlessOptions(const TempRoot& dir, int width = 48, int height = 64);

// A page's Lua function report(text), which appends text as a line to
// "MODULE:\report.txt": the report ReportLines and RunForReport read. It
// begins and ends with a line feed, to stand anywhere in a script.
extern const char kReportScript[];

// The lines of a text a page wrote (its report file), without their line feeds.
std::vector<std::string> TextLines(const std::string& text);
// The lines of the report a page appended to "MODULE:\report.txt" in a run
// whose home was the folder home of dir: none when it wrote none.
std::vector<std::string> ReportLines(const TempRoot& dir, const std::string& home);
// One headless run of a bundle of the framework files (MakeBundle), driven
// by the input script's text, in a home of its own under dir ("home1",
// "home2", ... as *runs counts them: a bundle is installed at a home's first
// run): the lines of the page's report. A run that fails fails the test.
std::vector<std::string> RunForReport(const TempRoot& dir, LauncherOptions* options,
                                      const std::map<std::string, std::string>& framework,
                                      const std::string& input, int* runs);

// A page's script whose timer moves a small element every periodMs, so
// that the page, every picture on it, is drawn again at every firing.
std::string TickerScript(int periodMs);

class FramePainter {
public:
    FramePainter();
    ~FramePainter();
    FramePainter(const FramePainter&) = delete;
    FramePainter& operator=(const FramePainter&) = delete;

    // Frames painted so far. The picture: the canvas in dark blue (10 20 40)
    // with a rectangle half the canvas in size, 4 pixels in from the left
    // and top edges, red up to frame 9 and green from frame 10 on.
    int64_t frames() const { return frames_; }

private:
    HookEntry* entry_;
    int64_t frames_ = 0;
};

}  // namespace testsupport
