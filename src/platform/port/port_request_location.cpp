/*
 * Wraps the shell's location service and keeps at most one fix, replaced whole by each
 * Location_Deliver. The pointer that Location_GetLastKnown returns is freed by the next delivery,
 * stop or reset.
 */
#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/port/port_request.h"
#include "platform/port/port_request_internal.h"
#include "platform/text/str.h"

namespace {

LocationFix* g_fix = nullptr;

void FreeFix() {
    if (!g_fix) return;
    Mem_Free(g_fix->time);
    Mem_Free(g_fix);
    g_fix = nullptr;
}

}  // namespace

void Location_FreeFix() { FreeFix(); }

int Location_IsReady() { return ObjC().Is_GPSReady(); }

int Location_Start() {
    ObjC().GPS_Start();
    return ObjC().GPS_GetState();
}

int Location_GetState() { return ObjC().GPS_GetState(); }

int Location_Stop() {
    ObjC().GPS_Stop();
    FreeFix();
    return ObjC().GPS_GetState() == 0 ? 1 : 0;
}

const LocationFix* Location_GetLastKnown() {
    ObjC().GPS_GetLastKnownData();
    // Returns whatever fix is stored when the shell request returns, which may predate the shell's
    // answer to it.
    return g_fix;
}

void Location_Deliver(const char* time, int64_t accuracy, int64_t longitude, int64_t latitude,
                      int64_t speed, int64_t course, int64_t altitude) {
    auto* fix = static_cast<LocationFix*>(Mem_Calloc(1, sizeof(LocationFix)));
    if (!fix) return;
    fix->time = Str_Dup(time ? time : "");
    if (!fix->time) {
        Mem_Free(fix);
        return;
    }
    fix->accuracy = accuracy;
    fix->longitude = longitude;
    fix->latitude = latitude;
    fix->speed = speed;
    fix->course = course;
    fix->altitude = altitude;
    // The old fix is freed only after the new one is complete, so a failed allocation keeps it.
    FreeFix();
    g_fix = fix;
}
