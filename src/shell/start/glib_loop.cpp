#include "shell/start/glib_loop.h"

#include <glib.h>

namespace {
// Enough for every reply of a frame; a source that stays ready beyond it
// gets the next frame.
constexpr int kMaxDispatches = 64;
}  // namespace

int GLibLoop_Iterate() {
    GMainContext* context = g_main_context_default();
    int dispatched = 0;
    while (dispatched < kMaxDispatches && g_main_context_iteration(context, FALSE)) ++dispatched;
    return dispatched;
}
