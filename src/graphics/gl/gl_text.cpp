// Text on a GL device: a string drawn from the text-texture cache, flat or
// bent over the device's half cylinder.
#include <GLES/gl.h>

#include <cmath>
#include <vector>

#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_device.h"
#include "graphics/gl/gl_quad_batch.h"
#include "graphics/gl/gl_state.h"
#include "graphics/gl/text_texture_cache.h"

namespace {

constexpr float kPi = 3.14159265358979f;

bool Bending(const GfxDevice* device) { return device && device->bendW >= 1 && device->bendH > 0; }

int32_t MaxTextureSize() {
    GLStateCache* cache = GLDevice_StateCache();
    if (cache->maxTextureSize == 0) {
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        cache->maxTextureSize = size;
    }
    return cache->maxTextureSize;
}

int64_t ClipRight(const GfxDevice* d) { return d ? d->clipX + d->clipW : INT64_MAX; }

// The text's quad, queued with its colour.
void QueueFlat(const TextTextureEntry& e, int64_t x, int64_t y, uint32_t color) {
    const float l = static_cast<float>(x), t = static_cast<float>(y);
    const float r = l + e.textWidth, b = t + e.textHeight;
    const float u = e.textureWidth ? static_cast<float>(e.textWidth) / e.textureWidth : 1.0f;
    const float v = e.textureHeight ? static_cast<float>(e.textHeight) / e.textureHeight : 1.0f;
    const float vertices[] = {l, t, r, t, l, b, r, b};
    const float texCoords[] = {0, 0, u, 0, 0, v, u, v};
    const GLQuadState state{e.texture, GL_NEAREST, kGLQuadArgb, color, 0, 0};
    GLDevice_QueueQuad(state, vertices, texCoords);
}

// The text laid on a horizontal half cylinder of radius rho around the
// bend rectangle's middle line, rows squeezed towards its centre the
// further they are from that line. Answers false when the text is not
// where it would bend (it is then drawn flat).
bool DrawBent(const TextTextureEntry& e, const GfxDevice* d, int64_t x, int64_t y) {
    const int64_t rho = d->bendH / 2;
    if (rho <= 0) return false;
    const int64_t cy = d->bendY + rho;
    const int64_t q = static_cast<int64_t>(static_cast<float>(rho) * kPi / 2);
    const int64_t cx = d->bendX + d->bendW / 2;
    const int64_t textRight = x + e.textWidth, textBottom = y + e.textHeight;
    if (!(d->bendX < textRight && x < cx + d->bendW / 2)) return false;
    if (!(y < cy + q && textBottom > cy - q)) return false;
    if (e.textHeight == 0) return true;

    const float frho = static_cast<float>(rho);
    const float factor = d->bendFactor;
    const float u = e.textureWidth ? static_cast<float>(e.textWidth) / e.textureWidth : 1.0f;
    const float vmax = e.textureHeight ? static_cast<float>(e.textHeight) / e.textureHeight : 1.0f;
    const int64_t slice = e.textHeight >= 64 ? e.textHeight / 16 + 1 : 4;
    std::vector<float> vertices, texCoords;
    auto addRow = [&](float screenY, float offset) {
        const float k = 1.0f - (1.0f - factor) * std::fabs(screenY - static_cast<float>(cy)) / frho;
        const float fcx = static_cast<float>(cx);
        const float left = fcx + (static_cast<float>(x) - fcx) * k;
        const float right = fcx + (static_cast<float>(textRight) - fcx) * k;
        const float v = offset / static_cast<float>(e.textHeight) * vmax;
        vertices.insert(vertices.end(), {left, screenY, right, screenY});
        texCoords.insert(texCoords.end(), {0, v, u, v});
    };
    // Start where the text enters the unrolled band.
    int64_t t = (cy - q) - y;
    if (t < 0) t = 0;
    const float end = frho * kPi / 2;
    for (;; t += slice) {
        if (t > e.textHeight) t = e.textHeight;
        const float s = static_cast<float>(y + t - cy);
        if (s >= end) {
            addRow(static_cast<float>(cy + rho), static_cast<float>(cy + q - y));
            break;
        }
        addRow(static_cast<float>(cy) + frho * std::sin(s / frho), static_cast<float>(t));
        if (t == e.textHeight) break;
    }
    if (vertices.size() < 8) return true;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(vertices.size() / 2));
    return true;
}

}  // namespace

void GLDevice_DrawTextTexture(int64_t x, int64_t y, const WChar* text, int64_t length,
                              uint32_t color, PlatformFont* font, GfxDevice* device,
                              int64_t extraWidth) {
    // What shows of a large picture is drawn in parts no wider than a
    // texture, from the left edge of what shows on.
    int64_t from = INT64_MIN;
    for (;;) {
        const int index = GLDevice_GetShownTextTexture(x, y, text, length, color, font, device,
                                                       extraWidth, from);
        if (index < 0) return;
        const TextTextureEntry& e = GLDevice_TextCache()->entries[index];
        if (e.textWidth == 0 || e.textHeight == 0) return;  // the shell gave no image
        // A part lies where it is in the text's picture.
        const int64_t left = x + e.partX, top = y + e.partY;
        if (Bending(device)) {
            GLDevice_FlushQuads();
            GLDevice_UseTexturing(true);
            GLDevice_BindTexture(GLDevice_StateCache(), e.texture);
            // The coverage is the alpha of an alpha texture; the colour is the text's.
            GLDevice_SetColorArgb(color);
            const bool bent = DrawBent(e, device, left, top);
            GLDevice_SetWhite();
            if (bent) return;
        }
        // Flat text is queued: labels showing the same text in the same
        // colour one after another are drawn together.
        QueueFlat(e, left, top, color);
        const int64_t next = left + e.textWidth;
        if (!e.part || next <= from || next >= ClipRight(device)) return;
        from = next;
    }
}

void GLDevice_DrawText(int64_t x, int64_t y, const WChar* text, int64_t length, uint32_t color,
                       PlatformFont* font, GfxDevice* device, int64_t extraWidth) {
    if (!text || length <= 0) return;
    MaxTextureSize();
    // One picture of the whole text, as the software device draws it: a
    // glyph reaching over its neighbours (a mark over two letters, a
    // kerned pair) shows whole wherever it lies. Of a large picture only
    // the part that shows is made.
    if (x <= ClipRight(device))
        GLDevice_DrawTextTexture(x, y, text, length, color, font, device, extraWidth);
}

void GLDevice_PrepareText(int64_t x, const WChar* text, int64_t length, uint32_t color,
                          PlatformFont* font, GfxDevice* device, int64_t extraWidth) {
    if (!text || length <= 0) return;
    MaxTextureSize();
    if (x <= ClipRight(device))
        GLDevice_PrepareTextTexture(text, length, color, font, device, extraWidth);
}
