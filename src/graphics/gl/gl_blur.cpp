// The GL blur: the software rasteriser's Gaussian on the pixels read back
// from the surface, drawn back over the region.
#include <GLES/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/bitmap/bitmap_effects.h"
#include "graphics/gl/gl_device.h"
#include "graphics/gl/gl_quad_batch.h"
#include "graphics/gl/gl_state.h"

namespace {
int64_t SaturatedEnd(int64_t start, int64_t length) {
    int64_t end = 0;
    if (__builtin_add_overflow(start, length, &end)) return INT64_MAX;
    return end;
}
}  // namespace

void GLDevice_BlurRect(int64_t x, int64_t y, int64_t w, int64_t h, int64_t radius,
                       int64_t strength) {
    if (w <= 0 || h <= 0 || radius <= 0) return;
    if (radius > 4) radius = 4;
    if (strength < 0) strength = 0;
    if (strength > 100) strength = 100;
    // Quads still batched are part of the picture being read.
    GLDevice_FlushQuads();
    GLStateCache* cache = GLDevice_StateCache();
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Only what lies on the surface can be copied: the driver is not asked
    // for pixels outside it, nor for a texture larger than the surface.
    const int64_t left = std::max<int64_t>(x, viewport[0]);
    const int64_t bottom = std::max<int64_t>(y, viewport[1]);
    const int64_t right = std::min<int64_t>(SaturatedEnd(x, w), int64_t{viewport[0]} + viewport[2]);
    const int64_t top = std::min<int64_t>(SaturatedEnd(y, h), int64_t{viewport[1]} + viewport[3]);
    if (right <= left || top <= bottom) return;
    x = left;
    y = bottom;
    w = right - left;
    h = top - bottom;

    // The same Gaussian as the software rasteriser's, on the same pixels:
    // the region and the pixels within the kernel's reach around it are
    // read back, the region blurred in memory (each pixel from its
    // neighbours along the row and column, as there) and written back
    // without blending. Rows come bottom-up, which a symmetric kernel does
    // not mind.
    static const int kHalf[4] = {3, 5, 7, 9};
    static const double kSigma[4] = {1.5, 2.35, 3.2, 4.05};
    uint16_t taps[2 * kBlurPadding + 1];
    const int half = Blur_BuildKernel(static_cast<double>(strength) / 100.0, kSigma[radius - 1],
                                      kHalf[radius - 1], taps);
    // No tap reaches further than half from the region, and beyond the
    // surface the pixels count as black as beyond an image: the rest of the
    // surface is not read.
    const int64_t reach = half > 0 ? half : 0;
    const int64_t readLeft = std::max<int64_t>(left - reach, viewport[0]);
    const int64_t readBottom = std::max<int64_t>(bottom - reach, viewport[1]);
    const int64_t readRight = std::min<int64_t>(right + reach, int64_t{viewport[0]} + viewport[2]);
    const int64_t readTop = std::min<int64_t>(top + reach, int64_t{viewport[1]} + viewport[3]);
    const int64_t rw = readRight - readLeft, rh = readTop - readBottom;
    std::vector<uint8_t> surface(static_cast<size_t>(rw * rh * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(static_cast<GLint>(readLeft), static_cast<GLint>(readBottom),
                 static_cast<GLsizei>(rw), static_cast<GLsizei>(rh), GL_RGBA, GL_UNSIGNED_BYTE,
                 surface.data());
    const int64_t x0 = x - readLeft, y0 = y - readBottom;
    if (!Blur_Separable(surface.data(), rw, rh, rw * 4, x0, y0, x0 + w, y0 + h, taps, half)) return;
    std::vector<uint8_t> region(static_cast<size_t>(w * h * 4));
    for (int64_t row = 0; row < h; ++row) {
        std::memcpy(region.data() + row * w * 4, surface.data() + ((y0 + row) * rw + x0) * 4,
                    static_cast<size_t>(w * 4));
    }

    GLDevice_UseTexturing(true);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    GLDevice_BindTexture(cache, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, region.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // The region in the y-down device coordinates; its top edge takes the
    // last (topmost) row of the bottom-up copy.
    const float drawLeft = static_cast<float>(x);
    const float drawTop = static_cast<float>(viewport[3] - y - h);
    const float drawRight = drawLeft + static_cast<float>(w);
    const float drawBottom = drawTop + static_cast<float>(h);
    const float vertices[] = {drawLeft, drawTop,    drawRight, drawTop,
                              drawLeft, drawBottom, drawRight, drawBottom};
    const float texCoords[] = {0, 1, 1, 1, 0, 0, 1, 0};
    GLDevice_SetBlend(0);
    GLDevice_SetWhite();
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    GLDevice_SetBlend(1);
    GLDevice_BindTexture(cache, 0);
    glDeleteTextures(1, &texture);
}
