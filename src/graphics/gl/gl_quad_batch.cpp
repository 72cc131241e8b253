/*
 * Collects consecutive textured quads that share a GLQuadState into one global run and draws it
 * with a single texture bind and a single glDrawArrays. QueueQuad draws the pending run first when
 * the state differs or the run already holds kMaxQuads quads. It keeps the first quad of a run as
 * given, and from the second quad on stores every quad as two triangles of six vertices.
 * FlushQuads binds the texture, sets the filter, an optional texture-matrix scale and the colour,
 * draws, restores white and empties the run. A lone quad is drawn as its original four-vertex
 * strip.
 */
#include "graphics/gl/gl_quad_batch.h"

#include <GLES/gl.h>

#include <cstddef>
#include <vector>

#include "graphics/gl/gl_state.h"

namespace {

// A run never grows past this many quads; a longer one is drawn in parts.
constexpr size_t kMaxQuads = 4096;

// The single pending run. The vertices and texCoords arrays stay empty while the run holds only
// one quad.
struct QuadRun {
    GLQuadState state{};
    std::vector<float> vertices;
    std::vector<float> texCoords;
    size_t quads = 0;
    // The first quad as it came, drawn as a strip when it stays alone.
    float firstVertices[8] = {};
    // Needed because the triangle arrays are only filled once a second quad arrives.
    float firstTexCoords[8] = {};
};

QuadRun g_run;

// Every field must match, so a change of filter, colour or texture scale also starts a new run.
bool SameState(const GLQuadState& a, const GLQuadState& b) {
    return a.texture == b.texture && a.minFilter == b.minFilter && a.colourKind == b.colourKind &&
           a.colour == b.colour && a.textureScaleX == b.textureScaleX &&
           a.textureScaleY == b.textureScaleY;
}

// An ARGB colour is used as it is. An alpha of zero or more gives white with that alpha, and a
// negative alpha gives an opaque grey of -alpha/255: for example, -128 gives about 0.502.
void SetColour(const GLQuadState& s) {
    if (s.colourKind == kGLQuadArgb) {
        GLDevice_SetColorArgb(static_cast<uint32_t>(s.colour));
    } else if (s.colour < 0) {
        const float v = static_cast<float>(-s.colour) / 255.0f;
        GLDevice_SetColor(GLDevice_StateCache(), v, v, v, 1);
    } else {
        GLDevice_SetColor(GLDevice_StateCache(), 1, 1, 1, static_cast<float>(s.colour) / 255.0f);
    }
}

// The strip (0, 1, 2, 3) is the triangles (0, 1, 2) and (2, 1, 3).
void AppendTriangles(std::vector<float>* out, const float* q) {
    // Six vertices per quad in the order the strip would have made its two triangles, so what is
    // drawn is unchanged.
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int k : order) {
        out->push_back(q[k * 2]);
        out->push_back(q[k * 2 + 1]);
    }
}

}  // namespace

void GLDevice_QueueQuad(const GLQuadState& state, const float vertices[8],
                        const float texCoords[8]) {
    // A full run (4096 quads) is drawn before the next quad is added, so a run never holds more
    // than kMaxQuads quads.
    if (g_run.quads > 0 && (!SameState(g_run.state, state) || g_run.quads >= kMaxQuads)) {
        GLDevice_FlushQuads();
    }
    if (g_run.quads == 0) {
        g_run.state = state;
        for (int i = 0; i < 8; ++i) {
            g_run.firstVertices[i] = vertices[i];
            g_run.firstTexCoords[i] = texCoords[i];
        }
    } else {
        // The second quad first turns the saved first quad into triangles, so the arrays keep
        // queue order. After three quads they hold 36 floats, drawn as 18 vertices.
        if (g_run.quads == 1) {
            AppendTriangles(&g_run.vertices, g_run.firstVertices);
            AppendTriangles(&g_run.texCoords, g_run.firstTexCoords);
        }
        AppendTriangles(&g_run.vertices, vertices);
        AppendTriangles(&g_run.texCoords, texCoords);
    }
    ++g_run.quads;
}

void GLDevice_FlushQuads() {
    if (g_run.quads == 0) return;
    const GLQuadState& s = g_run.state;
    GLDevice_UseTexturing(true);
    GLDevice_BindTexture(GLDevice_StateCache(), s.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, s.minFilter);
    // The texture matrix is touched only when both scale factors are nonzero. Zero means the
    // coordinates are already normalised.
    const bool scaled = s.textureScaleX != 0 && s.textureScaleY != 0;
    if (scaled) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glScalef(s.textureScaleX, s.textureScaleY, 1);
    }
    SetColour(s);
    if (g_run.quads == 1) {
        glVertexPointer(2, GL_FLOAT, 0, g_run.firstVertices);
        glTexCoordPointer(2, GL_FLOAT, 0, g_run.firstTexCoords);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    } else {
        glVertexPointer(2, GL_FLOAT, 0, g_run.vertices.data());
        glTexCoordPointer(2, GL_FLOAT, 0, g_run.texCoords.data());
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(g_run.vertices.size() / 2));
    }
    // Resets the texture matrix and returns to GL_MODELVIEW, the mode GLDevice_Init leaves
    // current, so later drawing is not scaled.
    if (scaled) {
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    // Leaves the GL colour white for the next draw, like the other GL drawing functions.
    GLDevice_SetWhite();
    g_run.quads = 0;
    g_run.vertices.clear();
    g_run.texCoords.clear();
}

// Zero right after a flush or before any quad has been queued.
int64_t GLDevice_QueuedQuads() {
    return static_cast<int64_t>(g_run.quads);
}
