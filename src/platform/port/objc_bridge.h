#pragma once
// The road from the engine to the device: the shell's objC_ bridge functions,
// reached through a table that the shell installs at start-up (the platform
// layer cannot link upwards). Until a shell installs one, every entry answers
// the fixed value a device without that feature would give, so the engine and
// its tests run without a shell.
#include <cstdint>

#include "platform/base/work_meter.h"

struct ObjCBridge {
    // ---- Device port: screen, device facts, services and late requests ----
    // Texts the shell returns as const char* are its own and stay valid until
    // the next call of the same entry; callers copy what they keep. Texts
    // returned as char* are new blocks from Mem_Alloc that the caller frees.

    // Screen: drawing size in pixels (height without a status bar).
    int (*GetScreenWidth)();
    int (*GetScreenHeight)();
    int (*GetLayoutFlag)();
    // 1 back to portrait at once; other values at the next frame.
    void (*RotateScreen)(int orientation);

    // Device facts. The model is null when the hardware is not in the table.
    const char* (*GetDeviceModel)();
    const char* (*GetPlatformVersion)();
    int (*GetSignalLevel)();  // 0 none, 80 cellular, 100 WLAN
    int (*GetBatteryState)();  // 1 while charging
    int (*GetBatteryLevel)();  // 0..100
    const char* (*GetIMEI)();
    const char* (*GetIMSI)();
    const char* (*GetNetworkProvider)();
    const char* (*GetNetworkCode)();
    const char* (*GetCurrentWifiSSID)();
    // Storage as a JSON text {"status":111,"message":MiB} for a "[0]"/"[1]" parameter.
    const char* (*getStorageSize)(const char* parameter);
    // Reachability probe; the answer arrives as event 265.
    void (*StartWiFi)();

    // Settings and sound.
    int (*GetSysVolume)();
    void (*SetSysVolume)(int volume);
    void (*Vibrate)();
    void (*OpenSystemSettings)(int item);

    // Scheduled notices and the calendar. Event list: new JSON text.
    void (*AppendAppointment)(int64_t seconds, const char* name, const char* body,
                              const char* extra);
    void (*DeleteAppointment)(const char* name);
    // The new event's id; negative when it was not added because its texts
    // cannot be held by the calendar or the meter (may be null) stopped it.
    int64_t (*AddCalendarEvent)(const char* title, const char* note, const char* start,
                                const char* end, int64_t alarmMinutes, const WorkMeter* meter);
    void (*DeleteCalendarEvent)(int64_t eventId);
    char* (*GetCalendarEvent)();

    // Calls, messages, addresses, clipboard.
    int (*OpenCallDialog)(const char* number);
    int (*SendSMS)(const char* recipients, const char* body);
    int (*SendEmail)(const char* to, const char* cc, const char* bcc, const char* subject,
                     const char* body, const char* attachment);
    // New text, empty when the program was started without a parameter.
    char* (*GetAppStartParamString)();
    int (*OpenURL)(const char* url);
    int (*SetClipBoardData)(const char* text);
    const char* (*GetClipBoardData)();

    // Address book and call history. Both read stores that grow without a
    // bound the engine sets, in the calling page's call: the reading tells
    // the meter (may be null) of its work and of the memory it takes, and
    // once the meter answers false it stops. GetContacts answers false when
    // the meter stopped it (no export was started and no event comes);
    // GetCallHistories answers a new text, or null when it stopped.
    bool (*GetContacts)(const WorkMeter* meter);
    char* (*GetCallHistories)(const WorkMeter* meter);
    int64_t (*DeleteSingleCallHistory)(int64_t value);
    void (*DeleteAllCallHistories)();

    // Keychain: one text value kept outside the application root.
    int (*KeychainWrite)(const char* value);
    const char* (*KeychainRead)();
    int (*KeychainDelete)();

    // Late requests (answers come back through the port's shell callbacks).
    void (*FileExplore)(const char* folder, const char* extension);
    void (*CancelFileExplore)();
    int (*IsCameraAvailable)();
    void (*OpenCameraDialog)(const char* folder, int encoding);
    void (*OpenAlbumDialog)(const char* folder, int albumFlag, int count);
    int (*SavePhotoToAlbum)(const char* path);
    void (*OpenContactDialog)(const char16_t* title);
    void (*EditDialogInit)(int phonePad, int maxLength, const char16_t* title,
                           const char16_t* text);
    void (*StartEditInput)(int start, int maxLength, int multiLine, const char16_t* text,
                           int top, int height, int secret, int returnType, int flags);
    void (*SetEditSelection)(int position);
    void (*SetEditText)(const char* text);

    // Location and sensors.
    int (*Is_GPSReady)();
    int (*GPS_Start)();
    int (*GPS_Stop)();
    int (*GPS_GetState)();
    void (*GPS_GetLastKnownData)();
    void (*StartSensorListener)(int kind);
    void (*UnRegisterSensorEvent)(int kind);
    void (*SetSensorAccuracy)(int kind, int64_t x, int64_t y, int64_t z);

