/*
 * Keeps one slot per sensor kind. Each slot is made by Sensor_Start and holds the callback that
 * Sensor_Dispatch calls with the shell's values truncated to integers. PortRequests_Reset frees
 * every kind's requests in turn.
 */
#include <cmath>

#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/port/port_request.h"
#include "platform/port/port_request_internal.h"

namespace {

SensorSlot* g_slots[kSensorKinds] = {};

bool ValidKind(int kind) { return kind >= 0 && kind < kSensorKinds; }

// Truncation towards zero that stays defined for every double.
int64_t Truncate(double value) {
    if (std::isnan(value)) return 0;
    // This constant rounds to 2^63 as a double, so every value at or above it clamps. For example,
    // 3.9 gives 3, -3.9 gives -3 and 1e30 gives INT64_MAX.
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

}  // namespace

// Kinds 0 and 1 give 1; kind 2 and every other value give 0.
int Sensor_IsSupported(int kind) { return kind == 0 || kind == 1 ? 1 : 0; }

SensorSlot* Sensor_Start(int kind, int64_t, void* user, SensorCallback callback) {
    if (!ValidKind(kind)) return nullptr;
    // A second start for a running kind keeps the first user and callback; the option argument is
    // not used.
    if (g_slots[kind]) return g_slots[kind];
    auto* slot = static_cast<SensorSlot*>(Mem_Calloc(1, sizeof(SensorSlot)));
    if (!slot) return nullptr;
    slot->kind = kind;
    slot->callback = callback;
    slot->user = user;
    g_slots[kind] = slot;
    ObjC().StartSensorListener(kind);
    return slot;
}

SensorSlot* Sensor_GetSlot(int kind) { return ValidKind(kind) ? g_slots[kind] : nullptr; }

void Sensor_Stop(int kind) {
    if (!ValidKind(kind) || !g_slots[kind]) return;
    ObjC().UnRegisterSensorEvent(kind);
    Mem_Free(g_slots[kind]);
    g_slots[kind] = nullptr;
}

void Sensor_SetAccuracy(int kind, int64_t x, int64_t y, int64_t z) {
    if (!ValidKind(kind) || !g_slots[kind]) return;
    ObjC().SetSensorAccuracy(kind, x, y, z);
}

void Sensor_Dispatch(int kind, double x, double y, double z) {
    if (!ValidKind(kind)) return;
    SensorSlot* slot = g_slots[kind];
    if (!slot || !slot->callback) return;
    slot->callback(0, kind, slot->user, Truncate(x), Truncate(y), Truncate(z));
}

void Sensor_FreeAll() {
    for (SensorSlot*& slot : g_slots) {
        Mem_Free(slot);
        slot = nullptr;
    }
}

// Only memory is freed here: no shell call is made, so the shell is not asked to stop a search,
// input or sensor.
void PortRequests_Reset() {
    FileSearch_FreeAll();
    Camera_FreeAll();
    ContactDialog_FreeAll();
    EditBox_FreeAll();
    Location_FreeFix();
    Sensor_FreeAll();
}
