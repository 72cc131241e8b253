/*
 * Keeps the renderer's GL state cache and its two capability answers in file-scope globals, and
 * routes colour, texture binding and texturing switches through that cache. SetColor and
 * UseTexturing skip the GL call when the cache already matches. SetupTexturing(0) puts GL and the
 * cache into the same known state, which those shortcuts rely on. The probes are answered from
 * their stored value once one is set. Calls that change state affecting queued quads flush the
 * quad batch first.
 */
#include "graphics/gl/gl_state.h"

#include <cstring>

#include "graphics/gl/gl_ext.h"
#include "graphics/gl/gl_quad_batch.h"

// Defined with the text textures.
void GLDevice_ReleaseTextTextures();

namespace {
GLStateCache g_cache{};
int64_t g_powerOfTwo = -1;       // -1 unknown, 0 any size, 1 powers of two
int g_forcedPowerOfTwo = -1;     // test hook
int64_t g_renderToTexture = -1;  // -1 unknown, 0 no, 1 yes
}  // namespace

GLStateCache* GLDevice_StateCache() { return &g_cache; }

void GLDevice_SetColor(GLStateCache* cache, float r, float g, float b, float a) {
    // Exact float comparison: any difference, however small, reaches GL. A NaN component never
    // compares equal, so it is sent every time.
    if (cache->color[0] == r && cache->color[1] == g && cache->color[2] == b &&
        cache->color[3] == a) {
        return;
    }
    glColor4f(r, g, b, a);
    cache->color[0] = r;
    cache->color[1] = g;
    cache->color[2] = b;
    cache->color[3] = a;
}

void GLDevice_BindTexture(GLStateCache* cache, uint32_t texture) {
    cache->boundTexture = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    if (texture) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

void GLDevice_SetupTexturing(int released) {
    // Queued quads may be another device's: they are drawn, before the
    // textures they show go.
    GLDevice_FlushQuads();
    if (released) {
        GLDevice_ReleaseTextTextures();
        return;
    }
    // The GL part of the cache is forgotten; the text stamp, the maximum
    // texture size and the shell's framebuffer are not GL state.
    memset(g_cache.color, 0, sizeof g_cache.color);
    g_cache.boundTexture = 0;
    glColor4f(1, 1, 1, 1);
    g_cache.color[0] = g_cache.color[1] = g_cache.color[2] = g_cache.color[3] = 1;
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    g_cache.texCoordArrayOn = 1;
    g_cache.texturingOn = 1;
    // BindTexture skips wrap parameters for texture 0, so they are set for texture 0 just below.
    GLDevice_BindTexture(&g_cache, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void GLDevice_SetScissor(int64_t x, int64_t y, int64_t width, int64_t height) {
    // Flushed first so quads already queued are clipped by the rectangle that was in force when
    // they were queued.
    GLDevice_FlushQuads();
    glScissor(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
              static_cast<GLsizei>(height));
}

void GLDevice_SetDefaultFramebuffer(uint32_t framebuffer) {
    g_cache.defaultFramebuffer = framebuffer;
    // A non-zero framebuffer settles render-to-texture support as 1 without the extension check.
    // Zero leaves any earlier answer as it was.
    if (framebuffer) g_renderToTexture = 1;
}

int GLDevice_NeedsPowerOfTwo() {
    if (g_forcedPowerOfTwo >= 0) return g_forcedPowerOfTwo;
    if (g_powerOfTwo >= 0) return static_cast<int>(g_powerOfTwo);
    // An error left by someone else would be taken for the probe's answer.
    if (glGetError() != GL_NO_ERROR) return 1;
    // The probe image goes to a texture of its own, so no bitmap's texture
    // is overwritten by it.
    GLuint probe = 0;
    glGenTextures(1, &probe);
    glBindTexture(GL_TEXTURE_2D, probe);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 7, 7, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // 7 is not a power of two. A GL that refuses such sizes reports GL_INVALID_VALUE here, and the
    // answer 1 is stored.
    g_powerOfTwo = glGetError() == GL_INVALID_VALUE ? 1 : 0;
    glDeleteTextures(1, &probe);
    // The probe changed GL's binding without going through the cache. Rebinding the cached texture
    // makes GL agree with the cache again.
    glBindTexture(GL_TEXTURE_2D, g_cache.boundTexture);
    return static_cast<int>(g_powerOfTwo);
}

uint16_t GLDevice_PowerOfTwoAtLeast(int64_t n) {
    int64_t p = 1;
    while (p < n) p <<= 1;
    return static_cast<uint16_t>(p);
}

// Any non-zero answer is stored as 1, e.g. 5 becomes 1. Any negative answer becomes -1.
void GLDevice_ForcePowerOfTwo(int answer) { g_forcedPowerOfTwo = answer < 0 ? -1 : answer != 0; }

void GLDevice_ForgetPowerOfTwo() { g_powerOfTwo = -1; }

int GLDevice_RenderToTextureSupport() {
    if (g_renderToTexture >= 0) return static_cast<int>(g_renderToTexture);
    // A pending error gives -1 without storing it, so a later call checks again.
    if (glGetError() != GL_NO_ERROR) return -1;
    g_renderToTexture = GL_HasExtension("GL_OES_framebuffer_object") &&
                                GL_HasExtension("GL_OES_blend_func_separate")
                            ? 1
                            : 0;
    return static_cast<int>(g_renderToTexture);
}

void GLDevice_UseTexturing(bool on) {
    const uint8_t want = on ? 1 : 0;
    if (g_cache.texturingOn != want) {
        if (on) {
            glEnable(GL_TEXTURE_2D);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        g_cache.texturingOn = want;
    }
    if (g_cache.texCoordArrayOn != want) {
        if (on) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        g_cache.texCoordArrayOn = want;
    }
    // Untextured drawing leaves no texture bound, and the cache records 0.
    if (!on && g_cache.boundTexture != 0) GLDevice_BindTexture(&g_cache, 0);
}

void GLDevice_SetColorArgb(uint32_t argb) {
    // For example, 0x80FF0000 gives r = 1, g = 0, b = 0 and a = 128/255 ≈ 0.502.
    GLDevice_SetColor(&g_cache, static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                      static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                      static_cast<float>(argb & 0xFF) / 255.0f,
                      static_cast<float>(argb >> 24) / 255.0f);
}

void GLDevice_SetWhite() { GLDevice_SetColor(&g_cache, 1, 1, 1, 1); }

void GLDevice_ForceWhite() {
    // Calls GL without comparing to the cache, because the cache may already hold white while GL
    // does not.
    glColor4f(1, 1, 1, 1);
    g_cache.color[0] = g_cache.color[1] = g_cache.color[2] = g_cache.color[3] = 1;
}
