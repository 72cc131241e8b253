#include "engine/script/script_limits.h"

#include "graphics/core/app_ledger.h"

namespace {
ScriptLimits g_limits;
}  // namespace

void ScriptLimits_Set(const ScriptLimits& limits) {
    const ScriptLimits defaults;
    g_limits.callTimeMs = limits.callTimeMs ? limits.callTimeMs : defaults.callTimeMs;
    g_limits.stateMemoryBytes =
        limits.stateMemoryBytes ? limits.stateMemoryBytes : defaults.stateMemoryBytes;
    // Native memory made for pages is held under the same ceiling.
    AppLedger_SetCeiling(g_limits.stateMemoryBytes);
}

const ScriptLimits& ScriptLimits_Get() {
    return g_limits;
}
