/*
 * Compares RGBA pixel buffers for gtest assertions. MatchesReference loads a PNG from the test
 * data's ref directory and checks it with ImagesMatch, or rewrites it when ENGINE_UPDATE_REFS is
 * 1; on a mismatch it writes the actual image beside the reference. GLAgreesWithSoft uses
 * ImagesMatchNear, which also accepts pixels found at a neighbour within a radius. On failure it
 * writes a three-panel comparison into gtest's temp directory. All file reading and writing goes
 * through libpng's simplified API.
 */
#include "support/image_compare.h"

#include <algorithm>

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "graphics/bitmap/bitmap.h"

namespace testsupport {

namespace {

bool UpdateRequested() {
    const char* value = std::getenv("ENGINE_UPDATE_REFS");
    // Only the exact value "1" asks for an update.
    return value && std::strcmp(value, "1") == 0;
}

std::string ActualPath(const std::string& referencePath) {
    std::string base = referencePath;
    // "ref/a.png" becomes "ref/a.actual.png"; a name without ".png" gets the suffix appended, and
    // a bare ".png" is left whole.
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) {
        base.resize(base.size() - 4);
    }
    return base + ".actual.png";
}

}  // namespace

bool LoadPngRgba(const std::string& path, RgbaImage* image, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        if (error) *error = std::string("cannot read ") + path + ": " + png.message;
        return false;
    }
    // The format is set after the header was read so that finishing the read converts to 8-bit
    // RGBA. PNG_IMAGE_SIZE is then width times height times 4.
    png.format = PNG_FORMAT_RGBA;
    image->width = png.width;
    image->height = png.height;
    image->pixels.assign(PNG_IMAGE_SIZE(png), 0);
    // A row stride of 0 asks for packed rows, which is why callers use width*4 as the stride of a
    // loaded image.
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
        if (error) *error = std::string("cannot decode ") + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

bool WritePngRgba(const std::string& path, const uint8_t* rgba, int64_t width, int64_t height,
                  int64_t stride, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGBA;
    // Missing directories are made first, so a new reference can be written under a new subfolder.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgba, static_cast<png_int_32>(stride),
                                 nullptr)) {
        if (error) *error = std::string("cannot write ") + path + ": " + png.message;
        return false;
    }
    return true;
}

std::string ReferencePath(const std::string& relative) {
    return std::string(ENGINE_TEST_DATA_DIR) + "/ref/" + relative;
}

::testing::AssertionResult ImagesMatch(const uint8_t* a, int64_t strideA, const uint8_t* b,
                                       int64_t strideB, int64_t width, int64_t height,
                                       int tolerance) {
    // The strict form allows no differing pixel at all.
    return ImagesMatch(a, strideA, b, strideB, width, height, tolerance, 0);
}

::testing::AssertionResult ImagesMatch(const uint8_t* a, int64_t strideA, const uint8_t* b,
                                       int64_t strideB, int64_t width, int64_t height,
                                       int tolerance, int64_t allowedDiffering) {
    int64_t differing = 0;
    int worst = 0;
    std::ostringstream first;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* ra = a + y * strideA;
        const uint8_t* rb = b + y * strideB;
        for (int64_t x = 0; x < width; ++x) {
            bool off = false;
            for (int c = 0; c < 4; ++c) {
                // Four bytes per pixel, compared channel by channel. A pixel is off when any one
                // channel differs by more than tolerance, and worst tracks the largest difference
                // in any channel.
                int d = std::abs(int{ra[x * 4 + c]} - int{rb[x * 4 + c]});
                if (d > worst) worst = d;
                off = off || d > tolerance;
            }
            // The post-increment means only the first off pixel is described.
            if (off && differing++ == 0) {
                first << "first at (" << x << ", " << y << "): actual";
                for (int c = 0; c < 4; ++c) first << ' ' << int{ra[x * 4 + c]};
                first << ", expected";
                for (int c = 0; c < 4; ++c) first << ' ' << int{rb[x * 4 + c]};
            }
        }
    }
    // For example, 3 off pixels with 2 allowed fail, and the message gives the count, the largest
    // difference and the first position.
    if (differing <= allowedDiffering) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixel(s) differ by more than "
                                         << tolerance << " (" << allowedDiffering << " allowed; largest difference "
                                         << worst << "); "
                                         << first.str();
}

