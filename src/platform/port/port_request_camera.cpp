/*
 * Keeps camera and album requests in one PortRequestSet, where the one made last by Camera_Begin
 * or Album_Open is current, and opens the shell's camera or album for a request's folder turned
 * into a real UTF-8 path. The shell's answer comes back through Camera_NotifyResult. It converts
 * the two texts to UTF-16, stamps the arrival time and hands them to whichever request is current
 * at that moment, so an older request that was replaced gets nothing.
 */
#include "platform/port/port_request.h"

#include "platform/base/mem.h"
#include "platform/files/protected_path.h"
#include "platform/files/vfs.h"
#include "platform/port/objc_bridge.h"
#include "platform/port/port_request_internal.h"
#include "platform/port/port_request_set.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"

namespace {

const WChar kDefaultFolder[] = u"ORBITA:\\photos\\";

PortRequestSet<CameraRequest> g_cameras;

// The request's folder as a real UTF-8 path; false when it cannot be
// resolved inside the application root or does not fit.
bool RealFolder(const CameraRequest* request, char* out, int64_t size) {
    // The buffer is zeroed first so a failed resolve or an oversized path leaves an empty string.
    // The first conversion, without a buffer, measures the UTF-8 bytes; they must fit in size - 1
    // so the final zero byte survives.
    Mem_Set(out, 0, static_cast<uint64_t>(size));
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(request->folder, real, kVfsPathUnits)) return false;
    int64_t n = WStr_Len(real);
    if (WStr_ToUtf8Buf(real, n, nullptr, 0) > size - 1) return false;
    WStr_ToUtf8Buf(real, n, out, size - 1);
    return true;
}

}  // namespace

CameraRequest* Camera_Begin(const CameraDescriptor* descriptor) {
    if (!descriptor) return nullptr;
    const WChar* folder = descriptor->folder ? descriptor->folder : kDefaultFolder;
    if (WStr_Len(folder) >= kCameraFolderUnits) return nullptr;  // refused, never cut
    // The shell stores the photos there under names of its own.
    WChar real[kVfsPathUnits];
    // Only a folder that resolves for writing into, inside the application root, is accepted; the
    // resolved path is kept for the directory creation below.
    if (!ProtectedPath_ResolveForPageWrite(folder, real, kVfsPathUnits, PageWrite::kIntoFolder))
        return nullptr;
    auto* request = static_cast<CameraRequest*>(Mem_Calloc(1, sizeof(CameraRequest)));
    if (!request) return nullptr;
    WStr_Cpy(request->folder, folder);
    request->flags = descriptor->flags;
    request->user = descriptor->user;
    request->callback = descriptor->callback;
    request->count = descriptor->count;
    if (!descriptor->folder) {
        // The default folder is made here; the resolved path ends with "/".
        Vfs_MakeDirs(real);
    }
    // Adopt frees the request itself when it cannot be held, so nothing leaks on this return.
    if (!g_cameras.Adopt(request)) return nullptr;
    g_cameras.MakeCurrent(request);
    return request;
}

void Camera_Free(CameraRequest* request) { g_cameras.Free(request); }

void Camera_FreeAll() { g_cameras.FreeAll(); }

int Camera_Open(CameraRequest* request) {
    // A freed or foreign pointer is refused before its folder is read.
    if (!g_cameras.Owns(request)) return 0;
    char folder[kVfsRealPathBytes + 1];
    if (!RealFolder(request, folder, sizeof folder)) return 0;
    ObjC().OpenCameraDialog(folder, static_cast<int>(request->flags));
    return 1;
}

CameraRequest* Album_Open(const CameraDescriptor* descriptor) {
    CameraRequest* request = Camera_Begin(descriptor);
    if (!request) return nullptr;
    char folder[kVfsRealPathBytes + 1];
    if (!RealFolder(request, folder, sizeof folder)) return request;
    ObjC().OpenAlbumDialog(folder, 1, static_cast<int>(request->count));
    return request;
}

void Camera_NotifyResult(const char* first, const char* second, int64_t value1,
                         int64_t value2) {
    CameraResult result{};
    result.first = Str_Utf8ToWDup(first ? first : "");
    result.second = Str_Utf8ToWDup(second ? second : "");
    result.value1 = value1;
    result.value2 = value2;
    result.time = Sys_Time();
    CameraRequest* request = g_cameras.current();
    // Both texts are freed right after the call, so a callback that keeps them must copy them;
    // when either conversion failed, no callback is made.
    if (request && request->callback && result.first && result.second)
        request->callback(request, request->user, &result, 0);
    Mem_Free(result.first);
    Mem_Free(result.second);
}
