/*
 * Serves page requests for pictures, either taken from a camera or picked from files, and stores
 * them in a folder. It reports each result to the main thread through Camera_NotifyResult, and a
 * notice with an empty folder and name means cancel. getPhotoTo records the target folder, name
 * and encoding, then sends the request to openCamera or to openAlbumWithPhotoNum. openCamera runs
 * capture on its own thread, one capture at a time, guarded by capturing_. openAlbumWithPhotoNum
 * asks zenity for files without waiting, or falls back to albumResponder_. storePicked copies the
 * chosen images under free names, savePhotoToAlbum copies a file from the document path into the
 * pictures folder, and reset waits for a running capture before clearing all settings.
 */
#include "shell/services/camera_engine.h"

#include <glib.h>

#include <cstdlib>

#include "graphics/bitmap/bitmap.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/files/protected_path.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "platform/port/port_request.h"
#include "platform/time/clock.h"
#include "shell/bridge/objc_device.h"
#include "shell/services/camera_capture.h"
#include "shell/services/photo_file.h"
#include "shell/start/child_process.h"
#include "shell/start/host_state.h"
#include "shell/start/main_thread_queue.h"
#include "shell/start/shell_files.h"

namespace {

// The size cap passed to ShellFile_Read for a picked picture.
constexpr size_t kMaxPicture = 64u << 20;
// On a 0 to 100 scale.
constexpr int kJpegQuality = 80;  // the compression quality 0.8
// Waits up to 10 seconds for the camera's first frame.
constexpr int64_t kFrameWaitMs = 10000;
const char kZenity[] = "zenity";

std::string WithSlash(const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsJpeg(const std::string& bytes) {
    // Tests for the JPEG start-of-image marker, bytes FF D8.
    return bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xD8';
}

// Whether the copy may take that path: no file there yet, and, inside the
// application root (a page's folder, not the user's pictures), the one gate
// of the files written for a page lets it through: a picture named like a
// protected file, "proxy.xml" say, never lands on it.
bool Writable(const std::string& path) {
    // An existing file is never overwritten, inside the root or outside it.
    if (ShellFile_Exists(path)) return false;
    MemPtr<WChar> wide(Str_Utf8ToWDup(path.c_str()));
    if (!wide) return false;
    // Outside the application root, the existence check is the only test.
    if (!Vfs_IsInsideRoot(wide.get())) return true;
    // The resolved path is thrown away; only whether ProtectedPath_ResolveForPageWrite succeeds
    // matters.
    WChar real[kVfsPathUnits];
    return ProtectedPath_ResolveForPageWrite(wide.get(), real, kVfsPathUnits) != 0;
}

// A name in the folder that no file has yet and the page may write: "a.png",
// then "a-1.png", ...
std::string FreeName(const std::string& folder, const std::string& name) {
    // If "a.png" is taken, "a-1.png", "a-2.png" and so on are tried up to "a-9999.png"; when all
    // are taken the result is empty.
    if (Writable(folder + name)) return name;
    size_t dot = name.rfind('.');
    // A name with no dot, or one whose only dot leads, keeps the whole name as the stem, so
    // "photo" becomes "photo-1" and ".png" becomes ".png-1".
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (int i = 1; i < 10000; ++i) {
        std::string candidate = stem + "-" + std::to_string(i) + ext;
        if (Writable(folder + candidate)) return candidate;
    }
    return std::string();
}

// Copies an image into the folder under a free name; the name, or empty.
std::string CopyImage(const std::string& source, const std::string& folder, bool* jpeg) {
    std::string bytes;
    // An image is recognized by its bytes through Photo_IsImage, not by its extension.
    if (!ShellFile_Read(source, &bytes, kMaxPicture) || !Photo_IsImage(bytes)) return std::string();
    // Set from the bytes, so a JPEG file named ".png" is still reported as a JPEG.
    if (jpeg) *jpeg = IsJpeg(bytes);
    if (!ShellFile_MakeDirs(folder)) return std::string();
    std::string name = FreeName(WithSlash(folder), BaseName(source));
    if (name.empty() || !ShellFile_WriteAtomic(WithSlash(folder) + name, bytes, 0644))
        return std::string();
    return name;
}

void Notify(const std::string& folder, const std::string& name, int64_t value, int64_t encoding) {
    // The strings are captured by value, because the caller's strings may be gone by the time the
    // main thread runs this.
    MainQueue_Post([folder, name, value, encoding] {
        Camera_NotifyResult(folder.c_str(), name.c_str(), value, encoding);
    });
}

}  // namespace

CameraEngine* CameraEngine::sharedInstance() {
    static CameraEngine engine;
    return &engine;
}

std::string CameraEngine::captureSource() const {
    if (!cameraSource_.empty()) return cameraSource_;
    std::string device = CameraCapture_FindDevice();
    // Gives the source in the form CameraCapture_Grab expects, or empty when there is no device.
    return device.empty() ? std::string() : "v4l2src device=" + device;
}

std::string CameraEngine::picturesFolder() const {
    if (!picturesFolder_.empty()) return picturesFolder_;
    // Each candidate counts only if it is an absolute path: the XDG_PICTURES_DIR variable first,
    // then GLib's pictures folder, then $HOME/Pictures; with none of them, the result is empty.
    const char* env = std::getenv("XDG_PICTURES_DIR");
    if (env && env[0] == '/') return env;
    const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    if (desktop && desktop[0] == '/') return desktop;
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/Pictures" : std::string();
}

void CameraEngine::getPhotoTo(const std::string& path, int64_t source, int64_t count,
                              int64_t encoding) {
    // Any nonzero encoding becomes 1, meaning JPEG; it picks both the file extension and the
    // encoder.
    encodingType_ = encoding ? 1 : 0;
    sourceType_ = source;
    // An empty path means GLib's temporary folder. WithSlash ensures the folder ends in a slash,
    // so folder + name forms a path.
    filePath_ = WithSlash(path.empty() ? std::string(g_get_tmp_dir()) : path);
    fileName_ = std::to_string(Sys_Time()) + (encodingType_ ? ".jpg" : ".png");
    Sys_Log(kLogDebug, "filePath: %s, fileName: %s", filePath_.c_str(), fileName_.c_str());
    bool opened = false;
    // Source 1 or 2 opens the album, and 0 opens the camera. Any other value leaves opened false
    // and ends in a cancel.
    if (source == 1 || source == 2)
        opened = openAlbumWithPhotoNum(count);
    else if (source == 0)
        opened = openCamera();
    // A request that could not be served hears a cancel rather than nothing.
    if (!opened) notifyCancel();
}

void CameraEngine::notifyCancel() {
    Notify(std::string(), std::string(), 0, encodingType_);
}

bool CameraEngine::openCamera() {
    std::string source = captureSource();
    if (source.empty()) return false;
    // Only one capture runs at a time; a request that comes while one is busy returns false, and
    // getPhotoTo then sends a cancel.
    if (capturing_.load()) {
        Sys_Log(kLogWarning, "the camera is busy");
        return false;
    }
    // A finished thread is joined before capture_ is reassigned, because assigning over a joinable
    // std::thread ends the program.
    if (capture_.joinable()) capture_.join();
    // Set before the thread starts, so a request arriving meanwhile already sees the camera as
    // busy.
    capturing_ = true;
    try {
        // The folder, name and encoding are passed by value, so a later getPhotoTo that changes
        // the members does not affect the running capture.
        capture_ =
            std::thread(&CameraEngine::capture, this, source, filePath_, fileName_, encodingType_);
    } catch (...) {
        capturing_ = false;
        return false;
    }
    return true;
}

// The capture thread: takes the frame, applies the size rule, encodes and
// writes; only the answer goes to the main thread.
void CameraEngine::capture(std::string source, std::string folder, std::string name,
                           int64_t encoding) {
    std::string error;
    Bitmap* frame = CameraCapture_Grab(source, kFrameWaitMs, &error);
    Bitmap* stored = nullptr;
    if (frame) {
        int64_t w = 0, h = 0;
        // Photo_StoredSize picks the stored size from the frame's size, and Photo_ScaleAndCrop
        // makes a new bitmap of that size, so the frame is destroyed next.
        Photo_StoredSize(frame->width, frame->height, &w, &h);
        stored = Photo_ScaleAndCrop(frame, w, h);
        Bitmap_Destroy(frame);
    }
    std::string bytes;
    bool ok = stored && (encoding ? Photo_EncodeJpeg(stored, kJpegQuality, &bytes)
                                  : Photo_EncodePng(stored, &bytes));
    if (stored) Bitmap_Destroy(stored);
    // Short-circuits: a failed encode skips the write, and the folder is created before the file
    // is written.
    ok = ok && ShellFile_MakeDirs(folder) && ShellFile_WriteAtomic(folder + name, bytes, 0644);
    if (ok) {
        // On success, value and encoding both carry the encoding that was used.
        Notify(folder, name, encoding, encoding);
    } else {
        // error is filled only by the grab, so a failure in encoding or writing logs the generic
        // text instead.
        Sys_Log(kLogWarning, "the photo was not stored: %s",
                error.empty() ? "write failed" : error.c_str());
        Notify(std::string(), std::string(), 0, encoding);
    }
    // Cleared last, after the notice has been posted, so a new openCamera waits until this thread
    // has finished its work.
    capturing_ = false;
}

bool CameraEngine::openAlbumWithPhotoNum(int64_t count) {
    // A count below 1 is treated as 1.
    if (count < 1) count = 1;
    // zenity is used only with a desktop window and when it is on the PATH; otherwise, or if it
    // fails to start, albumResponder_ answers instead.
    if (Host_HasDesktopWindow() && ChildProcess_OnPath(kZenity)) {
        std::vector<std::string> argv = {
            kZenity,
            "--file-selection",
            "--multiple",
            "--separator=\n",
            "--title=Photos",
            "--file-filter=Images | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG *.gif *.GIF"};
        bool started =
            ChildProcess_Start(argv, std::string(), true, [this, count](const ChildResult& r) {
                std::vector<std::string> paths;
                // Any end other than a normal exit with status 0 leaves paths empty, which leads
                // to a cancel.
                if (r.exited && r.status == 0) {
                    size_t start = 0;
                    // Output is split at line feeds and empty lines are dropped; a last line with
                    // no line feed is still kept.
                    while (start < r.output.size()) {
                        size_t end = r.output.find('\n', start);
                        std::string line = r.output.substr(
                            start, end == std::string::npos ? std::string::npos : end - start);
                        if (!line.empty()) paths.push_back(line);
                        if (end == std::string::npos) break;
                        start = end + 1;
                    }
                }
                if (paths.empty())
                    notifyCancel();
                else
                    storePicked(paths, count);
            });
        // Returns true at once, because the callback sends the answer later.
        if (started) return true;
    }
    AlbumAnswer answer;
    // With no responder set, the default AlbumAnswer is used, and it ends in a cancel.
    if (albumResponder_) answer = albumResponder_(static_cast<int>(count));
    if (!answer.chosen || answer.paths.empty()) {
        notifyCancel();
        // Returns true because the cancel has already been sent; false would make getPhotoTo send
        // a second one.
        return true;
    }
    storePicked(answer.paths, count);
    return true;
}

void CameraEngine::storePicked(const std::vector<std::string>& paths, int64_t count) {
    int64_t stored = 0;
    for (const std::string& path : paths) {
        // Stops after count copies. Files that fail to copy are skipped and not counted, so with
        // count 2 and three paths where the first is no image, the second and third are stored.
        if (stored >= count) break;
        bool jpeg = false;
        std::string name = CopyImage(path, filePath_, &jpeg);
        if (name.empty()) {
            Sys_Log(kLogWarning, "a picked file is no image or could not be copied");
            continue;
        }
        // value is 1 when the copied bytes are JPEG and 0 otherwise; encoding repeats the
        // request's setting.
        Notify(filePath_, name, jpeg ? 1 : 0, encodingType_);
        ++stored;
    }
    // A cancel goes out only when nothing at all was stored.
    if (stored == 0) notifyCancel();
}

bool CameraEngine::savePhotoToAlbum(const std::string& path) {
    // The trailing slash keeps a sibling such as "<documents>2/x" from matching the "<documents>"
    // prefix.
    std::string root = std::string(Host_DocumentPath()) + "/";
    // A size of 1 or less means the document path is empty, and then nothing is allowed.
    if (root.size() <= 1 || path.compare(0, root.size(), root) != 0) return false;
    // Rejects "/../" so the path cannot climb out of the document folder after the prefix.
    if (path.find("/../") != std::string::npos) return false;
    std::string folder = picturesFolder();
    return !folder.empty() && !CopyImage(path, folder, nullptr).empty();
}

void CameraEngine::join() {
    if (capture_.joinable()) capture_.join();
}

void CameraEngine::reset() {
    // Waits for a running capture before the settings are cleared.
    join();
    cameraSource_.clear();
    picturesFolder_.clear();
    albumResponder_ = nullptr;
    filePath_.clear();
    fileName_.clear();
    encodingType_ = 0;
    sourceType_ = 0;
}

void objC_OpenCameraDialog(const char* folder, int encoding) {
    // Camera route, one picture, with the caller's encoding.
    CameraEngine::sharedInstance()->getPhotoTo(folder ? folder : "", 0, 1, encoding);
}

void objC_OpenAlbumDialog(const char* folder, int albumFlag, int count) {
    // A nonzero albumFlag gives source 1, otherwise 2; both take the album route, with encoding 0.
    CameraEngine::sharedInstance()->getPhotoTo(folder ? folder : "", albumFlag ? 1 : 2, count, 0);
}

int objC_SavePhotoToAlbum(const char* path) {
    return CameraEngine::sharedInstance()->savePhotoToAlbum(path ? path : "") ? 1 : 0;
}

int objC_IsCameraAvailable() {
    return CameraEngine::sharedInstance()->isCameraAvailable() ? 1 : 0;
}
