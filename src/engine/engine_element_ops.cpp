/*
 * Keeps one shared table of element operations: SetOps replaces it whole and InstallDefault
 * empties it.
 */
#include "engine/engine_element_ops.h"

namespace {
EngineElementOps g_ops = {};
}  // namespace

void EngineElements_SetOps(const EngineElementOps& ops) {
    g_ops = ops;
}

void EngineElements_InstallDefault() {
    g_ops = EngineElementOps{};
}

const EngineElementOps& EngineElements_Ops() {
    return g_ops;
}
