#include "shell/window/desktop_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/gl/gl_ext.h"
#include "graphics/gl/gl_library.h"
#include "graphics/gl/gl_quad_batch.h"
#include "platform/base/log.h"
#include "platform/port/port_request.h"
#include "platform/text/str.h"
#include "platform/threads/hook.h"
#include "platform/time/clock.h"
#include "shell/start/host_state.h"
#include "shell/start/launcher.h"
#include "shell/window/launcher_view_controller.h"
#include "shell/window/overlay_views.h"
#include "shell/window/sdl_library.h"
#include "shell/window/shell_framebuffer.h"
#include "shell/window/typed_text.h"
#include "shell/window/window_keysym.h"
#include "shell/window/zerith_view.h"

#if ENGINE_HAVE_SDL2
#include <GLES/gl.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

namespace {

constexpr const char* kTitle = "Orbisoft sample";
// The window starts at the canvas size, or smaller to fit the screen.
constexpr double kScreenShare = 0.9;

SDL_Window* Win(void* w) { return static_cast<SDL_Window*>(w); }

std::u16string Utf16(const char* utf8) {
    std::u16string out;
    if (!utf8) return out;
    const int64_t n = Str_Utf8ToWBuf(utf8, Str_Len(utf8), nullptr, 0);
    if (n <= 0) return out;
    out.resize(static_cast<size_t>(n));
    Str_Utf8ToWBuf(utf8, Str_Len(utf8), &out[0], n);
    return out;
}

void* ProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

int KeepLibrary(struct dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

// SDL unloads the EGL it opened when the window closes, and EGL the GL
// driver; the driver's records that live until the process ends (its
// displays) would lose the only pointers to them with the libraries' data,
// and the leak checker would report the driver's memory. The libraries
// loaded by now (the window's GL among them) stay mapped for the life of
// the process.
void KeepLoadedLibraries() { dl_iterate_phdr(KeepLibrary, nullptr); }

void FitToScreen(int* width, int* height) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
    double scale = std::min(usable.w * kScreenShare / *width, usable.h * kScreenShare / *height);
    if (scale >= 1) return;
    *width = std::max(1, static_cast<int>(*width * scale));
    *height = std::max(1, static_cast<int>(*height * scale));
}

}  // namespace

bool DesktopWindow_Available() { return true; }

DesktopWindow::~DesktopWindow() { Close(); }

bool DesktopWindow::Open(const LauncherOptions& options, std::string* error) {
    auto fail = [this, error](const std::string& reason) {
        Sys_Log(kLogError, "%s", reason.c_str());
        if (error) *error = reason;
        Close();
        return false;
    };
    // Nothing is open yet, and closing would call into the missing library.
    if (!SdlLibrary_Load()) {
        if (error) *error = "the window library cannot be loaded; use --headless";
        return false;
    }
    // The window's contexts draw with the GL libraries.
    if (!GlLibrary_Load())
        return fail("the GL libraries cannot be loaded; use --headless --device soft");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(std::string("no window: ") + SDL_GetError() + "; use --headless");
    // Without a display SDL falls back to a driver that draws where nobody
    // sees it, and the run would never end. Only when asked for by name
    // (tests) is such a driver a window.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && std::strcmp(asked, driver) == 0)) {
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((x && *x) || (wayland && *wayland))
            return fail(std::string("the display ") + (x && *x ? x : wayland) +
                        " could not be opened for a window; use --headless");
        return fail("no display for a window (DISPLAY and WAYLAND_DISPLAY are not set); use "
                    "--headless");
    }
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    int width = options.width, height = options.height;
    FitToScreen(&width, &height);
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return fail(std::string("no window: ") + SDL_GetError());
    // The window system's own events carry the keys the library has no code
    // for (RawEditKey).
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    presentContext_ = SDL_GL_CreateContext(Win(window_));
    if (!presentContext_) return fail("Failed to initialize OpenGLES 1.0 context");
    // Paced by sleeping, never by waiting for the display.
    SDL_GL_SetSwapInterval(0);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    engineContext_ = SDL_GL_CreateContext(Win(window_));
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!engineContext_) return fail("Failed to initialize OpenGLES 1.0 context");
    KeepLoadedLibraries();
    if (SDL_GL_MakeCurrent(Win(window_), engineContext_) != 0)
        return fail("Failed to set current OpenGL context");
    GL_SetProcResolver(ProcAddress);
    Host_SetDesktopWindow(true);
    // Text input runs only while the engine edits a box.
    SDL_StopTextInput();
    textInput_ = false;
    closed_ = false;
    if (!Launcher_Start(options, this, error)) {
        Close();
        return false;
    }
    started_ = true;
    return true;
}

