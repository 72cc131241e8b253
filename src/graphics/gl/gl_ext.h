#pragma once
// The OpenGL ES 1.1 extension entry points the renderer uses (framebuffer
// objects, separate blend factors). They are not exported by the GL library
// and are looked up once a context is current.
#include <GLES/gl.h>
#include <GLES/glext.h>

struct GLExtensions {
    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers;
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers;
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2D;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus;
    PFNGLBLENDFUNCSEPARATEOESPROC blendFuncSeparate;
};

// The entry points, looked up on first use with a context current; an entry
// point whose extension the context does not list stays null.
const GLExtensions& GL_Ext();
// Lets the host name its own lookup (a window library's); null goes back to
// EGL's. Forgets what was looked up.
void GL_SetProcResolver(void* (*resolver)(const char* name));
// Whether the current context's extension string names the extension.
bool GL_HasExtension(const char* name);

// Blending as the device uses it: source alpha over the destination, with
// the destination alpha accumulating as a + d(1 - a) where separate factors
// exist (plain factors would store a*a + d(1 - a)).
void GL_SetBlendOver();
