// bench-layer: shell
// A 1280 x 720 movie (120 frames of MPEG-4, made on the spot) decoded as
// fast as it goes: frames per second through the movie player's frame
// path (the app sink in RGBA, each frame copied and handed to the video
// surfaces) against the same decode into "fakesink sync=false" in the same
// run. The counter "ratio" is the player's frames per second over the
// peer's (goal at least 0.8).
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// Plays the movie to its end with the video sink; the seconds it took.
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
    if (end) gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    return seconds;
}

double g_peerFps = 0;

void BM_FakeSink(benchmark::State& state) {
    if (!VideoPlayer::canPlay() || Movie().empty()) {
        state.SkipWithError("GStreamer with jpegenc is missing");
        return;
    }
    double frames = 0, total = 0;
    for (auto _ : state) {
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", FALSE, nullptr);
        const double seconds = PlayThrough(sink);
        state.SetIterationTime(seconds);
        frames += kFrames;
        total += seconds;
    }
    const double fps = total > 0 ? frames / total : 0;
    g_peerFps = fps;
    state.counters["fps"] = fps;
}
BENCHMARK(BM_FakeSink)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PlayerSurface(benchmark::State& state) {
    if (!VideoPlayer::canPlay() || Movie().empty()) {
        state.SkipWithError("GStreamer with jpegenc is missing");
        return;
    }
    // A surface exists, so every frame is handed to it.
    SpriteSurface_Acquire(1280, 720);
    VideoFrames frames;
    double total = 0;
    for (auto _ : state) {
        GstElement* sink = frames.makeSink(false);
        const double seconds = PlayThrough(sink);
        state.SetIterationTime(seconds);
        total += seconds;
        // The redraw requests the frames queued.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    SpriteSurface_Release(nullptr);
    const double fps = total > 0 ? static_cast<double>(frames.framesTaken()) / total : 0;
    state.counters["fps"] = fps;
    if (g_peerFps > 0) state.counters["ratio"] = fps / g_peerFps;
}
BENCHMARK(BM_PlayerSurface)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
