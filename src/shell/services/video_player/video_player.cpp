/*
 * Runs one GStreamer playbin per open movie for a player shared by the whole process. open starts
 * GStreamer once and builds the playbin with the frame sink from VideoFrames and an optional audio
 * sink. It then applies the volume, watches the bus and asks for the playing state. Bus messages
 * update started_, seeking_ and finished_ or stop the movie, and getMPPlayerStatus turns those
 * flags, together with its previous answer, into the status index. The pipeline is released only
 * in stop, which open, the end and error messages, reset and the destructor all call.
 */
#include "shell/services/video_player/video_player.h"

#include <gst/gst.h>

#include <cmath>

#include "platform/base/log.h"
#include "platform/port/objc_bridge.h"
#include "shell/bridge/objc_device.h"
#include "shell/bridge/registered_views.h"
#include "shell/services/video_player/gst_library.h"
#include "shell/services/video_player/video_frames.h"
#include "shell/window/zerith_view.h"

namespace {

// Set by sharedInstance and cleared by the destructor only when it points at the object being
// destroyed; existingInstance never creates the object.
VideoPlayer* g_player = nullptr;

// A function-local static, so setAudioSink works before any player exists and before GStreamer is
// loaded.
std::string& AudioSink() {
    static std::string factory;
    return factory;
}

bool StartGStreamer() {
    // The lambda runs once for the process, so a failed load or a failed init is never retried;
    // canPlay and open both read the cached result.
    static const bool started = [] {
        if (!GstLibrary_Load("the movie player")) return false;
        GError* error = nullptr;
        if (gst_init_check(nullptr, nullptr, &error)) return true;
        Sys_Log(kLogError, "movie player: GStreamer cannot start (%s)",
                error ? error->message : "");
        if (error) g_error_free(error);
        return false;
    }();
    return started;
}

bool HasScheme(const std::string& address, const char* scheme) {
    return address.compare(0, std::char_traits<char>::length(scheme), scheme) == 0;
}

// The playbin's address: a stream as it is, a host file as a file URI.
std::string UriOf(const std::string& address) {
    if (HasScheme(address, "http://") || HasScheme(address, "https://")) return address;
    // No GError is asked for; a null result becomes an empty string, which open reports as a movie
    // that cannot be opened.
    gchar* uri = gst_filename_to_uri(address.c_str(), nullptr);
    std::string made = uri ? uri : "";
    g_free(uri);
    return made;
}

}  // namespace

VideoPlayer* VideoPlayer::sharedInstance() {
    if (!g_player) g_player = new VideoPlayer();
    return g_player;
}

VideoPlayer* VideoPlayer::existingInstance() {
    return g_player;
}

void VideoPlayer::setAudioSink(const std::string& factory) {
    AudioSink() = factory;
}

bool VideoPlayer::canPlay() {
    if (!StartGStreamer()) return false;
    for (const char* name : {"playbin", "appsink", "videoconvert"}) {
        // A registered factory comes back with a reference, which is dropped at once. The first
        // missing element makes the answer false.
        GstElementFactory* factory = gst_element_factory_find(name);
        if (!factory) return false;
        gst_object_unref(factory);
    }
    return true;
}

VideoPlayer::VideoPlayer() : frames_(std::make_unique<VideoFrames>()) {}

VideoPlayer::~VideoPlayer() {
    // Releases any movie and its bus watch before the frames object and its sink go away.
    stop();
    if (g_player == this) g_player = nullptr;
}

void VideoPlayer::create(int64_t x, int64_t y, int64_t width, int64_t height) {
    // The movie lies below a status bar the drawing view leaves room for.
    const ZerithView* view = Bridge_DrawingView();
    // For example, a 20-pixel bar and y = 100 give a stored y of 120.
    if (view && view->barheight > 0) y += view->barheight;
    Sys_Log(kLogInfo, "objC_player_create ==> %d, %d, %d,%d", static_cast<int>(x),
            static_cast<int>(y), static_cast<int>(width), static_cast<int>(height));
    x_ = x, y_ = y, width_ = width, height_ = height;
}

void VideoPlayer::movewindow(int64_t x, int64_t y, int64_t width, int64_t height) {
    x_ = x, y_ = y, width_ = width, height_ = height;
    Sys_Log(kLogInfo, "movewindow ==> %d, %d, %d, %d", static_cast<int>(x), static_cast<int>(y),
            static_cast<int>(width), static_cast<int>(height));
}

