/*
 * Keeps one file search at a time in a module pointer. Starting a search frees the previous one,
 * and each shell result goes only to the pointer held when it arrives. A search is freed at its
 * last answer (percent 100 or more), when its callback sets done, on cancel, or when a new search
 * starts.
 */
#include "platform/port/port_request.h"

#include "platform/base/mem.h"
#include "platform/files/vfs.h"
#include "platform/port/objc_bridge.h"
#include "platform/port/port_request_internal.h"
#include "platform/text/str.h"

namespace {

FileSearchRequest* g_search = nullptr;

void FreeSearch() {
    Mem_Free(g_search);
    g_search = nullptr;
}

// The real folder as UTF-8, or empty when the folder cannot be resolved
// inside the application root (the shell then finds nothing).
void RealFolder(const WChar* folder, char* out, int64_t size) {
    Mem_Set(out, 0, static_cast<uint64_t>(size));
    if (!folder) return;
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(folder, real, kVfsPathUnits)) return;
    int64_t n = WStr_Len(real);
    if (WStr_ToUtf8Buf(real, n, nullptr, 0) > size - 1) return;
    WStr_ToUtf8Buf(real, n, out, size - 1);
}

}  // namespace

FileSearchRequest* Sys_FileExplore(const FileSearchDescriptor* descriptor) {
    // The old search is freed even when the descriptor is null, so a null call also ends it.
    FreeSearch();
    if (!descriptor) return nullptr;
    auto* request = static_cast<FileSearchRequest*>(Mem_Calloc(1, sizeof(FileSearchRequest)));
    if (!request) return nullptr;
    request->user = descriptor->user;
    request->callback = descriptor->callback;
    // It is made current before the shell is asked, so results that arrive from the FileExplore
    // call onwards find it.
    g_search = request;
    char folder[kVfsRealPathBytes + 1];
    RealFolder(descriptor->folder, folder, sizeof folder);
    MemPtr<char> extension(descriptor->extension ? WStr_ToUtf8Dup(descriptor->extension)
                                                 : Str_Dup(""));
    ObjC().FileExplore(folder, extension ? extension.get() : "");
    return request;
}

void Sys_CancelFileExplore() {
    FreeSearch();
    ObjC().CancelFileExplore();
}

void Sys_OnFileExploreResult(const char* path, int64_t size, int64_t total, int64_t percent) {
    FileSearchHit hit{};
    hit.path = Str_Utf8ToWDup(path ? path : "");
    hit.size = size;
    hit.total = total;
    hit.percent = percent;
    hit.done = percent >= 100 ? 1 : 0;
    FileSearchRequest* request = g_search;
    // A path that fails to convert makes no callback and leaves the search current, even at 100
    // percent.
    if (request && hit.path) {
        if (request->callback) request->callback(request, request->user, &hit);
        // The callback may have started another search or cancelled this one.
        if (g_search == request && (request->done || hit.done)) FreeSearch();
    }
    Mem_Free(hit.path);
}

void FileSearch_FreeAll() { FreeSearch(); }
