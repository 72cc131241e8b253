#pragma once
// The registration point of the script modules. The modules themselves live
// in the layer above (the script library); each registers its entry here at
// start-up, and every new script state gets every registered module.
#include <cstdint>

struct lua_State;

struct ScriptModule {
    const char* name;
    // Registers the module's global functions and constants in a new state;
    // may be null.
    int (*open)(lua_State* L);
    // One-time start when the engine object is built, and the last step when
    // it goes; either may be null. The timer module's exit destroys the timer
    // service (CLTimer::DestroyInstance), the store module's the store set
    // (FreeRegisterStoreSet).
    int (*init)();
    void (*exit)();
};

// Appends a module (the entry is kept, not copied); a module of the same name
// is replaced in place. 1, or 0 for a null entry or name, or a full table.
int ScriptApi_RegisterModule(const ScriptModule* module);
// Forgets every registered module (for shutting down and for tests).
void ScriptApi_ClearModules();
int64_t ScriptApi_GetModuleCount();

// Opens every module in the state, in registration order; 1.
int ScriptApi_OpenAll(lua_State* L);
// Runs every module's init; 1.
int ScriptApi_InitAll();
// Runs every module's exit; 1.
int ScriptApi_ExitAll();
