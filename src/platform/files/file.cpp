#include "platform/files/file.h"

#include <cerrno>
#include <cstdio>

#include "platform/base/mem.h"
#include "platform/files/mem_file.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"
#include "platform/zip/mirror_image.h"

namespace {

const WChar kMemPrefix[] = u"KTMEM://";

bool IsMemPath(const WChar* path) { return WStr_NCmp(path, kMemPrefix, 8) == 0; }

FILE* Real(FileHandle* h) { return static_cast<FILE*>(h->implementation); }
PkgFile* Package(FileHandle* h) { return static_cast<PkgFile*>(h->implementation); }
MemFileHandle* Memory(FileHandle* h) { return static_cast<MemFileHandle*>(h->implementation); }

// Passes a result through, setting the sticky flag when it reports failure.
int64_t Track(FileHandle* h, int64_t result, int64_t failure) {
    // The failure value differs per call: -1 for reads, sizes and positions, 0 for seeks and
    // truncation. A success never clears the flag.
    if (result == failure) h->error = -1;
    return result;
}

}  // namespace

FileHandle* File_Open(const WChar* path, int flags) {
    if (!path) return nullptr;
    void* implementation = nullptr;
    int64_t kind = kFileKindReal;
    // Any flags but 0 leave the memory file unopened, so File_Open answers null.
    if (IsMemPath(path)) {
        // Memory files are published read-only.
        if (flags == 0) implementation = MemFile_Open(path, 0);
        kind = kFileKindMemory;
    } else {
        WChar real[kVfsPathUnits];
        if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return nullptr;
        // Cleared so that the errno a failed open leaves comes from this open, not from an earlier
        // call.
        errno = 0;
        // Any flags with 8 set go straight to the package lookup, which gets the same flags.
        if (!(flags & 8)) implementation = StdFile_Open(real, flags);
        if (!implementation) {
            // Why the real file did not open is what the caller hears when
            // no package entry opens either (no descriptor is no missing file).
            const int error = errno;
            implementation = Pkg_FileOpen(real, flags);
            kind = kFileKindPackage;
            if (!implementation) errno = error;
        }
    }
    if (!implementation) return nullptr;
    auto* handle = static_cast<FileHandle*>(Mem_Calloc(1, sizeof(FileHandle)));
    // Without memory for the handle, the backend that did open is closed by its kind, so nothing
    // stays open.
    if (!handle) {
        if (kind == kFileKindReal) StdFile_Close(static_cast<FILE*>(implementation));
        if (kind == kFileKindPackage) Pkg_FileClose(static_cast<PkgFile*>(implementation));
        if (kind == kFileKindMemory) MemFile_Close(static_cast<MemFileHandle*>(implementation), 0);
        return nullptr;
    }
    handle->implementation = implementation;
    handle->kind = kind;
    return handle;
}

int File_Close(FileHandle* handle) {
    if (!handle) return 0;
    int result = 1;
    switch (handle->kind) {
        case kFileKindPackage: result = Pkg_FileClose(Package(handle)); break;
        // Closing a memory file leaves the result at 1.
        case kFileKindMemory: MemFile_Close(Memory(handle), 0); break;
        default: result = StdFile_Close(Real(handle)); break;
    }
    Mem_Free(handle);
    return result;
}

int64_t File_Read(FileHandle* handle, void* buffer, int64_t n) {
    if (!handle) return -1;
    int64_t got;
    switch (handle->kind) {
        case kFileKindPackage: got = Pkg_Read(Package(handle), buffer, n); break;
        case kFileKindMemory: got = MemFile_Read(Memory(handle), buffer, n); break;
        default: got = StdFile_Read(Real(handle), buffer, n); break;
    }
    // End of file also answers -1, so reading to the end sets the error flag just as an error
    // would.
    return Track(handle, got, -1);
}

int File_Getc(FileHandle* handle) {
    if (!handle) return -1;
    int c;
    switch (handle->kind) {
        case kFileKindPackage: c = Pkg_Getc(Package(handle)); break;
        case kFileKindMemory: c = MemFile_Getc(Memory(handle)); break;
        default: c = StdFile_Getc(Real(handle)); break;
    }
    return static_cast<int>(Track(handle, c, -1));
}

