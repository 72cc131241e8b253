// The sensor module: one registration per sensor kind, lasting until
// UnRegisterSensorEvent. Every reading calls callback(x, y, z) of the page
// that registered while that page is open; readings for a closed page are
// dropped.
#include "engine/script/script.h"
#include "platform/port/port_request.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/binding/script_target.h"

namespace {

// The target of each kind's registration made here; freed with it, or at the
// module's exit when the port dropped its registrations first.
ScriptTarget* g_targets[kSensorKinds] = {};

int Clamp32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int>(value);
}

void OnReading(int64_t, int64_t kind, void* user, int64_t x, int64_t y, int64_t z) {
    auto* target = static_cast<ScriptTarget*>(user);
    if (kind < 0 || kind >= kSensorKinds || !target || g_targets[kind] != target) return;
    if (CScript* host = ScriptTarget_Host(target))
        host->CallFunction_Int3(target->callback, Clamp32(x), Clamp32(y), Clamp32(z));
}

// callback name, kind [, option] -> the registration's handle, or nil
int StartSensorListener(lua_State* L) {
    const char* callback = Arg_Text(L, 1);
    int64_t kind = Arg_Integer(L, 2);
    int64_t option = Arg_OptInteger(L, 3, 0);
    if ((kind != 0 && kind != 1) || !Sensor_IsSupported(static_cast<int>(kind))) {
        lua_pushnil(L);
        return 1;
    }
    ScriptTarget* target = ScriptTarget_New(L, callback);
    if (!target) {
        lua_pushnil(L);
        return 1;
    }
    SensorSlot* slot = Sensor_Start(static_cast<int>(kind), option, target, OnReading);
    // An existing registration keeps its first callback.
    if (slot && slot->user == target) {
        ScriptTarget_Free(g_targets[kind]);  // a registration the port dropped
        g_targets[kind] = target;
    } else {
        ScriptTarget_Free(target);
    }
    if (slot)
        Push_Handle(L, slot);
    else
        lua_pushnil(L);
    return 1;
}

// kind [, x [, y [, z]]]
int SetSensorAccuracy(lua_State* L) {
    int64_t kind = Arg_Integer(L, 1);
    int64_t x = Arg_OptInteger(L, 2, 0);
    int64_t y = Arg_OptInteger(L, 3, 0);
    int64_t z = Arg_OptInteger(L, 4, 0);
    if (kind >= 0 && kind < kSensorKinds) Sensor_SetAccuracy(static_cast<int>(kind), x, y, z);
    return 0;
}

void Unregister(int kind) {
    if (Sensor_GetSlot(kind)) Sensor_Stop(kind);
    ScriptTarget_Free(g_targets[kind]);
    g_targets[kind] = nullptr;
}

int UnRegisterSensorEvent(lua_State* L) {
    int64_t kind = Arg_Integer(L, 1);
    if (kind >= 0 && kind < kSensorKinds) Unregister(static_cast<int>(kind));
    return 0;
}

const ScriptFunction kFunctions[] = {
    {"StartSensorListener", StartSensorListener},
    {"SetSensorAccuracy", SetSensorAccuracy},
    {"UnRegisterSensorEvent", UnRegisterSensorEvent},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

void Exit() {
    for (int kind = 0; kind < kSensorKinds; ++kind) Unregister(kind);
}

}  // namespace

const ScriptModule kSensorModule = {"sensor", Open, nullptr, Exit};
