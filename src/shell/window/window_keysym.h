#pragma once
// Keys the window library passes over: an X key whose symbol has no key code
// of the library's own (Linefeed, which a typed line break and many
// keyboards' and input methods' Enter give; the keypad's Delete) comes as
// neither a key nor text, only as the window system's own event.
#include <cstdint>

union SDL_Event;

// The X keysym of a key press given as the window system's own event (the
// library's SDL_SYSWMEVENT of its X11 driver); 0 for any other event.
uint32_t WindowKeysym_Pressed(const SDL_Event& event);

// X keysyms the desktop window reads from those events.
constexpr uint32_t kKeysymLinefeed = 0xff0a;
constexpr uint32_t kKeysymKeypadDelete = 0xff9f;