int64_t File_Write(FileHandle* handle, const void* data, int64_t n) {
    if (!handle) return 0;
    int64_t put;
    switch (handle->kind) {
        case kFileKindPackage: put = Pkg_Write(Package(handle), data, n); break;
        case kFileKindMemory: put = -1; break;  // read-only through the file layer
        default: put = StdFile_Write(Real(handle), data, n); break;
    }
    return Track(handle, put, -1);
}

int File_Putc(FileHandle* handle, int byte) {
    if (!handle) return 0;
    // Only the low 8 bits are written: 0x141 writes 0x41.
    unsigned char c = static_cast<unsigned char>(byte);
    switch (handle->kind) {
        case kFileKindPackage: return Pkg_Write(Package(handle), &c, 1) == 1 ? 1 : -1;
        case kFileKindMemory: return -1;
        default: return StdFile_Write(Real(handle), &c, 1) == 1 ? 1 : -1;
    }
}

int File_Truncate(FileHandle* handle) {
    if (!handle) return 0;
    int done = 0;
    // A memory handle leaves done at 0, so truncating it fails and sets the flag.
    if (handle->kind == kFileKindReal) done = StdFile_Truncate(Real(handle));
    if (handle->kind == kFileKindPackage) done = Pkg_Truncate(Package(handle));
    return static_cast<int>(Track(handle, done, 0));
}

int64_t File_GetSize(FileHandle* handle) {
    if (!handle) return -1;
    int64_t size;
    switch (handle->kind) {
        case kFileKindPackage: size = Pkg_GetSize(Package(handle)); break;
        case kFileKindMemory: size = MemFile_GetSize(Memory(handle)); break;
        default: size = StdFile_GetSize(Real(handle)); break;
    }
    return Track(handle, size, -1);
}

int File_Seek(FileHandle* handle, int64_t offset, int whence) {
    if (!handle) return 0;
    int done;
    switch (handle->kind) {
        case kFileKindPackage: done = Pkg_Seek(Package(handle), offset, whence); break;
        case kFileKindMemory: done = MemFile_Seek(Memory(handle), offset, whence); break;
        default: done = StdFile_Seek(Real(handle), offset, whence); break;
    }
    // The whence code reaches the backend unchanged; 0 is the failure here.
    return static_cast<int>(Track(handle, done, 0));
}

int64_t File_Tell(FileHandle* handle) {
    if (!handle) return -1;
    int64_t at;
    switch (handle->kind) {
        case kFileKindPackage: at = Pkg_Tell(Package(handle)); break;
        case kFileKindMemory: at = MemFile_Tell(Memory(handle)); break;
        default: at = StdFile_Tell(Real(handle)); break;
    }
    return Track(handle, at, -1);
}

// A null handle answers -1, the same as a flagged one.
int64_t File_Error(FileHandle* handle) { return handle ? handle->error : -1; }

void File_ClearError(FileHandle* handle) {
    if (handle) handle->error = 0;
}

int File_Exists(const WChar* path) {
    // Null or empty paths answer 0 before any lookup.
    if (!path || !*path) return 0;
    if (IsMemPath(path)) return MemFile_Exists(path);
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return 0;
    // A real file is tried first; a package entry counts only when no real file answers.
    return StdFile_Exists(real) || Pkg_Exists(real) ? 1 : 0;
}

// stamp must not be null: it is written before the path is checked.
bool File_Stamp(const WChar* path, FileStamp* stamp) {
    *stamp = FileStamp{};
    if (!path || !*path || IsMemPath(path)) return false;
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return false;
    return StdFile_Stamp(real, &stamp->size, &stamp->modifiedNs);
}

// Package entries are not looked up here.
int File_Delete(const WChar* path) {
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return 0;
    return StdFile_Delete(real);
}

int File_Rename(const WChar* from, const WChar* to) {
    WChar a[kVfsPathUnits], b[kVfsPathUnits];
    // Also 0 when either path does not resolve.
    if (!Vfs_ResolvePath(from, a, kVfsPathUnits) || !Vfs_ResolvePath(to, b, kVfsPathUnits))
        return 0;
    if (StdFile_Exists(b)) return 0;  // never replaces an existing file
    return StdFile_Rename(a, b);
}

// The same no-replace rule applies, as a move is only a rename.
int File_Move(const WChar* from, const WChar* to) { return File_Rename(from, to); }
