#include "graphics/gl/gl_texture.h"

#include <GLES/gl.h>

#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_device.h"
#include "graphics/gl/gl_ext.h"
#include "graphics/gl/gl_quad_batch.h"
#include "graphics/gl/gl_state.h"
#include "platform/base/mem.h"

namespace {

void DrainErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

void ForgetIfBound(uint32_t texture) {
    GLStateCache* cache = GLDevice_StateCache();
    if (texture && cache->boundTexture == texture) cache->boundTexture = 0;
}

void DeleteTextureOf(Bitmap* bitmap) {
    GLuint name = bitmap->textureId;
    if (name) {
        glDeleteTextures(1, &name);
        ForgetIfBound(name);
    }
    bitmap->textureId = 0;
    bitmap->textureWidth = 0;
    bitmap->textureHeight = 0;
    Bitmap_ReturnTextureCharge(bitmap);
}

// Reads the GL window region (x, y, w, h) and writes it into the bitmap's
// rows at column dx: the band's bottom row goes to row firstRow and upwards
// rows follow in the direction `step` (+1: bottom row first, -1: top row
// first). Reading goes through a scratch buffer of the region's own width,
// since GL ES packs rows without a row length of its own.
void ReadBand(Bitmap* bitmap, int64_t x, int64_t y, int64_t w, int64_t h, int64_t dx,
              int64_t firstRow, int64_t step) {
    if (!bitmap->pixels || w <= 0 || h <= 0) return;
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    MemPtr<uint8_t> scratch(static_cast<uint8_t*>(Mem_Alloc(rowBytes * static_cast<size_t>(h))));
    if (!scratch) return;
    glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w),
                 static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE, scratch.get());
    const int64_t stride = Bitmap_Stride(bitmap);
    const int64_t copyWidth = dx < 0 ? 0 : (w < bitmap->width - dx ? w : bitmap->width - dx);
    if (copyWidth <= 0) return;
    for (int64_t r = 0; r < h; ++r) {
        int64_t row = firstRow + r * step;
        if (row < 0 || row >= bitmap->height) continue;
        memcpy(bitmap->pixels + row * stride + dx * 4, scratch.get() + r * rowBytes,
               static_cast<size_t>(copyWidth) * 4);
    }
}

// Pixel rows for a bitmap that has none (a GL surface bitmap), filled with
// 0xFF bytes as a software surface bitmap starts.
bool EnsurePixels(Bitmap* bitmap) {
    if (bitmap->pixels) return true;
    int64_t stride = Bitmap_Stride(bitmap);
    if (stride <= 0 || bitmap->height <= 0) return false;
    // Rows read back for a page count against its ceiling as a decoded
    // picture's do.
    if (!Bitmap_ChargePlanes(bitmap)) return false;
    auto* rows =
        static_cast<uint8_t*>(Mem_AllocUncharged(static_cast<uint64_t>(stride * bitmap->height)));
    if (!rows) return false;
    memset(rows, 0xFF, static_cast<size_t>(stride * bitmap->height));
    bitmap->pixels = rows;
    return true;
}

