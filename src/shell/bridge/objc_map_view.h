#pragma once
// The bridge functions of the map view: the "MapView" component calls them
// (through the bridge table) and they forward to the shell's MapViewEngine,
// made by objC_MapView_Init when the root view controller loads. Rectangles
// are pixels; the engine divides them by the screen scale handed over at
// start. Before the engine exists every function answers as a device
// without a map. The others of objc_device.h (Open, Close, GetCurrentPosition,
// Search, Reverse, ShowMap, ShowPOIs) are defined with these.
#include <cstdint>

class LauncherViewController;

void objC_MapView_Init(LauncherViewController* controller);
// Not offered here: each answers 0.
int objC_MapView_ShowLocationButton(int64_t flag);
int objC_MapView_SignToMap();
int objC_MapView_PoiSearchInCity();
int objC_MapView_SearchRoute();
int objC_MapView_DrawRoute(int64_t flag);
int objC_MapView_ShowWeather();
// The screen's pixels per point (1 on the desktop).
void objC_MapView_SetScale(double scale);
// Each frame: the map view's press recogniser looks at the time.
void objC_MapView_Tick();
// The shell's shutdown: the engine goes.
void objC_MapView_Release();
