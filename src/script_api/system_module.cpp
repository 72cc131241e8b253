// The system module: its constants and functions come in sub-tables, one per
// group of services (files and packages, engine and application, network,
// device), registered in the order listed here (the folder-kind constants
// first), then the three globals.
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/system/system_engine_values.h"
#include "script_api/system/system_file_functions.h"
#include "script_api/system/system_file_tables.h"
#include "script_api/system/system_tables.h"

namespace {

// Constant tables in registration order.
const ScriptConstant* const kConstantTables[] = {
    kSystemFileConstants,
    kSystemNetworkConstants,
    kSystemLogLevelConstants,
};

// Function tables in registration order.
const ScriptFunction* const kFunctionTables[] = {
    kSystemFileFunctions,
    kSystemEngineFunctions,
    kSystemNetworkFunctions,
    kSystemDeviceFunctions,
};

int Open(lua_State* L) {
    Binding_OpenModule(L, nullptr, nullptr);
    for (const ScriptConstant* table : kConstantTables) RegisterScriptConstants(L, table);
    for (const ScriptFunction* table : kFunctionTables) RegisterScriptFunctions(L, table);
    systemfile::WatchUnzips(L);
    Binding_SetSystemGlobals(L);
    return 1;
}

void Exit() {
    SystemDevice_Exit();
    System_ResetEngineValues();
}

}  // namespace

const ScriptModule kSystemModule = {"system", Open, nullptr, Exit};
