#pragma once
// The callout's title, drawn with the shell's fonts (objc_font.h) in dark
// grey over an RGBA picture.
#include <cstdint>
#include <string>

// Width in pixels of the text at the pixel size (0 when nothing can be drawn).
int MapText_Measure(const std::string& utf8, double pixelSize);
// Draws the text with its box's top left at (x, y), clipped to the picture.
void MapText_Draw(uint8_t* rgba, int width, int height, int x, int y, const std::string& utf8,
                  double pixelSize);
