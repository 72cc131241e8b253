// The device record: creation, surface, state, clip, presentation and
// copying a surface region into a bitmap.
#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_device.h"
#include "graphics/gl/gl_quad_batch.h"
#include "graphics/soft/soft_raster_internal.h"
#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"

namespace {

// A software surface has bitmap layout, so it obeys the bitmap limits.
bool FitsSoftwareSurface(int64_t width, int64_t height) {
    // A negative answer from Bitmap_StrideFor is taken as a width the bitmap layout refuses. The
    // height is checked against its own limit.
    int64_t stride = Bitmap_StrideFor(width, 32);
    return stride >= 0 && height >= 0 && height <= kBitmapMaxHeight;
}

void ResetState(GfxDevice* device) {
    // Makes the whole surface the clip without touching the GL scissor. Pen and text colour go
    // back to opaque black.
    Device_SetClipRectRaw(device, 0, 0, device->width, device->height);
    device->penColor = 0xFF000000u;
    device->textColor = 0xFF000000u;
}

void UpdateScissor(const GfxDevice* device) {
    if (device->mode != kDeviceModeGL) return;
    // The GL scissor counts y from the bottom. For example, height 480 with clipY 10 and clipH 100
    // gives y 370.
    GLDevice_SetScissor(device->clipX, device->height - device->clipY - device->clipH,
                        device->clipW, device->clipH);
}

// An alpha byte of 0 reads as opaque: 0x00123456 becomes 0xFF123456, while 0x80123456 stays as it
// is.
uint32_t OpaqueIfNoAlpha(uint32_t argb) { return (argb >> 24) ? argb : argb | 0xFF000000u; }

}  // namespace

GfxDevice* Device_Create(int64_t width, int64_t height, int mode) {
    if (width < 0 || height < 0) return nullptr;
    // GL surfaces skip the bitmap limits, since no pixel buffer is allocated for them here.
    if (mode != kDeviceModeGL && !FitsSoftwareSurface(width, height)) return nullptr;
    // The record is zeroed, so released, transparent, origin, font, pixels and the bend fields all
    // start at 0.
    auto* device = static_cast<GfxDevice*>(Mem_Calloc(1, sizeof(GfxDevice)));
    if (!device) return nullptr;
    device->width = width;
    device->height = height;
    device->depth = 32;
    device->mode = static_cast<uint8_t>(mode);
    // The surface comes first and ResetState after it, so the first clip covers the new size.
    Device_AllocSurface(device);
    ResetState(device);
    return device;
}

void Device_AllocSurface(GfxDevice* device) {
    if (!device) return;
    if (device->mode == kDeviceModeGL) {
        // GL passes the released flag to GLDevice_Init and leaves pixels as they are.
        GLDevice_Init(device, device->released);
        return;
    }
    device->pixels = static_cast<uint8_t*>(Mem_Free(device->pixels));
    // A size past the limits leaves the software device without a new buffer, and
    // Device_CopyToBitmap then copies nothing.
    if (!FitsSoftwareSurface(device->width, device->height)) return;
    // Allocates width*height*4 zeroed bytes with rows packed and no padding. For example, 320x240
    // gives 307200 bytes.
    device->pixels = static_cast<uint8_t*>(
        Mem_Calloc(static_cast<uint64_t>(device->width * device->height), 4));
}

void Device_Resize(GfxDevice* device, int64_t width, int64_t height) {
    // Resizing to the same size does nothing and keeps the clip and colours. A real change
    // rebuilds the surface and resets both.
    if (!device || (device->width == width && device->height == height)) return;
    if (width < 0 || height < 0) return;
    device->width = width;
    device->height = height;
    Device_AllocSurface(device);
    ResetState(device);
}

void Device_Free(GfxDevice* device) {
    if (!device) return;
    // A GL device not yet released is released through GLDevice_Init with 1. A software device
    // only has the flag set.
    if (!device->released) {
        if (device->mode == kDeviceModeGL) {
            GLDevice_Init(device, 1);
        } else {
            device->released = 1;
        }
    }
    Mem_Free(device->pixels);
    Mem_Free(device);
}

int Device_GetMode(const GfxDevice* device) { return device ? device->mode : 0; }

int Device_SetOption(GfxDevice* device, int transparent) {
    // Answers 1 only when the stored byte changes. The comparison uses the byte, so 256 matches a
    // stored 0.
    if (!device || device->transparent == static_cast<uint8_t>(transparent)) return 0;
    device->transparent = static_cast<uint8_t>(transparent);
    return 1;
}

