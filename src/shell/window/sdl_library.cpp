// The window library's entry points, bound on first use: only the desktop
// window calls them, so a headless run never loads it (nor the X11, Wayland
// and sound libraries it brings).
#if ENGINE_HAVE_SDL2
#include <SDL.h>

#include "platform/base/lazy_library.h"
#include "shell/window/sdl_library.h"

namespace {

// Only the library's file name is held here; nothing is opened until SdlLibrary_Load runs, so a
// run that never makes a window never loads it.
LazyLibrary g_sdl("libSDL2-2.0.so.0");

}  // namespace

// The text passed to Load names what needs the library and how to run without it, so the one
// failure report tells the user both. It must succeed before any entry below is called; a false
// answer leaves every entry unbound.
bool SdlLibrary_Load() { return g_sdl.Load("the window (--headless runs without it)"); }
// False means no entry below has run through this library, so there is no window library state for
// shutdown code to undo.
bool SdlLibrary_IsOpen() { return g_sdl.IsOpen(); }

// Each entry gives the library object, the return type, the function's name, its parameter list
// and the argument list passed on. The two lists must name the same parameters in the same order,
// and the name and types must agree with the declaration in SDL.h, since both declare the same
// function. A function the window code calls that is not listed here has no entry point.
LAZY_LIBRARY_ENTRY(g_sdl, SDL_Window*, SDL_CreateWindow,
                   (const char* title, int x, int y, int w, int h, Uint32 flags),
                   (title, x, y, w, h, flags))
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_DestroyWindow, (SDL_Window * window), (window))
LAZY_LIBRARY_ENTRY(g_sdl, Uint8, SDL_EventState, (Uint32 type, int state), (type, state))
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_FlushEvents, (Uint32 minType, Uint32 maxType),
                   (minType, maxType))
LAZY_LIBRARY_ENTRY(g_sdl, SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window))
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_GL_DeleteContext, (SDL_GLContext context), (context))
LAZY_LIBRARY_ENTRY(g_sdl, SDL_Window*, SDL_GL_GetCurrentWindow, (), ())
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h),
                   (window, w, h))
LAZY_LIBRARY_ENTRY(g_sdl, void*, SDL_GL_GetProcAddress, (const char* proc), (proc))
LAZY_LIBRARY_ENTRY(g_sdl, int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context),
                   (window, context))
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_GL_ResetAttributes, (), ())
LAZY_LIBRARY_ENTRY(g_sdl, int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value))
LAZY_LIBRARY_ENTRY(g_sdl, int, SDL_GL_SetSwapInterval, (int interval), (interval))
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_GL_SwapWindow, (SDL_Window * window), (window))
LAZY_LIBRARY_ENTRY(g_sdl, char*, SDL_GetClipboardText, (), ())
LAZY_LIBRARY_ENTRY(g_sdl, int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect* rect),
                   (displayIndex, rect))
LAZY_LIBRARY_ENTRY(g_sdl, const char*, SDL_GetCurrentVideoDriver, (), ())
LAZY_LIBRARY_ENTRY(g_sdl, const char*, SDL_GetError, (), ())
LAZY_LIBRARY_ENTRY(g_sdl, SDL_Keymod, SDL_GetModState, (), ())
LAZY_LIBRARY_ENTRY(g_sdl, Uint32, SDL_GetWindowID, (SDL_Window * window), (window))
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h),
                   (window, w, h))
LAZY_LIBRARY_ENTRY(g_sdl, SDL_bool, SDL_HasClipboardText, (), ())
LAZY_LIBRARY_ENTRY(g_sdl, int, SDL_InitSubSystem, (Uint32 flags), (flags))
LAZY_LIBRARY_ENTRY(g_sdl, SDL_bool, SDL_IsTextInputActive, (), ())
LAZY_LIBRARY_ENTRY(g_sdl, int, SDL_PollEvent, (SDL_Event * event), (event))
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_PumpEvents, (), ())
LAZY_LIBRARY_ENTRY(g_sdl, int, SDL_PushEvent, (SDL_Event * event), (event))
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_Quit, (), ())
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_QuitSubSystem, (Uint32 flags), (flags))
LAZY_LIBRARY_ENTRY(g_sdl, int, SDL_SetClipboardText, (const char* text), (text))
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_SetModState, (SDL_Keymod modstate), (modstate))
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_SetTextInputRect, (const SDL_Rect* rect), (rect))
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_SetWindowSize, (SDL_Window * window, int w, int h),
                   (window, w, h))
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_StartTextInput, (), ())
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_StopTextInput, (), ())
LAZY_LIBRARY_ENTRY(g_sdl, Uint32, SDL_WasInit, (Uint32 flags), (flags))
LAZY_LIBRARY_ENTRY(g_sdl, void, SDL_free, (void* mem), (mem))
LAZY_LIBRARY_ENTRY(g_sdl, size_t, SDL_strlcpy, (char* dst, const char* src, size_t maxlen),
                   (dst, src, maxlen))

#endif  // ENGINE_HAVE_SDL2
