/*
 * Keeps copies of the script call table and the service table as file-level values. Installing
 * null resets a table to all-null entries, and readers get the stored copy, which the next install
 * overwrites.
 */
#include "sprites/services/sprite_script.h"

#include "platform/base/work_meter.h"
#include "sprites/services/sprite_services.h"

namespace {
SpriteScriptOps g_scriptOps{};
SpriteServices g_services{};
}  // namespace

void SpriteScript_SetOps(const SpriteScriptOps* ops) {
    g_scriptOps = ops ? *ops : SpriteScriptOps{};
}

const SpriteScriptOps& SpriteScript_Ops() {
    return g_scriptOps;
}

void SpriteServices_Set(const SpriteServices* services) {
    g_services = services ? *services : SpriteServices{};
}

const SpriteServices& SpriteServices_Get() {
    return g_services;
}

const WorkMeter* SpriteServices_WorkMeter() {
    static const WorkMeter meter{[](void*, uint64_t units, int64_t) {
                                     const auto spent = g_services.workSpent;
                                     // True means the work may go on; it is false only when
                                     // workSpent is set and answers that the page code must stop.
                                     return !(spent && spent(static_cast<size_t>(units)));
                                 },
                                 nullptr};
    return &meter;
}
