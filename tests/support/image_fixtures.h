#pragma once
// Small image files made in the test, so each fixture's layout is explicit:
// GIFs through giflib's encoder, PNGs through the engine's PNG writer, JPEGs
// through the JPEG library, BMPs byte by byte.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool control = true;  // write a graphic control block
    int delay = 0;        // hundredths of a second
    int disposal = 0;
    int transparent = -1;
    bool interlace = false;
    std::vector<uint8_t> pixels;  // width x height indexes, rows top first
};

struct GifSpec {
    int width = 4, height = 1, background = 0;
    // Index 0 black, 1 red, 2 green, 3 blue.
    std::vector<uint8_t> colors = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    std::vector<GifFrame> frames;
};

// A frame covering width x (pixels / width) from the top left.
GifFrame GifWhole(int width, std::vector<uint8_t> pixels);
// The GIF file; interlaced frames are written in pass order.
std::string EncodeGif(const GifSpec& spec);

// A PNG of one colour.
std::string EncodeSolidPng(int width, int height, uint8_t r, uint8_t g, uint8_t b,
                           uint8_t a = 255);
// A JPEG (quality 100) and an uncompressed 24-bit BMP of one colour.
std::string EncodeSolidJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b);
std::string EncodeSolidBmp(int width, int height, uint8_t r, uint8_t g, uint8_t b);

}  // namespace testsupport
