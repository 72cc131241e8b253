#pragma once
// The "MapView" component's request records: per kind of request the
// observer and event id of the latest one, with what that kind keeps (the
// search's keyword and point, the stored answer). Made on first use, freed
// together. Main thread.
#include <cstdint>

class CToy;

struct MapViewWaiter {
    CToy* observer = nullptr;
    int64_t eventId = 0;
};

struct MapViewRecords {
    // Requests answered by the shell.
    MapViewWaiter position;
    char* positionAnswer = nullptr;

    MapViewWaiter search;
    char* keyword = nullptr;
    int64_t searchLatitude = 0;
    int64_t searchLongitude = 0;
    int64_t searchRadius = 0;
    char* searchAnswer = nullptr;

    MapViewWaiter reverse;
    char* reverseAnswer = nullptr;

    // Requests this platform only records.
    MapViewWaiter poiDetail;
    MapViewWaiter route;
    MapViewWaiter sign;
    MapViewWaiter poiDisplay;
};

// The records, made on first use; null only when memory runs out.
MapViewRecords* MapView_Records();
// Replaces a stored text with a copy of text (null frees it).
void MapView_ReplaceText(char** slot, const char* text);
