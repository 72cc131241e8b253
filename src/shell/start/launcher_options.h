#pragma once
// The launcher's command line. The engine itself reads no command line and
// no environment: everything here is the host's business (where the home
// folder is, how large the canvas is, which front end runs) plus the opening
// URL, the one start parameter the system knows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/services/location_reading.h"
#include "shell/services/map_view/map_settings.h"

enum class LauncherMode { kWindow, kHeadless };
// The engine's screen device: OpenGL ES, or the software rasteriser (which
// needs a GL context only to show its picture in a window; headless it
// needs none).
enum class LauncherDevice { kGL, kSoftware };

struct LauncherOptions {
    LauncherMode mode = LauncherMode::kWindow;
    LauncherDevice device = LauncherDevice::kGL;
    bool help = false;
    // Home folder; the application root is "<home>/Documents/File". Empty:
    // the default (Launcher_DefaultHome).
    std::string home;
    // The packaged archive and its version; empty: the archive installed next
    // to the program and the version written beside it.
    std::string bundle;
    std::string bundleVersion;
    int width = 480;
    int height = 800;
    // The opening URL, when the program was started by one.
    bool hasUrl = false;
    std::string url;
    // A fixed reachability: 0 none, 1 cellular, 2 WLAN; -1 the machine's
    // own state, followed as it changes.
    int network = -1;
    // Run length in frames (-1: the window runs until closed; headless runs
    // its script, or kHeadlessDefaultFrames without one).
    int64_t frames = -1;
    // Screenshots: the folder they go to, and the frames after which one is
    // taken (headless, or a window with a frame count).
    std::string screenshots;
    std::vector<int64_t> shotFrames;
    std::string script;
    // The folder listing the industrial I/O devices (the accelerometer and
    // the magnetometer); empty: the system's.
    std::string iioRoot;
    // Extra CA certificates (a PEM file) that "https://" connections trust
    // besides the system store; empty: none.
    std::string caFile;
    // The address book (a vCard file); empty: the default in the home folder.
    std::string contacts;
    // A GStreamer source description for the camera (for instance
    // "videotestsrc"); empty: the first V4L2 device, if any.
    std::string cameraSource;
    // The position given when GeoClue does not answer.
    std::optional<LocationReading> location;
    // The map's tile template, geocoding service and key (the key is read
    // from a file, so it shows in no process list); empty: a grid, no search.
    MapSettings map;
    // Headless runs on a virtual clock (16 ms a frame, no sleeping) unless
    // asked for real time.
    bool realTime = false;
    // What the page code of one frame may take, and one application's pages
    // hold together (0: the engine's defaults).
    int64_t scriptTimeMs = 0;
    int64_t scriptMemoryMb = 0;
};

constexpr int64_t kFrameIntervalMs = 16;
constexpr int64_t kHeadlessDefaultFrames = 120;
constexpr int kCanvasMaxSide = 8192;

// A decimal integer of the whole text within [low, high].
bool Launcher_ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t* out);

// "LAT,LON[,ACCURACY[,ALTITUDE]]": degrees within their ranges, metres.
bool Launcher_ParsePosition(const std::string& text, LocationReading* out);

// False with a reason for anything it does not understand.
bool Launcher_ParseOptions(int argc, const char* const* argv, LauncherOptions* options,
                           std::string* error);
const char* Launcher_Usage();

// "$XDG_DATA_HOME/orbisoft-sample", else "$HOME/.local/share/orbisoft-sample";
// empty when neither is set to an absolute path.
std::string Launcher_DefaultHome();
// "zerith.zip" in the folder of the running program.
std::string Launcher_DefaultBundle();
// The version written beside an archive: the first line of its version file
// (the archive's path with its extension replaced by ".version"), without
// the blanks around it; "0" when there is no such file. False with a reason
// naming the file when it cannot be read or its first line is blank.
bool Launcher_ReadBundleVersion(const std::string& bundle, std::string* version,
                                std::string* error);
// That version file's path (whether it exists or not).
std::string Launcher_BundleVersionPath(const std::string& bundle);
