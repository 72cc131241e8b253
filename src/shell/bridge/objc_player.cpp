/*
 * Keeps a pointer to the shared VideoPlayer from create until release and forwards each player
 * call to it. While the pointer is null, each call does nothing and each getter answers 0. Scale
 * and landscape are only stored here.
 */
#include "shell/bridge/objc_player.h"

#include "platform/base/log.h"
#include "shell/services/video_player/video_player.h"

namespace {

// The player object: made by create, forgotten by release.
VideoPlayer* g_player = nullptr;
double g_scale = 1;
int g_landscape = 0;

}  // namespace

void objC_player_create(int64_t x, int64_t y, int64_t width, int64_t height) {
    // Until this runs, every guarded call below is a no-op.
    g_player = VideoPlayer::sharedInstance();
    g_player->create(x, y, width, height);
}

// A null address opens as an empty text.
void objC_openVideoPlayer(const char* address) {
    if (!g_player) return;
    Sys_Log(kLogInfo, "objC_openVideoPlayer ==> ");
    g_player->open(address ? address : "");
}

void objC_player_release() {
    // An open movie would play on unseen and unstoppable: it stops first.
    if (g_player) g_player->reset();
    // The shared player is reset, not destroyed; a later create fetches the shared instance again.
    g_player = nullptr;
}

void objC_player_play() {
    if (g_player) g_player->play();
}

void objC_player_pause() {
    if (g_player) g_player->pause();
}

void objC_player_stop() {
    if (g_player) g_player->stop();
}

void objC_player_seek(int32_t seconds) {
    if (g_player) g_player->seek(seconds);
}

void objC_player_move(int64_t x, int64_t y, int64_t width, int64_t height) {
    if (g_player) g_player->movewindow(x, y, width, height);
}

void objC_player_fullscreen(int flag) {
    if (!g_player) return;
    Sys_Log(kLogInfo, "objC_player_fullscreen ==>");
    g_player->fullscreen(flag != 0);
}

double objC_player_getCurTime() {
    return g_player ? g_player->getCurTime() : 0;
}

double objC_player_getTotalTime() {
    return g_player ? g_player->getTotalTime() : 0;
}

int objC_player_getStatus() {
    return g_player ? g_player->getMPPlayerStatus() : 0;
}

void objC_player_setScale(double scale) {
    // A zero or negative scale, such as -2, is stored as 1.
    g_scale = scale > 0 ? scale : 1;
}

void objC_player_setLandscape(int flag) {
    g_landscape = flag;
}
