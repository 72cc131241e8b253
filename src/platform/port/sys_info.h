#pragma once
// The device port's information and settings half: screen size, device and
// platform texts, the system information table, sound, settings pages, the
// clipboard, the start parameter and the process's exit request. Everything
// forwards to the shell's bridge (converting UTF-16 to and from the bridge's
// UTF-8) or answers a fixed value. Main thread only.
#include <cstdint>

#include "platform/base/geometry.h"
#include "platform/text/wstr.h"

// The platform text is built in this many bytes (terminator included).
constexpr int64_t kPlatformStringBytes = 128;

// Exit request, checked by the engine after each frame.
void Sys_RequestExit();
int Sys_IsExitRequested();
// Frees every hook, tells the bearer 0 and ends the process with status 0.
[[noreturn]] void Sys_Exit();
// Clears the request (tests, and an engine started again in one process).
void Sys_ClearExitRequest();

int Sys_GetScreenWidth();
int Sys_GetScreenHeight();
// {0, 0, width, height}; 0 for a null rectangle, else 1.
int Sys_GetScreenRect(Rect* rect);
// "<model>_<width>x<height><platform version>" (the model "(null)" when the
// shell knows none), built in 128 bytes and written as UTF-16 into out,
// terminated, cut to the capacity in units; 1, or 0 for a null buffer.
int Sys_GetPlatformString(WChar* out, int64_t capacity = kPlatformStringBytes);
// The shell's platform version text (UTF-8, the shell's own).
const char* Sys_GetPlatformVersion();

// System information. Index 0: the platform name as UTF-16; 1: out[0] = the
// signal level (int64_t); 2: out[0] = charging flag, out[1] = battery level
// (int64_t); 4 to 7: IMEI, IMSI, network provider, network code as UTF-16,
// cut to size units including the terminator. 1 for those indexes (also for
// a null out, which writes nothing), 0 for any other index.
int Sys_GetInfo(int index, void* out, int64_t size);

// The platform's font scale (font size = size x scale / 72).
int Sys_GetFontScale();
int Sys_QueryLayoutFlag();
void Sys_RotateScreen(int orientation);
// 0..100.
int Sys_GetVolume();
// Clamps to 0..100 and hands it to the shell; 1.
int Sys_SetVolume(int64_t volume);
void Sys_Vibrate();
// 0 brightness, 1 sounds, 3 bluetooth, 4 keyboard, 5 language and region.
void Sys_OpenSystemSettings(int item);

// The start parameter as a new UTF-8 text (Mem_Free), empty when none.
char* Sys_GetAppStartParam();
// The UTF-8 copy goes to the clipboard; the shell's answer, 0 for null text.
int Sys_SetClipboardText(const WChar* text);
// A new UTF-16 copy of the clipboard text (Mem_Free), or null.
WChar* Sys_GetClipboardText();
// For a change that puts a text on the clipboard and must be whole: both
// texts are made first (the new one with WStr_ToUtf8Dup, the earlier one
// here) and placed without making anything, so that a caller whose own work
// is refused after the clipboard took its text can put the earlier one back.
// The clipboard's text as a new UTF-8 copy (Mem_Free) in *text, null for
// none; 0 when the copy could not be made.
int Sys_CopyClipboardUtf8(char** text);
// Places a UTF-8 text (null: the empty text); the shell's answer.
int Sys_PutClipboardUtf8(const char* text);

// The font cache keeps at most 80 fonts and 50 after a trim.
void Sys_GetFontPoolLimits(int64_t* limit, int64_t* keep);
