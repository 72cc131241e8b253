#pragma once
// The screen sizes element geometry measures against, read from the engine
// at each use so that a rotation or a status bar shown later counts.
#include <cstdint>

class CEngineState;

struct SpriteScreenSize {
    int64_t width;
    int64_t height;
};

// The reference size of the extendstyle codes and of boxes under a page
// root: the screen width, and the screen height plus the status-bar height
// while a status bar is shown. {0, 0} without an engine.
SpriteScreenSize SpriteScreen_Reference(const CEngineState* engine);

// The smaller side of the screen as the device reports it now.
int64_t SpriteScreen_ShortSide();
