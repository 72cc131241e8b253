/*
 * Binds each of the eight special element class names to its class's Create in the element class
 * table, one SetSpriteClassFactory call per class. After it has run, making an element of any of
 * these classes goes through that class's own factory, so it must be called before such elements
 * are created. It always returns 1.
 */
#include "sprites_ext/special_elements_init.h"

#include "sprites/classes/sprite_class_table.h"
#include "sprites_ext/status_indicator/sprite_signal_and_battery.h"
#include "sprites_ext/sector_clip/sprite_clip.h"
#include "sprites_ext/blur/sprite_gaussian.h"
#include "sprites_ext/pattern_lock/sprite_maze_lock.h"
#include "sprites_ext/shadow/sprite_shadow.h"
#include "sprites_ext/video_surface/sprite_surface.h"
#include "sprites_ext/wall/sprite_wall.h"
#include "sprites_ext/window/sprite_window.h"

int SpecialElements_Init() {
    SetSpriteClassFactory("CSpriteWall", &CSpriteWall::Create);
    SetSpriteClassFactory("CSpriteShadow", &CSpriteShadow::Create);
    SetSpriteClassFactory("CSpriteWindow", &CSpriteWindow::Create);
    SetSpriteClassFactory("CSpriteGaussian", &CSpriteGaussian::Create);
    SetSpriteClassFactory("CSpriteClip", &CSpriteClip::Create);
    SetSpriteClassFactory("CSpriteSignalAndBattery", &CSpriteSignalAndBattery::Create);
    SetSpriteClassFactory("CSpriteSurface", &CSpriteSurface::Create);
    SetSpriteClassFactory("CSpriteMazeLock", &CSpriteMazeLock::Create);
    return 1;
}
