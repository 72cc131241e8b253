/*
 * Reads screen sizes at each call: the engine's screen rectangle, taller by the status bar while
 * its flag is set, and the device's shorter side.
 */
#include "sprites/services/sprite_screen.h"

#include "graphics/core/engine_state.h"
#include "platform/base/geometry.h"
#include "platform/port/sys_info.h"

SpriteScreenSize SpriteScreen_Reference(const CEngineState* engine) {
    if (!engine) return SpriteScreenSize{0, 0};
    int64_t height = engine->m_screenRect.h;
    if (engine->m_cleanBarFlag) height += engine->m_cleanBarHeight;
    return SpriteScreenSize{engine->m_screenRect.w, height};
}

int64_t SpriteScreen_ShortSide() {
    Rect screen;
    Sys_GetScreenRect(&screen);
    return screen.w < screen.h ? screen.w : screen.h;
}