void VideoPlayer::open(const std::string& address) {
    m_N_playerStatus = 0;
    finished_ = false;
    // stop comes after the status reset and before anything new is built, so a failed open leaves
    // no movie and reads as stopped.
    stop();
    mUrl = address;
    if (!StartGStreamer()) return;
    const std::string uri = UriOf(address);
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = frames_->makeSink();
    if (uri.empty() || !playbin || !sink) {
        Sys_Log(kLogError, "movie player: the movie cannot be opened");
        if (playbin) gst_object_unref(playbin);
        if (sink) gst_object_unref(sink);
        return;
    }
    // Cleared only once the new movie can be built, so the full-screen view does not show the
    // previous movie's last frame.
    frames_->clear();
    g_object_set(playbin, "uri", uri.c_str(), "video-sink", sink, nullptr);
    if (!AudioSink().empty()) {
        // An unknown factory name yields null and the playbin keeps its default audio output, with
        // nothing logged.
        if (GstElement* audio = gst_element_factory_make(AudioSink().c_str(), nullptr))
            g_object_set(playbin, "audio-sink", audio, nullptr);
    }
    pipeline_ = playbin;
    // Must follow the assignment on the line above: applyVolume does nothing while pipeline_ is
    // null.
    applyVolume(objC_GetSysVolume());
    GstBus* bus = gst_element_get_bus(playbin);
    // this is the watch's user data, so the watch must be removed before the player goes away;
    // stop does that.
    busWatch_ =
        gst_bus_add_watch(bus, reinterpret_cast<GstBusFunc>(&VideoPlayer::OnBusMessage), this);
    gst_object_unref(bus);
    wantPlaying_ = true;
    started_ = false;
    seeking_ = false;
    // Only a failure reported at once is handled here; later failures come in as error messages on
    // the bus.
    if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        Sys_Log(kLogWarning, "movie player: the movie cannot be played");
        stop();
    }
}

void VideoPlayer::applyVolume(int percent) {
    if (!pipeline_) return;
    // Clamped, then scaled: 150 gives 1.0, -5 gives 0, and 40 gives 0.4.
    double level = (percent < 0 ? 0 : percent > 100 ? 100 : percent) / 100.0;
    g_object_set(pipeline_, "volume", level, nullptr);
}

double VideoPlayer::pipelineVolume() const {
    if (!pipeline_) return -1;
    double level = 0;
    g_object_get(pipeline_, "volume", &level, nullptr);
    return level;
}

int VideoPlayer::OnBusMessage(void*, void* message, void* data) {
    static_cast<VideoPlayer*>(data)->busMessage(message);
    // Returning TRUE keeps the watch installed; only stop removes it.
    return TRUE;
}

void VideoPlayer::busMessage(void* raw) {
    auto* message = static_cast<GstMessage*>(raw);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            // Played to its end: the next status read answers finished.
            finished_ = true;
            stop();
            break;
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            Sys_Log(kLogWarning, "An error was encountered during playback (%s)",
                    error ? error->message : "");
            if (error) g_error_free(error);
            // An error does not set finished_, so the next status reads 7 only if the previous
            // reading was not 0.
            stop();
            break;
        }
        case GST_MESSAGE_ASYNC_DONE:
            // Prerolled, or a seek landed.
            started_ = true;
            seeking_ = false;
            break;
        default:
            break;
    }
}

void VideoPlayer::play() {
    if (!pipeline_) return;
    // Set whether or not the state change succeeds, so status 1 or 2 reflects the request.
    wantPlaying_ = true;
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

void VideoPlayer::pause() {
    if (!pipeline_) return;
    wantPlaying_ = false;
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

void VideoPlayer::stop() {
    if (busWatch_) g_source_remove(busWatch_);
    busWatch_ = 0;
    if (pipeline_) {
        // Brought to the null state before the last reference is dropped, so streaming stops
        // first. Every step checks first, so stop can be called with no movie open.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    pipeline_ = nullptr;
    wantPlaying_ = started_ = seeking_ = false;
}

void VideoPlayer::seek(int32_t seconds) {
    Sys_Log(kLogInfo, "seek ==> second = %d", seconds);
    // Needs a known duration: getTotalTime is 0 until then, which rejects every seek. For a
    // 95.6-second movie, the accepted range is 1 to 95.
    if (!pipeline_ || seconds < 1 || seconds > static_cast<int64_t>(getTotalTime())) return;
    if (gst_element_seek_simple(
            pipeline_, GST_FORMAT_TIME,
            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
            static_cast<gint64>(seconds) * GST_SECOND))
        seeking_ = true;
}

void VideoPlayer::fullscreen(bool flag) {
    // The whole canvas: the drawing view's, or the screen's without one.
    const ZerithView* view = Bridge_DrawingView();
    const int width = view ? static_cast<int>(view->width) : ObjC().GetScreenWidth();
    const int height = view ? static_cast<int>(view->height) : ObjC().GetScreenHeight();
    frames_->setFullScreen(flag, width, height);
}

double VideoPlayer::getCurTime() const {
    gint64 position = 0;
    if (!pipeline_ || !gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position) ||
        position < 0)
        return 0;
    // Nanoseconds to seconds; for example, 1500000000 gives 1.5.
    return static_cast<double>(position) / GST_SECOND;
}

double VideoPlayer::getTotalTime() const {
    gint64 duration = 0;
    if (!pipeline_ || !gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration) ||
        duration < 0)
        return 0;
    return static_cast<double>(duration) / GST_SECOND;
}

int VideoPlayer::getMPPlayerStatus() {
    int state = 0;
    // With a prerolled movie, a pending seek gives 4; otherwise the requested state gives 1 or 2.
    if (pipeline_ && started_) state = seeking_ ? 4 : wantPlaying_ ? 1 : 2;
    // A movie that stopped after having run reads as finished.
    if (state == 0) state = m_N_playerStatus != 0 ? 7 : 0;
    m_N_playerStatus = state;
    if (finished_) {
        m_N_playerStatus = 7;
        finished_ = false;
    }
    return m_N_playerStatus;
}

void VideoPlayer::reset() {
    stop();
    frames_->setFullScreen(false, 0, 0);
    m_N_playerStatus = 0;
    finished_ = false;
}
