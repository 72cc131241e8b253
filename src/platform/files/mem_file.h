#pragma once
// Memory files: named byte buffers that the file layer opens like files.
// A buffer already in memory is published as "KTMEM://" and a number, so any
// reader that only opens paths can read it; an archive opened for in-memory
// use is loaded whole into a memory file named by its real path and written
// back there, through a temporary file, when it changed.
//
// Names that begin with "KTMEM://" are looked up ignoring ASCII case; names
// of real files keep their case, since the host's file system tells "A.zip"
// and "a.zip" apart.
#include <cstdint>

#include "platform/text/wstr.h"

constexpr int kMemFileClean = 3;
constexpr int kMemFileChanged = 0;

struct MemFileNode {
    WChar* name;
    unsigned char* data;  // may be null while empty
    int32_t size;
    int32_t capacity;
    int64_t openCount;
    int state;          // kMemFileClean or kMemFileChanged
    bool unlinked;      // removed from the table, alive until its last handle closes
    MemFileNode* next;  // next node of the same bucket
};

struct MemFileHandle {
    int32_t position;
    int32_t flags;
    MemFileNode* node;
};

// Publishes bytes as a new memory file and returns its name, which belongs to
// the file (valid while it lives; never freed by the caller). With copy 0 the
// file takes the caller's Mem_Alloc'ed buffer. Null data or length <= 0: null.
const WChar* MemFile_Publish(void* data, int64_t length, int copy);
// Removes a memory file whose name starts with "KTMEM://"; other names are ignored.
void MemFile_Delete(const WChar* name);

// Null for a null or empty name, or when there is no such file; flag 4
// creates a missing file and marks it changed.
MemFileHandle* MemFile_Open(const WChar* name, int flags);
// Closes a handle; the file stays. With writeBack set, a changed file whose
// last handle this was is written to the real file of its name.
void MemFile_Close(MemFileHandle* handle, int writeBack);
// Bytes copied; -1 at the end when n > 0; 0 for n == 0.
int64_t MemFile_Read(MemFileHandle* handle, void* buffer, int64_t n);
int MemFile_Getc(MemFileHandle* handle);
// n, or -1 when the file cannot grow (allocation failure, over 2 GB).
int64_t MemFile_Write(MemFileHandle* handle, const void* data, int64_t n);
int64_t MemFile_GetSize(MemFileHandle* handle);
int64_t MemFile_Tell(MemFileHandle* handle);
// Engine whence codes; from the end (1) the offset counts back from the end.
int MemFile_Seek(MemFileHandle* handle, int64_t offset, int whence);
int MemFile_Exists(const WChar* name);

// Loads a real file whole into the memory file of that name and opens it.
MemFileHandle* MemFile_LoadRealFile(const WChar* realPath, int flags);
// Makes the caller's Mem_Alloc'ed buffer the content of the named file (the
// old content is dropped) and opens it with flags 0. Null buffer: null.
MemFileHandle* MemFile_Adopt(const WChar* name, void* buffer, int64_t length);
// Closes the handle and removes the file from the table; a changed file is
// written back once no handle is open. 0 when that write-back failed.
int MemFile_CloseAndDrop(MemFileHandle* handle);
// Removes a file by name (writing it back when changed and not open);
// 0 when a write-back failed.
int MemFile_Remove(const WChar* name);
int MemFile_HasNode(MemFileHandle* handle);

MemFileNode* MemFile_Find(const WChar* name);
MemFileNode* MemFile_GetOrCreate(const WChar* name);

// Holds one published name for code that hands memory to readers of paths.
// The guard keeps its own copy of the name, so it stays readable after release.
struct MemFileGuard {
    WChar name[32];  // empty until the first publication
};
// Publishes the bytes unless the guard already holds a name (then null);
// returns the guard's copy of the new name.
const WChar* MemFileGuard_Publish(MemFileGuard* guard, void* bytes, int64_t length, int copy);
// Deletes the memory file named by the guard; the guard keeps the name.
void MemFileGuard_Release(MemFileGuard* guard);
