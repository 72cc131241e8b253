/*
 * Keeps up to 64 module entries by pointer, in registration order, and each walker calls the open,
 * init or exit hook of every entry in that order, skipping null hooks. Clearing only resets the
 * count, so the next registrations reuse the old slots.
 */
#include "engine/script/script_modules.h"

#include "platform/text/str.h"

namespace {

// The script library has about thirty modules.
constexpr int64_t kMaxModules = 64;
const ScriptModule* g_modules[kMaxModules];
int64_t g_count = 0;

}  // namespace

int ScriptApi_RegisterModule(const ScriptModule* module) {
    if (!module || !module->name) return 0;
    for (int64_t i = 0; i < g_count; ++i) {
        // A known name takes over the old slot, so the order and the count stay as they were.
        if (Str_Cmp(g_modules[i]->name, module->name) == 0) {
            g_modules[i] = module;
            return 1;
        }
    }
    // A full table still replaces a known name; only a new one is refused.
    if (g_count >= kMaxModules) return 0;
    g_modules[g_count++] = module;
    return 1;
}

void ScriptApi_ClearModules() { g_count = 0; }

int64_t ScriptApi_GetModuleCount() { return g_count; }

int ScriptApi_OpenAll(lua_State* L) {
    for (int64_t i = 0; i < g_count; ++i)
        if (g_modules[i]->open) g_modules[i]->open(L);
    return 1;
}

int ScriptApi_InitAll() {
    for (int64_t i = 0; i < g_count; ++i)
        if (g_modules[i]->init) g_modules[i]->init();
    return 1;
}

int ScriptApi_ExitAll() {
    for (int64_t i = 0; i < g_count; ++i)
        if (g_modules[i]->exit) g_modules[i]->exit();
    return 1;
}