namespace {

bool PixelsClose(const uint8_t* p, const uint8_t* q, int tolerance) {
    for (int c = 0; c < 4; ++c) {
        if (std::abs(int{p[c]} - int{q[c]}) > tolerance) return false;
    }
    return true;
}

// Whether some pixel of the other image within the radius of (x, y) is close
// to this image's pixel there.
bool HasNeighbourMatch(const uint8_t* self, int64_t selfStride, const uint8_t* other,
                       int64_t otherStride, int64_t width, int64_t height, int64_t x, int64_t y,
                       int radius, int tolerance) {
    const uint8_t* p = self + y * selfStride + x * 4;
    // The window is clamped to the image; radius 1 at corner (0, 0) checks just 4 pixels.
    for (int64_t ny = std::max<int64_t>(0, y - radius); ny <= std::min(height - 1, y + radius);
         ++ny) {
        for (int64_t nx = std::max<int64_t>(0, x - radius); nx <= std::min(width - 1, x + radius);
             ++nx) {
            if (PixelsClose(p, other + ny * otherStride + nx * 4, tolerance)) return true;
        }
    }
    return false;
}

}  // namespace

::testing::AssertionResult ImagesMatchNear(const uint8_t* a, int64_t strideA, const uint8_t* b,
                                           int64_t strideB, int64_t width, int64_t height,
                                           int tolerance, int radius, int64_t allowedShifted,
                                           int64_t allowedUnmatched) {
    int64_t shifted = 0;
    int64_t missing = 0;
    std::ostringstream first;
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            const uint8_t* pa = a + y * strideA + x * 4;
            const uint8_t* pb = b + y * strideB + x * 4;
            if (PixelsClose(pa, pb, tolerance)) continue;
            // Both directions must hold: a's pixel must appear near it in b, and b's near it in a,
            // so a feature present on only one side counts as unmatched.
            if (HasNeighbourMatch(a, strideA, b, strideB, width, height, x, y, radius,
                                  tolerance) &&
                HasNeighbourMatch(b, strideB, a, strideA, width, height, x, y, radius,
                                  tolerance)) {
                ++shifted;
                continue;
            }
            if (missing++ == 0) {
                first << "first unmatched at (" << x << ", " << y << "): actual";
                for (int c = 0; c < 4; ++c) first << ' ' << int{pa[c]};
                first << ", expected";
                for (int c = 0; c < 4; ++c) first << ' ' << int{pb[c]};
            }
        }
    }
    // Both limits must hold, so many small shifts fail as surely as one missing pixel.
    if (missing <= allowedUnmatched && shifted <= allowedShifted) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << missing << " pixel(s) match nothing within " << radius << " pixel(s) (tolerance "
           << tolerance << ", " << allowedUnmatched << " allowed), " << shifted << " match only a neighbour (" << allowedShifted
           << " allowed); " << first.str();
}

std::string ComparisonPath() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name()
                            : std::string("drawing");
    for (char& c : name) {
        // Test names may contain '/', which would make the name a directory path, so it is
        // replaced.
        if (c == '/') c = '_';
    }
    return ::testing::TempDir() + name + ".gl_soft_diff.png";
}

