#pragma once
// The bridge functions of the movie player: the "mediaplayer" component
// calls them (through the bridge table) and they forward to the shell's
// VideoPlayer. Rectangles are pixels. Every function but create and the two
// setters does nothing while there is no player.
#include <cstdint>

void objC_player_create(int64_t x, int64_t y, int64_t width, int64_t height);
void objC_openVideoPlayer(const char* address);
// Stops an open movie, then forgets the player.
void objC_player_release();
void objC_player_play();
void objC_player_pause();
void objC_player_stop();
void objC_player_seek(int32_t seconds);
void objC_player_move(int64_t x, int64_t y, int64_t width, int64_t height);
void objC_player_fullscreen(int flag);
double objC_player_getCurTime();
double objC_player_getTotalTime();
int objC_player_getStatus();
// The screen's pixels per point (1 on the desktop) and whether it is turned.
void objC_player_setScale(double scale);
void objC_player_setLandscape(int flag);
