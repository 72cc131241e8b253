/*
 * Copies a framebuffer's RGBA rows into a 32-bit bitmap, encodes it as PNG in memory, makes the
 * file's folders and writes the file atomically.
 */
#include "shell/headless/screenshot.h"

#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/png_codec.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "shell/start/shell_files.h"

bool Screenshot_WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int width,
                         int height) {
    // The buffer must hold exactly width × height × 4 bytes; a 2 × 2 picture needs 16.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return false;
    // The shell's own picture of the screen, charged to no application.
    AppLedgerScope shell(kAppReleased);
    Bitmap* bitmap = Bitmap_CreateWithDepth(width, height, 32);
    if (!bitmap) return false;
    const size_t row = static_cast<size_t>(width) * 4;
    const int64_t stride = Bitmap_Stride(bitmap);
    // Rows are copied one at a time because the bitmap's stride may be wider than width × 4 bytes.
    for (int y = 0; y < height; ++y) memcpy(bitmap->pixels + y * stride, &rgba[y * row], row);
    // The screen is opaque whatever alpha blending left in the framebuffer.
    bitmap->hasAlpha = 0;
    uint8_t* png = nullptr;
    int64_t size = 0;
    bool ok = Png_EncodeMemory(bitmap, &png, &size) == 1;
    Bitmap_Destroy(bitmap);
    if (ok) {
        size_t slash = path.rfind('/');
        // A path such as "shot.png" or "/shot.png" has no folder to make.
        if (slash != std::string::npos && slash > 0) ShellFile_MakeDirs(path.substr(0, slash));
        ok = ShellFile_WriteAtomic(path, std::string(reinterpret_cast<char*>(png), size), 0644);
    }
    Mem_Free(png);
    return ok;
}
