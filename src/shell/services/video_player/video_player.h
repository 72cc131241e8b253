#pragma once
// The shell's movie player behind the "mediaplayer" component: one object
// for the process, holding at most one movie (a GStreamer playbin whose
// video goes to an RGBA app sink). Decoded frames go to the page's video
// surfaces (video_frames.h) and, in full screen, over the whole canvas.
//
// Playback state, as the component reads it (getMPPlayerStatus): the state
// index is 0 stopped or loading, 1 playing, 2 paused, 4 seeking, and 7 for a
// movie that played to its end or stopped after having run; a movie at its
// end is stopped and released. Bus messages (the end, errors, state
// changes) are read on the main thread, from the GLib main context the frame
// loop iterates. Main thread.
#include <cstdint>
#include <memory>
#include <string>

class VideoFrames;
struct _GstElement;

class VideoPlayer {
public:
    // Made on first use (the frame hook of the video surfaces installed).
    static VideoPlayer* sharedInstance();
    // The object when it was made, else null.
    static VideoPlayer* existingInstance();
    // Where the sound goes: a GStreamer sink factory ("fakesink" in tests);
    // empty picks the system's own. Applies to movies opened later.
    static void setAudioSink(const std::string& factory);
    // Whether GStreamer starts here with the elements a movie needs.
    static bool canPlay();

    // Places the player (pixels; below a status bar when the drawing view
    // has one).
    void create(int64_t x, int64_t y, int64_t width, int64_t height);
    // Places it again, without the status bar's shift.
    void movewindow(int64_t x, int64_t y, int64_t width, int64_t height);
    // Opens and starts the movie: an "http://" or "https://" address, or a
    // host path (the component resolved it inside the application root).
    void open(const std::string& address);
    void play();
    void pause();
    // Stops and releases the movie.
    void stop();
    // Seconds from the start; only 1 up to the whole seconds of the movie.
    void seek(int32_t seconds);
    // Full screen: the frames over the whole canvas, turned a quarter.
    void fullscreen(bool flag);
    double getCurTime() const;
    double getTotalTime() const;
    // The state index (above); reading it clears the finished flag.
    int getMPPlayerStatus();
    // Whether a movie is open (tests).
    bool hasMovie() const { return pipeline_ != nullptr; }
    // The loudness of what plays, 0 to 100 (the system volume): applied to
    // the movie playing and to every movie opened later.
    void applyVolume(int percent);
    // The volume the playing movie's pipeline has, 0 to 1; -1 without one.
    double pipelineVolume() const;
    // The shell's shutdown, and the component's release: the movie stops.
    void reset();

    VideoFrames* frames() const { return frames_.get(); }

    ~VideoPlayer();

private:
    VideoPlayer();
    static int OnBusMessage(void* bus, void* message, void* data);
    void busMessage(void* message);

    std::unique_ptr<VideoFrames> frames_;
    _GstElement* pipeline_ = nullptr;
    unsigned busWatch_ = 0;
    std::string mUrl;
    int64_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    int m_N_playerStatus = 0;
    bool finished_ = false;
    // What the movie was asked to do and whether it got there.
    bool wantPlaying_ = false;
    bool started_ = false;
    bool seeking_ = false;
};
