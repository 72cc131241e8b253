#pragma once
// What the GL renderer remembers between calls: a cache of the GL state it
// changes most (colour, bound texture, texturing switches) so repeated
// drawing does not repeat state changes, the shell's framebuffer, and the
// answers of the two capability probes. One per process; main thread only.
#include <cstdint>

struct GLStateCache {
    int32_t maxTextureSize;       // GL_MAX_TEXTURE_SIZE once text asked for it; 0 = unknown
    uint32_t textStamp;           // counts text-cache hits and fills; never reset
    uint32_t defaultFramebuffer;  // the shell's framebuffer, bound again after render-to-texture
    float color[4];               // the GL colour last set
    uint32_t boundTexture;        // the texture last bound through the cache
    uint8_t texCoordArrayOn;      // GL_TEXTURE_COORD_ARRAY
    uint8_t texturingOn;          // GL_TEXTURE_2D
};

GLStateCache* GLDevice_StateCache();

// glColor4f only when a component differs from the cached colour.
void GLDevice_SetColor(GLStateCache* cache, float r, float g, float b, float a);
// Records and binds (always calls glBindTexture); a non-zero texture gets
// clamp-to-edge wrapping in both directions.
void GLDevice_BindTexture(GLStateCache* cache, uint32_t texture);
// 1: drops the text textures (the GL resources are being released).
// 0: forgets the cached state and sets it afresh: white, vertex array on,
// colour array off, texturing and texture coordinates on, texture 0 bound.
void GLDevice_SetupTexturing(int released);
void GLDevice_SetScissor(int64_t x, int64_t y, int64_t width, int64_t height);
// The shell's framebuffer; a non-zero name means render-to-texture works.
void GLDevice_SetDefaultFramebuffer(uint32_t framebuffer);

// 1 when texture sizes must be powers of two, else 0 (probed once).
int GLDevice_NeedsPowerOfTwo();
// The smallest power of two not below n (1 for n below 2).
uint16_t GLDevice_PowerOfTwoAtLeast(int64_t n);
// Test hook: 1 or 0 fixes the probe's answer, -1 probes again.
void GLDevice_ForcePowerOfTwo(int answer);
// Forgets the power-of-two answer (text textures released).
void GLDevice_ForgetPowerOfTwo();
// 1 when rendering into textures works, 0 when not, -1 when it cannot be
// told yet (a GL error is pending); decided once.
int GLDevice_RenderToTextureSupport();

// Switches for the two kinds of primitive, through the cache. Untextured
// drawing turns GL_TEXTURE_2D and the coordinate array off and binds
// texture 0; textured drawing turns both on.
void GLDevice_UseTexturing(bool on);
// The GL colour from an ARGB word ((R, G, B, A) / 255), and back to white.
void GLDevice_SetColorArgb(uint32_t argb);
void GLDevice_SetWhite();
// After a draw with a colour array the GL colour is undefined: sets white
// again whatever the cache believes.
void GLDevice_ForceWhite();
