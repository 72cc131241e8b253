// The surfaces' shared frame state, its lock and the frame's fit.
#include "sprites_ext/video_surface/surface_frame.h"

#include "graphics/device/gfx_device.h"
#include "platform/base/mem.h"
#include "platform/threads/lock.h"
#include "sprites_ext/attribute_values.h"

namespace {

SurfaceFrameState g_state;
bool g_live = false;

// Screens beyond this many pixels a side do not exist; the tables stop here.
constexpr int64_t kMaxScreenSide = 1 << 15;

void DeviceFrameHook(GfxDevice*, int32_t, int32_t, int32_t, int32_t, void* data, uintptr_t,
                     uintptr_t, int) {
    Device_DrawSurfaceFrame(data);
}

SurfaceFrameHook g_hook = &DeviceFrameHook;

void FreeState() {
    Mem_Free(g_state.frameBuffer);
    Mem_Free(g_state.frameData);
    if (g_state.lock) {
        Mutex_Destroy(g_state.lock);
        Mem_Free(g_state.lock);
    }
    for (void* table : g_state.tables) Mem_Free(table);
    g_state = SurfaceFrameState{};
    g_live = false;
}

bool MakeState(int64_t screenWidth, int64_t screenHeight) {
    const int64_t w = SpriteExt_Clamp(screenWidth, 0, kMaxScreenSide);
    const int64_t h = SpriteExt_Clamp(screenHeight, 0, kMaxScreenSide);
    g_state = SurfaceFrameState{};
    g_state.lock = Mutex_Create();
    const int64_t bytes[4] = {w * 2, w * 2, (w + h) * 8, (w + h) * 8};
    bool ok = g_state.lock != nullptr;
    for (int i = 0; i < 4 && ok; ++i) {
        // A block of at least one byte, so an empty screen still has its tables.
        g_state.tables[i] = Mem_Alloc(bytes[i] > 0 ? bytes[i] : 1);
        g_state.tableBytes[i] = bytes[i];
        ok = g_state.tables[i] != nullptr;
    }
    g_live = true;
    if (!ok) FreeState();
    return ok;
}

}  // namespace

const SurfaceFrameState* SpriteSurface_SharedState() {
    return g_live ? &g_state : nullptr;
}

int64_t SpriteSurface_Acquire(int64_t screenWidth, int64_t screenHeight) {
    if (!g_live && !MakeState(screenWidth, screenHeight)) return 0;
    return ++g_state.surfaceCount;
}

int64_t SpriteSurface_Release(const CBaseSprite* surface) {
    if (!g_live) return 0;
    // A later surface at the same address must not pass for this one.
    if (g_state.lastDrawn == surface) g_state.lastDrawn = nullptr;
    const int64_t count = --g_state.surfaceCount;
    if (count <= 0) FreeState();
    return count > 0 ? count : 0;
}

bool SpriteSurface_MarkDrawn(const CBaseSprite* surface) {
    if (!g_live) return false;
    if (g_state.lastDrawn == surface) return true;
    g_state.lastDrawn = surface;
    return false;
}

int SpriteSurface_SetFrame(uint64_t width, uint64_t height, void* buffer, void* data,
                           uintptr_t value1, uintptr_t value2) {
    if (!g_live) return 0;
    CLock hold(g_state.lock);
    Mem_Free(g_state.frameBuffer);
    Mem_Free(g_state.frameData);
    g_state.frameWidth = width;
    g_state.frameHeight = height;
    g_state.frameBuffer = buffer;
    g_state.frameData = data;
    g_state.frameValue1 = value1;
    g_state.frameValue2 = value2;
    return 1;
}

SurfaceFrameHook SpriteSurface_SetFrameHook(SurfaceFrameHook hook) {
    const SurfaceFrameHook previous = g_hook;
    g_hook = hook ? hook : &DeviceFrameHook;
    return previous;
}

void SpriteSurface_FitFrame(int64_t w, int64_t h, uint64_t fw, uint64_t fh, int64_t* g,
                            int64_t* k) {
    *g = *k = 0;
    if (fw == 0 || fh == 0 || w < 0 || h < 0) return;
    const bool turned = (w > h && fw < fh) || (w < h && fw > fh);
    using Wide = unsigned __int128;
    const Wide a = turned ? fh : fw;  // the frame's shown width
    const Wide b = turned ? fw : fh;  // and height
    const Wide uw = static_cast<Wide>(w), uh = static_cast<Wide>(h);
    if (b * uw < a * uh) {
        *g = w;
        *k = static_cast<int64_t>((uw * b + a / 2) / a);
    } else {
        *g = static_cast<int64_t>((uh * a + b / 2) / b);
        *k = h;
    }
}

bool SpriteSurface_DrawFrame(GfxDevice* device, int64_t w, int64_t h, SurfaceBarFill fill,
                             void* user) {
    if (!g_live) return false;
    // The size, buffers and values are read under the lock the producer
    // changes them under.
    CLock hold(g_state.lock);
    const uint64_t fw = g_state.frameWidth, fh = g_state.frameHeight;
    if (!g_state.frameBuffer || fw == 0 || fh == 0) return false;
    int64_t g = 0, k = 0;
    SpriteSurface_FitFrame(w, h, fw, fh, &g, &k);
    int64_t x = 0, y = 0;
    // The halves round down, so an odd remainder goes to the bottom or right bar.
    if (g == w) {
        y = (h - k) >> 1;
        fill(user, 0, 0, w, y);
        fill(user, 0, y + k, w, (h - k + 1) >> 1);
    } else {
        x = (w - g) >> 1;
        fill(user, 0, 0, x, h);
        fill(user, x + g, 0, (w - g + 1) >> 1, h);
    }
    g_hook(device, SpriteExt_ClampToInt32(x), SpriteExt_ClampToInt32(y),
           SpriteExt_ClampToInt32(g), SpriteExt_ClampToInt32(k), g_state.frameData,
           g_state.frameValue1, g_state.frameValue2, 0);
    return true;
}
