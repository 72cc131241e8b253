#pragma once
// The shell's bridge functions of the device port, as the engine reaches them
// through the bridge table (Shell_InstallBridge). On Linux each does the real
// thing where the system has it and answers a fixed value where it has not,
// so scripts run unchanged. All run on the main thread; texts are UTF-8. A
// returned const char* is the shell's own and valid until the next call of
// the same function; a returned char* is the caller's to Mem_Free.
#include <cstdint>

#include "platform/base/work_meter.h"

// Screen and files.
void objC_SetDocumentPath(const char* path);
const char* objC_GetDocumentPath();
int objC_GetScreenWidth();
int objC_GetScreenHeight();
int objC_GetLayoutFlag();
void objC_RotateScreen(int value);
char* objC_GetAppStartParamString();

// Device state and identity.
const char* objC_GetDeviceModel();
const char* objC_GetPlatformVersion();
int objC_GetSignalLevel();
int objC_GetBatteryState();
int objC_GetBatteryLevel();
void objC_StartWiFi();
const char* objC_GetNetworkProvider();
const char* objC_GetNetworkCode();
void objC_SetDeviceIds(const char* imsi, const char* imei);
const char* objC_GetIMSI();
const char* objC_GetIMEI();
const char* objC_GetCurrentWifiSSID();
const char* objC_getStorageSize(const char* parameter);

// System services.
int objC_OpenURL(const char* url);
int objC_OpenCallDialog(const char* number);
int objC_SendSMS(const char* recipients, const char* body);
int objC_SendEmail(const char* to, const char* cc, const char* bcc, const char* subject,
                   const char* body, const char* attachment);
int objC_SetClipBoardData(const char* text);
const char* objC_GetClipBoardData();
int objC_GetSysVolume();
void objC_SetSysVolume(int volume);
void objC_OpenSystemSettings(int item);
void objC_Vibrate();

// Keychain: one secret value in "<home>/keychain" (mode 0600), never logged.
int objC_KeychainWrite(const char* value);
const char* objC_KeychainRead();
int objC_KeychainDelete();

// Contacts and call history.
void objC_GetContacts();
// The same, the count of the book in this call metered (see ContactEngine);
// false when the meter stopped it.
bool objC_GetContactsMetered(const WorkMeter* meter);
// A new text (Mem_Free), or null when the meter (may be null) stopped it.
char* objC_GetCallHistories(const WorkMeter* meter);
int64_t objC_DeleteSingleCallHistory(int64_t value);
void objC_DeleteAllCallHistories();
// Pinyin initial of a code unit: the lower-case letter for U+4E00..U+9FA5,
// else the low byte of the unit as a signed value.
char objC_GetPinyinInitial(uint16_t unit);

// Calendar and scheduled notices.
int64_t objC_AddCalendarEvent(const char* title, const char* note, const char* start,
                              const char* end, int64_t alarmMinutes);
void objC_DeleteCalendarEvent(int64_t eventId);
char* objC_GetCalendarEvent();
void objC_AppendAppointment(int64_t seconds, const char* name, const char* body,
                            const char* link);
void objC_DeleteAppointment(const char* name);

// Dialogs, text input and the file search.
void objC_EditDialogInit(int phonePad, int maxLength, const char16_t* title,
                         const char16_t* text);
void objC_OpenContactDialog(const char16_t* title);
void objC_StartEditInput(int start, int maxLength, int multiLine, const char16_t* text, int top,
                         int height, int secret, int returnType, int flags);
void objC_SetEditSelection(int position);
void objC_SetEditText(const char* text);
void objC_FileExplore(const char* folder, const char* extension);
void objC_CancelFileExplore();

// Camera and photo album.
int objC_IsCameraAvailable();
void objC_OpenCameraDialog(const char* folder, int encoding);
void objC_OpenAlbumDialog(const char* folder, int albumFlag, int count);
int objC_SavePhotoToAlbum(const char* path);

// Location and sensors.
int objC_Is_GPSReady();
int objC_GPS_Start();
int objC_GPS_Stop();
int objC_GPS_GetState();
void objC_GPS_GetLastKnownData();
void objC_StartSensorListener(int kind);
void objC_UnRegisterSensorEvent(int kind);
void objC_SetSensorAccuracy(int kind, int64_t x, int64_t y, int64_t z);

// Voice input and application manager: not available here. Scanners, usage
// reports and payments have stubs that do nothing. The map view's functions
// are in objc_map_view.cpp (objc_map_view.h has its other bridge functions).
int objC_VoiceInput_Start(const char* first, const char* second);
const char* objC_VoiceInput_GetText();
int objC_MapView_Open(int x, int y, int width, int height);
int objC_MapView_Close();
int objC_MapView_GetCurrentPosition();
int objC_MapView_Search(const char* keyword, int64_t latitude, int64_t longitude,
                        int64_t radius);
int objC_MapView_Reverse(int64_t latitude, int64_t longitude);
void objC_MapView_ShowMap(int64_t latitude, int64_t longitude, const char* title,
                          int64_t refresh);
int objC_MapView_ShowPOIs(const char* text, int64_t replace);
int objC_AppManager_OpenURL(const char* url);
const char* objC_AppManager_IsAppInstalled(const char* appId);
void objC_AppManager_Share(const char* url, const char* title, const char* imagePath,
                           const char* text, int timeline);
int64_t objC_Scanner_Stub(int64_t value, const char* text);
int64_t objC_UmsAgent_Stub(int64_t method, const char* first, const char* second, int64_t value);
const char* objC_Bestpay_Stub(const char* order);
