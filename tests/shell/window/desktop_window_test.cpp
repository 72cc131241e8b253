// The desktop window under SDL's offscreen driver (no display needed): the
// same frame as headless, input through the letterbox, activity and closing.
#include "shell/window/desktop_window.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/engine.h"
#include "platform/port/port_request.h"
#include "platform/port/sys_info.h"
#include "platform/threads/hook.h"
#include "shell/headless/headless_context.h"
#include "shell/headless/headless_runner.h"
#include "shell/start/launcher.h"
#include "shell/window/shell_framebuffer.h"
#include "support/event_recorder.h"
#include "support/image_compare.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"
#include "support/touch_recorder.h"
#include "support/vfs_root.h"

#if ENGINE_HAVE_SDL2
#include <SDL.h>


namespace {

using Events = std::vector<std::pair<int64_t, int64_t>>;

class DesktopWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // SDL terminates its EGL display when the window goes, and Mesa then
        // unloads its driver: what the driver still held would read as leaked.
        // A display of our own stays initialised and keeps the driver loaded.
        std::string error;
        ASSERT_TRUE(driverHold_.Create(&error)) << error;
        driverHold_.Destroy();
    }

    bool Open(std::string* error) {
        options_.mode = LauncherMode::kWindow;
        return window_.Open(options_, error);
    }
    void Push(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }
    void PushWindowEvent(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        SDL_PushEvent(&e);
    }

    HeadlessContext driverHold_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_);
    testsupport::FramePainter painter_;
    DesktopWindow window_;
};

}  // namespace

TEST_F(DesktopWindowTest, WindowShowsTheSameFrameAsHeadless) {
    options_.frames = 12;
    options_.shotFrames = {12};
    options_.screenshots = dir_.file("headless");
    std::string error;
    ASSERT_EQ(Headless_Run(options_, nullptr, &error), 0) << error;

    options_.home = dir_.file("window-home");
    options_.screenshots = dir_.file("window");
    window_.KeepPresented(true);
    ASSERT_TRUE(Open(&error)) << error;
    // The window is the canvas's size: the picture is shown one to one.
    ASSERT_EQ(window_.drawableWidth(), 48);
    ASSERT_EQ(window_.drawableHeight(), 64);
    EXPECT_EQ(window_.Run(options_, false, &error), 0) << error;
    EXPECT_TRUE(Launcher_EngineStopped());  // stopped in order at the end
    window_.Close();

    testsupport::RgbaImage headless, windowed;
    ASSERT_TRUE(testsupport::LoadPngRgba(dir_.file("headless/frame-0012.png"), &headless, &error));
    ASSERT_TRUE(testsupport::LoadPngRgba(dir_.file("window/frame-0012.png"), &windowed, &error));
    EXPECT_TRUE(testsupport::ImagesMatch(headless.pixels.data(), 48 * 4, windowed.pixels.data(),
                                         48 * 4, 48, 64, 0));
    EXPECT_TRUE(testsupport::MatchesReference("shell/stub_frame_green.png", headless.pixels.data(),
                                              48, 64, 48 * 4, 0));
    // What reached the window is the framebuffer's picture (the last present
    // came from the frame that stopped the engine, also green).
    ASSERT_EQ(window_.presented().size(), 48u * 64 * 4);
    EXPECT_TRUE(testsupport::ImagesMatch(window_.presented().data(), 48 * 4,
                                         headless.pixels.data(), 48 * 4, 48, 64, 0));
}