void DesktopWindow::Close() {
    if (started_) Launcher_Shutdown();
    started_ = false;
    if (window_ && presentContext_ && SDL_GL_MakeCurrent(Win(window_), presentContext_) == 0)
        OverlayViews_ReleaseGL();
    if (engineContext_) SDL_GL_DeleteContext(engineContext_);
    if (presentContext_) SDL_GL_DeleteContext(presentContext_);
    if (window_) SDL_DestroyWindow(Win(window_));
    if (window_ || presentContext_ || engineContext_) {
        GL_SetProcResolver(nullptr);
        Host_SetDesktopWindow(false);
    }
    engineContext_ = presentContext_ = window_ = nullptr;
    if (SdlLibrary_IsOpen() && SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int DesktopWindow::drawableWidth() const {
    int w = 0, h = 0;
    if (window_) SDL_GL_GetDrawableSize(Win(window_), &w, &h);
    return w;
}

int DesktopWindow::drawableHeight() const {
    int w = 0, h = 0;
    if (window_) SDL_GL_GetDrawableSize(Win(window_), &w, &h);
    return h;
}

int DesktopWindow::windowWidth() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(Win(window_), &w, &h);
    return w;
}

int DesktopWindow::windowHeight() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(Win(window_), &w, &h);
    return h;
}

LetterboxRect DesktopWindow::Picture() const {
    const ZerithView& view = Launcher_View();
    return Letterbox_Fit(windowWidth(), windowHeight(), view.width, view.height);
}

void DesktopWindow::FollowOrientation(bool landscape) {
    int w = windowWidth(), h = windowHeight();
    if (!window_ || w == h || (w > h) == landscape) return;
    SDL_SetWindowSize(Win(window_), h, w);
}

void DesktopWindow::Present(const ShellFramebuffer& framebuffer) {
    if (!window_) return;
    GLDevice_FlushQuads();
    // What the engine drew must be complete before the other context reads it.
    glFlush();
    SDL_GL_MakeCurrent(Win(window_), presentContext_);
    int dw = drawableWidth(), dh = drawableHeight();
    LetterboxRect r = Letterbox_Fit(dw, dh, framebuffer.width(), framebuffer.height());
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glViewport(0, 0, dw, dh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // GL counts rows from the bottom; the bars are the same height both sides.
    glViewport(r.x, dh - r.y - r.height, r.width, r.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, framebuffer.texture());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The texture holds the picture as GL drew it, bottom row first.
    static const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    static const GLfloat texels[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    glTexCoordPointer(2, GL_FLOAT, 0, texels);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The shell's own views (web view, map, full-screen movie) lie over the
    // engine's picture, never in it.
    OverlayViews_DrawGL(framebuffer.width(), framebuffer.height());
    OverlayViews_Presented();
    if (keepPresented_) presented_ = ShellFramebuffer_ReadBound(dw, dh);
    SDL_GL_SwapWindow(Win(window_));
    SDL_GL_MakeCurrent(Win(window_), engineContext_);
}

void DesktopWindow::MouseButton(bool down, int x, int y, bool secondFinger) {
    ZerithView& view = Launcher_View();
    double cx = 0, cy = 0;
    bool inside = Letterbox_ToCanvas(Picture(), view.width, view.height, x, y, &cx, &cy);
    TouchContact touches[2] = {{0, cx, cy}, {1, view.width - cx, view.height - cy}};
    if (down) {
        // A press on the bars beside the picture touches nothing.
        if (pressed_ || !inside) return;
        pressed_ = true;
        pinch_ = secondFinger;
        view.touchesBegan(touches, pinch_ ? 2 : 1);
    } else if (pressed_) {
        pressed_ = false;
        view.touchesEnded(touches, pinch_ ? 2 : 1);
    }
}

void DesktopWindow::MouseMotion(int x, int y) {
    if (!pressed_) return;
    ZerithView& view = Launcher_View();
    double cx = 0, cy = 0;
    Letterbox_ToCanvas(Picture(), view.width, view.height, x, y, &cx, &cy);
    TouchContact touches[2] = {{0, cx, cy}, {1, view.width - cx, view.height - cy}};
    view.touchesMoved(touches, pinch_ ? 2 : 1);
}

void DesktopWindow::HandleEvent(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    switch (e.type) {
        case SDL_QUIT: closed_ = true; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) Launcher_SetActive(false);
            if (e.window.event == SDL_WINDOWEVENT_RESTORED) Launcher_SetActive(true);
            // A new size or a covered window only needs the picture again.
            if ((e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                 e.window.event == SDL_WINDOWEVENT_EXPOSED) &&
                Launcher_IsActive())
                Present(Launcher_Framebuffer());
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT)
                MouseButton(e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y,
                            (SDL_GetModState() & KMOD_CTRL) != 0);
            break;
        case SDL_MOUSEMOTION: MouseMotion(e.motion.x, e.motion.y); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (WebKey(e.key.keysym.sym, e.key.keysym.mod, e.type == SDL_KEYDOWN)) break;
            if (e.type == SDL_KEYUP) break;
            if (EditKey(e.key.keysym.sym, e.key.keysym.mod)) break;
            if (e.key.keysym.sym == SDLK_F2 && !e.key.repeat) Launcher_TurnDevice();
            break;
        case SDL_SYSWMEVENT: RawEditKey(WindowKeysym_Pressed(e)); break;
        case SDL_TEXTEDITING:
            if (started_) TypedText_Type(kInputTextCompose, Utf16(e.edit.text));
            break;
        case SDL_TEXTINPUT:
            if (OverlayView* web = OverlayViews_KeyboardView())
                web->overlayText(e.text.text);
            else if (started_)
                TypedText_Type(kInputTextInsert, Utf16(e.text.text));
            break;
        default: break;
    }
}

