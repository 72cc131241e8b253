/*
 * Builds the scratch files, hand-made PNG pictures, XML pages and application bundles the engine
 * benchmarks load, and brings up the headless screen they draw on. PNGs are put together here: raw
 * rows are zlib-compressed and wrapped in chunks, each with a length and a CRC. AppWorld::Create
 * makes a scratch folder, writes a bundle into it and creates the screen. BootFresh needs that
 * world's ok set; it installs a fresh home holding the bundle and boots the engine for one tick,
 * and StopEngine stops it and restores the GL device. CanvasWorld skips the engine and puts a
 * pixmap pool and fonts into its own engine state.
 */
#include "bench_fixture.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/engine.h"
#include "engine/core/engine_entry.h"
#include "engine/navigation/navigation.h"
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_pool.h"
#include "graphics/gl/gl_state.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "shell/bridge/registered_views.h"
#include "shell/bridge/shell_bridge.h"
#include "shell/start/host_state.h"
#include "sprites/base/base_sprite.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

constexpr uint32_t kFramebufferComplete = 0x8CD5;

// Most significant byte first: 0x01020304 comes out as the bytes 01 02 03 04.
void Be32(std::string* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(v >> shift));
}

void Chunk(std::string* png, const char* kind, const std::string& data) {
    Be32(png, static_cast<uint32_t>(data.size()));
    // The CRC covers the four-letter kind and the data but not the length, so kind and data are
    // joined before summing; the chunk reads length, kind, data, CRC.
    std::string body = std::string(kind, 4) + data;
    *png += body;
    Be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                          static_cast<uInt>(body.size()))));
}

}  // namespace

void WriteFile(const std::string& path, const std::string& bytes) {
    // Folders come first so a path inside a new scratch folder can be opened; a failed open writes
    // nothing and reports nothing.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ScratchFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the six X's inside the buffer itself, so on success the pattern string is
    // the new folder's path.
    if (!mkdtemp(&pattern[0])) return "";
    return pattern;
}

std::string RgbaPng(int width, int height, const std::function<Rgba(int x, int y)>& pixel) {
    std::string raw;
    // Each row is one filter byte plus four bytes a pixel: a 2 x 3 picture needs 3 * (8 + 1) = 27
    // bytes.
    raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 4 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const Rgba p = pixel(x, y);
            raw += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b),
                    static_cast<char>(p.a)};
        }
    }
    // compressBound gives the worst case; compress writes the real length back into size, and the
    // resize trims to it.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &size,
             reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    packed.resize(size);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    Be32(&header, static_cast<uint32_t>(width));
    Be32(&header, static_cast<uint32_t>(height));
    // These five bytes complete the thirteen bytes of header data after width and height.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    Chunk(&png, "IHDR", header);
    Chunk(&png, "IDAT", packed);
    // IEND carries no data: a zero length, the kind and its CRC.
    Chunk(&png, "IEND", "");
    return png;
}

std::string TitlePage(const std::string& title) {
    return "<root><body rect='0,0,480,800'><label rect='0,300,480,60' text='" + title +
           "' color='#FFFFFF' font-size='28'/></body></root>";
}

std::string GroupPage(int elements, const std::function<int(int group)>& groupTop) {
    constexpr int kGroupElements = 50;
    // Each group gives exactly 50 elements (1 group node, 7 rows, 21 pictures, 21 labels); integer
    // division drops any remainder, so 1020 asks for 20 groups, 1000 elements.
    const int groups = elements / kGroupElements;
    std::string page = "<root><body rect='0,0,480,800'>";
    page.reserve(static_cast<size_t>(elements) * 90);
    int label = 0;
    for (int g = 0; g < groups; ++g) {
        // Columns fall at 0, 120, 240 and 360, so four groups fill the 480-wide body.
        page += "<node rect='" + std::to_string((g % 4) * 120) + "," +
                std::to_string(groupTop(g)) + ",120,160'>";
        for (int row = 0; row < 7; ++row) {
            page += "<node rect='0," + std::to_string(row * 22) + ",120,22'>";
            for (int k = 0; k < 3; ++k) {
                page += "<image rect='" + std::to_string(k * 40) +
                        ",0,20,20' src='ORBITA:\\framework\\picture.png'/>";
                char text[16];
                // Zero-padding keeps labels 0 to 99999 five characters wide; label 42 reads 00042.
                std::snprintf(text, sizeof text, "%05d", label);
                page += "<label rect='" + std::to_string(k * 40 + 20) + ",0,20,20' text='" + text +
                        "'" + (label == 0 ? " name='probe'" : "") +
                        " color='#20E0FF' font-size='10'/>";
                ++label;
            }
            page += "</node>";
        }
        page += "</node>";
    }
    return page + "</body></root>";
}

