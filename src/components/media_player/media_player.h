#pragma once
// The "mediaplayer" component: a movie file or stream played by the shell's
// movie player, whose frames reach the page's video surfaces; pages place it,
// switch it to full screen, control playback and poll its times and status.
// Many methods have no function here and answer fixed values, so pages
// written for other platforms run unchanged.
//
//   0 "Create"      x, y, width, height -> 1        14 "FullScreen"  [flag] -> 1
//   1 "Release"     -> 1 (an open movie stops)      15 "SetAutoRotateScreen" flag -> 1
//   2 "MoveWindow"  x, y, width, height -> 1        16 "GetStatus"   (long written back:
//   3 "Open"        address, three longs -> 1            the high half, 0) -> status code
//   4 "Play"        -> 1                            17 "Show"        flag -> 1
//   5 "Seek"        seconds -> 1                    18 "GetPlayerInfo" (UTF-8 written back:
//   6 "Snap"        path -> 1                            "*.3gp|*.mp4|*.mp3") -> 4
//   7 "Pause"       [value] -> 1                    19 "DrawPicture" bytes, four longs
//   8 "Stop"        -> 1                                 written back as 0 -> 0
//   9 "GetVolume"   -> 0                            20 "UpdateSurface" -> 1
//  10 "SetVolume"   [value] -> 1                    21 "GetPlayerState2" long -> 0
//  11 "GetCurTime"  -> seconds played               22 "BeginShow", 23 "GetRawPicture" bytes,
//  12 "GetTotalTime" -> the movie's seconds              24 "EndShow", 25 "ShowAirplay" -> 0
//  13 "GetBufferPercent" -> 0                       26 "SetResizeFormat" [value] -> 1
//
// Status codes: 0 idle or stopped, 3 seeking, 4 playing, 5 paused, 7
// finished, 8 interrupted. The address is an "http://" or "https://" stream
// or a virtual path inside the application root (a path without a drive is
// taken from the root, either slash separating its folders); anything else
// opens nothing.
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/text/wstr.h"

// The longest address "Open" takes, in bytes of UTF-8.
constexpr int64_t kMediaPlayerAddressBytes = 1023;
// What "GetPlayerInfo" names: the files the player takes.
extern const char kMediaPlayerFileFilter[];  // "*.3gp|*.mp4|*.mp3"

// The player interface: one operation for each method it serves.
class _CMediaPlayer : public BaseClass {
public:
    virtual int64_t Create(int64_t x, int64_t y, int64_t width, int64_t height) = 0;
    virtual int64_t Release() = 0;
    virtual int64_t MoveWindow(int64_t x, int64_t y, int64_t width, int64_t height) = 0;
    virtual int64_t FullScreen(int32_t flag) = 0;
    virtual int64_t SetAutoRotateScreen(int64_t flag) = 0;
    virtual int64_t Open(const WChar* address, int64_t first, int64_t second, int64_t third) = 0;
    virtual int64_t Snap(const WChar* path) = 0;
    virtual int64_t Play() = 0;
    virtual int64_t Pause(int64_t value) = 0;
    virtual int64_t Stop() = 0;
    virtual int64_t Seek(int64_t seconds) = 0;
    virtual int64_t GetVolume() = 0;
    virtual void SetVolume(int64_t value) = 0;
    // Writes nothing and answers 0: there is no picture to give.
    virtual int64_t DrawPicture(void* data, int64_t size, int64_t* x, int64_t* y, int64_t* width,
                                int64_t* height) = 0;
    virtual int64_t GetCurTime() = 0;
    virtual int64_t GetTotalTime() = 0;
    virtual int64_t GetBufferPercent() = 0;
    virtual int64_t GetStatus() = 0;
    virtual int64_t Show(int64_t flag) = 0;
    // The file filter; *count gets the method's answer.
    virtual const char* GetPlayerInfo(int64_t* count) = 0;
    virtual int64_t ShowAirplay() = 0;
    virtual void SetResizeFormat(int64_t value) = 0;
};

// The one player of the process: made by the first method call, deleted by
// the component's last instance. Each operation forwards to the shell's
// movie player through the bridge.
class CDemoPlayer : public _CMediaPlayer {
public:
    static CDemoPlayer* GetInstance();
    ~CDemoPlayer() override;

    int64_t Create(int64_t x, int64_t y, int64_t width, int64_t height) override;
    int64_t Release() override;
    int64_t MoveWindow(int64_t x, int64_t y, int64_t width, int64_t height) override;
    int64_t FullScreen(int32_t flag) override;
    int64_t SetAutoRotateScreen(int64_t flag) override;
    int64_t Open(const WChar* address, int64_t first, int64_t second, int64_t third) override;
    int64_t Snap(const WChar* path) override;
    int64_t Play() override;
    int64_t Pause(int64_t value) override;
    int64_t Stop() override;
    int64_t Seek(int64_t seconds) override;
    int64_t GetVolume() override;
    void SetVolume(int64_t value) override;
    int64_t DrawPicture(void* data, int64_t size, int64_t* x, int64_t* y, int64_t* width,
                        int64_t* height) override;
    int64_t GetCurTime() override;
    int64_t GetTotalTime() override;
    int64_t GetBufferPercent() override;
    int64_t GetStatus() override;
    int64_t Show(int64_t flag) override;
    const char* GetPlayerInfo(int64_t* count) override;
    int64_t ShowAirplay() override;
    void SetResizeFormat(int64_t value) override;

private:
    CDemoPlayer() = default;
};

// The status code of a player state index (0 stopped, 1 playing, 2 paused,
// 3 interrupted, 4 and 5 seeking, 7 finished); 0 for any other index.
int64_t MediaPlayer_StatusCode(int64_t index);

// The address the shell's player opens for one a page gave (a new text,
// Mem_Free): a stream address as it is, or the host path of a virtual path
// inside the application root; null for anything else or a text longer
// than kMediaPlayerAddressBytes.
char* MediaPlayer_ResolveAddress(const WChar* address);

// Registers the class (static, "mediaplayer", "MediaPlayer", "1.0.0"); 1.
int RegisterMediaPlayerComponent();