namespace {
// The engine's key event kinds on the key hook list.
constexpr int kEngineKeyDown = 9;
constexpr int kEngineKeyUp = 10;
}  // namespace

// A key for the view over the canvas that has the keyboard (a web page):
// editing and moving keys, and keys held with Ctrl or Alt; characters come
// as text input.
bool DesktopWindow::WebKey(int key, int modifiers, bool pressed) {
    OverlayView* web = OverlayViews_KeyboardView();
    if (!web) return false;
    static const struct {
        int sdl;
        uint32_t xkb;
    } kKeys[] = {{SDLK_RETURN, 0xff0d},   {SDLK_KP_ENTER, 0xff8d}, {SDLK_BACKSPACE, 0xff08},
                 {SDLK_TAB, 0xff09},      {SDLK_ESCAPE, 0xff1b},   {SDLK_DELETE, 0xffff},
                 {SDLK_LEFT, 0xff51},     {SDLK_UP, 0xff52},       {SDLK_RIGHT, 0xff53},
                 {SDLK_DOWN, 0xff54},     {SDLK_HOME, 0xff50},     {SDLK_END, 0xff57},
                 {SDLK_PAGEUP, 0xff55},   {SDLK_PAGEDOWN, 0xff56}};
    uint32_t mods = 0;
    if (modifiers & KMOD_SHIFT) mods |= kOverlayShift;
    if (modifiers & KMOD_CTRL) mods |= kOverlayControl;
    if (modifiers & KMOD_ALT) mods |= kOverlayAlt;
    uint32_t keysym = 0;
    for (const auto& k : kKeys)
        if (k.sdl == key) keysym = k.xkb;
    // Letters and digits with Ctrl or Alt (select all, copy...): no text
    // input comes for them. Their symbols are their Latin-1 codes.
    if (!keysym && (mods & (kOverlayControl | kOverlayAlt)) && key > 0x20 && key < 0x7f)
        keysym = static_cast<uint32_t>(key);
    if (keysym) web->overlayKey(keysym, pressed, mods);
    // Every key is the page's while it has the keyboard.
    return true;
}

bool DesktopWindow::EditKey(int key, int modifiers) {
    if (!started_) return false;
    LauncherViewController& controller = Launcher_ViewController();
    if (!controller.isEditing()) return false;
    switch (key) {
        // Editing keys wait in the input queue with the taps and the
        // direction keys before them, and act on the caret those left.
        case SDLK_BACKSPACE: TypedText_Type(kInputTextBackspace); return true;
        case SDLK_DELETE: TypedText_Type(kInputTextDeleteForward); return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: TypedText_Return(); return true;
        case SDLK_LEFT:
        case SDLK_RIGHT:
        case SDLK_UP:
        case SDLK_DOWN: {
            // The engine's direction keys: the edited box moves its caret
            // and hands it to the overlay, so typing goes on from there.
            const int code = key == SDLK_LEFT ? 7 : key == SDLK_RIGHT ? 8 : key == SDLK_UP ? 9 : 10;
            Hook_DispatchKey(kEngineKeyDown, code, 0);
            Hook_DispatchKey(kEngineKeyUp, code, 0);
            return true;
        }
        case SDLK_v:
            if (!(modifiers & KMOD_CTRL)) return false;
            if (char* clip = SDL_GetClipboardText()) {
                TypedText_Type(kInputTextInsert, Utf16(clip));
                SDL_free(clip);
            }
            return true;
        default: return false;
    }
}

void DesktopWindow::RawEditKey(uint32_t keysym) {
    if (!keysym || !started_ || OverlayViews_KeyboardView()) return;
    if (!Launcher_ViewController().isEditing()) return;
    // A Linefeed is a line break as Return is; the keypad's Delete (without
    // Num Lock) deletes forward as Delete does.
    if (keysym == kKeysymLinefeed)
        TypedText_Return();
    else if (keysym == kKeysymKeypadDelete)
        TypedText_Type(kInputTextDeleteForward);
}

