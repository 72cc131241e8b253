/*
 * Builds one headless GL ES 1.x context per process and resolves the OES framebuffer-object entry
 * points. Each HeadlessGL then gets its own renderbuffer-backed framebuffer to draw into and read
 * back. SharedContext also caches a failure, so every later HeadlessGL reports the same error
 * through error() without trying again. Each constructor resets the GL and renderer state an
 * earlier test may have left, then clears its framebuffer. Reads flush the renderer's queued quads
 * first and flip rows, because GL counts y from the bottom.
 */
#include "support/gl_context.h"

#include "graphics/gl/gl_quad_batch.h"
#include "graphics/gl/gl_state.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstring>

#include "shell/headless/headless_context.h"

namespace testsupport {
namespace {

// Framebuffer objects are an extension in ES 1.1, so their functions are reached through pointers
// filled at run time.
struct Oes {
    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;
};

// ok becomes true only once the context exists and the required entry points were found; otherwise
// error names the step that failed.
struct Context {
    bool ok = false;
    std::string error;
    Oes oes;
};

template <class F>
void Resolve(F& fn, const char* name) {
    // The pointer gets whatever eglGetProcAddress returns, cast to the type of fn.
    fn = reinterpret_cast<F>(eglGetProcAddress(name));
}

// One display and context for the whole test program: made on first use,
// kept until the process ends.
const Context& SharedContext() {
    // The lambda runs on the first call only, and its result, success or failure, is what every
    // later call sees.
    static Context ctx = [] {
        Context c;
        // The shell's own surfaceless context, made current for good.
        static HeadlessContext context;
        // Create fills c.error, and ok stays false.
        if (!context.Create(&c.error)) return c;
        Oes& o = c.oes;
        Resolve(o.genFramebuffers, "glGenFramebuffersOES");
        Resolve(o.deleteFramebuffers, "glDeleteFramebuffersOES");
        Resolve(o.bindFramebuffer, "glBindFramebufferOES");
        Resolve(o.genRenderbuffers, "glGenRenderbuffersOES");
        Resolve(o.deleteRenderbuffers, "glDeleteRenderbuffersOES");
        Resolve(o.bindRenderbuffer, "glBindRenderbufferOES");
        Resolve(o.renderbufferStorage, "glRenderbufferStorageOES");
        Resolve(o.framebufferRenderbuffer, "glFramebufferRenderbufferOES");
        Resolve(o.checkFramebufferStatus, "glCheckFramebufferStatusOES");
        // These six must be present; a missing one leaves ok false with the message below.
        if (!o.genFramebuffers || !o.bindFramebuffer || !o.genRenderbuffers ||
            !o.renderbufferStorage || !o.framebufferRenderbuffer || !o.checkFramebufferStatus) {
            c.error = "GL_OES_framebuffer_object entry points are missing";
            return c;
        }
        c.ok = true;
        return c;
    }();
    return ctx;
}

// The context outlives each test, so whatever one test left switched on
// (masks, blending, scissor, bound textures, the renderer's own caches) is
// put back to a fresh context's state before the next one starts.
void ResetSharedState() {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    // The renderer's own cached settings are reset too. The default framebuffer goes back to 0
    // until a caller such as GLDevicePair sets its own.
    GLDevice_SetupTexturing(1);
    GLDevice_ForcePowerOfTwo(-1);
    GLDevice_SetDefaultFramebuffer(0);
    // Empties the error queue so that a test checking glGetError sees only errors raised by its
    // own calls.
    while (glGetError() != GL_NO_ERROR) {
    }
}

}  // namespace

HeadlessGL::HeadlessGL(int width, int height) : width_(width), height_(height) {
    const Context& ctx = SharedContext();
    // Without a shared context no objects are made; ok_ stays false and error_ repeats the shared
    // reason.
    if (!ctx.ok) {
        error_ = ctx.error;
        return;
    }
    const Oes& o = ctx.oes;
    GLuint fb = 0, rb = 0;
    o.genFramebuffers(1, &fb);
    o.genRenderbuffers(1, &rb);
    // The storage is allocated on the bound renderbuffer before it is attached to the bound
    // framebuffer.
    o.bindRenderbuffer(GL_RENDERBUFFER_OES, rb);
    o.renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
    o.bindFramebuffer(GL_FRAMEBUFFER_OES, fb);
    o.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, rb);
    // Stored before the completeness check, so the destructor deletes them even when the
    // framebuffer turns out incomplete.
    framebuffer_ = fb;
    renderbuffer_ = rb;
    if (o.checkFramebufferStatus(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES) {
        error_ = "the test framebuffer is incomplete";
        return;
    }
    ResetSharedState();
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    // Runs after the reset has restored the full colour mask, so all four channels start at 0 in
    // the framebuffer just bound.
    glClear(GL_COLOR_BUFFER_BIT);
    ok_ = true;
}

HeadlessGL::~HeadlessGL() {
    const Context& ctx = SharedContext();
    if (!ctx.ok) return;
    // Framebuffer 0 is bound first, so the shared context is not left pointing at the objects
    // deleted next.
    ctx.oes.bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
    if (framebuffer_) ctx.oes.deleteFramebuffers(1, &framebuffer_);
    if (renderbuffer_) ctx.oes.deleteRenderbuffers(1, &renderbuffer_);
}

// Useful after other code has bound another framebuffer or changed the viewport.
void HeadlessGL::Bind() const {
    const Context& ctx = SharedContext();
    if (!ctx.ok) return;
    ctx.oes.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer_);
    glViewport(0, 0, width_, height_);
}

std::vector<uint8_t> HeadlessGL::ReadRGBA() const {
    // Both buffers have width*height*4 bytes, so a failed HeadlessGL still returns that many zero
    // bytes (2x3 gives 24).
    std::vector<uint8_t> bottomUp(static_cast<size_t>(width_) * height_ * 4);
    std::vector<uint8_t> out(bottomUp.size());
    if (!ok_) return out;
    // Quads still queued in the renderer are drawn and GL finishes, so the read sees every draw
    // made so far.
    GLDevice_FlushQuads();
    glFinish();
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    const size_t row = static_cast<size_t>(width_) * 4;
    // Output row y comes from GL row height-1-y: with height 4, the top row is GL row 3.
    for (int y = 0; y < height_; ++y) {
        memcpy(&out[y * row], &bottomUp[(height_ - 1 - y) * row], row);
    }
    return out;
}

uint32_t HeadlessGL::PixelAt(int x, int y) const {
    uint8_t px[4] = {};
    // An out-of-range point and a failed context both give 0, the same value as a transparent
    // black pixel.
    if (!ok_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    GLDevice_FlushQuads();
    glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // px[3] is widened before the shift because a uint8_t promotes to int, and 255 shifted by 24
    // does not fit in an int. Opaque red packs to 0xFF0000FF.
    return px[0] | px[1] << 8 | px[2] << 16 | static_cast<uint32_t>(px[3]) << 24;
}

}  // namespace testsupport
