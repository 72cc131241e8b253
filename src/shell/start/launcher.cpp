#include "shell/start/launcher.h"

#include <GLES/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "components/feature_components.h"
#include "engine/core/engine_entry.h"
#include "engine/script/error_watch.h"
#include "engine/script/script_limits.h"
#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_quad_batch.h"
#include "graphics/gl/gl_state.h"
#include "network/http/http_client.h"
#include "network/pipe/net_manager.h"
#include "platform/base/host_notes.h"
#include "platform/base/log.h"
#include "platform/files/vfs.h"
#include "platform/port/objc_bridge.h"
#include "platform/port/sys_info.h"
#include "platform/threads/hook.h"
#include "platform/time/clock.h"
#include "script_api/binding/binding_modules.h"
#include "shell/bridge/registered_views.h"
#include "shell/bridge/shell_bridge.h"
#include "shell/headless/screenshot.h"
#include "shell/services/camera_engine.h"
#include "shell/services/contact_engine.h"
#include "shell/services/network_monitor.h"
#include "shell/services/web_browser/wpe_web_view.h"
#include "shell/services/location_engine.h"
#include "shell/services/map_view/map_settings.h"
#include "shell/services/sensor_engine.h"
#include "shell/start/bundle.h"
#include "shell/start/first_run.h"
#include "shell/start/host_state.h"
#include "shell/start/host_timers.h"
#include "shell/start/main_thread_queue.h"
#include "shell/start/opening_url.h"
#include "shell/start/shell_files.h"
#include "shell/window/launcher_view_controller.h"
#include "shell/window/overlay_views.h"
#include "shell/window/shell_framebuffer.h"
#include "shell/window/zerith_view.h"
#include "sprites_ext/element_classes.h"

