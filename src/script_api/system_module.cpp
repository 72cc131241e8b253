// The system module. Its functions and constants come with the file, package,
// engine, application and network services they drive, in sub-tables kept by
// each group's own file; every state also gets the three globals set after
// its tables.
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/system/system_engine_values.h"
#include "script_api/system/system_tables.h"

namespace {

int Open(lua_State* L) {
    Binding_OpenModule(L, nullptr, nullptr);
    RegisterScriptConstants(L, kSystemNetworkConstants);
    RegisterScriptConstants(L, kSystemLogLevelConstants);
    RegisterScriptFunctions(L, kSystemEngineFunctions);
    RegisterScriptFunctions(L, kSystemNetworkFunctions);
    RegisterScriptFunctions(L, kSystemDeviceFunctions);
    Binding_SetSystemGlobals(L);
    return 1;
}

void Exit() {
    SystemDevice_Exit();
    System_ResetEngineValues();
}

}  // namespace

const ScriptModule kSystemModule = {"system", Open, nullptr, Exit};