TEST_F(DesktopWindowTest, MouseIsAFingerMappedThroughTheLetterbox) {
    std::string error;
    ASSERT_TRUE(Open(&error)) << error;
    testsupport::TouchRecorder touches;

    // 200 x 100 points: the 48 x 64 canvas is shown 75 x 100 from x 62.
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 200, 100);
    ASSERT_EQ(window_.Picture().x, 62);
    Push(SDL_MOUSEBUTTONDOWN, 20, 50);  // on the bar: nothing
    Push(SDL_MOUSEBUTTONUP, 20, 50);
    Push(SDL_MOUSEBUTTONDOWN, 62 + 75 / 2, 25);
    Push(SDL_MOUSEMOTION, 62 + 75 / 2, 50);
    Push(SDL_MOUSEBUTTONUP, 62 + 75 / 2, 50);
    EXPECT_TRUE(window_.PumpEvents());
    // x: 37 * 48 / 75 = 23.68, y: 25 * 64 / 100 = 16.
    EXPECT_EQ(touches.pointers,
              (std::vector<testsupport::PointerEvent>{{5, 23, 16}, {7, 23, 32}, {6, 23, 32}}));

    // With Ctrl a second finger moves mirrored about the centre: a pinch.
    touches.clear();
    SDL_SetModState(KMOD_LCTRL);
    Push(SDL_MOUSEBUTTONDOWN, 62 + 75 / 2, 25);
    Push(SDL_MOUSEMOTION, 62 + 75 / 2, 50);
    EXPECT_TRUE(window_.PumpEvents());
    SDL_SetModState(KMOD_NONE);  // the mode holds until the button is up
    Push(SDL_MOUSEBUTTONUP, 62 + 75 / 2, 50);
    EXPECT_TRUE(window_.PumpEvents());
    const auto& records = touches.records;
    ASSERT_EQ(records.size(), 5u);  // two downs, one move of both, two ups
    EXPECT_EQ(records[1].points[0].id, 1);
    EXPECT_EQ(records[1].points[0].x, 48 - 24);  // 48 - 23.68, whole points
    EXPECT_EQ(records[1].points[0].y, 64 - 16);
    ASSERT_EQ(records[2].points.size(), 2u);
    EXPECT_EQ(records[2].points[1].y, 64 - 32);
}

TEST_F(DesktopWindowTest, TheWindowTurnsWithTheCanvas) {
    std::string error;
    ASSERT_TRUE(Open(&error)) << error;
    ASSERT_EQ(window_.windowWidth(), 48);
    ASSERT_EQ(window_.windowHeight(), 64);
    Sys_RotateScreen(0);  // the engine asks for landscape: applied after the frame
    EXPECT_EQ(window_.windowWidth(), 48);
    ASSERT_TRUE(Launcher_Frame());
    EXPECT_EQ(window_.windowWidth(), 64);
    EXPECT_EQ(window_.windowHeight(), 48);
    EXPECT_EQ(window_.Picture().width, 64);  // the picture fills the window again
    Sys_RotateScreen(1);  // back to portrait at once
    EXPECT_EQ(window_.windowWidth(), 48);
    EXPECT_EQ(window_.windowHeight(), 64);
}

TEST_F(DesktopWindowTest, MinimiseRotateKeyAndClose) {
    std::string error;
    ASSERT_TRUE(Open(&error)) << error;
    testsupport::EventRecorder events;
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_TRUE(window_.PumpEvents());
    EXPECT_FALSE(Launcher_IsActive());
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F2;
    SDL_PushEvent(&key);
    EXPECT_TRUE(window_.PumpEvents());
    EXPECT_TRUE(Launcher_IsActive());
    EXPECT_EQ(events.of(4), (Events{{0, 0}, {1, 0}}));
    EXPECT_EQ(events.of(259), (Events{{0, 0}}));

    // Closing asks the engine to exit: it stops in order and the run ends.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(window_.Run(options_, false, &error), 0) << error;
    EXPECT_TRUE(Launcher_EngineStopped());
    EXPECT_EQ(painter_.frames(), 1);  // the frame that stopped it
}

namespace {

std::vector<std::string> g_edits;

void OnEditChange(EditRequest*, void*, int64_t status, const WChar* text, int64_t change) {
    g_edits.push_back(std::to_string(status) + " " + testsupport::Narrow(text) + " " +
                      std::to_string(change));
}

void PushText(Uint32 type, const char* text) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTEDITING) {
        SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
        e.edit.start = 0;
    } else {
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    }
    SDL_PushEvent(&e);
}

void PushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

}  // namespace

