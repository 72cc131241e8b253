// The EGL and OpenGL ES 1.x entry points the engine calls, bound on first
// use. The software device never calls any of them, so a process that draws
// in software never loads the GL libraries (nor the driver they pull in);
// the first GL call of the GL device, the headless context or the desktop
// window opens them.
#include <EGL/egl.h>
#include <GLES/gl.h>

#include "graphics/gl/gl_library.h"
#include "platform/base/lazy_library.h"

namespace {

// The vendor-neutral dispatch libraries: calls reach whichever driver made
// the current context, whether EGL or the window library created it.
LazyLibrary g_egl("libEGL.so.1");
// The OpenGL ES 1.x common-profile library. It is a separate object from g_egl, so each is opened
// on its own and either can fail alone.
LazyLibrary g_gles("libGLESv1_CM.so.1");

}  // namespace

// Opens EGL first, then GLES. The && stops at the first failure, so the GLES library is never
// tried when EGL cannot be opened. The same reason text goes to both loads, so whichever one fails
// reports the same purpose and points to the software device as the way to draw without GL. Call
// this before the first GL call: the entries below only reach a library that was opened.
bool GlLibrary_Load() {
    return g_egl.Load("drawing with OpenGL ES (--device soft draws without it)") &&
           g_gles.Load("drawing with OpenGL ES (--device soft draws without it)");
}

// Each entry names the library it binds from, the return type, the function name, its parameter
// list and then the same parameter names in order as the argument list passed on. The second list
// must name every parameter of the first, in the same order, or the call reaches the library with
// wrong arguments. eglGetProcAddress is among them, so GL_Ext's default lookup of extension entry
// points also goes through g_egl.
LAZY_LIBRARY_ENTRY(g_egl, EGLBoolean, eglBindAPI, (EGLenum api), (api))
LAZY_LIBRARY_ENTRY(g_egl, EGLBoolean, eglChooseConfig,
                   (EGLDisplay dpy, const EGLint* attrib_list, EGLConfig* configs,
                    EGLint config_size, EGLint* num_config),
                   (dpy, attrib_list, configs, config_size, num_config))
LAZY_LIBRARY_ENTRY(g_egl, EGLContext, eglCreateContext,
                   (EGLDisplay dpy, EGLConfig config, EGLContext share_context,
                    const EGLint* attrib_list),
                   (dpy, config, share_context, attrib_list))
LAZY_LIBRARY_ENTRY(g_egl, EGLBoolean, eglDestroyContext, (EGLDisplay dpy, EGLContext ctx),
                   (dpy, ctx))
LAZY_LIBRARY_ENTRY(g_egl, EGLContext, eglGetCurrentContext, (), ())
LAZY_LIBRARY_ENTRY(g_egl, EGLDisplay, eglGetCurrentDisplay, (), ())
LAZY_LIBRARY_ENTRY(g_egl, EGLSurface, eglGetCurrentSurface, (EGLint readdraw), (readdraw))
LAZY_LIBRARY_ENTRY(g_egl, __eglMustCastToProperFunctionPointerType, eglGetProcAddress,
                   (const char* procname), (procname))
LAZY_LIBRARY_ENTRY(g_egl, EGLBoolean, eglInitialize, (EGLDisplay dpy, EGLint* major, EGLint* minor),
                   (dpy, major, minor))
LAZY_LIBRARY_ENTRY(g_egl, EGLBoolean, eglMakeCurrent,
                   (EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx),
                   (dpy, draw, read, ctx))

LAZY_LIBRARY_ENTRY(g_gles, void, glBindTexture, (GLenum target, GLuint texture), (target, texture))
LAZY_LIBRARY_ENTRY(g_gles, void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))
LAZY_LIBRARY_ENTRY(g_gles, void, glClear, (GLbitfield mask), (mask))
LAZY_LIBRARY_ENTRY(g_gles, void, glClearColor,
                   (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),
                   (red, green, blue, alpha))
LAZY_LIBRARY_ENTRY(g_gles, void, glClearStencil, (GLint s), (s))
LAZY_LIBRARY_ENTRY(g_gles, void, glColor4f,
                   (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),
                   (red, green, blue, alpha))
LAZY_LIBRARY_ENTRY(g_gles, void, glColorMask,
                   (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha),
                   (red, green, blue, alpha))
LAZY_LIBRARY_ENTRY(g_gles, void, glColorPointer,
                   (GLint size, GLenum type, GLsizei stride, const void* pointer),
                   (size, type, stride, pointer))
LAZY_LIBRARY_ENTRY(g_gles, void, glCopyTexImage2D,
                   (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                    GLsizei width, GLsizei height, GLint border),
                   (target, level, internalformat, x, y, width, height, border))
LAZY_LIBRARY_ENTRY(g_gles, void, glCopyTexSubImage2D,
                   (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                    GLsizei width, GLsizei height),
                   (target, level, xoffset, yoffset, x, y, width, height))