int Device_GetOption(const GfxDevice* device) { return device ? device->transparent : 0; }

int Device_GetRenderMode() { return 2; }

void Device_SetOffset(GfxDevice* device, int64_t x, int64_t y) {
    if (!device) return;
    device->originX = x;
    device->originY = y;
}

int Device_GetOffset(const GfxDevice* device, int64_t* x, int64_t* y) {
    if (!device) return 0;
    if (x) *x = device->originX;
    if (y) *y = device->originY;
    return 1;
}

void Device_SetClipRect(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h) {
    if (!device) return;
    Device_SetClipRectRaw(device, x, y, w, h);
    // The clip is in surface coordinates; the part that overlaps the surface is kept and the rest
    // is cut off. For example, on 320x240, (-10, 200, 50, 100) becomes (0, 200, 40, 40).
    if (x + w > 0 && x < device->width && y + h > 0 && y < device->height) {
        int64_t left = x > 0 ? x : 0;
        int64_t top = y > 0 ? y : 0;
        int64_t right = x + w < device->width ? x + w : device->width;
        int64_t bottom = y + h < device->height ? y + h : device->height;
        device->clipX = left;
        device->clipY = top;
        // A negative size given by the caller leaves an empty clip, never a
        // negative one.
        device->clipW = right > left ? right - left : 0;
        device->clipH = bottom > top ? bottom - top : 0;
    } else {
        // With no overlap at all, the clip becomes a zero rectangle at the corner, and the GL
        // scissor follows it.
        device->clipX = device->clipY = device->clipW = device->clipH = 0;
    }
    UpdateScissor(device);
}

void Device_ResetClipRect(GfxDevice* device) {
    if (!device) return;
    // Unlike ResetState, this also moves the GL scissor.
    Device_SetClipRectRaw(device, 0, 0, device->width, device->height);
    UpdateScissor(device);
}

void Device_SetClipRectRaw(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h) {
    if (!device) return;
    // Stores the values exactly as given, with no clamping and no scissor update.
    device->clipX = x;
    device->clipY = y;
    device->clipW = w;
    device->clipH = h;
}

int Device_GetClipRect(const GfxDevice* device, int64_t* x, int64_t* y, int64_t* w, int64_t* h) {
    if (!device) return 0;
    if (x) *x = device->clipX;
    if (y) *y = device->clipY;
    if (w) *w = device->clipW;
    if (h) *h = device->clipH;
    return 1;
}

PlatformFont* Device_SetFont(GfxDevice* device, PlatformFont* font) {
    if (!device) return nullptr;
    PlatformFont* previous = device->font;
    device->font = font;
    return previous;
}

PlatformFont* Device_GetFont(const GfxDevice* device) { return device ? device->font : nullptr; }

void Device_SetPenColor(GfxDevice* device, uint32_t argb) {
    if (device) device->penColor = OpaqueIfNoAlpha(argb);
}

void Device_SetTextColor(GfxDevice* device, uint32_t argb) {
    if (device) device->textColor = OpaqueIfNoAlpha(argb);
}

uint32_t Device_GetPenColor(const GfxDevice* device) { return device ? device->penColor : 0; }
uint32_t Device_GetTextColor(const GfxDevice* device) { return device ? device->textColor : 0; }

void Device_SetTransformParams(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h,
                               float factor) {
    if (!device) return;
    // Stored as given, with no checks.
    device->bendX = x;
    device->bendY = y;
    device->bendW = w;
    device->bendH = h;
    device->bendFactor = factor;
}

// A paint's bracket and the flip hand the picture to the shell: GL quads
// still queued are drawn first.
void* Device_BeginPaint(GfxDevice* device, const Rect* area) {
    GLDevice_FlushQuads();
    return ObjC().BeginPaint(device, area);
}

void Device_EndPaint(GfxDevice* device, const Rect* area) {
    GLDevice_FlushQuads();
    ObjC().EndPaint(device, area);
}

