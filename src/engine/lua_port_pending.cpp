/*
 * Holds two process-wide values, an exit-request flag and a first CDATA line, behind plain getters
 * and setters.
 */
#include "engine/lua_port_pending.h"

namespace {
int g_exitRequested = 0;
// Reads 1 until a line is set.
int g_firstLine = 1;
}  // namespace

void PendingRequestExit() { g_exitRequested = 1; }
int PendingExitRequested() { return g_exitRequested; }
void PendingClearExit() { g_exitRequested = 0; }
int PendingFirstCDataLine() { return g_firstLine; }
void PendingSetFirstCDataLine(int line) { g_firstLine = line; }
