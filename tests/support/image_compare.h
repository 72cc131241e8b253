#pragma once
// Comparing drawn images with small reference PNGs under tests/ref/.
//
// Images are RGBA8: four bytes R, G, B, A per pixel, rows top first, with a
// stride in bytes. A comparison passes when every channel of every pixel is
// within the tolerance. On a mismatch the actual image is written next to
// the reference as <name>.actual.png. With ENGINE_UPDATE_REFS=1 in the
// environment the reference is (re)written from the actual image instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct Bitmap;

namespace testsupport {

struct RgbaImage {
    int64_t width = 0;
    int64_t height = 0;
    std::vector<uint8_t> pixels;  // width * 4 bytes per row
};

// Reads a PNG of any layout libpng accepts into RGBA8 (libpng directly, not
// the engine's reader). False with a reason on failure.
bool LoadPngRgba(const std::string& path, RgbaImage* image, std::string* error);
// Writes RGBA8 rows as a PNG file.
bool WritePngRgba(const std::string& path, const uint8_t* rgba, int64_t width, int64_t height,
                  int64_t stride, std::string* error);

// Absolute path of a reference: "graphics/fill.png" -> <repo>/tests/ref/graphics/fill.png.
std::string ReferencePath(const std::string& relative);

// Compares a buffer with the reference PNG (a path relative to tests/ref/).
::testing::AssertionResult MatchesReference(const std::string& reference, const uint8_t* rgba,
                                            int64_t width, int64_t height, int64_t stride,
                                            int tolerance);
// The same for a 32-bit bitmap (bytes R, G, B, A; rows of its stride).
::testing::AssertionResult MatchesReference(const std::string& reference, const Bitmap* bitmap,
                                            int tolerance);
// Compares two buffers of the same size directly.
::testing::AssertionResult ImagesMatch(const uint8_t* a, int64_t strideA, const uint8_t* b,
                                       int64_t strideB, int64_t width, int64_t height,
                                       int tolerance);
// The same, passing when at most allowedDiffering pixels are off by more than
// the tolerance (room for antialiased or differently rounded edges).
::testing::AssertionResult ImagesMatch(const uint8_t* a, int64_t strideA, const uint8_t* b,
                                       int64_t strideB, int64_t width, int64_t height,
                                       int tolerance, int64_t allowedDiffering);
// For drawings whose edges the two images may place a pixel apart (different
// rasterisation rules for slanted edges and sample positions): each pixel
// must be within the tolerance of the other image's pixel at the same place,
// or else of some pixel within the radius in each direction both ways round;
// at most allowedShifted pixels may need such a neighbour, and at most
// allowedUnmatched may match nothing (a one-pixel gap or seam that only one
// device leaves between two shapes).
::testing::AssertionResult ImagesMatchNear(const uint8_t* a, int64_t strideA, const uint8_t* b,
                                           int64_t strideB, int64_t width, int64_t height,
                                           int tolerance, int radius, int64_t allowedShifted,
                                           int64_t allowedUnmatched = 0);

// A GL drawing against the software drawing of the same calls, by
// ImagesMatchNear; on a failure a picture of GL | software | difference,
// enlarged, is written to ComparisonPath().
::testing::AssertionResult GLAgreesWithSoft(const uint8_t* gl, int64_t glStride,
                                            const uint8_t* soft, int64_t softStride,
                                            int64_t width, int64_t height, int tolerance,
                                            int radius, int64_t allowedShifted,
                                            int64_t allowedUnmatched = 0);
// The test temp folder's <suite>.<test>.gl_soft_diff.png.
std::string ComparisonPath();
bool WriteComparisonPng(const std::string& path, const uint8_t* gl, int64_t glStride,
                        const uint8_t* soft, int64_t softStride, int64_t width, int64_t height);

}  // namespace testsupport
