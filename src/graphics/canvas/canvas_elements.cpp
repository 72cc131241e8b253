/*
 * Holds the single process-wide element operations table, copied in whole on install or reset.
 */
#include "graphics/canvas/canvas_elements.h"

namespace {
CanvasElementOps g_ops{};
}  // namespace

void Canvas_SetElementOps(const CanvasElementOps& ops) {
    g_ops = ops;
}

void Canvas_ResetElementOps() {
    g_ops = CanvasElementOps{};
}

const CanvasElementOps& Canvas_ElementOps() {
    return g_ops;
}
