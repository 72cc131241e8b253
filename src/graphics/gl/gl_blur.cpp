// The GL blur: the region copied into a texture and drawn back over itself
// many times, slightly shifted and faint, which softens it.
#include <GLES/gl.h>

#include <algorithm>
#include <cstdint>

#include "graphics/gl/gl_device.h"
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

    GLDevice_UseTexturing(true);
    GLuint copy = 0;
    glGenTextures(1, &copy);
    GLDevice_BindTexture(cache, copy);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLint>(x), static_cast<GLint>(y),
                     static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

    // The region in the y-down device coordinates.
    const float drawLeft = static_cast<float>(x);
    const float drawTop = static_cast<float>(viewport[3] - y - h);
    const float drawRight = drawLeft + static_cast<float>(w);
    const float drawBottom = drawTop + static_cast<float>(h);
    const float vertices[] = {drawLeft, drawTop,    drawRight, drawTop,
                              drawLeft, drawBottom, drawRight, drawBottom};
    const float s = static_cast<float>(strength) / 100.0f;
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    for (int64_t k = 2 * radius; k >= 1; --k) {
        const float alpha = (1.0f - 1.0f / static_cast<float>(k)) / 2.0f;
        GLDevice_SetColor(cache, s, s, s, alpha);
        for (int64_t i = 0; i < k; ++i) {
            for (int64_t j = 0; j < k; ++j) {
                const float du = (static_cast<float>(i + k) - 0.5f) / static_cast<float>(w);
                const float dv = (static_cast<float>(j + k) - 0.5f) / static_cast<float>(h);
                // The copy holds GL rows bottom-up: the top edge takes its top row.
                const float texCoords[] = {du, 1 + dv, 1 + du, 1 + dv, du, dv, 1 + du, dv};
                glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            }
        }
    }
    GLDevice_SetWhite();
    GLDevice_BindTexture(cache, 0);
    glDeleteTextures(1, &copy);
}