// Clears a texture that rendering goes into. An opaque surface draws with
// alpha writes off, so its texture's alpha would stay as cleared: it is made
// opaque here, or the picture would vanish when drawn with blending.
void ClearTarget() {
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    if (mask[3]) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    GLfloat clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glColorMask(mask[0], mask[1], mask[2], GL_TRUE);
    glClearColor(clear[0], clear[1], clear[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
}

}  // namespace

void GLDevice_MakeTexture(Bitmap* bitmap) {
    if (!bitmap || bitmap->textureId || !bitmap->pixels || bitmap->depth != 32) return;
    GLDevice_FlushQuads();
    const int64_t w = bitmap->width > 0 ? bitmap->width : 0;
    const int64_t h = bitmap->height > 0 ? bitmap->height : 0;
    const bool powerOfTwo = GLDevice_NeedsPowerOfTwo() != 0;
    // Charged before GL allocates it; a texture that does not fit is not
    // made, and the picture draws as missing.
    if (!Bitmap_ChargeTexture(bitmap, powerOfTwo ? GLDevice_PowerOfTwoAtLeast(w) : w,
                              powerOfTwo ? GLDevice_PowerOfTwoAtLeast(h) : h)) {
        return;
    }
    GLStateCache* cache = GLDevice_StateCache();
    GLuint name = 0;
    glGenTextures(1, &name);
    bitmap->textureId = name;
    GLDevice_BindTexture(cache, name);
    if (!powerOfTwo) {
        bitmap->textureWidth = static_cast<uint16_t>(w);
        bitmap->textureHeight = static_cast<uint16_t>(h);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, bitmap->pixels);
        return;
    }
    const uint16_t tw = GLDevice_PowerOfTwoAtLeast(w);
    const uint16_t th = GLDevice_PowerOfTwoAtLeast(h);
    bitmap->textureWidth = tw;
    bitmap->textureHeight = th;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (w == 0 || h == 0) return;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                    GL_RGBA, GL_UNSIGNED_BYTE, bitmap->pixels);
    // One repeated column and row beyond the image, so linear filtering at
    // its right and bottom edges does not pull in undefined texels.
    const int64_t stride = Bitmap_Stride(bitmap);
    if (w < tw) {
        MemPtr<uint32_t> column(static_cast<uint32_t*>(Mem_Alloc(static_cast<uint64_t>(h) * 4)));
        if (column) {
            for (int64_t r = 0; r < h; ++r) {
                memcpy(column.get() + r, bitmap->pixels + r * stride + (w - 1) * 4, 4);
            }
            glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(w), 0, 1, static_cast<GLsizei>(h),
                            GL_RGBA, GL_UNSIGNED_BYTE, column.get());
        }
    }
    if (h < th) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(h), static_cast<GLsizei>(w), 1,
                        GL_RGBA, GL_UNSIGNED_BYTE, bitmap->pixels + (h - 1) * stride);
    }
}

void GLDevice_DeleteTexture(Bitmap* bitmap) {
    if (!bitmap) return;
    GLDevice_FlushQuads();
    DeleteTextureOf(bitmap);
}

uint32_t GLDevice_GetPixel(int64_t x, int64_t y) {
    GLDevice_FlushQuads();
    uint8_t px[4] = {0, 0, 0, 0};
    glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return static_cast<uint32_t>(px[0]) | static_cast<uint32_t>(px[1]) << 8 |
           static_cast<uint32_t>(px[2]) << 16 | static_cast<uint32_t>(px[3]) << 24;
}

uint32_t GLDevice_BeginRenderToTexture(Bitmap* bitmap) {
    GLDevice_FlushQuads();
    if (!bitmap) return 0;
    const int support = GLDevice_RenderToTextureSupport();
    if (support != 1 || GLDevice_NeedsPowerOfTwo()) return 0;
    const GLExtensions& ext = GL_Ext();
    if (!ext.genFramebuffers || !ext.framebufferTexture2D) return 0;
    // The texture is given the bitmap's size: charged first, and a texture
    // that does not fit is not rendered into.
    if (!Bitmap_ChargeTexture(bitmap, bitmap->width, bitmap->height)) return 0;
    GLStateCache* cache = GLDevice_StateCache();
    GLDevice_UseTexturing(true);
    GLuint framebuffer = 0;
    ext.genFramebuffers(1, &framebuffer);
    ext.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    if (!bitmap->textureId) {
        GLuint name = 0;
        glGenTextures(1, &name);
        bitmap->textureId = name;
    }
    bitmap->textureWidth = static_cast<uint16_t>(bitmap->width);
    bitmap->textureHeight = static_cast<uint16_t>(bitmap->height);
    GLDevice_BindTexture(cache, bitmap->textureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(bitmap->width),
                 static_cast<GLsizei>(bitmap->height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    ext.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D,
                             bitmap->textureId, 0);
    GLDevice_BindTexture(cache, 0);
    if (ext.checkFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES) {
        ClearTarget();
        return framebuffer;
    }
    ext.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 0, 0);
    ext.bindFramebuffer(GL_FRAMEBUFFER_OES, cache->defaultFramebuffer);
    ext.deleteFramebuffers(1, &framebuffer);
    DeleteTextureOf(bitmap);
    return 0;
}

