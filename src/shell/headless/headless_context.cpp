/*
 * Makes an OpenGL ES 1.x context current on a surfaceless EGL display and later puts back whatever
 * was current before. Create loads GL and gets the display through the eglGetPlatformDisplayEXT
 * extension. It then picks an 8-bit RGBA pbuffer configuration and makes the context current with
 * no surfaces. Destroy undoes this.
 */
#include "shell/headless/headless_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "graphics/gl/gl_library.h"

// Destroy does nothing when no context is held, so the destructor after an explicit Destroy or a
// failed Create has no effect.
HeadlessContext::~HeadlessContext() { Destroy(); }

bool HeadlessContext::Create(std::string* error) {
    auto fail = [error](const char* reason) {
        if (error) *error = reason;
        return false;
    };
    // A second Create first releases the context made by the first.
    Destroy();
    if (!GlLibrary_Load()) return fail("the GL libraries cannot be loaded; use --device soft");
    // The extension entry point is looked up at run time rather than linked.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return fail("EGL has no eglGetPlatformDisplayEXT");
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return fail("no surfaceless EGL display");
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("EGL cannot bind OpenGL ES");
    // Window surfaces do not exist here; the default surface type would ask for them.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
                                       EGL_SURFACE_TYPE,    EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE,        8,
                                       EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,       8,
                                       EGL_ALPHA_SIZE,      8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
        return fail("no EGL configuration for OpenGL ES 1.x");
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return fail("Failed to initialize OpenGLES 1.0 context");
    // What was current is read only once the new context exists, just before the new one replaces
    // it, so that Destroy can restore it.
    previousDisplay_ = eglGetCurrentDisplay();
    previousContext_ = eglGetCurrentContext();
    previousDraw_ = eglGetCurrentSurface(EGL_DRAW);
    previousRead_ = eglGetCurrentSurface(EGL_READ);
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        return fail("Failed to set current OpenGL context");
    }
    // The members are set only on success, so a failed Create leaves context_ null and Destroy
    // skips it.
    display_ = display;
    context_ = context;
    return true;
}

void HeadlessContext::Destroy() {
    if (!context_) return;
    // When no earlier context was current, the thread is left with none current.
    if (previousContext_ != EGL_NO_CONTEXT && previousDisplay_ != EGL_NO_DISPLAY)
        eglMakeCurrent(previousDisplay_, previousDraw_, previousRead_, previousContext_);
    else
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    context_ = nullptr;
    display_ = nullptr;
}
