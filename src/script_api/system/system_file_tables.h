#pragma once
// The tables of the system module's file-side part: the folder-kind
// constants (the first constants the module registers) and its functions.
#include "script_api/binding/binding.h"

extern const ScriptConstant kSystemFileConstants[];
extern const ScriptFunction kSystemFileFunctions[];
