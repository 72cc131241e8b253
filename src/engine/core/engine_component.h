#pragma once
// The engine as the component "Vestrel": EngineStart creates its one
// instance and runs the start page through it, EngineStop stops it, and
// releasing that instance destroys the engine object. Its eight methods, by
// id: 0 "Run", 1 "Close", 2 "ExecuteLua", 3 "InvalidateRect",
// 4 "SetCurAppName", 5 "Stop", 6 "ExecuteScript", 7 "GetHCanvas". It
// declares no parameter types: callers pass the types listed with each
// method in engine_component.cpp.
#include "platform/text/wstr.h"

extern const WChar kEngineComponentName[];

// Registers the class "Vestrel" (flags 1); 1, or 0 when registration failed.
int RegisterEngineComponent();
