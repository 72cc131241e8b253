#include "shell/services/video_player/video_frames.h"

#include <glib.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/device/gfx_device.h"
#include "platform/base/mem.h"
#include "sprites_ext/video_surface/sprite_surface.h"
#include "sprites_ext/video_surface/surface_frame.h"

namespace {

GstFlowReturn OnSample(GstAppSink* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (caps && buffer && gst_video_info_from_caps(&info, caps) &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        if (width > 0 && height > 0 && stride >= width * 4 &&
            map.size >= static_cast<gsize>(stride) * (height - 1) + width * 4)
            static_cast<VideoFrames*>(data)->takeFrame(map.data, width, height, stride);
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// On the main thread: the surfaces show the new frame at their next paint.
gboolean RedrawSurfaces(gpointer) {
    SpriteSurface_InvalidateAll();
    return G_SOURCE_REMOVE;
}

// The bitmap the hook draws from, reused while the frame size stays.
Bitmap* g_frameBitmap = nullptr;

}  // namespace

VideoFrames::VideoFrames() {
    SpriteSurface_SetFrameHook(&VideoFrames::DrawFrame);
}

VideoFrames::~VideoFrames() {
    OverlayViews_Remove(this);
    g_frameBitmap = Bitmap_Destroy(g_frameBitmap);
}

_GstElement* VideoFrames::makeSink(bool sync) {
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!bin || !convert || !sink) {
        for (GstElement* e : {bin, convert, sink})
            if (e) gst_object_unref(e);
        return nullptr;
    }
    // The conversion to RGBA is most of a frame's cost: on every core.
    g_object_set(convert, "n-threads", 0u, nullptr);
    GstCaps* caps = gst_caps_from_string("video/x-raw, format=(string)RGBA");
    gst_app_sink_set_caps(GST_APP_SINK(sink), caps);
    gst_caps_unref(caps);
    // Frames are shown in time; a late one is dropped, never queued.
    g_object_set(sink, "sync", sync ? TRUE : FALSE, nullptr);
    gst_app_sink_set_max_buffers(GST_APP_SINK(sink), 2);
    gst_app_sink_set_drop(GST_APP_SINK(sink), sync ? TRUE : FALSE);
    GstAppSinkCallbacks callbacks = {};
    callbacks.new_sample = OnSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    // One at a time: the entry points bound on first use take no variable
    // argument lists.
    gst_bin_add(GST_BIN(bin), convert);
    gst_bin_add(GST_BIN(bin), sink);
    gst_element_link(convert, sink);
    GstPad* pad = gst_element_get_static_pad(convert, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
    gst_object_unref(pad);
    return bin;
}

void VideoFrames::takeFrame(const uint8_t* rgba, int width, int height, int stride) {
    const size_t row = static_cast<size_t>(width) * 4;
    auto* pixels = static_cast<uint8_t*>(Mem_Alloc(row * height));
    if (!pixels) return;
    if (static_cast<size_t>(stride) == row)
        std::memcpy(pixels, rgba, row * height);
    else
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels + row * y, rgba + static_cast<size_t>(stride) * y, row);
    if (fullScreen_) {
        std::lock_guard<std::mutex> hold(lock_);
        latest_.assign(pixels, pixels + row * height);
        latestWidth_ = width;
        latestHeight_ = height;
        ++latestSerial_;
    }
    // The surfaces own the pixels as the frame's buffer; the hook finds them
    // through the frame's data, a block holding their address.
    auto* data = static_cast<uint8_t**>(Mem_Alloc(sizeof(uint8_t*)));
    if (data) *data = pixels;
    // Without a surface the frame is nobody's.
    if (!data || !SpriteSurface_SetFrame(
                     static_cast<uint64_t>(width), static_cast<uint64_t>(height), pixels, data,
                     static_cast<uintptr_t>(width), static_cast<uintptr_t>(height))) {
        Mem_Free(pixels);
        Mem_Free(data);
    }
    ++taken_;
    // Queued for the main thread (an invoke could run it here, on this thread).
    g_idle_add(RedrawSurfaces, nullptr);
}

void VideoFrames::setFullScreen(bool flag, int canvasWidth, int canvasHeight) {
    canvasWidth_ = canvasWidth;
    canvasHeight_ = canvasHeight;
    fullScreen_ = flag;
    if (flag)
        OverlayViews_Add(this);
    else
        OverlayViews_Remove(this);
}

void VideoFrames::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    latest_.clear();
    latestWidth_ = latestHeight_ = 0;
    ++latestSerial_;
}

bool VideoFrames::overlayShown() const {
    return fullScreen_;
}

OverlayFrame VideoFrames::overlayFrame() const {
    return {0, 0, canvasWidth_, canvasHeight_};
}

bool VideoFrames::overlayPicture(OverlayPicture* out) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (latestSerial_ != shownSerial_) {
            shown_ = latest_;
            shownWidth_ = latestWidth_;
            shownHeight_ = latestHeight_;
            shownSerial_ = latestSerial_;
        }
    }
    if (shown_.empty()) return false;
    out->rgba = shown_.data();
    out->width = shownWidth_;
    out->height = shownHeight_;
    out->serial = shownSerial_;
    out->fit = OverlayFit::kAspectFit;
    out->turned = true;
    out->opaque = true;
    return true;
}

void VideoFrames::DrawFrame(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h,
                            void* data, uintptr_t value1, uintptr_t value2, int) {
    const auto width = static_cast<int64_t>(value1), height = static_cast<int64_t>(value2);
    if (!device || !data || width <= 0 || height <= 0 || w <= 0 || h <= 0) return;
    // The surfaces fit a frame whose orientation differs from their area's
    // turned a quarter (its height across): such a frame is drawn turned a
    // quarter clockwise, as the full-screen view shows it, so the picture
    // keeps its proportions instead of being squeezed into the other shape.
    const bool turned = (w > h && width < height) || (w < h && width > height);
    const int64_t bitmapWidth = turned ? height : width, bitmapHeight = turned ? width : height;
    if (!g_frameBitmap || g_frameBitmap->width != bitmapWidth ||
        g_frameBitmap->height != bitmapHeight) {
        Bitmap_Destroy(g_frameBitmap);
        g_frameBitmap = Bitmap_CreateWithDepth(bitmapWidth, bitmapHeight, 32);
        if (!g_frameBitmap) return;
    }
    const uint8_t* pixels = *static_cast<uint8_t* const*>(data);
    if (!pixels) return;
    if (!turned) {
        // The stride of a 32-bit bitmap is its width in pixels: one copy.
        Mem_Copy(g_frameBitmap->pixels, pixels, static_cast<uint64_t>(width * height * 4));
    } else {
        // The frame's left column becomes the top row, read upwards. One
        // pixel at a time on every frame: a fixed-size copy the compiler
        // makes a single move, not a call.
        auto* out = static_cast<uint8_t*>(g_frameBitmap->pixels);
        for (int64_t dy = 0; dy < width; ++dy) {
            for (int64_t dx = 0; dx < height; ++dx) {
                const uint8_t* in = pixels + ((height - 1 - dx) * width + dy) * 4;
                std::memcpy(out + (dy * height + dx) * 4, in, 4);
            }
        }
    }
    g_frameBitmap->hasAlpha = 0;
    // A texture made from the previous frame is stale.
    Bitmap_ReleaseTexture(g_frameBitmap);
    Device_StretchBitmap(device, x, y, w, h, g_frameBitmap, 0, 0,
                         static_cast<int32_t>(bitmapWidth), static_cast<int32_t>(bitmapHeight));
}