void GLDevice_EndRenderToTexture(Bitmap* bitmap, uint32_t framebuffer) {
    GLDevice_FlushQuads();
    if (!framebuffer) return;
    const GLExtensions& ext = GL_Ext();
    if (bitmap) bitmap->bottomUp = 1;
    ext.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 0, 0);
    ext.bindFramebuffer(GL_FRAMEBUFFER_OES, GLDevice_StateCache()->defaultFramebuffer);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLuint name = framebuffer;
    ext.deleteFramebuffers(1, &name);
}

void GLDevice_CopyScreenToTexture(Bitmap* bitmap, int64_t x, int64_t y, int64_t width,
                                  int64_t height) {
    GLDevice_FlushQuads();
    if (!bitmap || bitmap->depth != 32 || width <= 0 || height <= 0) return;
    GLStateCache* cache = GLDevice_StateCache();
    // The copy gives the texture the region's size: charged first. A copy
    // that does not fit leaves the bitmap without a texture.
    if (!Bitmap_ChargeTexture(bitmap, width, height)) {
        DeleteTextureOf(bitmap);
        return;
    }
    bitmap->bottomUp = 1;
    glDisable(GL_SCISSOR_TEST);
    if (!bitmap->textureId) {
        GLuint name = 0;
        glGenTextures(1, &name);
        bitmap->textureId = name;
    }
    bitmap->textureWidth = static_cast<uint16_t>(width);
    bitmap->textureHeight = static_cast<uint16_t>(height);
    GLDevice_BindTexture(cache, bitmap->textureId);
    // Errors of earlier calls must not be taken for this copy's answer.
    DrainErrors();
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLint>(x), static_cast<GLint>(y),
                     static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0);
    GLenum error = glGetError();
    if (error == GL_INVALID_OPERATION) {
        DeleteTextureOf(bitmap);
        bitmap->bottomUp = 0;
    } else if (error == GL_INVALID_VALUE) {
        const uint16_t tw = GLDevice_PowerOfTwoAtLeast(width);
        const uint16_t th = GLDevice_PowerOfTwoAtLeast(height);
        if (!Bitmap_ChargeTexture(bitmap, tw, th)) {
            DeleteTextureOf(bitmap);
            bitmap->bottomUp = 0;
            glEnable(GL_SCISSOR_TEST);
            return;
        }
        bitmap->textureWidth = tw;
        bitmap->textureHeight = th;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bitmap->textureWidth, bitmap->textureHeight, 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLint>(x), static_cast<GLint>(y),
                            static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    }
    glEnable(GL_SCISSOR_TEST);
}

void GLDevice_ReadPixels(Bitmap* bitmap, int64_t x, int64_t y, int64_t width, int64_t height) {
    GLDevice_FlushQuads();
    if (!bitmap || bitmap->depth != 32 || width <= 0 || height <= 0) return;
    bitmap->bottomUp = 1;
    ReadBand(bitmap, x, y, width, height, 0, 0, 1);
}

void GLDevice_CopyToBitmap(GfxDevice* device, Bitmap* bitmap, int64_t dx, int64_t dy, int64_t sx,
                           int64_t sy, int64_t w, int64_t h, int flip) {
    GLDevice_FlushQuads();
    if (!device || !bitmap || w <= 0 || h <= 0 || bitmap->depth != 32) return;
    // The band's bottom row in GL window rows.
    const int64_t glY = device->height - (sy + h);
    if (flip) {
        if (!EnsurePixels(bitmap)) return;
        // Written top row first straight away: the band's bottom row lands
        // on the last row of the destination band.
        bitmap->bottomUp = 1;
        ReadBand(bitmap, sx, glY, w, h, dx, dy + h - 1, -1);
        return;
    }
    if (bitmap->width == device->width && bitmap->height == device->height) {
        GLDevice_CopyScreenToTexture(bitmap, sx, glY, w, h);
    }
    if (bitmap->textureId) return;
    if (!EnsurePixels(bitmap)) return;
    bitmap->bottomUp = 1;
    ReadBand(bitmap, sx, glY, w, h, dx, dy, 1);
}
