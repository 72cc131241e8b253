// PNG files by virtual path: read through the virtual files (real files,
// package entries and memory files alike), written beside the target and
// renamed over it.
#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/png_codec.h"
#include "platform/files/file.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"

namespace {

int64_t VfsRead(void* user, void* data, int64_t length) {
    return File_Read(static_cast<FileHandle*>(user), data, length);
}

int64_t VfsSize(void* user) { return File_GetSize(static_cast<FileHandle*>(user)); }

void VfsClose(void* user) { File_Close(static_cast<FileHandle*>(user)); }

int64_t ReplaceWrite(void* user, const void* data, int64_t length) {
    return StdFile_Write(static_cast<StdReplace*>(user)->stream, data, length);
}

bool IsEmpty(const WChar* path) { return !path || !path[0]; }

}  // namespace

PngSource* PngSource_Open(const WChar* path) {
    if (IsEmpty(path)) return nullptr;
    FileHandle* file = File_Open(path, 0);
    if (!file) return nullptr;
    PngStream stream{};
    stream.user = file;
    stream.Read = VfsRead;
    stream.Size = VfsSize;
    stream.Close = VfsClose;
    return PngSource_FromStream(stream);
}

int Png_Decode(const WChar* path, PngImage* image) {
    return Png_DecodeSource(PngSource_Open(path), image);
}

Bitmap* Bitmap_LoadPng(const WChar* path) {
    PngImage image;
    Bitmap* bitmap = nullptr;
    if (Png_Decode(path, &image)) bitmap = PngImage_ToBitmap(&image);
    PngImage_Free(&image);
    return bitmap;
}

Bitmap* Bitmap_LoadFile(const WChar* path) {
    if (IsEmpty(path)) return nullptr;
    return Bitmap_LoadPng(path);
}

int Png_Encode(const Bitmap* bitmap, const WChar* path) {
    if (!bitmap || IsEmpty(path)) return 0;
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return 0;
    // Written to a temporary file beside the target and renamed over it
    // only when every byte was written, so a failed save keeps the old file.
    StdReplace replace;
    if (!StdFile_BeginReplace(&replace, real, true)) return 0;
    PngStream stream{};
    stream.user = &replace;
    stream.Write = ReplaceWrite;
    if (!Png_EncodeStream(bitmap, stream)) {
        StdFile_AbortReplace(&replace);
        return 0;
    }
    return StdFile_CommitReplace(&replace);
}

int Bitmap_SavePng(const Bitmap* bitmap, const WChar* path) { return Png_Encode(bitmap, path); }

int Bitmap_SaveScaledPng(const Bitmap* bitmap, const WChar* path, int64_t width, int64_t height,
                         int flags) {
    if (IsEmpty(path) || !bitmap || !bitmap->pixels) return 0;
    Bitmap* scaled = Bitmap_Scale(bitmap, width, height, flags);
    if (!scaled) return 0;
    int ok = Bitmap_SavePng(scaled, path);
    Bitmap_Destroy(scaled);
    return ok;
}
