// PNG files by path. Paths are taken as host paths and reached through the
// C library's files; once the virtual drives exist these entry points go
// through them, and the stream functions of png_codec.h stay as they are.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "graphics/bitmap.h"
#include "graphics/png_codec.h"
#include "platform/mem.h"
#include "platform/str.h"
#include "platform/str_format.h"

namespace {

// A short read returns its count. Only a zero count with the stream's error flag set gives -1, so
// end of file reads as 0.
int64_t FileRead(void* user, void* data, int64_t length) {
    size_t n = fread(data, 1, static_cast<size_t>(length), static_cast<FILE*>(user));
    if (n == 0 && ferror(static_cast<FILE*>(user))) return -1;
    return static_cast<int64_t>(n);
}

// A write that stores nothing is a failure (-1), and a partial write returns its count.
int64_t FileWrite(void* user, const void* data, int64_t length) {
    size_t n = fwrite(data, 1, static_cast<size_t>(length), static_cast<FILE*>(user));
    return n == 0 ? -1 : static_cast<int64_t>(n);
}

// Measures by seeking to the end and back to where the stream was, so reading goes on from the
// same place. It gives -1 if telling or either seek fails.
int64_t FileSize(void* user) {
    auto* file = static_cast<FILE*>(user);
    off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    off_t size = ftello(file);
    if (fseeko(file, here, SEEK_SET) != 0) return -1;
    return size;
}

void FileClose(void* user) { fclose(static_cast<FILE*>(user)); }

PngStream FileStream(FILE* file) {
    PngStream stream{};
    stream.user = file;
    stream.Read = FileRead;
    stream.Write = FileWrite;
    stream.Size = FileSize;
    stream.Close = FileClose;
    return stream;
}

bool IsEmpty(const WChar* path) { return !path || !path[0]; }

// A name beside the target that no other save is using.
bool MakeTempName(const char* target, char* out, uint64_t size) {
    // The name is the target plus ".~", the process id and a counter that rises with each call. It
    // answers false when the formatted name does not fit with a byte to spare, so a name is
    // refused rather than cut.
    static unsigned counter = 0;
    int n = Str_NFormat(out, size, "%s.~%ld-%u", target, static_cast<long>(getpid()), ++counter);
    return n > 0 && static_cast<uint64_t>(n) < size - 1;
}

}  // namespace

PngSource* PngSource_Open(const WChar* path) {
    if (IsEmpty(path)) return nullptr;
    MemPtr<char> name(WStr_ToUtf8Dup(path));
    if (!name) return nullptr;
    // Gives null for an empty path, a failed conversion or a file that will not open; otherwise
    // the open file goes to the source.
    FILE* file = fopen(name.get(), "rb");
    if (!file) return nullptr;
    return PngSource_FromStream(FileStream(file));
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

// Only PNG decoding is tried, whatever the path's extension.
Bitmap* Bitmap_LoadFile(const WChar* path) {
    if (IsEmpty(path)) return nullptr;
    return Bitmap_LoadPng(path);
}

int Png_Encode(const Bitmap* bitmap, const WChar* path) {
    if (!bitmap || IsEmpty(path)) return 0;
    MemPtr<char> name(WStr_ToUtf8Dup(path));
    if (!name) return 0;
    // Written beside the target and renamed over it, so a failed save leaves
    // the old file whole.
    uint64_t size = Str_Len(name.get()) + 32;
    // The 32 bytes past the name hold the ".~pid-counter" suffix and its terminator.
    MemPtr<char> temp(static_cast<char*>(Mem_Alloc(size)));
    if (!temp || !MakeTempName(name.get(), temp.get(), size)) return 0;
    // O_EXCL fails when the name already exists, so a leftover file is never written over.
    int fd = open(temp.get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(temp.get());
        return 0;
    }
    PngStream stream = FileStream(file);
    int ok = Png_EncodeStream(bitmap, stream);
    // Buffered bytes reach the file only on flush and close, so a failure there counts too. The
    // rename runs only when everything before it succeeded, and any failure removes the temporary
    // file.
    if (fflush(file) != 0) ok = 0;
    if (fclose(file) != 0) ok = 0;
    if (ok && rename(temp.get(), name.get()) != 0) ok = 0;
    if (!ok) unlink(temp.get());
    return ok;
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
