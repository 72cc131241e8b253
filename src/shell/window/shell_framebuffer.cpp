/*
 * Owns the retained texture and framebuffer object the engine draws into, all through the GL
 * extension pointers. Create makes both, and AllocateAndClear gives the texture storage and binds
 * the framebuffer so the attachment and the first clear land on it; Resize reallocates that
 * storage in place. Upload turns a top-first software picture bottom-up before putting it into the
 * texture, and ShellFramebuffer_ReadBound turns the read rows back. Upload and AllocateAndClear
 * put back the texture binding they found, and ReadRgba puts back the framebuffer binding.
 */
#include "shell/window/shell_framebuffer.h"

#include <cstring>

#include "graphics/gl/gl_ext.h"
#include "graphics/gl/gl_quad_batch.h"

namespace {

// Reads one integer of GL state, used to save a binding before it is changed and to put it back
// afterwards.
GLint CurrentBinding(GLenum which) {
    GLint value = 0;
    glGetIntegerv(which, &value);
    return value;
}

}  // namespace

ShellFramebuffer::~ShellFramebuffer() { Destroy(); }

// Destroy runs first, so calling Create again never leaves the old objects behind. When any of the
// four extension pointers is missing it answers 0 and makes nothing.
uint32_t ShellFramebuffer::Create(int width, int height) {
    Destroy();
    const GLExtensions& ext = GL_Ext();
    if (!ext.genFramebuffers || !ext.bindFramebuffer || !ext.framebufferTexture2D ||
        !ext.checkFramebufferStatus)
        return 0;
    width_ = width;
    height_ = height;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    texture_ = texture;
    GLuint framebuffer = 0;
    ext.genFramebuffers(1, &framebuffer);
    framebuffer_ = framebuffer;
    // This must come before the attachment: framebufferTexture2D attaches to the framebuffer that
    // is bound, and AllocateAndClear binds it last.
    AllocateAndClear();
    ext.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture_,
                             0);
    uint32_t status = ext.checkFramebufferStatus(GL_FRAMEBUFFER_OES);
    // Unlike Resize, this leaves the clear colour at opaque black.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return status;
}

// Despite its name, this gives the texture storage with undefined content (null data); the callers
// clear it once the framebuffer is bound.
void ShellFramebuffer::AllocateAndClear() {
    GLint texture = CurrentBinding(GL_TEXTURE_BINDING_2D);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The presenter samples it one texel to one pixel or scaled: no mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The engine keeps its own record of the bound texture: leave GL as it was.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    GL_Ext().bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
}

// Does nothing without a framebuffer or at the same size; turning 800x480 into 480x800 reallocates
// the storage.
void ShellFramebuffer::Resize(int width, int height) {
    if (!framebuffer_ || (width == width_ && height == height_)) return;
    width_ = width;
    height_ = height;
    AllocateAndClear();
    // The engine's clear colour is saved and put back, so its own clears keep their colour after
    // the black fill.
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glViewport(0, 0, width, height);
}

void ShellFramebuffer::Destroy() {
    if (!framebuffer_ && !texture_) return;  // nothing made: no GL call at all
    const GLExtensions& ext = GL_Ext();
    if (framebuffer_ && ext.deleteFramebuffers) {
        GLuint framebuffer = framebuffer_;
        if (CurrentBinding(GL_FRAMEBUFFER_BINDING_OES) == static_cast<GLint>(framebuffer))
            ext.bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
        ext.deleteFramebuffers(1, &framebuffer);
    }
    if (texture_) {
        GLuint texture = texture_;
        glDeleteTextures(1, &texture);
    }
    framebuffer_ = 0;
    texture_ = 0;
    // The zeroed names make Upload, ReadRgba and Resize return early until Create runs again.
    width_ = height_ = 0;
}

void ShellFramebuffer::Upload(const uint8_t* rgba, int width, int height) {
    // The size must match exactly: a 480x800 picture given to an 800x480 texture is dropped.
    if (!texture_ || !rgba || width != width_ || height != height_) return;
    GLint texture = CurrentBinding(GL_TEXTURE_BINDING_2D);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // What GL renders lies in the texture bottom row first, and the
    // presenter draws it so: the software picture goes in the same order.
    std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const size_t row = static_cast<size_t>(width) * 4;
    // With height 3, source row 0 goes to row 2 and row 2 goes to row 0.
    for (int y = 0; y < height; ++y)
        memcpy(&bottomUp[static_cast<size_t>(height - 1 - y) * row], rgba + static_cast<size_t>(y) * row,
               row);
    // A row is width x 4 bytes, always a multiple of 4, so this alignment adds no padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                    bottomUp.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
}

std::vector<uint8_t> ShellFramebuffer::ReadRgba() const {
    if (!framebuffer_) return {};
    GLint bound = CurrentBinding(GL_FRAMEBUFFER_BINDING_OES);
    GL_Ext().bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
    std::vector<uint8_t> pixels = ShellFramebuffer_ReadBound(width_, height_);
    GL_Ext().bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(bound));
    return pixels;
}

std::vector<uint8_t> ShellFramebuffer_ReadBound(int width, int height) {
    // Quads still waiting in the batch are drawn first, so the read includes them.
    GLDevice_FlushQuads();
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> bottomUp(row * static_cast<size_t>(height));
    std::vector<uint8_t> out(bottomUp.size());
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    // GL reads the bottom row first.
    for (int y = 0; y < height; ++y)
        memcpy(&out[static_cast<size_t>(y) * row], &bottomUp[static_cast<size_t>(height - 1 - y) * row], row);
    return out;
}
