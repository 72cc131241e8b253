#pragma once
// The thirty binding modules of the script library, in the order every new
// script state opens them, and the one call that hands them to the script
// host. Each module is defined in the file named after it; a module whose
// functions are not built yet is registered empty (no open, init or exit
// step) in binding_modules.cpp, so the order never changes.
#include <cstdint>

#include "engine/script/script_modules.h"

extern const ScriptModule kKvStoreModule;       // 1  key/value store (register*)
extern const ScriptModule kElementTreeModule;   // 2  element tree, scenes, constants
extern const ScriptModule kListModule;          // 3
extern const ScriptModule kScrollBarModule;     // 4
extern const ScriptModule kXmlModule;           // 5
extern const ScriptModule kJsonModule;          // 6
extern const ScriptModule kComponentModule;     // 7  plugin*, param*
extern const ScriptModule kTimerModule;         // 8
extern const ScriptModule kTextMetricsModule;   // 9
extern const ScriptModule kContactPickerModule; // 10
extern const ScriptModule kSystemModule;        // 11 with ENGINE_VERSION, SCREEN_*
extern const ScriptModule kUrlModule;           // 12
extern const ScriptModule kDialerModule;        // 13
extern const ScriptModule kChartModule;         // 14
extern const ScriptModule kGalleryModule;       // 15
extern const ScriptModule kListViewModule;      // 16
extern const ScriptModule kPanoramaModule;      // 17
extern const ScriptModule kTreeModule;          // 18
extern const ScriptModule kCoverFlowModule;     // 19
extern const ScriptModule kMailModule;          // 20
extern const ScriptModule kSensorModule;        // 21
extern const ScriptModule kCameraModule;        // 22
extern const ScriptModule kLocationModule;      // 23 GPS_*
extern const ScriptModule kCalendarModule;      // 24
extern const ScriptModule kAlarmModule;         // 25
extern const ScriptModule kImageModule;         // 26
extern const ScriptModule kGatefoldModule;      // 27
extern const ScriptModule kAnimationModule;     // 28 SpriteAct_*
extern const ScriptModule kInputModule;         // 29
extern const ScriptModule kNativeBridgeModule;  // 30

constexpr int64_t kScriptLibraryModules = 30;

// The modules in open order (kScriptLibraryModules entries).
const ScriptModule* const* ScriptLibrary_Modules();

// Registers the thirty modules with the script host in open order and lets
// the library watch the argument lists that handlers receive. Called once at
// start-up, before the engine object is built (its construction runs every
// module's init step). 1.
int ScriptLibrary_Register();
// Undoes ScriptLibrary_Register (the host forgets every module).
void ScriptLibrary_Unregister();
