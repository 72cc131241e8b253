#pragma once
// The bridge functions of the web browser: the "WebBrowser" component calls
// them (through the bridge table) and they forward to the shell's
// WebBrowserEngine. Rectangles are pixels; the engine takes points, so they
// are divided by the screen scale the drawing view handed over at start.
#include <cstdint>

void objC_Browser_Create(int64_t x, int64_t y, int64_t width, int64_t height);
void objC_Browser_Open(const char* address);
int objC_Browser_Navigate(const char* command);
void objC_Browser_Show(int flag);
int objC_Browser_IsRunning();
void objC_Browser_Release();
// The screen's pixels per point (1 on the desktop).
void objC_Browser_SetScale(double scale);
