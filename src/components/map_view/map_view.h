#pragma once
// The "MapView" component: a map shown over the engine's drawing view. Pages
// open and close it, centre it on a point with one annotation, show a set of
// places, and ask for the user's position, for places near a point and for
// the address of a point. The map is the shell's (the bridge's MapView_
// entries); its answers come back as UTF-8 JSON texts through the three
// MapView_On functions and go to the observer of the latest request of that
// kind, once. Coordinates cross the bridge in millionths of a degree.
//
//   0 "Open"               x, y, width, height -> 1
//   1 "Close"              -> 1
//   2 "getCurrentPosition" observer, event id -> 1
//   3 "SignToMap"          observer, event id -> 0 (stored only)
//   4 "setPoiItemDetailObserver" observer, event id -> 1 (stored only)
//   5 "setRouteObserver"   observer, event id -> 1 (stored only)
//   6 "search"             observer, event id, keyword (UTF-8), latitude,
//                          longitude, radius in metres -> 0
//   7 "reverse"            observer, event id, latitude, longitude -> 1
//   8 "showMap"            latitude, longitude, title (UTF-8), refresh -> 1
//   9 "searchRoute"        nine values -> 0, no effect
//  10 "poiSearchInCity"    observer, event id, city, keyword -> 0
//  11 "ShowWeather"        five values -> 0, no effect
//  12 "ShowLocationButton" flag -> 0, no effect
//  13 "DrawRoute"          flag -> 0, no effect
//  14 "ShowPOIs"           observer, event id, JSON text, replace flag -> 0
//
// Answers: the current position {"latitude":"..","longitude":"..","desc":".."},
// places {"data":[{"latitude":..,"longitude":..,"name":..,"address":..,
// "phoneNum":..},...]} or {} for none, an address {"address":"..","city":".."}.
// The request records live until the class's last instance goes.
#include <cstdint>

// Registers the class (static, "MapView", no description or version); 1.
int RegisterMapViewComponent();

// The shell's answers (main thread). Each replaces the stored answer of its
// request with a copy of the text (null just frees it) and, when an
// observer waits, sends it the text with the request's event id and forgets
// the observer.
void MapView_OnCurrentPosition(const char* text);
void MapView_OnSearchResult(const char* text);
void MapView_OnReverseResult(const char* text);

// The stored answers of the three requests that have one, or null.
enum class MapViewRequest { kCurrentPosition, kSearch, kReverse };
const char* MapView_StoredAnswer(MapViewRequest request);

// Frees every request record (the class's release does it; tests too).
void MapView_ResetRequests();