namespace {

constexpr int kEventDevice = 4;
constexpr int kEventDeviceTurned = 259;
constexpr int kEventPassiveStart = 266;
constexpr uint32_t kFramebufferComplete = 0x8CD5;
// A finished run asks the engine to exit and gives it this many frames to stop.
constexpr int kExitFrames = 3;

struct Launcher {
    bool started = false;
    bool stopped = false;
    bool active = true;
    // The engine draws in software; gl: a GL context is current (to draw,
    // or with the software device only to show the picture in a window).
    bool softDevice = false;
    bool gl = true;
    int64_t presented = 0;
    LauncherPresenter* presenter = nullptr;
    ZerithView view;
    LauncherViewController controller;
    ShellFramebuffer framebuffer;
};

Launcher& L() {
    static Launcher launcher;
    return launcher;
}

void OnEngineExit() { L().stopped = true; }

bool Fail(std::string* error, const std::string& reason) {
    Sys_Log(kLogError, "%s", reason.c_str());
    if (error) *error = reason;
    return false;
}

// A start that cannot go on leaves nothing behind.
bool Abandon(std::string* error, const std::string& reason) {
    EngineErrors_SetWatch(nullptr);
    HostNotes_SetWatch(nullptr);
    Shell_Shutdown();
    L().framebuffer.Destroy();
    GLDevice_SetDefaultFramebuffer(0);
    return Fail(error, reason);
}

// The opening URL is read before the view exists, as the launch options are.
// Whether the program was started by one (a passive start).
bool TakeLaunchOptions(const LauncherOptions& options) {
    std::string param;
    if (options.hasUrl && OpeningUrl_StartParam(options.url, &param))
        Host_SetStartParam(param);
    else
        Host_SetStartParam(std::string(), false);
    return options.hasUrl;
}

// Every drive folder must fit the engine's path buffers whole: a root that
// leaves no room for them is refused rather than cut.
bool DrivesFit() {
    WChar folder[kVfsPathUnits];
    for (int kind = KTFIDL_APP; kind <= KTFIDL_USRDATA; ++kind)
        if (!Vfs_GetDriveDir(folder, kVfsPathUnits, kind)) return false;
    return true;
}

// Where a bundle's version came from, as a note names it: an option is
// named only when it was given.
std::string VersionSource(const std::string& bundle, bool given) {
    if (given) return "given with --bundle-version";
    const std::string file = Launcher_BundleVersionPath(bundle);
    return ShellFile_Exists(file) ? "from " + file : "no version file " + file;
}

// Which archive runs, under which version, is said at every start. An
// archive given on the command line must be readable; one that is due to be
// installed must be an archive the engine can unpack and mount. Otherwise
// the start fails with the reason and nothing is stored.
bool InstallBundle(const LauncherOptions& options, std::string* error) {
    const bool chosen = !options.bundle.empty();
    const std::string bundle = chosen ? options.bundle : Launcher_DefaultBundle();
    if (chosen && !Bundle_Readable(bundle, error)) return false;
    std::string version = options.bundleVersion;
    FirstRun_FinishInterrupted();
    const bool versionGiven = !version.empty();
    bool byContent = false;
    if (!versionGiven) {
        if (chosen && !ShellFile_Exists(Launcher_BundleVersionPath(bundle))) {
            // A bundle under development needs no version of its own: a
            // changed archive is installed again.
            if (!Bundle_ContentVersion(bundle, &version, error)) return false;
            byContent = true;
        } else if (!Launcher_ReadBundleVersion(bundle, &version, error)) {
            return false;
        }
    }
    const std::string* stored = FirstRun_InstalledVersion();
    // Text order means nothing between a version made from content and one
    // of digits ("1.0" sorts before "content-..."): either way round, a
    // different version installs.
    const bool anyByContent = byContent || (stored && Bundle_IsContentVersion(*stored));
    const bool due =
        anyByContent ? !stored || *stored != version : FirstRun_IsNewer(version, stored);
    if (!due) {
        if (*stored == version)
            Sys_Log(kLogInfo, "version %s is installed (bundle %s)", stored->c_str(),
                    bundle.c_str());
        else
            Sys_Log(kLogInfo,
                    "version %s is installed; the bundle %s (version %s, %s) is not newer and is "
                    "not installed (a version installs only when it sorts after the installed "
                    "one)",
                    stored->c_str(), bundle.c_str(), version.c_str(),
                    VersionSource(bundle, versionGiven).c_str());
        return true;
    }
    if (!chosen && !Bundle_Readable(bundle, error)) {
        *error += "; give the application with --bundle FILE";
        return false;
    }
    std::vector<std::string> notes;
    if (!Bundle_Check(bundle, error, &notes)) return false;
    for (const std::string& note : notes) {
        Sys_Log(kLogWarning, "%s", note.c_str());
        fprintf(stderr, "launcher: %s\n", note.c_str());
    }
    Sys_Log(kLogInfo, "installing the bundle %s as version %s (installed before: %s)",
            bundle.c_str(), version.c_str(), stored ? stored->c_str() : "none");
    FirstRun_Check(version, bundle, anyByContent);
    return true;
}

// Errors the engine meets running the pages go to the log and the standard
// error, each with its file and line, in a window and headless alike.
void OnEngineError(const char* text) {
    Sys_Log(kLogError, "%s", text);
    fprintf(stderr, "launcher: %s\n", text);
}

// A mistake in the application's files that the engine passed over.
void OnHostNote(const char* text) {
    Sys_Log(kLogWarning, "%s", text);
    fprintf(stderr, "launcher: %s\n", text);
}

void InstallPaintBridge() {
    ObjCBridge table = ObjC();
    table.BeginPaint = objC_BeginPaint;
    table.EndPaint = objC_EndPaint;
    table.Flip = objC_Flip;
    ObjC_Install(table);
}

}  // namespace

