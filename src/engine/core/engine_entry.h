#pragma once
// The engine's entry points: the whole surface the shell calls. The shell
// boots the engine once, when its drawing surface exists and before its frame
// loop runs, and then ticks it once per display frame on the main thread,
// also while the application is paused. The only way out is an exit request
// (script Exit, an unhandled script error): the next tick stops the engine in
// order and hands over to the exit handler.
#include "platform/text/wstr.h"

struct GfxDevice;

// First-run unpacking: when "ORBITA:\framework.dat" does not exist, every
// entry of "ORBITA:\bin.zip" is extracted into "ORBITA:\" and "bin.zip" is
// cut to zero length; then EngineStart with "ORBITA:\framework\vivozi.xml"
// and no application name. The size is not used: the engine asks the
// platform for the screen size.
void EngineBoot(int width, int height);
// Mounts the framework package, starts the component system with the
// built-in components and opens the start page (a UTF-16 virtual path) for
// the named application, or for none when appName is null.
void EngineStart(const WChar* startPage, const WChar* appName);
// One frame: hands every finished network command to the network manager,
// dispatches event 13 (component messages, engine tick and paint), gives the
// page code until the next frame a time budget of its own and, when an exit
// has been requested, stops the engine and calls the exit handler.
// Answers 0.
int EngineTick();
// Orderly shutdown: closes the pages, releases every component instance and
// class, frees the configuration and unmounts every package.
void EngineStop();

// Called by EngineTick once the engine has stopped for an exit request. The
// default, Sys_Exit, frees the hook lists and ends the process with status 0.
// A host that must take its window down first installs its own handler,
// stops ticking when it has run and ends the process with status 0 itself.
using EngineExitHandler = void (*)();
// Installs a handler and answers the previous one; null restores Sys_Exit.
EngineExitHandler Engine_SetExitHandler(EngineExitHandler handler);

// The drawing device of the screen canvas, made at the first paint:
// kDeviceModeGL (the default: the shell's GL context draws, every paint is
// full) or kDeviceModeSoftware (the software rasteriser draws into memory
// and repaints only what changed; no GL context is needed). Chosen by the
// host before the first paint; another value keeps the current choice.
void Engine_SetScreenDevice(int mode);
int Engine_GetScreenDevice();
// The screen canvas's device once the first paint made it, else null. A
// software device's pixels are the picture the host shows.
GfxDevice* Engine_ScreenDevice();
