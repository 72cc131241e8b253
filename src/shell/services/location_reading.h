#pragma once
// One location fix, in the units the engine's fix record is made from.
#include <cstdint>

struct LocationReading {
    int64_t time = 0;      // seconds since 1970
    double accuracy = 0;   // metres
    double longitude = 0;  // degrees
    double latitude = 0;   // degrees
    double speed = -1;     // metres a second, -1 when unknown
    double course = -1;    // degrees from north, -1 when unknown
    double altitude = 0;   // metres
};