    // Voice input, the map view, the web view, the movie player and the
    // application manager.
    int (*VoiceInput_Start)(const char* first, const char* second);
    const char* (*VoiceInput_GetText)();
    int (*MapView_Open)(int x, int y, int width, int height);
    int (*MapView_Close)();
    int (*MapView_GetCurrentPosition)();
    int (*MapView_Search)(const char* keyword, int64_t latitude, int64_t longitude,
                          int64_t radius);
    int (*MapView_Reverse)(int64_t latitude, int64_t longitude);
    void (*MapView_ShowMap)(int64_t latitude, int64_t longitude, const char* title,
                            int64_t refresh);
    int (*MapView_ShowPOIs)(const char* text, int64_t replace);
    // The web view over a rectangle of the canvas (pixels). Navigate takes
    // "refresh", "goBack", "goForward", "canGoBack" or "canGoForward" and
    // answers whether it was done (or can be).
    void (*Browser_Create)(int64_t x, int64_t y, int64_t width, int64_t height);
    void (*Browser_Open)(const char* address);
    int (*Browser_Navigate)(const char* command);
    void (*Browser_Show)(int flag);
    int (*Browser_IsRunning)();
    void (*Browser_Release)();
    // The movie player. The address is an "http://" or "https://" stream or
    // a host path inside the application root; times are seconds; the
    // status is the player's state index (0 stopped, 1 playing, 2 paused,
    // 3 interrupted, 4 and 5 seeking, 7 finished).
    void (*player_create)(int64_t x, int64_t y, int64_t width, int64_t height);
    void (*openVideoPlayer)(const char* address);
    void (*player_release)();
    void (*player_play)();
    void (*player_pause)();
    void (*player_stop)();
    void (*player_seek)(int32_t seconds);
    void (*player_move)(int64_t x, int64_t y, int64_t width, int64_t height);
    void (*player_fullscreen)(int flag);
    double (*player_getCurTime)();
    double (*player_getTotalTime)();
    int (*player_getStatus)();
    int (*AppManager_OpenURL)(const char* url);
    const char* (*AppManager_IsAppInstalled)(const char* appId);
    void (*AppManager_Share)(const char* url, const char* title, const char* imagePath,
                             const char* text, int timeline);
    // The scanners, usage reports and payments have no native side here:
    // stubs that do nothing. Scanner_Stub answers value, UmsAgent_Stub its
    // method number, Bestpay_Stub the order text it was given.
    int64_t (*Scanner_Stub)(int64_t value, const char* text);
    int64_t (*UmsAgent_Stub)(int64_t method, const char* first, const char* second,
                             int64_t value);
    const char* (*Bestpay_Stub)(const char* order);
    // ---- end of the device port entries ----

    // UTF-8 path of the application root folder, without a trailing separator.
    const char* (*GetDocumentPath)();

    // Graphics. The paint bracket and Flip do nothing without a shell;
    // DrawTextBitmap answers null (no image): a new zero-filled 8-bit
    // coverage image, rows of the width rounded up to 4 bytes, top row first,
    // the text centred; the caller frees it with Mem_Free.
    void* (*BeginPaint)(void* bracket, const void* area) = nullptr;
    void (*EndPaint)(void* bracket, const void* area) = nullptr;
    void (*Flip)(int64_t x, int64_t y, int64_t w, int64_t h) = nullptr;
    uint8_t* (*DrawTextBitmap)(const char* utf8, int64_t width, int64_t height,
                               void* font) = nullptr;
    // The part (x, y, partWidth x partHeight) of the picture DrawTextBitmap
    // would make at width x height, as an image of its own in the same
    // layout; null: none. A shell that leaves it out has its parts cut from
    // whole pictures by the device.
    uint8_t* (*DrawTextBitmapPart)(const char* utf8, int64_t width, int64_t height, void* font,
                                   int64_t x, int64_t y, int64_t partWidth,
                                   int64_t partHeight) = nullptr;

    // Fonts and text. A font is an opaque handle the shell makes and frees;
    // widths and heights are whole pixels of UTF-16 units set on one line.
    void* (*FontCreate)(int pixelSize, const char* familyUtf8) = nullptr;
    void (*FontRelease)(void* font) = nullptr;
    int (*GetTextWidth)(void* font, const char16_t* text, int count) = nullptr;
    int (*GetTextHeight)(void* font, const char16_t* text, int count) = nullptr;
    int (*GetFontScale)() = nullptr;

    // The native service dispatcher (service, action, parameter text,
    // element, callback name): its immediate answer, the shell's own text;
    // late answers come back through the native callback registry on the
    // main thread. Without a shell: "".
    const char* (*PluginExec)(const char* service, const char* action, const char* parameters,
                              int64_t element, const char* callback) = nullptr;
};

// The installed table; never null.
const ObjCBridge& ObjC();
// Installs a table; entries left null fall back to the fixed answers.
void ObjC_Install(const ObjCBridge& table);
// Back to the fixed answers (tests).
void ObjC_Reset();
