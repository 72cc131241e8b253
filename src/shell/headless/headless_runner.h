#pragma once
// The launcher without a display: an EGL surfaceless context, the shell's
// framebuffer, and a run of frames driven by the options and an input script,
// with screenshots of the picture written as PNG files. With the software
// device there is no context at all: the picture is the device's memory.
// Unless real time is asked for, the run keeps its own clock: every frame
// advances it by 16 ms and nothing sleeps, so runs are fast and repeat
// exactly. Page code is measured on the machine's clock, so that the
// engine's time budget for scripts ends a stuck call. What is drawn aside
// (SVG pictures, in the worker process) is waited for between frames: a
// drawing a frame asks for is in the frame after it, at any load. In real
// time the frames wait for nothing: pictures arrive as the worker answers.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/start/launcher_options.h"

struct HeadlessReport {
    int64_t frames = 0;     // frames run
    int64_t presented = 0;  // frames the engine presented
    bool engineStopped = false;  // the engine stopped before the run's end (an exit request)
    bool glContext = false;      // a GL context was made (not with the software device)
    std::vector<std::string> shots;  // screenshot files written
};

// Runs the whole launcher; 0 when the run finished or the engine exited,
// 1 with a reason in *error when it could not start or a step failed.
int Headless_Run(const LauncherOptions& options, HeadlessReport* report, std::string* error);
