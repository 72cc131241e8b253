// The views over the engine's picture drawn by the window: one texture per
// view, uploaded again only when its picture changes.
#include <GLES/gl.h>

#include <map>
#include <vector>

#include "graphics/gl/gl_quad_batch.h"
#include "shell/window/overlay_views.h"

namespace {

struct ViewTexture {
    GLuint name = 0;
    int width = 0;  // texture size, powers of two
    int height = 0;
    uint64_t serial = 0;
    bool filled = false;
};

std::map<const OverlayView*, ViewTexture>& Textures() {
    static std::map<const OverlayView*, ViewTexture> textures;
    return textures;
}

int PowerOfTwo(int v) {
    int p = 1;
    while (p < v && p < (1 << 14)) p <<= 1;
    return p;
}

// Makes the texture hold the picture; false when it cannot.
bool Upload(ViewTexture* t, const OverlayPicture& picture) {
    const int w = PowerOfTwo(picture.width), h = PowerOfTwo(picture.height);
    if (w < picture.width || h < picture.height) return false;
    if (!t->name) glGenTextures(1, &t->name);
    glBindTexture(GL_TEXTURE_2D, t->name);
    if (t->width != w || t->height != h) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        t->width = w;
        t->height = h;
        t->filled = false;
    }
    if (!t->filled || t->serial != picture.serial) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA,
                        GL_UNSIGNED_BYTE, picture.rgba);
        t->serial = picture.serial;
        t->filled = true;
    }
    return true;
}

// Canvas pixels to the viewport's -1..1 (y upwards).
float NdcX(double x, int canvasWidth) {
    return static_cast<float>(-1 + 2 * x / canvasWidth);
}
float NdcY(double y, int canvasHeight) {
    return static_cast<float>(1 - 2 * y / canvasHeight);
}

void DrawQuad(const float* corners, const float* texels) {
    glVertexPointer(2, GL_FLOAT, 0, corners);
    glTexCoordPointer(2, GL_FLOAT, 0, texels);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void DrawOne(const OverlayView* view, const OverlayFrame& frame, const OverlayPicture& picture,
             int canvasWidth, int canvasHeight) {
    ViewTexture& t = Textures()[view];
    if (!picture.rgba || picture.width <= 0 || picture.height <= 0 || !Upload(&t, picture)) return;
    const double left = frame.x, top = frame.y;
    const float fx0 = NdcX(left, canvasWidth), fx1 = NdcX(left + frame.width, canvasWidth);
    const float fy0 = NdcY(top, canvasHeight), fy1 = NdcY(top + frame.height, canvasHeight);
    glDisable(GL_TEXTURE_2D);
    if (picture.fit == OverlayFit::kAspectFit) {
        // The bars: the whole frame black first.
        const float corners[] = {fx0, fy1, fx1, fy1, fx0, fy0, fx1, fy0};
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glColor4f(0, 0, 0, 1);
        glVertexPointer(2, GL_FLOAT, 0, corners);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glColor4f(1, 1, 1, 1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    const OverlayPlacement place = Overlay_Place(frame, picture);
    const float x0 = NdcX(left + place.x, canvasWidth);
    const float x1 = NdcX(left + place.x + place.width, canvasWidth);
    const float y0 = NdcY(top + place.y, canvasHeight);
    const float y1 = NdcY(top + place.y + place.height, canvasHeight);
    const float s = static_cast<float>(picture.width) / t.width;
    const float r = static_cast<float>(picture.height) / t.height;
    // Corners: bottom left, bottom right, top left, top right; texture rows
    // are top first, so the top edge is texel row 0.
    const float corners[] = {x0, y1, x1, y1, x0, y0, x1, y0};
    const float straight[] = {0, r, s, r, 0, 0, s, 0};
    // Turned a quarter clockwise: the picture's left column runs along the top.
    const float turned[] = {s, r, s, 0, 0, r, 0, 0};
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, t.name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    if (!picture.opaque) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    DrawQuad(corners, picture.turned ? turned : straight);
    glDisable(GL_BLEND);
}

}  // namespace

void OverlayViews_DrawGL(int canvasWidth, int canvasHeight) {
    if (canvasWidth <= 0 || canvasHeight <= 0) return;
    GLDevice_FlushQuads();  // the views go over all the engine drew
    // The views are opaque: drawn without blending over the engine's picture.
    glDisable(GL_BLEND);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    // Views known last time but gone now give back their textures.
    std::map<const OverlayView*, ViewTexture>& textures = Textures();
    std::vector<const OverlayView*> seen;
    OverlayViews_ForEachShown(
        [&](OverlayView* view, const OverlayFrame& frame, const OverlayPicture& picture) {
            seen.push_back(view);
            DrawOne(view, frame, picture, canvasWidth, canvasHeight);
        });
    for (auto it = textures.begin(); it != textures.end();) {
        bool kept = false;
        for (const OverlayView* v : seen) kept = kept || v == it->first;
        if (kept) {
            ++it;
            continue;
        }
        if (it->second.name) glDeleteTextures(1, &it->second.name);
        it = textures.erase(it);
    }
}

void OverlayViews_ReleaseGL() {
    for (auto& entry : Textures())
        if (entry.second.name) glDeleteTextures(1, &entry.second.name);
    Textures().clear();
}
