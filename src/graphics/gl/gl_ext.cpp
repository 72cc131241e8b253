#include "graphics/gl/gl_ext.h"

#include <EGL/egl.h>

#include <cstring>

namespace {

void* EglResolve(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

void* (*g_resolver)(const char*) = EglResolve;
GLExtensions g_ext{};
bool g_loaded = false;

template <class F>
void Load(F& fn, const char* name) {
    fn = reinterpret_cast<F>(g_resolver(name));
}

}  // namespace

const GLExtensions& GL_Ext() {
    // Without a current context there is no extension string: nothing is
    // remembered then, so the first lookup with a context still loads them.
    if (!g_loaded && glGetString(GL_EXTENSIONS)) {
        g_loaded = true;
        // Lookups may answer a do-nothing stub for anything, so only the
        // extensions the context names are loaded.
        if (GL_HasExtension("GL_OES_framebuffer_object")) {
            Load(g_ext.genFramebuffers, "glGenFramebuffersOES");
            Load(g_ext.deleteFramebuffers, "glDeleteFramebuffersOES");
            Load(g_ext.bindFramebuffer, "glBindFramebufferOES");
            Load(g_ext.framebufferTexture2D, "glFramebufferTexture2DOES");
            Load(g_ext.checkFramebufferStatus, "glCheckFramebufferStatusOES");
        }
        if (GL_HasExtension("GL_OES_blend_func_separate")) {
            Load(g_ext.blendFuncSeparate, "glBlendFuncSeparateOES");
        }
    }
    return g_ext;
}

void GL_SetProcResolver(void* (*resolver)(const char* name)) {
    g_resolver = resolver ? resolver : EglResolve;
    g_ext = GLExtensions{};
    g_loaded = false;
}

bool GL_HasExtension(const char* name) {
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!all || !name || !*name) return false;
    const size_t n = strlen(name);
    // Whole names only: one extension name may begin another.
    for (const char* p = strstr(all, name); p; p = strstr(p + 1, name)) {
        bool startOk = p == all || p[-1] == ' ';
        bool endOk = p[n] == ' ' || p[n] == 0;
        if (startOk && endOk) return true;
    }
    return false;
}

void GL_SetBlendOver() {
    const GLExtensions& ext = GL_Ext();
    if (ext.blendFuncSeparate) {
        ext.blendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}