void Device_FlushRect(GfxDevice* device, int64_t x, int64_t y, int64_t w, int64_t h) {
    // Queued GL quads are flushed even when there is no device.
    GLDevice_FlushQuads();
    if (!device) return;
    // The flipped area is the request cut to the clip. For example, clip (0,0,320,240) and request
    // (300,-10,50,50) flip (300,0,20,40).
    int64_t left = x > device->clipX ? x : device->clipX;
    int64_t top = y > device->clipY ? y : device->clipY;
    int64_t right = x + w < device->clipX + device->clipW ? x + w : device->clipX + device->clipW;
    int64_t bottom = y + h < device->clipY + device->clipH ? y + h : device->clipY + device->clipH;
    if (right - left >= 1 && bottom - top >= 1) ObjC().Flip(left, top, right - left, bottom - top);
}

Bitmap* Bitmap_Create(const GfxDevice* device, int64_t width, int64_t height) {
    if (!device || width <= 0 || height <= 0) return nullptr;
    if (device->mode != kDeviceModeGL) {
        Bitmap* bitmap = Bitmap_CreateWithDepth(width, height, 32);
        // Every byte is set to 0xFF, so each 32-bit pixel starts as opaque white.
        if (bitmap) Mem_Set(bitmap->pixels, 0xFF, static_cast<uint64_t>(width * height * 4));
        return bitmap;
    }
    // A GL surface bitmap carries only its size; its content will live in a
    // texture. It still keeps to the bitmap limits, since a read-back may
    // give it rows.
    if (!FitsSoftwareSurface(width, height)) return nullptr;
    // Charged by its texture, as any picture is.
    auto* bitmap = static_cast<Bitmap*>(Mem_CallocUncharged(1, sizeof(Bitmap)));
    if (!bitmap) return nullptr;
    // pixels stays null from the zeroed allocation.
    bitmap->width = width;
    bitmap->height = height;
    bitmap->depth = 32;
    bitmap->hasAlpha = 1;
    return bitmap;
}

// Answers whatever Bitmap_Destroy answers.
Bitmap* Bitmap_Free(Bitmap* bitmap) { return Bitmap_Destroy(bitmap); }

void Device_CopyToBitmap(GfxDevice* device, Bitmap* bitmap, int32_t dx, int32_t dy, int32_t sx,
                         int32_t sy, int32_t w, int32_t h, int flip) {
    if (!device || !bitmap) return;
    int64_t x = dx, y = dy, srcX = sx, srcY = sy;
    int64_t width = w, height = h;
    // A zero width or height means up to the device edge. For example, sx 300 on a 320-wide device
    // gives a width of 20.
    if (width == 0 || width > device->width - srcX) width = device->width - srcX;
    if (height == 0 || height > device->height - srcY) height = device->height - srcY;
    // Held inside the device at the source and inside the bitmap at the
    // destination, negative positions included.
    Soft_ClipRunStart(&srcX, &x, &width);
    Soft_ClipRunStart(&x, &srcX, &width);
    Soft_ClipRunStart(&srcY, &y, &height);
    Soft_ClipRunStart(&y, &srcY, &height);
    // After the start clipping, the run is cut to the room left in both the bitmap and the device,
    // and an empty result copies nothing.
    if (width > bitmap->width - x) width = bitmap->width - x;
    if (height > bitmap->height - y) height = bitmap->height - y;
    if (width > device->width - srcX) width = device->width - srcX;
    if (height > device->height - srcY) height = device->height - srcY;
    if (width <= 0 || height <= 0) return;
    if (device->mode == kDeviceModeGL) {
        GLDevice_CopyToBitmap(device, bitmap, x, y, srcX, srcY, width, height, flip);
        return;
    }
    // A software copy needs both buffers and a 32-bit bitmap; otherwise nothing is copied.
    if (!device->pixels || !bitmap->pixels || bitmap->depth != 32) return;
    int64_t stride = Bitmap_Stride(bitmap);
    // Device rows are width*4 bytes apart, and bitmap rows are Bitmap_Stride apart.
    for (int64_t row = 0; row < height; ++row) {
        std::memcpy(bitmap->pixels + (y + row) * stride + x * 4,
                    device->pixels + ((srcY + row) * device->width + srcX) * 4,
                    static_cast<size_t>(width) * 4);
    }
}

void GLDevice_UploadTexture(GfxDevice*, Bitmap* bitmap) {
    // A texture is made only when the bitmap has none yet. The device argument is not read.
    if (bitmap && !bitmap->textureId) GLDevice_MakeTexture(bitmap);
}

// Answers its argument unchanged.
void* Device_DrawSurfaceFrame(void* frame) { return frame; }
