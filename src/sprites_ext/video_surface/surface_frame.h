#pragma once
// The frame state every video surface shares: made with the first surface
// and released with the last. A frame producer (a video or camera stream)
// hands frames in through SpriteSurface_SetFrame; the surfaces show the
// current frame through the frame hook, fitted into their area.
//
// Until a producer (the shell's movie player) sets a frame, every surface
// draws as a black rectangle. The frame lock is the only lock; the producer may run on any thread, everything else here runs on
// the engine thread.
#include <cstdint>

struct GfxDevice;
struct Mutex;
class CBaseSprite;

struct SurfaceFrameState {
    int64_t surfaceCount = 0;
    // The surface drawn most recently (compared only, never followed).
    const CBaseSprite* lastDrawn = nullptr;
    Mutex* lock = nullptr;
    // The current frame; a width or height of 0, or no buffer, is no frame.
    uint64_t frameWidth = 0;
    uint64_t frameHeight = 0;
    void* frameBuffer = nullptr;  // owned (Mem_Alloc)
    void* frameData = nullptr;    // owned (Mem_Alloc); handed to the frame hook
    uintptr_t frameValue1 = 0;
    uintptr_t frameValue2 = 0;
    // Scratch tables sized from the first surface's screen: two of width x 2
    // bytes and two of (width + height) x 8 bytes, for a producer's scaling.
    void* tables[4] = {};
    int64_t tableBytes[4] = {};
    int64_t counters[4] = {};
    int32_t counter = 0;
};

// Draws a frame into (x, y, w, h) of the device (relative to its origin):
// the producer's data and values as they were set; flags 0.
using SurfaceFrameHook = void (*)(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h,
                                  void* data, uintptr_t value1, uintptr_t value2, int flags);

// The shared state while a surface exists, else null.
const SurfaceFrameState* SpriteSurface_SharedState();

// A surface came (the first makes the state from the screen size in
// pixels) or went (the last frees it). Answers the new surface count;
// 0 when the first surface could not get its state.
int64_t SpriteSurface_Acquire(int64_t screenWidth, int64_t screenHeight);
int64_t SpriteSurface_Release(const CBaseSprite* surface);
// Records the surface as the last one drawn; whether it was that already.
bool SpriteSurface_MarkDrawn(const CBaseSprite* surface);

// The producer's side: replaces the current frame under the frame lock,
// taking the two blocks (Mem_Alloc; either may be null) and freeing the
// previous ones. 1; 0 when no surface exists, and then the caller keeps
// the blocks.
int SpriteSurface_SetFrame(uint64_t width, uint64_t height, void* buffer, void* data,
                           uintptr_t value1, uintptr_t value2);

// Installs the frame hook (null: the device's own, which draws nothing on
// this platform; the shell's movie player installs one that draws its RGBA
// frames) and answers the previous one.
SurfaceFrameHook SpriteSurface_SetFrameHook(SurfaceFrameHook hook);

// Under the frame lock: reads the frame size and, when there is a frame,
// works out its place (x, y, w, h) inside an area of w x h at (0, 0) and
// lets fill paint the bars beside it, then calls the frame hook. Answers
// whether a frame was drawn; without one nothing is called.
using SurfaceBarFill = void (*)(void* user, int64_t x, int64_t y, int64_t w, int64_t h);
bool SpriteSurface_DrawFrame(GfxDevice* device, int64_t w, int64_t h, SurfaceBarFill fill,
                             void* user);

// The shown size of a fw x fh frame fitted into a w x h area: turned a
// quarter when its orientation differs from the area's, then fitted to the
// width or the height, rounding. Both 0 when either frame side is 0.
void SpriteSurface_FitFrame(int64_t w, int64_t h, uint64_t fw, uint64_t fh, int64_t* g,
                            int64_t* k);
