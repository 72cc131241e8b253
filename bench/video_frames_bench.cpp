// bench-layer: shell
// A 1280 x 720 movie (120 frames of MPEG-4, made on the spot) decoded as
// fast as it goes: frames per second through the movie player's frame
// path (the app sink in RGBA, each frame copied and handed to the video
// surfaces) against the same decode into "fakesink sync=false" in the same
// run. The two take turns, play-through by play-through, so both see the
// same load of the machine; the summary gives the player's frames per
// second over the peer's, the median of the ratios round by round (goal at
// least 0.8). Before any timing, the last frame the surfaces hold after a
// play-through is held against the same frame decoded by a plain pipeline.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "shell/services/video_player/video_frames.h"
#include "shell/services/video_player/video_player.h"
#include "platform/threads/lock.h"
#include "sprites_ext/video_surface/surface_frame.h"

namespace {

constexpr int kFrames = 120;

const std::string& Movie() {
    static const std::string path = [] {
        char folder[] = "/tmp/video-bench-XXXXXX";
        if (!mkdtemp(folder)) return std::string();
        const std::string file = std::string(folder) + "/movie.mp4";
        const std::string command =
            "gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(kFrames) +
            " pattern=smpte ! video/x-raw,width=1280,height=720,framerate=30/1 ! avenc_mpeg4 "
            "bitrate=4000000 ! mp4mux ! filesink location=" +
            file + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? file : std::string();
    }();
    return path;
}

// Plays the movie to its end with the video sink; the seconds from the
// start of playing to its end, negative when it did not reach the end.
double PlayThrough(GstElement* videoSink) {
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    gchar* uri = gst_filename_to_uri(Movie().c_str(), nullptr);
    g_object_set(playbin, "uri", uri, "video-sink", videoSink, "audio-sink",
                 gst_element_factory_make("fakesink", nullptr), nullptr);
    g_free(uri);
    const auto start = std::chrono::steady_clock::now();
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(playbin);
    GstMessage* end = gst_bus_timed_pop_filtered(
        bus, GST_CLOCK_TIME_NONE, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool finished = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end) gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    return finished ? seconds : -1;
}

// The movie's frames as a plain pipeline decodes them to RGBA: how many, and
// the last one's pixels (rows packed).
struct PeerFrames {
    int count = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> last;
};

PeerFrames DecodeWithPeer() {
    PeerFrames peer;
    const std::string description = "filesrc location=" + Movie() +
                                    " ! decodebin ! videoconvert ! video/x-raw,format=RGBA ! "
                                    "appsink name=out sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline) return peer;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    while (GstSample* sample = sink ? gst_app_sink_pull_sample(GST_APP_SINK(sink)) : nullptr) {
        GstVideoInfo info;
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer &&
            gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            peer.width = GST_VIDEO_INFO_WIDTH(&info);
            peer.height = GST_VIDEO_INFO_HEIGHT(&info);
            const size_t stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), row = peer.width * 4u;
            peer.last.resize(row * peer.height);
            for (int y = 0; y < peer.height && stride * y + row <= map.size; ++y)
                std::copy(map.data + stride * y, map.data + stride * y + row,
                          peer.last.begin() + row * y);
            gst_buffer_unmap(buffer, &map);
            ++peer.count;
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (sink) gst_object_unref(sink);
    gst_object_unref(pipeline);
    return peer;
}

// Whether the surfaces hold the movie's last frame as the peer decoded it
// (both convert the same decoded frame to RGBA: the same bytes).
bool SurfaceHoldsPeersLastFrame(const PeerFrames& peer) {
    const SurfaceFrameState* state = SpriteSurface_SharedState();
    if (!state || peer.count != kFrames || peer.last.empty()) return false;
    Mutex_Lock(state->lock);
    const bool same = state->frameWidth == static_cast<uint64_t>(peer.width) &&
                      state->frameHeight == static_cast<uint64_t>(peer.height) &&
                      state->frameBuffer &&
                      std::equal(peer.last.begin(), peer.last.end(),
                                 static_cast<const uint8_t*>(state->frameBuffer));
    Mutex_Unlock(state->lock);
    return same;
}

}  // namespace

int main() {
    // Both sides decode in this process: the same steady heap for both.
    bench::SteadyHeap();
    if (!VideoPlayer::canPlay() || Movie().empty()) {
        std::fprintf(stderr, "video_frames_bench: GStreamer with its MPEG-4 encoder is missing\n");
        return 1;
    }
    // A surface exists, so every frame is handed to it.
    SpriteSurface_Acquire(1280, 720);
    VideoFrames frames;
    bench::SideBySide side;
    side.AddTimed(
        "fakesink sync=false",
        [](int64_t) {
            GstElement* sink = gst_element_factory_make("fakesink", nullptr);
            g_object_set(sink, "sync", FALSE, nullptr);
            return PlayThrough(sink);
        },
        kFrames);
    side.AddTimed(
        "movie player's frame path",
        [&](int64_t) {
            const uint64_t before = frames.framesTaken();
            const double seconds = PlayThrough(frames.makeSink(false));
            // Every frame of the movie reached the surfaces.
            return frames.framesTaken() - before == static_cast<uint64_t>(kFrames) ? seconds : -1;
        },
        kFrames, nullptr,
        [] {
            // The redraw requests the frames queued.
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        });
    // The frames the player hands over are the movie's own: after a play
    // through, the surfaces hold the last frame as a plain pipeline decodes it.
    const double once = PlayThrough(frames.makeSink(false));
    const PeerFrames decoded = DecodeWithPeer();
    if (once < 0 || !SurfaceHoldsPeersLastFrame(decoded)) {
        std::printf("video_frames_bench: the player's last frame differs from the peer's "
                    "(peer frames %d of %d)\n",
                    decoded.count, kFrames);
        bench::DifferentOutputRow("1280 x 720 frames, player vs fakesink", "last frame");
        SpriteSurface_Release(nullptr);
        return 1;
    }
    const bool ok = side.Run(25);
    SpriteSurface_Release(nullptr);
    side.Print();
    const double player = side.Median("movie player's frame path");
    const double peer = side.Median("fakesink sync=false");
    const double speed = side.MedianRatio("fakesink sync=false", "movie player's frame path");
    if (player > 0 && peer > 0 && speed > 0) {
        bench::Row("1280 x 720 frames, player vs fakesink", bench::FormatValue(1 / player, "fps"),
                   bench::FormatValue(1 / peer, "fps"), speed, "speed >= 0.80x", speed >= 0.8);
    }
    return ok ? 0 : 1;
}
