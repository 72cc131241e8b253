#include "shell/window/window_keysym.h"

#if ENGINE_HAVE_SDL2
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

uint32_t WindowKeysym_Pressed(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    const SDL_SysWMmsg* msg = event.syswm.msg;
    if (msg->subsystem != SDL_SYSWM_X11 || msg->msg.x11.event.type != KeyPress) return 0;
    // The window library loaded the X library for its driver: its lookup is
    // taken from there, never loading it anew.
    using Lookup = KeySym (*)(XKeyEvent*, int);
    static const Lookup lookup = [] {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        return x11 ? reinterpret_cast<Lookup>(dlsym(x11, "XLookupKeysym")) : nullptr;
    }();
    if (!lookup) return 0;
    XKeyEvent key = msg->msg.x11.event.xkey;
    return static_cast<uint32_t>(lookup(&key, 0));
#else
    return 0;
#endif
}

#else

uint32_t WindowKeysym_Pressed(const SDL_Event&) {
    return 0;
}

#endif  // ENGINE_HAVE_SDL2