void DesktopWindow::FollowTextInput() {
    const bool web = started_ && OverlayViews_KeyboardView() != nullptr;
    const bool editing = web || (started_ && Launcher_ViewController().isEditing());
    if (editing == textInput_) return;
    textInput_ = editing;
    if (!editing) {
        SDL_StopTextInput();
        return;
    }
    if (web) {
        SDL_StartTextInput();
        return;
    }
    // The input method's window goes over the box, through the letterbox.
    // The box's place comes with every request; a request without one (a
    // shell of its own, a test) still has the overlay's top and height.
    const LauncherViewController& controller = Launcher_ViewController();
    const ZerithView& view = Launcher_View();
    LetterboxRect picture = Picture();
    const double scale = view.height > 0 ? double(picture.height) / view.height : 1.0;
    int64_t px = 0, py = 0, pw = 0, ph = 0;
    const bool placed = EditBox_CurrentPlace(&px, &py, &pw, &ph) && pw > 0 && ph > 0;
    // The place is in engine pixels, the view in points.
    const double pixels = view.scale > 0 ? view.scale : 1.0;
    SDL_Rect rect;
    if (placed) {
        rect.x = picture.x + static_cast<int>(px / pixels * scale);
        rect.y = picture.y + static_cast<int>(py / pixels * scale);
        rect.w = std::max(1, static_cast<int>(pw / pixels * scale));
        rect.h = std::max(1, static_cast<int>(ph / pixels * scale));
    } else {
        rect.x = picture.x;
        rect.w = picture.width;
        rect.y = picture.y + static_cast<int>(controller.tvTop * scale);
        rect.h = std::max(1, static_cast<int>(controller.tvHeight * scale));
    }
    textInputRect_[0] = rect.x;
    textInputRect_[1] = rect.y;
    textInputRect_[2] = rect.w;
    textInputRect_[3] = rect.h;
    SDL_SetTextInputRect(&rect);
    SDL_StartTextInput();
}

bool DesktopWindow::PumpEvents() {
    FollowTextInput();
    SDL_Event event;
    while (!closed_ && SDL_PollEvent(&event)) {
        HandleEvent(&event);
        FollowTextInput();
    }
    return !closed_;
}

int DesktopWindow::Run(const LauncherOptions& options, bool pace, std::string* error) {
    int64_t frame = 0;
    int status = 0;
    while (PumpEvents()) {
        uint32_t start = Sys_GetTickUs();
        if (!Launcher_Frame()) break;
        ++frame;
        bool shot = std::find(options.shotFrames.begin(), options.shotFrames.end(), frame) !=
                    options.shotFrames.end();
        if (shot && !options.screenshots.empty()) {
            std::string path = options.screenshots + "/" + Launcher_FrameShotName(frame);
            if (!Launcher_WriteScreenshot(path)) {
                if (error) *error = "cannot write " + path;
                status = 1;
                break;
            }
        }
        if (options.frames >= 0 && frame >= options.frames) break;
        if (pace) Launcher_PaceFrame(start);
    }
    // A closed window, a finished count or a failed step: the engine stops in order.
    if (!Launcher_EngineStopped()) Launcher_RequestExit();
    return status;
}

#else  // no SDL2 in this build

bool DesktopWindow_Available() { return false; }
DesktopWindow::~DesktopWindow() {}
bool DesktopWindow::Open(const LauncherOptions&, std::string* error) {
    if (error) *error = "this build has no window (SDL2 was not found); use --headless";
    return false;
}
bool DesktopWindow::PumpEvents() { return false; }
int DesktopWindow::Run(const LauncherOptions&, bool, std::string*) { return 1; }
void DesktopWindow::Close() {}
void DesktopWindow::Present(const ShellFramebuffer&) {}
void DesktopWindow::FollowOrientation(bool) {}
int DesktopWindow::windowWidth() const { return 0; }
int DesktopWindow::windowHeight() const { return 0; }
int DesktopWindow::drawableWidth() const { return 0; }
int DesktopWindow::drawableHeight() const { return 0; }
LetterboxRect DesktopWindow::Picture() const { return {0, 0, 0, 0}; }
void DesktopWindow::HandleEvent(const void*) {}
void DesktopWindow::MouseButton(bool, int, int, bool) {}
void DesktopWindow::MouseMotion(int, int) {}
void DesktopWindow::FollowTextInput() {}
bool DesktopWindow::EditKey(int, int) { return false; }
void DesktopWindow::RawEditKey(uint32_t) {}

#endif
