// The location module (GPS_*): location updates and the last known fix,
// through the device port.
#include "platform/port/port_fixed.h"
#include "platform/port/port_request.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"

namespace {

// Each of these four functions passes the port's answer to the script unchanged, as one integer,
// with no check or mapping here.
int Is_GPSReady(lua_State* L) {
    lua_pushinteger(L, Location_IsReady());
    return 1;
}

int GPS_Start(lua_State* L) {
    lua_pushinteger(L, Location_Start());
    return 1;
}

int GPS_Stop(lua_State* L) {
    lua_pushinteger(L, Location_Stop());
    return 1;
}

int GPS_GetState(lua_State* L) {
    lua_pushinteger(L, Location_GetState());
    return 1;
}

// -> longitude x 1e6, latitude x 1e6, time, accuracy, speed, course, altitude
int GPS_GetLastKnownData(lua_State* L) {
    const LocationFix* fix = Location_GetLastKnown();
    // With no fix, the same seven values come back, two zero coordinates, a nil time and four
    // zeros, so a script can always unpack seven results.
    if (!fix) {
        lua_pushinteger(L, 0);
        lua_pushinteger(L, 0);
        lua_pushnil(L);
        for (int i = 0; i < 4; ++i) lua_pushinteger(L, 0);
        return 7;
    }
    lua_pushinteger(L, static_cast<lua_Integer>(fix->longitude));
    lua_pushinteger(L, static_cast<lua_Integer>(fix->latitude));
    // A fix without a time text gives nil, as the no-fix case does.
    if (fix->time)
        lua_pushstring(L, fix->time);
    else
        lua_pushnil(L);
    lua_pushinteger(L, static_cast<lua_Integer>(fix->accuracy));
    lua_pushinteger(L, static_cast<lua_Integer>(fix->speed));
    lua_pushinteger(L, static_cast<lua_Integer>(fix->course));
    lua_pushinteger(L, static_cast<lua_Integer>(fix->altitude));
    return 7;
}

// Open and close push nothing: the port's result, if any, never reaches the script.
int GPS_Open(lua_State*) {
    Location_Open();
    return 0;
}

int GPS_Close(lua_State*) {
    Location_Close();
    return 0;
}

const ScriptFunction kFunctions[] = {
    {"Is_GPSReady", Is_GPSReady},
    {"GPS_Start", GPS_Start},
    {"GPS_Stop", GPS_Stop},
    {"GPS_GetState", GPS_GetState},
    {"GPS_GetLastKnownData", GPS_GetLastKnownData},
    {"GPS_Open", GPS_Open},
    {"GPS_Close", GPS_Close},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

// No exit function: this module keeps no targets or requests of its own to drop, unlike the sensor
// and contact picker modules.
const ScriptModule kLocationModule = {"location", Open, nullptr, nullptr};