bool Launcher_Start(const LauncherOptions& options, LauncherPresenter* presenter,
                    std::string* error) {
    Launcher& l = L();
    if (l.started) return Fail(error, "the launcher is running already");
    const bool passiveStart = TakeLaunchOptions(options);
    ZerithView& view = l.view;
    if (!view.createTouchSet(1, 0)) return Fail(error, "malloc touchpoints failed!");

    const int width = options.width, height = options.height;
    l.softDevice = options.device == LauncherDevice::kSoftware;
    // Headless, the software device's picture is read from its memory: no
    // GL at all.
    l.gl = !(l.softDevice && options.mode == LauncherMode::kHeadless);
    if (l.gl) {
        uint32_t status = l.framebuffer.Create(width, height);
        if (status == 0) return Abandon(error, "the GL context has no framebuffer objects");
        if (status == kFramebufferComplete)
            GLDevice_SetDefaultFramebuffer(l.framebuffer.framebuffer());
        else
            Sys_Log(kLogError, "failed to make complete framebuffer object %x", status);
    }
    Engine_SetScreenDevice(l.softDevice ? kDeviceModeSoftware : kDeviceModeGL);

    // A desktop has no status bar; a canvas wider than tall starts landscape.
    Sys_Log(kLogInfo, "width => %.0f, height => %.0f, scale => %.0f", double(width),
            double(height), 1.0);
    view.setCanvas(width, height, 0, width > height);
    // A window turns with the canvas; headless there is nothing to turn.
    if (presenter)
        view.setDeviceFollower([presenter](bool landscape) { presenter->FollowOrientation(landscape); });
    else
        view.setDeviceFollower(nullptr);

    std::string home = options.home.empty() ? Launcher_DefaultHome() : options.home;
    if (home.empty() || home[0] != '/')
        return Abandon(error, "no home folder: give --home with an absolute path");
    if (!Host_SetHomeFolder(home))
        return Abandon(error, "the root folder under " + home + " cannot be made or is too long");
    // A shell taken down before in this process refused further queued work.
    MainQueue_Reset();
    Shell_InstallBridge();
    InstallPaintBridge();
    // The bridge reaches the view and the text-input host from now on.
    objC_SetDrawingView(&view);
    l.controller.viewDidLoad();
    if (!DrivesFit())
        return Abandon(error, "the root folder under " + home + " is too long for the engine's paths");

    std::string reason;
    if (!InstallBundle(options, &reason)) return Abandon(error, reason);

    // The network state is taken quietly and reported once the engine runs:
    // the machine's, unless the options fix it.
    NetworkMonitor_SetOverride(options.network);
    int network = options.network >= 0 ? options.network : NetworkMonitor_Current().reachability;
    Sys_Log(kLogInfo, "NetworkStatus ==> %d", network);
    view.setSignalLevel(network);
    SensorEngine::sharedInstance()->setIioRoot(options.iioRoot);
    if (!options.caFile.empty() && !CHttpClient::SetExtraCaFile(options.caFile.c_str()))
        return Abandon(error, "the CA file path is too long: " + options.caFile);
    ContactEngine::sharedInstance()->setBookPath(options.contacts);
    // The web view's cookies and storage live in the application's data
    // folder (beside, not inside, the root pages can reach), so they last
    // from run to run.
    WpeWebView::setDataFolder(Host_HomeFile("Library/WebKit"));
    CameraEngine::sharedInstance()->setCameraSource(options.cameraSource);
    LocationEngine::sharedInstance()->setFixedPosition(options.location);
    MapSettings_Set(options.map);
    if (l.gl && !l.softDevice) view.setupView();

    l.presenter = presenter;
    l.started = true;
    l.stopped = false;
    l.active = true;
    l.presented = 0;
    Engine_SetExitHandler(OnEngineExit);
    // The network layer puts its "HttpPipe", and the components layer its
    // feature components, in the places of the engine's stand-ins.
    Network_Install();
    Components_Install();
    // Every page script gets the script library: its modules are in place
    // before the engine object runs their start steps.
    ScriptLibrary_Register();
    // Every element class replaces its stand-in before the first page.
    ElementClasses_Register();
    ScriptLimits limits;
    limits.callTimeMs = static_cast<uint32_t>(options.scriptTimeMs);
    limits.stateMemoryBytes = static_cast<uint64_t>(options.scriptMemoryMb) << 20;
    ScriptLimits_Set(limits);  // zeros keep the defaults
    EngineErrors_SetWatch(OnEngineError);
    HostNotes_Forget();
    HostNotes_SetWatch(OnHostNote);
    EngineBoot(width, height);
    if (passiveStart) Hook_DispatchEvent(kEventPassiveStart, 1, 0);
    view.checkNetwork();
    return true;
}

bool Launcher_Frame() {
    Launcher& l = L();
    if (!l.started || l.stopped) return false;
    Shell_BeforeTick();
    HostTimers_RunDue();
    const int64_t presented = l.presented;
    EngineTick();
    if (l.stopped) return false;
    // The shell's views over the canvas change without the engine: when the
    // engine presented nothing this frame, their news is presented alone.
    if (l.presented == presented && l.active && l.presenter && OverlayViews_Changed())
        l.presenter->Present(l.framebuffer);
    Shell_AfterTick();
    // A rotation changed the canvas: the framebuffer takes the new size.
    l.framebuffer.Resize(l.view.width, l.view.height);
    return true;
}

void Launcher_RequestExit() {
    if (!L().started) return;
    Sys_RequestExit();
    for (int i = 0; i < kExitFrames && Launcher_Frame(); ++i) {
    }
}