LAZY_LIBRARY_ENTRY(g_gles, void, glDeleteTextures, (GLsizei n, const GLuint* textures),
                   (n, textures))
LAZY_LIBRARY_ENTRY(g_gles, void, glDisable, (GLenum cap), (cap))
LAZY_LIBRARY_ENTRY(g_gles, void, glDisableClientState, (GLenum array), (array))
LAZY_LIBRARY_ENTRY(g_gles, void, glDrawArrays, (GLenum mode, GLint first, GLsizei count),
                   (mode, first, count))
LAZY_LIBRARY_ENTRY(g_gles, void, glEnable, (GLenum cap), (cap))
LAZY_LIBRARY_ENTRY(g_gles, void, glEnableClientState, (GLenum array), (array))
LAZY_LIBRARY_ENTRY(g_gles, void, glFinish, (), ())
LAZY_LIBRARY_ENTRY(g_gles, void, glFlush, (), ())
LAZY_LIBRARY_ENTRY(g_gles, void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures))
LAZY_LIBRARY_ENTRY(g_gles, void, glGetBooleanv, (GLenum pname, GLboolean* data), (pname, data))
LAZY_LIBRARY_ENTRY(g_gles, GLenum, glGetError, (), ())
LAZY_LIBRARY_ENTRY(g_gles, void, glGetFloatv, (GLenum pname, GLfloat* data), (pname, data))
LAZY_LIBRARY_ENTRY(g_gles, void, glGetIntegerv, (GLenum pname, GLint* data), (pname, data))
LAZY_LIBRARY_ENTRY(g_gles, const GLubyte*, glGetString, (GLenum name), (name))
LAZY_LIBRARY_ENTRY(g_gles, void, glGetTexParameteriv, (GLenum target, GLenum pname, GLint* params),
                   (target, pname, params))
LAZY_LIBRARY_ENTRY(g_gles, GLboolean, glIsEnabled, (GLenum cap), (cap))
LAZY_LIBRARY_ENTRY(g_gles, GLboolean, glIsTexture, (GLuint texture), (texture))
LAZY_LIBRARY_ENTRY(g_gles, void, glLineWidth, (GLfloat width), (width))
LAZY_LIBRARY_ENTRY(g_gles, void, glLoadIdentity, (), ())
LAZY_LIBRARY_ENTRY(g_gles, void, glLogicOp, (GLenum opcode), (opcode))
LAZY_LIBRARY_ENTRY(g_gles, void, glMatrixMode, (GLenum mode), (mode))
LAZY_LIBRARY_ENTRY(g_gles, void, glOrthof,
                   (GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f),
                   (l, r, b, t, n, f))
LAZY_LIBRARY_ENTRY(g_gles, void, glPixelStorei, (GLenum pname, GLint param), (pname, param))
LAZY_LIBRARY_ENTRY(g_gles, void, glReadPixels,
                   (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                    void* pixels),
                   (x, y, width, height, format, type, pixels))
LAZY_LIBRARY_ENTRY(g_gles, void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z),
                   (angle, x, y, z))
LAZY_LIBRARY_ENTRY(g_gles, void, glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
LAZY_LIBRARY_ENTRY(g_gles, void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height),
                   (x, y, width, height))
LAZY_LIBRARY_ENTRY(g_gles, void, glShadeModel, (GLenum mode), (mode))
LAZY_LIBRARY_ENTRY(g_gles, void, glStencilMask, (GLuint mask), (mask))
LAZY_LIBRARY_ENTRY(g_gles, void, glTexCoordPointer,
                   (GLint size, GLenum type, GLsizei stride, const void* pointer),
                   (size, type, stride, pointer))
LAZY_LIBRARY_ENTRY(g_gles, void, glTexEnvi, (GLenum target, GLenum pname, GLint param),
                   (target, pname, param))
LAZY_LIBRARY_ENTRY(g_gles, void, glTexImage2D,
                   (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                    GLint border, GLenum format, GLenum type, const void* pixels),
                   (target, level, internalformat, width, height, border, format, type, pixels))
LAZY_LIBRARY_ENTRY(g_gles, void, glTexParameteri, (GLenum target, GLenum pname, GLint param),
                   (target, pname, param))
LAZY_LIBRARY_ENTRY(g_gles, void, glTexSubImage2D,
                   (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                    GLsizei height, GLenum format, GLenum type, const void* pixels),
                   (target, level, xoffset, yoffset, width, height, format, type, pixels))
LAZY_LIBRARY_ENTRY(g_gles, void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
LAZY_LIBRARY_ENTRY(g_gles, void, glVertexPointer,
                   (GLint size, GLenum type, GLsizei stride, const void* pointer),
                   (size, type, stride, pointer))
LAZY_LIBRARY_ENTRY(g_gles, void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height),
                   (x, y, width, height))