std::string GradientPng(int size, uint8_t blue, bool softEdge) {
    return RgbaPng(size, size, [=](int x, int y) {
        const bool edge = softEdge && (x < 2 || y < 2 || x >= size - 2 || y >= size - 2);
        // The uint8_t cast wraps: x = 52 gives 260, stored as 4, so pictures larger than 51 repeat
        // the gradient.
        return Rgba{static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 5), blue,
                    static_cast<uint8_t>(edge ? 96 : 255)};
    });
}

std::string WriteBundle(const std::string& base, const std::vector<AppPackEntry>& files) {
    const std::string agent = base + "/src/agentdef.xml";
    WriteFile(agent, "<agent/>");
    std::string error;
    const std::string framework = base + "/framework.dat";
    // The framework package is written first because the bundle takes it in by its path on disk.
    if (!AppPack_Write(framework, files, nullptr, &error)) return "";
    const std::string bundle = base + "/bin.zip";
    if (!AppPack_Write(bundle, {{"framework.dat", framework}, {"module/agentdef.xml", agent}},
                       nullptr, &error))
        return "";
    return bundle;
}

bool HeadlessScreen::Create(int width, int height) {
    std::string error;
    if (!context.Create(&error)) return false;
    // Any status other than the one constant counts as a failed framebuffer.
    if (framebuffer.Create(width, height) != kFramebufferComplete) return false;
    GLDevice_SetDefaultFramebuffer(framebuffer.framebuffer());
    return true;
}

void HeadlessScreen::UseHome(const std::string& home, int width, int height, bool fresh,
                             const std::string& bundle) {
    std::error_code ec;
    // Errors from removing the old home go into ec and are ignored.
    if (fresh) fs::remove_all(home, ec);
    Host_Reset();
    Host_SetHomeFolder(home);
    view.setCanvas(width, height, 0, false);
    Shell_InstallBridge();
    objC_SetDrawingView(&view);
    if (!bundle.empty()) fs::copy_file(bundle, home + "/Documents/File/bin.zip", ec);
}

void HeadlessScreen::Destroy() {
    framebuffer.Destroy();
    context.Destroy();
}

bool AppWorld::Create(
    const std::string& prefix, int width, int height,
    const std::function<std::vector<AppPackEntry>(const std::string& src)>& writeFiles) {
    // ok is cleared first so a failed re-create leaves it false for BootFresh.
    ok = false;
    base = ScratchFolder(prefix);
    if (base.empty()) return false;
    bundle = WriteBundle(base, writeFiles(base + "/src"));
    // Short-circuit: the screen is not created when the bundle failed.
    ok = !bundle.empty() && screen.Create(width, height);
    return ok;
}

void AppWorld::Destroy() {
    std::error_code ec;
    // Safe to call after a partial Create: an empty base skips the removal.
    if (!base.empty()) fs::remove_all(base, ec);
    screen.Destroy();
}

bool CanvasWorld::Create(const std::string& prefix, int width, int height) {
    home = ScratchFolder(prefix);
    if (home.empty()) return false;
    width_ = width;
    height_ = height;
    // The home is installed before the screen exists and is not wiped, since the folder was just
    // made.
    screen.UseHome(home, width, height);
    if (!screen.Create(width, height)) return false;
    state.m_screenRect = CanvasRect{0, 0, width, height};
    state.m_pixmapPool = new CPixmapPool(&state);
    fonts = new CFontPool(nullptr);
    state.m_fontPool = fonts;
    return true;
}

CCanvas* CanvasWorld::NewCanvas(int mode) {
    auto* canvas = new CCanvas(&state);
    // Only a return of 1 counts as success; any other value deletes the canvas.
    if (canvas && canvas->Create(width_, height_, mode) == 1) return canvas;
    delete canvas;
    return nullptr;
}

CEngine* BootFresh(AppWorld& world, int width, int height, int device) {
    if (!world.ok) return nullptr;
    world.screen.UseHome(world.Home(), width, height, true, world.bundle);
    Engine_SetScreenDevice(device);
    EngineBoot(0, 0);
    EngineTick();
    CEngine* engine = CEngine::PeekInstance();
    // An engine without navigation or a page root is stopped and counted as not started.
    if (!engine || !engine->m_navigation || !engine->m_pageRoot) {
        StopEngine();
        return nullptr;
    }
    return engine;
}

void StopEngine() {
    EngineStop();
    Engine_SetScreenDevice(kDeviceModeGL);
}

double RunPage(CEngine* engine, const std::string& code) {
    // A run is a frame of its own: timed loops of runs never add up to the
    // budget of one frame.
    LuaPort_BeginFrame();
    CBaseSprite* root = engine ? engine->m_pageRoot : nullptr;
    CScript* host = root ? root->m_script : nullptr;
    const char* result = nullptr;
    // A null result counts as failure too; a non-numeric result still passes and atof makes it 0.
    if (!host || !host->LoadScript(code.c_str(), &result) || !result) {
        std::fprintf(stderr, "script failed: %s\n", result ? result : "(none)");
        return -1;
    }
    return std::atof(result);
}

}  // namespace bench
