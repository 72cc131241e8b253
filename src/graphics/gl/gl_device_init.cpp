// The GL state a GL-mode device draws with, set when the device is made or
// resized and dropped while the application is in the background.
#include <GLES/gl.h>

#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_device.h"
#include "graphics/gl/gl_ext.h"
#include "graphics/gl/gl_quad_batch.h"
#include "graphics/gl/gl_state.h"

void GLDevice_Init(GfxDevice* device, int released) {
    if (!device) return;
    device->released = released ? 1 : 0;
    if (device->mode != kDeviceModeGL) return;
    GLDevice_SetupTexturing(device->released);
    if (device->released) return;

    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glStencilMask(~0u);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    GL_SetBlendOver();
    glViewport(0, 0, static_cast<GLsizei>(device->width), static_cast<GLsizei>(device->height));
    // The whole surface until a clip is set; a context made without a window
    // starts with an empty scissor box.
    glScissor(0, 0, static_cast<GLsizei>(device->width), static_cast<GLsizei>(device->height));
    // One unit per pixel, y growing downwards.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, static_cast<GLfloat>(device->width), static_cast<GLfloat>(device->height), 0, 0, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void GLDevice_SetBlend(int enabled) {
    GLDevice_FlushQuads();
    if (enabled) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
}
