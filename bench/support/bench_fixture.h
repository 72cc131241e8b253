#pragma once
// The set-up the engine-hosted benchmarks share: scratch files, small PNG
// pictures, application bundles, the headless GL screen with the shell's
// bridge, and a canvas world for benchmarks that draw without an engine.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/core/engine_state.h"
#include "shell/headless/headless_context.h"
#include "shell/pack/app_pack.h"
#include "shell/window/shell_framebuffer.h"
#include "shell/window/zerith_view.h"

class CCanvas;
class CEngine;
class CFontPool;

namespace bench {

// Writes bytes to path, making its folders.
void WriteFile(const std::string& path, const std::string& bytes);

// A fresh folder /tmp/<prefix>-XXXXXX; empty when it cannot be made.
std::string ScratchFolder(const std::string& prefix);

struct Rgba {
    uint8_t r, g, b, a;
};

// An 8-bit RGBA PNG; pixel(x, y) gives each pixel.
std::string RgbaPng(int width, int height, const std::function<Rgba(int x, int y)>& pixel);

// A size x size gradient, red along x, green along y, the given blue;
// with softEdge its two outermost rings are partly transparent.
std::string GradientPng(int size, uint8_t blue, bool softEdge = false);

// A page of 480 x 800 with one centred title label, for the engine to
// start on.
std::string TitlePage(const std::string& title);

// A page of about `elements` elements: elements / 50 groups of 120 x 160,
// each 7 rows of 3 pictures (ORBITA:\framework\picture.png) and 3 labels.
// Group g stands at column g % 4 and at the height groupTop(g) gives. Every
// label has a text of its own, all of one length (five digits), so that a
// larger page is more of the same and not also longer texts; the first
// label is named "probe".
std::string GroupPage(int elements, const std::function<int(int group)>& groupTop);

// An application bundle in base: the framework package holding files
// (name in the package, path on disk), its agent description, and the
// first-run archive holding both. Answers the archive's path; empty on
// failure.
std::string WriteBundle(const std::string& base, const std::vector<AppPackEntry>& files);

// A GL context with a framebuffer as the GL device's default, and the
// drawing view the shell's bridge reads the screen from.
struct HeadlessScreen {
    ZerithView view;
    HeadlessContext context;
    ShellFramebuffer framebuffer;

    // False when there is no headless GL.
    bool Create(int width, int height);
    // A fresh host on home (a new folder when fresh) with the bridge and the
    // drawing view installed; with bundle, copied in as the first-run archive.
    void UseHome(const std::string& home, int width, int height, bool fresh = false,
                 const std::string& bundle = "");
    void Destroy();
};

// What a benchmark hosting the engine runs on: a scratch folder, an
// application bundle written there and the headless screen.
struct AppWorld {
    std::string base;
    std::string bundle;
    HeadlessScreen screen;
    bool ok = false;

    // writeFiles writes the application's files into the folder it is given
    // and answers them as package entries. False (and ok false) when the
    // folder, the bundle or the screen cannot be made.
    bool Create(const std::string& prefix, int width, int height,
                const std::function<std::vector<AppPackEntry>(const std::string& src)>& writeFiles);
    // The home folder engines of this world boot in.
    std::string Home() const { return base + "/home"; }
    // Removes the scratch folder and releases the screen.
    void Destroy();
};

// Boots an engine on a fresh home of the world with the chosen screen
// device and runs its first frame; null (the engine stopped, the device
// back to GL) when it did not start or shows no page.
CEngine* BootFresh(AppWorld& world, int width, int height, int device);
// Stops the engine and sets the screen device back to GL.
void StopEngine();

// Runs a chunk in the page's script state, in a frame of its own: its one
// result as a number, or -1 (the error written to stderr) when it failed.
double RunPage(CEngine* engine, const std::string& code);

// Drawing without an engine: a screen, an engine state with its pixmap
// pool and fonts, on a scratch home.
struct CanvasWorld {
    HeadlessScreen screen;
    CEngineState state;
    CFontPool* fonts = nullptr;
    std::string home;  // the scratch folder the screen uses

    // False when there is no scratch folder or no headless GL.
    bool Create(const std::string& prefix, int width, int height);
    // A canvas of the world's size on the device of the mode; null on failure.
    CCanvas* NewCanvas(int mode);

private:
    int width_ = 0;
    int height_ = 0;
};

}  // namespace bench
