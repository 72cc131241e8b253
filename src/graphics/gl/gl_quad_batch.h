#pragma once
// Consecutive textured quads of one texture drawn with the same GL state go
// to GL as one vertex array instead of one draw each (a page of repeated
// icons, or of labels showing the same text, pays one texture bind and one
// draw for the run). The quads are drawn in the order queued, as the
// triangles the single-quad strip made, so what is drawn is unchanged.
//
// A queued run is drawn before anything else touches GL: every other GL
// drawing, state change, texture upload or deletion, clip change, read-back
// and the end of a paint flushes first. Code outside the GL device that calls
// GL itself (the shell's framebuffer, test read-backs) calls
// GLDevice_FlushQuads before it does. Main thread only.
#include <cstdint>

// How the quads of a run are coloured: a bitmap's alpha (negative darkens)
// or a text colour.
enum GLQuadColour { kGLQuadAlpha, kGLQuadArgb };

struct GLQuadState {
    uint32_t texture;
    int32_t minFilter;  // GL_LINEAR or GL_NEAREST
    GLQuadColour colourKind;
    int64_t colour;       // the alpha or the ARGB word
    float textureScaleX;  // texture coordinates in texels scaled by these; 0: normalised
    float textureScaleY;
};

// Queues a quad: vertices (l, t), (r, t), (l, b), (r, b) and their texture
// coordinates. A state other than the queued run's draws that run first.
void GLDevice_QueueQuad(const GLQuadState& state, const float vertices[8],
                        const float texCoords[8]);
// Draws the queued run, if any.
void GLDevice_FlushQuads();
// Quads queued and not drawn yet.
int64_t GLDevice_QueuedQuads();
