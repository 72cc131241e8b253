// Kept apart from the rest of the state record: it is the one operation that
// needs the canvas, so code that only uses the live set or the dirty
// rectangle does not pull the canvas in.
#include "graphics/canvas.h"
#include "graphics/engine_state.h"
#include "graphics/gfx_device.h"

void CEngineState::SetRenderMode(int transparent) {
    if (!m_canvas || !m_canvas->GetDevice()) return;
    GfxDevice* device = m_canvas->GetDevice();
    if ((Device_GetOption(device) != 0) == (transparent != 0)) return;
    if (Device_SetOption(device, transparent ? 1 : 0)) RequestFullRepaint();
}
