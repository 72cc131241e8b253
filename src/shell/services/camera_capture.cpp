/*
 * Grabs one still frame through a GStreamer pipeline built from a text description, which converts
 * the frame to RGBA and stops it at an appsink. InitGStreamer loads the libraries and initializes
 * GStreamer once per process, keeping the outcome and the reason for a failure. CameraCapture_Grab
 * builds and plays the pipeline and pulls one sample within the timeout. FrameBitmap then copies
 * the sample's rows into a new bitmap. Once the pipeline exists, each path sets it to the null
 * state and releases it. CameraCapture_FindDevice only looks for a character device under
 * /dev/video0 through /dev/video63.
 */
#include "shell/services/camera_capture.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include "graphics/bitmap/bitmap.h"
#include "shell/services/video_player/gst_library.h"

namespace {

// Ties the appsink named in the launch description to the gst_bin_get_by_name lookup that finds it
// again.
const char kSinkName[] = "camera_frame";

bool InitGStreamer(std::string* error) {
    static std::once_flag once;
    static bool ok = false;
    static std::string reason;
    // call_once means a failed load or init is never retried; later calls only copy the stored
    // reason.
    std::call_once(once, [] {
        // Without GStreamer's libraries the camera fails alone.
        if (!GstLibrary_Load("the camera")) {
            reason = "the GStreamer libraries cannot be loaded";
            return;
        }
        GError* failure = nullptr;
        ok = gst_init_check(nullptr, nullptr, &failure) != FALSE;
        // The message is copied into the std::string before the GError is freed.
        if (!ok) reason = failure ? failure->message : "GStreamer could not start";
        if (failure) g_error_free(failure);
    });
    if (!ok && error) *error = reason;
    return ok;
}

// Copies the frame's rows (RGBA, any row padding) into a new bitmap.
Bitmap* FrameBitmap(GstSample* sample, std::string* error) {
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstStructure* format = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    int width = 0, height = 0;
    // A zero or negative size is rejected before it can enter the size arithmetic below.
    if (!buffer || !format || !gst_structure_get_int(format, "width", &width) ||
        !gst_structure_get_int(format, "height", &height) || width < 1 || height < 1) {
        *error = "the frame has no size";
        return nullptr;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        *error = "the frame cannot be read";
        return nullptr;
    }
    // RGBA rows are padded to 4 bytes already; the stride is width * 4.
    size_t rowBytes = static_cast<size_t>(width) * 4;
    Bitmap* bitmap = nullptr;
    // A frame with fewer bytes than its caps promise is refused, so no read goes past the mapped
    // data.
    if (map.size >= rowBytes * static_cast<size_t>(height)) {
        bitmap = Bitmap_CreateWithDepth(width, height, 32);
        if (bitmap) {
            // The bitmap's stride may differ from rowBytes, so each row is copied on its own to y
            // * stride.
            int64_t stride = Bitmap_Stride(bitmap);
            for (int y = 0; y < height; ++y)
                std::memcpy(bitmap->pixels + y * stride,
                            map.data + static_cast<size_t>(y) * rowBytes, rowBytes);
        } else {
            *error = "no memory for the frame";
        }
    } else {
        *error = "the frame is shorter than its size";
    }
    // Unmapped on every path that mapped, whether or not a bitmap was made.
    gst_buffer_unmap(buffer, &map);
    return bitmap;
}

}  // namespace

std::string CameraCapture_FindDevice() {
    for (int i = 0; i < 64; ++i) {
        std::string path = "/dev/video" + std::to_string(i);
        struct stat st;
        // Devices are tried in number order and the first character device wins; a number that
        // fails stat is skipped.
        if (stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) return path;
    }
    return std::string();
}

Bitmap* CameraCapture_Grab(const std::string& source, int64_t timeoutMs, std::string* error) {
    std::string ignored;
    // error is optional; a local string takes the messages when it is null.
    if (!error) error = &ignored;
    if (source.empty()) {
        *error = "no camera";
        return nullptr;
    }
    if (!InitGStreamer(error)) return nullptr;
    // For example, "v4l2src device=/dev/video0 ! videoconvert ! video/x-raw,format=RGBA ! appsink
    // name=camera_frame sync=false max-buffers=1". Here sync=false takes frames without waiting on
    // the clock, and max-buffers=1 keeps at most one frame queued.
    std::string description =
        source + " ! videoconvert ! video/x-raw,format=RGBA ! appsink name=" + kSinkName +
        " sync=false max-buffers=1";
    GError* failure = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &failure);
    // gst_parse_launch can return a pipeline together with an error, so the pipeline is released
    // too before giving up.
    if (failure) {
        *error = failure->message;
        g_error_free(failure);
        if (pipeline) gst_object_unref(pipeline);
        return nullptr;
    }
    if (!pipeline) {
        *error = "the camera pipeline cannot be made";
        return nullptr;
    }
    Bitmap* frame = nullptr;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), kSinkName);
    if (sink && gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        GstSample* sample = gst_app_sink_try_pull_sample(
            GST_APP_SINK(sink), static_cast<GstClockTime>(timeoutMs) * GST_MSECOND);
        if (sample) {
            frame = FrameBitmap(sample, error);
            gst_sample_unref(sample);
        } else {
            *error = "the camera gave no frame";
        }
    } else {
        *error = "the camera cannot start";
    }
    // Set to the null state before the last unref, so the device is let go on success and on
    // failure alike.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    // gst_bin_get_by_name returned a reference of its own, which is released apart from the
    // pipeline's.
    if (sink) gst_object_unref(sink);
    gst_object_unref(pipeline);
    return frame;
}
