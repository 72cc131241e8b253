#pragma once
// The built-in component classes that EngineStart registers, in their fixed
// order. Classes served by layers above the engine (the network component,
// the feature components) are registered through a registrar their layer
// installs at start-up; a class whose registrar is missing is registered as
// a stand-in with its name, flags and texts, so it keeps its place in the
// order and its enabled state from the component repository, and answers no
// method.
#include <cstdint>

#include "platform/text/wstr.h"

// Registers one class; 1 when registered.
using ComponentRegistrar = int (*)();

// Installs the registrar of a built-in class (by its exact name); null goes
// back to the stand-in. 1, or 0 for a name that is not a built-in class.
int BuiltinComponents_SetRegistrar(const WChar* className, ComponentRegistrar registrar);
// Forgets every installed registrar.
void BuiltinComponents_Reset();
// Registers every built-in class in order; the number registered.
int BuiltinComponents_RegisterAll();
