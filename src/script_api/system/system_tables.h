#pragma once
// The system module's tables, one per group of services, opened by the
// system module in a fixed order (its constants first, then its functions):
// what each group needs is kept in the group's own file.
#include "script_api/binding/binding.h"

// Engine and application control: StartAPP, StopAPP, the tick interval,
// transitions, fonts, image cache, status bar, colour filter, exit and
// platform information.
extern const ScriptFunction kSystemEngineFunctions[];
// ELogLevel_* (after the network constants).
extern const ScriptConstant kSystemLogLevelConstants[];

// Network state, "HttpPipe" control, WLAN, radio and cell information.
extern const ScriptFunction kSystemNetworkFunctions[];
// NETWORK_ERROR, DIALNET_*, NETERR_TRANS_* (after the folder-kind constants).
extern const ScriptConstant kSystemNetworkConstants[];

// Contacts, call history, messages, notices, settings, clipboard, the file
// search and the database table reader.
extern const ScriptFunction kSystemDeviceFunctions[];

// Ends the running file search and forgets its target (module exit).
void SystemDevice_Exit();
