#include "shell/services/camera_engine.h"

#include <cstring>

#include "platform/port/port_request.h"
#include "shell/bridge/objc_device.h"
#include "shell/start/host_state.h"
#include "shell/start/main_thread_queue.h"
#include "shell/start/shell_files.h"

namespace {

constexpr size_t kMaxPicture = 64u << 20;

void AnswerCancel(int encodingType) {
    MainQueue_Post([encodingType] { Camera_NotifyResult("", "", 0, encodingType); });
}

bool IsPicture(const std::string& bytes) {
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const unsigned char kJpeg[] = {0xFF, 0xD8, 0xFF};
    auto starts = [&](const unsigned char* sig, size_t n) {
        return bytes.size() >= n && std::memcmp(bytes.data(), sig, n) == 0;
    };
    return starts(kPng, sizeof kPng) || starts(kJpeg, sizeof kJpeg) ||
           bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0;
}

}  // namespace

std::string CameraEngine_AlbumFolder() { return Host_HomeFile("Album"); }

void objC_OpenCameraDialog(const char*, int encoding) { AnswerCancel(encoding ? 1 : 0); }

void objC_OpenAlbumDialog(const char*, int, int) { AnswerCancel(0); }

int objC_SavePhotoToAlbum(const char* path) {
    std::string source = path ? path : "";
    std::string root = std::string(Host_DocumentPath()) + "/";
    if (root.size() <= 1 || source.compare(0, root.size(), root) != 0) return 0;
    if (source.find("/../") != std::string::npos) return 0;
    std::string bytes;
    if (!ShellFile_Read(source, &bytes, kMaxPicture) || !IsPicture(bytes)) return 0;
    std::string album = CameraEngine_AlbumFolder();
    if (album.empty() || !ShellFile_MakeDirs(album)) return 0;
    std::string name = source.substr(source.rfind('/') + 1);
    return ShellFile_WriteAtomic(album + "/" + name, bytes, 0644) ? 1 : 0;
}
