// bench-layer: shell
// A 1280 x 720 movie (120 frames of MPEG-4, made on the spot) decoded as
// fast as it goes: frames per second through the movie player's frame
// path (the app sink in RGBA, each frame copied and handed to the video
// surfaces) against the same decode into "fakesink sync=false" in the same
// run. The two take turns, play-through by play-through, so both see the
// same load of the machine; the summary gives the player's frames per
// second over the peer's, the median of the ratios round by round (goal at
// least 0.8).
#include <gst/gst.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_summary.h"
#include "shell/services/video_player/video_frames.h"
#include "shell/services/video_player/video_player.h"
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