bool WriteComparisonPng(const std::string& path, const uint8_t* gl, int64_t glStride,
                        const uint8_t* soft, int64_t softStride, int64_t width, int64_t height) {
    // Large enough to see single pixels; the difference panel shows the
    // per-channel distance amplified four times on an opaque background.
    constexpr int64_t kScale = 6;
    const int64_t panel = width * kScale;
    const int64_t outW = panel * 3;
    const int64_t outH = height * kScale;
    // Three panels of GL, software and difference, each scaled 6 times, with 4 bytes per pixel.
    // For example, a 10x8 image gives a 180x48 output.
    std::vector<uint8_t> out(static_cast<size_t>(outW * outH * 4), 0);
    for (int64_t y = 0; y < outH; ++y) {
        for (int64_t x = 0; x < outW; ++x) {
            const int64_t which = x / panel;
            // For example, width 10 makes each panel 60 wide, so x = 70 falls in panel 1 at source
            // column (70 % 60) / 6 = 1.
            const int64_t sx = (x % panel) / kScale;
            const int64_t sy = y / kScale;
            const uint8_t* g = gl + sy * glStride + sx * 4;
            const uint8_t* s = soft + sy * softStride + sx * 4;
            uint8_t* o = out.data() + (y * outW + x) * 4;
            for (int c = 0; c < 3; ++c) {
                if (which == 0) {
                    o[c] = g[c];
                } else if (which == 1) {
                    o[c] = s[c];
                } else {
                    // A channel difference of 30 shows as 120, and any difference of 64 or more
                    // saturates at 255.
                    o[c] = static_cast<uint8_t>(std::min(std::abs(int{g[c]} - int{s[c]}) * 4, 255));
                }
            }
            // Alpha is forced opaque so colours show even where the inputs are transparent.
            o[3] = 255;
        }
    }
    std::string error;
    // The error text is dropped; the caller only learns whether writing worked.
    return WritePngRgba(path, out.data(), outW, outH, outW * 4, &error);
}

::testing::AssertionResult GLAgreesWithSoft(const uint8_t* gl, int64_t glStride,
                                            const uint8_t* soft, int64_t softStride,
                                            int64_t width, int64_t height, int tolerance,
                                            int radius, int64_t allowedShifted,
                                            int64_t allowedUnmatched) {
    ::testing::AssertionResult result =
        ImagesMatchNear(gl, glStride, soft, softStride, width, height, tolerance, radius,
                        allowedShifted, allowedUnmatched);
    if (!result) {
        std::string path = ComparisonPath();
        if (WriteComparisonPng(path, gl, glStride, soft, softStride, width, height)) {
            // The path is added to the message only when the file was written.
            result << "; GL | software | difference written to " << path;
        }
    }
    return result;
}

::testing::AssertionResult MatchesReference(const std::string& reference, const uint8_t* rgba,
                                            int64_t width, int64_t height, int64_t stride,
                                            int tolerance) {
    std::string path = ReferencePath(reference);
    std::string error;
    if (UpdateRequested()) {
        if (!WritePngRgba(path, rgba, width, height, stride, &error)) {
            return ::testing::AssertionFailure() << error;
        }
        // In update mode the assertion passes after any successful write, without comparing.
        return ::testing::AssertionSuccess() << "reference rewritten";
    }
    RgbaImage expected;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (!LoadPngRgba(path, &expected, &error)) {
        result = ::testing::AssertionFailure()
                 << error << " (run with ENGINE_UPDATE_REFS=1 to create it)";
    } else if (expected.width != width || expected.height != height) {
        // Sizes are checked first because ImagesMatch reads width by height pixels from both
        // buffers.
        result = ::testing::AssertionFailure() << "size " << width << "x" << height
                                               << " differs from the reference's " << expected.width
                                               << "x" << expected.height;
    } else {
        // Loaded references have packed rows, so their stride is width*4.
        result = ImagesMatch(rgba, stride, expected.pixels.data(), expected.width * 4, width,
                             height, tolerance);
    }
    if (!result) {
        std::string actual = ActualPath(path);
        if (WritePngRgba(actual, rgba, width, height, stride, &error)) {
            result << "; actual image written to " << actual;
        }
    }
    return result;
}

::testing::AssertionResult MatchesReference(const std::string& reference, const Bitmap* bitmap,
                                            int tolerance) {
    // Only 32-bit bitmaps are accepted, since every comparison reads 4 bytes per pixel.
    if (!bitmap || bitmap->depth != 32 || !bitmap->pixels) {
        return ::testing::AssertionFailure() << "not a 32-bit bitmap with pixels";
    }
    return MatchesReference(reference, bitmap->pixels, bitmap->width, bitmap->height,
                            Bitmap_Stride(bitmap), tolerance);
}

}  // namespace testsupport
