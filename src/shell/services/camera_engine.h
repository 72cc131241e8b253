#pragma once
// The camera and photo-album service. The camera is a GStreamer source: the
// one the launcher names (--camera-source), else the first V4L2 device; one
// frame is taken on a thread of its own, scaled and cropped by the photo
// size rule, written as JPEG (quality 80) or PNG into the request's folder
// and reported through Camera_NotifyResult on the main thread. The album
// picker is a zenity file selection with a desktop window, the host's
// responder without one, else a cancel; every picked image (at most the
// request's count) is copied into the request's folder and reported. Saving
// into the album copies an image into the user's pictures folder.
// Main thread, except the capture itself.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct AlbumAnswer {
    bool chosen = false;
    std::vector<std::string> paths;  // picked files, in the order picked
};
using AlbumResponder = std::function<AlbumAnswer(int count)>;

class CameraEngine {
public:
    static CameraEngine* sharedInstance();

    // A GStreamer source description; empty: the first V4L2 device.
    void setCameraSource(const std::string& description) { cameraSource_ = description; }
    // The source a capture would use; empty without a camera.
    std::string captureSource() const;
    bool isCameraAvailable() const { return !captureSource().empty(); }
    void setAlbumResponder(AlbumResponder responder) { albumResponder_ = std::move(responder); }
    // The folder album saves go to; empty: $XDG_PICTURES_DIR, the desktop's
    // pictures folder, else "$HOME/Pictures".
    void setPicturesFolder(const std::string& folder) { picturesFolder_ = folder; }
    std::string picturesFolder() const;

    // path: the request's folder (a real path inside the application root);
    // source 0 camera, 1 and 2 album; count: pictures an album pick may give;
    // encoding non-zero: JPEG.
    void getPhotoTo(const std::string& path, int64_t source, int64_t count, int64_t encoding);
    bool openCamera();
    bool openAlbumWithPhotoNum(int64_t count);
    // Copies an image file from the application root into the pictures
    // folder; false for anything else.
    bool savePhotoToAlbum(const std::string& path);

    // Waits for a running capture (tests, shutdown).
    void join();
    // Back to the start (tests).
    void reset();

private:
    void capture(std::string source, std::string folder, std::string name, int64_t encoding);
    void storePicked(const std::vector<std::string>& paths, int64_t count);
    void notifyCancel();

    std::string cameraSource_;
    std::string picturesFolder_;
    AlbumResponder albumResponder_;
    std::string filePath_;  // ends with "/"
    std::string fileName_;
    int64_t encodingType_ = 0;
    int64_t sourceType_ = 0;
    std::thread capture_;
    std::atomic<bool> capturing_{false};
};