// While an inline input is open SDL's text input runs over the box; the
// composition and its commit, Backspace and Enter reach the edit request.
TEST_F(DesktopWindowTest, TextInputEventsReachTheEditedBox) {
    std::string error;
    ASSERT_TRUE(Open(&error)) << error;
    g_edits.clear();
    EditDescriptor d{};
    d.text = u"ab";
    d.maxLength = 20;
    d.change = OnEditChange;
    d.layout.screenY = 16;
    d.layout.height = 8;
    d.layout.returnType = 6;
    EditRequest* request = EditBox_CreateInline(&d);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(window_.PumpEvents());
    EXPECT_FALSE(SDL_IsTextInputActive()) << "no input while nothing is edited";

    EditBox_Show(request, 1);
    EXPECT_TRUE(window_.PumpEvents());
    EXPECT_TRUE(SDL_IsTextInputActive());
    PushText(SDL_TEXTEDITING, "zh");
    PushText(SDL_TEXTEDITING, "zhong");
    PushText(SDL_TEXTINPUT, "\xE4\xB8\xAD");
    PushKey(SDLK_BACKSPACE);
    PushText(SDL_TEXTINPUT, "c");
    PushKey(SDLK_RETURN);
    EXPECT_TRUE(window_.PumpEvents());
    // Typing waits for the frame's input turn, in order with the rest of
    // the user's input (the painter takes this fixture's frames: the turn
    // is run here).
    EXPECT_TRUE(g_edits.empty());
    CEngine* engine = CEngine::PeekInstance();
    ASSERT_NE(engine, nullptr);
    engine->RunInput();
    EXPECT_TRUE(window_.PumpEvents());
    // Each change of the composition is reported, and its commit.
    EXPECT_EQ(g_edits, (std::vector<std::string>{"2 abzh 2", "2 abzhong 3", "2 ab\xE4\xB8\xAD -4",
                                                 "2 ab -1", "2 abc 1", "0 abc 0"}));
    EXPECT_FALSE(SDL_IsTextInputActive()) << "return ended the single-line input";
    EditBox_FreeInline(request);
}

// The input method's window goes over the edited box wherever the box is
// (its place comes with the request, autoup or not), and the arrow keys
// reach the engine's key hook as direction keys while the input is open.
TEST_F(DesktopWindowTest, TheInputGoesOverTheBoxAndArrowKeysReachTheEngine) {
    std::string error;
    ASSERT_TRUE(Open(&error)) << error;
    ASSERT_EQ(window_.Picture().x, 0);
    ASSERT_EQ(window_.Picture().width, 48);  // the canvas shown one to one
    g_edits.clear();
    EditDescriptor d{};
    d.text = u"ab";
    d.maxLength = 20;
    d.change = OnEditChange;
    d.layout.returnType = 6;
    // No autoup: no screen y or size for lifting, but the box's place.
    d.layout.placeX = 6;
    d.layout.placeY = 30;
    d.layout.placeWidth = 36;
    d.layout.placeHeight = 12;
    EditRequest* request = EditBox_CreateInline(&d);
    ASSERT_NE(request, nullptr);
    std::vector<std::pair<int, int64_t>> keys;
    HookEntry* hook = Hook_AddKey(
        100,
        [](void* user, int code, int64_t a, int64_t) {
            static_cast<std::vector<std::pair<int, int64_t>>*>(user)->push_back({code, a});
            return 1;
        },
        &keys);
    ASSERT_NE(hook, nullptr);

    EditBox_Show(request, 1);
    EXPECT_TRUE(window_.PumpEvents());
    ASSERT_TRUE(SDL_IsTextInputActive());
    const int* rect = window_.textInputRect();
    EXPECT_EQ((std::vector<int>(rect, rect + 4)), (std::vector<int>{6, 30, 36, 12}));

    PushKey(SDLK_LEFT);
    PushKey(SDLK_RIGHT);
    PushKey(SDLK_UP);
    PushKey(SDLK_DOWN);
    EXPECT_TRUE(window_.PumpEvents());
    EXPECT_EQ(keys, (std::vector<std::pair<int, int64_t>>{
                        {9, 7}, {10, 7}, {9, 8}, {10, 8}, {9, 9}, {10, 9}, {9, 10}, {10, 10}}));
    EXPECT_TRUE(g_edits.empty()) << "no text changed";
    Hook_RemoveKey(hook);
    EditBox_FreeInline(request);
}

#else

TEST(DesktopWindow, BuildWithoutSdlSaysSo) {
    EXPECT_FALSE(DesktopWindow_Available());
    DesktopWindow window;
    std::string error;
    EXPECT_FALSE(window.Open(LauncherOptions{}, &error));
    EXPECT_NE(error.find("--headless"), std::string::npos);
}

#endif