bool Launcher_EngineStopped() { return L().stopped; }

void Launcher_Shutdown() {
    Launcher& l = L();
    if (!l.started) return;
    // A host that shuts down without running the exit (a window closed
    // before its frame loop) still stops the engine in order.
    if (!l.stopped) Launcher_RequestExit();
    EngineErrors_SetWatch(nullptr);
    HostNotes_SetWatch(nullptr);
    Shell_Shutdown();
    HostTimers_Reset();
    l.framebuffer.Destroy();
    GLDevice_SetDefaultFramebuffer(0);
    l.view.setDeviceFollower(nullptr);
    Engine_SetExitHandler(nullptr);
    Engine_SetScreenDevice(kDeviceModeGL);
    l.softDevice = false;
    l.gl = true;
    Sys_ClearExitRequest();
    l.started = false;
    l.stopped = false;
    l.active = true;
    l.presenter = nullptr;
}

ZerithView& Launcher_View() { return L().view; }
LauncherViewController& Launcher_ViewController() { return L().controller; }
const ShellFramebuffer& Launcher_Framebuffer() { return L().framebuffer; }
int64_t Launcher_PresentedFrames() { return L().presented; }

void Launcher_SetActive(bool active) {
    Launcher& l = L();
    if (l.active == active) return;
    l.active = active;
    Sys_Log(kLogInfo, active ? "Application onResume" : "Application onPause");
    Hook_DispatchEvent(kEventDevice, active ? 1 : 0, 0);
}

bool Launcher_IsActive() { return L().active; }

void Launcher_TurnDevice() {
    Hook_DispatchEvent(kEventDeviceTurned, L().view.landscape ? 1 : 0, 0);
}

void Launcher_PaceFrame(uint32_t frameStartUs) {
    const uint32_t frameUs = kFrameIntervalMs * 1000;
    uint32_t spent = Sys_GetTickUs() - frameStartUs;
    if (spent < frameUs) usleep(frameUs - spent);
}

bool Launcher_UsesGL() { return L().gl; }

std::vector<uint8_t> Launcher_ScreenRgba(int* width, int* height) {
    Launcher& l = L();
    std::vector<uint8_t> rgba;
    if (!l.softDevice) {
        *width = l.framebuffer.width();
        *height = l.framebuffer.height();
        rgba = l.framebuffer.ReadRgba();
    } else {
        // The software device's memory holds the picture (bytes R, G, B, A);
        // before the first paint the screen is black, as a new framebuffer is.
        *width = l.view.width;
        *height = l.view.height;
        const GfxDevice* device = Engine_ScreenDevice();
        rgba.assign(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 4, 0);
        if (device && device->pixels && device->width == *width && device->height == *height)
            memcpy(rgba.data(), device->pixels, rgba.size());
        else
            for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0xFF;
    }
    if (!rgba.empty()) OverlayViews_Compose(rgba.data(), *width, *height);
    return rgba;
}

bool Launcher_WriteScreenshot(const std::string& path) {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba = Launcher_ScreenRgba(&width, &height);
    return Screenshot_WritePng(path, rgba, width, height);
}

std::string Launcher_FrameShotName(int64_t frame) {
    char name[32];
    snprintf(name, sizeof name, "frame-%04lld.png", static_cast<long long>(frame));
    return name;
}

void* objC_BeginPaint(void* bracket, const void*) { return bracket; }

void objC_EndPaint(void*, const void*) {}

void objC_Flip(int64_t, int64_t, int64_t, int64_t) {
    Launcher& l = L();
    if (!l.started || !l.active) return;
    ++l.presented;
    if (!l.presenter) {
        // Nothing shows the frame (a headless run), yet it ends as a shown
        // one does: a GL driver keeps the commands of frames never flushed,
        // and a long run would grow by every frame it drew. It waits for the
        // driver too, as a window's swap does once frames queue up: a driver
        // whose threads lag (a busy machine) would otherwise hold every frame
        // asked of it and not yet drawn.
        if (l.gl && !l.softDevice) {
            GLDevice_FlushQuads();
            glFinish();
        }
        return;
    }
    if (l.softDevice) {
        // A window shows the software picture through the framebuffer's texture.
        const GfxDevice* device = Engine_ScreenDevice();
        if (device && device->pixels)
            l.framebuffer.Upload(device->pixels, static_cast<int>(device->width),
                                 static_cast<int>(device->height));
    }
    l.presenter->Present(l.framebuffer);
}
