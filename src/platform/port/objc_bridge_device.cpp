/*
 * Supplies the fixed answers for the device-port entries of the bridge table: screen, device
 * facts, messages, address book, keychain, dialogs, sensors, maps, web view, movie player and the
 * stub services. Small named functions give those answers, and one function serves every entry
 * that has the same signature and answer. ObjCDevice_Defaults assigns all of them, and
 * ObjCDevice_FillGaps copies one from a defaults table into each entry a shell left null. Both
 * functions list the same entries, so an entry added to the table needs a line in each. Otherwise
 * it stays null after Defaults, or is not refilled after an install.
 */
#include "platform/port/objc_bridge_device.h"

#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace {

// Zero serves the sizes, levels and flags a missing device reports as none, and also
// KeychainDelete, GPS_Start, Is_GPSReady, Browser_IsRunning and player_getStatus, where 0 is the
// stopped state.
int Zero() { return 0; }
int One() { return 1; }
// A level of 100 on the 0..100 scale, paired with GetBatteryState answering 0, which is not
// charging.
int FullBattery() { return 100; }
const char* Empty() { return ""; }
// Null rather than empty. For GetDeviceModel this is the unknown-hardware answer; the clipboard,
// keychain and voice text also read as absent.
const char* None() { return nullptr; }
void Nothing() {}
void NothingInt(int) {}
// Gives the same non-null texts on every call, so callers reading the provider and network code
// never meet null.
const char* NoProvider() { return "UNICOM"; }
const char* NoNetworkCode() { return "00"; }
// Answers status 111 and 0 MiB in the JSON form getStorageSize uses, whichever parameter is asked.
const char* NoStorage(const char*) { return "{\"status\":111,\"message\":0}"; }
void NoAppointment(int64_t, const char*, const char*, const char*) {}
void NoText(const char*) {}
// Answers true, the not-stopped answer, without looking at the meter.
bool NoContacts(const WorkMeter*) { return true; }
// Answers a new empty text rather than null, because null is the answer for a read the meter
// stopped.
char* NoCallHistory(const WorkMeter*) { return Str_Dup(""); }
// Answers id 0, which is not negative, so the add is not reported as refused.
int64_t NoCalendarEvent(const char*, const char*, const char*, const char*, int64_t) { return 0; }
void NoEventId(int64_t) {}
// Null, so the caller has no event-list text to free.
char* NoEventList() { return nullptr; }
// Answers 0 for each one-text request it serves: OpenCallDialog, OpenURL, SetClipBoardData,
// KeychainWrite, SavePhotoToAlbum and AppManager_OpenURL.
int RefuseText(const char*) { return 0; }
int RefuseTwoTexts(const char*, const char*) { return 0; }
int RefuseMail(const char*, const char*, const char*, const char*, const char*, const char*) {
    return 0;
}
// The start parameter is a new block even when empty: callers always free it.
char* NoStartParam() { return static_cast<char*>(Mem_Alloc(0)); }
// Serves DeleteSingleCallHistory: whatever id is passed comes straight back.
int64_t SameValue(int64_t value) { return value; }
void NoSearch(const char*, const char*) {}
void NoCamera(const char*, int) {}
void NoAlbum(const char*, int, int) {}
void NoWideText(const char16_t*) {}
void NoEditDialog(int, int, const char16_t*, const char16_t*) {}
void NoEditInput(int, int, int, const char16_t*, int, int, int, int, int) {}
void NoAccuracy(int, int64_t, int64_t, int64_t) {}
// VoiceInput_Start answers 1, while the text read afterwards through VoiceInput_GetText is null.
int VoiceStarted(const char*, const char*) { return 1; }
// Among the map entries, opening, closing, asking the position and reverse lookup answer 1, while
// search and showing points answer 0.
int MapShown(int, int, int, int) { return 1; }
int MapSearch(const char*, int64_t, int64_t, int64_t) { return 0; }
int MapReverse(int64_t, int64_t) { return 1; }
void MapShowMap(int64_t, int64_t, const char*, int64_t) {}
int MapShowPois(const char*, int64_t) { return 0; }
void NoShare(const char*, const char*, const char*, const char*, int) {}
void NoRect(int64_t, int64_t, int64_t, int64_t) {}
int RefuseCommand(const char*) { return 0; }
void NoSeek(int32_t) {}
// Both the current time and the total play time are 0 seconds.
double NoTime() { return 0; }

// An entry is replaced only when it is null. A non-null entry from the shell is kept as it is.
template <class F>
void Fill(F& entry, F fallback) {
    if (!entry) entry = fallback;
}

}  // namespace

// Overwrites every device-port entry, including any that were already set. The graphics, font,
// document-path and plugin entries are not touched; the caller in objc_bridge.cpp sets those
// afterwards.
void ObjCDevice_Defaults(ObjCBridge& b) {
    b.GetScreenWidth = Zero;
    b.GetScreenHeight = Zero;
    b.GetLayoutFlag = Zero;
    b.RotateScreen = NothingInt;
    b.GetDeviceModel = None;
    b.GetPlatformVersion = Empty;
    b.GetSignalLevel = Zero;
    b.GetBatteryState = Zero;
    b.GetBatteryLevel = FullBattery;
    b.GetIMEI = Empty;
    b.GetIMSI = Empty;
    b.GetNetworkProvider = NoProvider;
    b.GetNetworkCode = NoNetworkCode;
    b.GetCurrentWifiSSID = Empty;
    b.getStorageSize = NoStorage;
    b.StartWiFi = Nothing;
    b.GetSysVolume = Zero;
    b.SetSysVolume = NothingInt;
    b.Vibrate = Nothing;
    b.OpenSystemSettings = NothingInt;
    b.AppendAppointment = NoAppointment;
    b.DeleteAppointment = NoText;
    b.AddCalendarEvent = NoCalendarEvent;
    b.DeleteCalendarEvent = NoEventId;
    b.GetCalendarEvent = NoEventList;
    b.OpenCallDialog = RefuseText;
    b.SendSMS = RefuseTwoTexts;
    b.SendEmail = RefuseMail;
    b.GetAppStartParamString = NoStartParam;
    b.OpenURL = RefuseText;
    b.SetClipBoardData = RefuseText;
    b.GetClipBoardData = None;
    b.GetContacts = NoContacts;
    b.GetCallHistories = NoCallHistory;
    b.DeleteSingleCallHistory = SameValue;
    b.DeleteAllCallHistories = Nothing;
    b.KeychainWrite = RefuseText;
    b.KeychainRead = None;
    b.KeychainDelete = Zero;
    b.FileExplore = NoSearch;
    b.CancelFileExplore = Nothing;
    // The camera is reported as present by default. Camera_IsSupported in port_fixed reads this
    // entry.
    b.IsCameraAvailable = One;
    b.OpenCameraDialog = NoCamera;
    b.OpenAlbumDialog = NoAlbum;
    b.SavePhotoToAlbum = RefuseText;
    b.OpenContactDialog = NoWideText;
    b.EditDialogInit = NoEditDialog;
    b.StartEditInput = NoEditInput;
    b.SetEditSelection = NothingInt;
    b.SetEditText = NoText;
    b.Is_GPSReady = Zero;
    b.GPS_Start = Zero;
    b.GPS_Stop = One;  // stopping what never ran succeeds
    b.GPS_GetState = Zero;
    b.GPS_GetLastKnownData = Nothing;
    b.StartSensorListener = NothingInt;
    b.UnRegisterSensorEvent = NothingInt;
    b.SetSensorAccuracy = NoAccuracy;
    b.VoiceInput_Start = VoiceStarted;
    b.VoiceInput_GetText = None;
    b.MapView_Open = MapShown;
    b.MapView_Close = One;
    b.MapView_GetCurrentPosition = One;
    b.MapView_Search = MapSearch;
    b.MapView_Reverse = MapReverse;
    b.MapView_ShowMap = MapShowMap;
    b.MapView_ShowPOIs = MapShowPois;
    b.Browser_Create = NoRect;
    b.Browser_Open = NoText;
    b.Browser_Navigate = RefuseCommand;
    b.Browser_Show = NothingInt;
    b.Browser_IsRunning = Zero;
    b.Browser_Release = Nothing;
    b.player_create = NoRect;
    b.openVideoPlayer = NoText;
    b.player_release = Nothing;
    b.player_play = Nothing;
    b.player_pause = Nothing;
    b.player_stop = Nothing;
    b.player_seek = NoSeek;
    b.player_move = NoRect;
    b.player_fullscreen = NothingInt;
    b.player_getCurTime = NoTime;
    b.player_getTotalTime = NoTime;
    b.player_getStatus = Zero;
    b.AppManager_OpenURL = RefuseText;
    // Lambdas without captures convert to the entry's function pointer. This one answers an empty
    // text for every app id.
    b.AppManager_IsAppInstalled = [](const char*) { return ""; };
    b.AppManager_Share = NoShare;
    // Each of these lambdas returns one of its own arguments. Bestpay_Stub hands back the caller's
    // own pointer, so its answer is valid only as long as the caller's order text lives.
    b.Scanner_Stub = [](int64_t value, const char*) { return value; };
    b.UmsAgent_Stub = [](int64_t method, const char*, const char*, int64_t) { return method; };
    b.Bestpay_Stub = [](const char* order) { return order; };
}

// Uses d only as a source. For each device entry of b that is null it copies d's pointer, and if d
// is null there too, b stays null. When d comes from ObjCDevice_Defaults, every device entry ends
// up non-null.
void ObjCDevice_FillGaps(ObjCBridge& b, const ObjCBridge& d) {
    Fill(b.GetScreenWidth, d.GetScreenWidth);
    Fill(b.GetScreenHeight, d.GetScreenHeight);
    Fill(b.GetLayoutFlag, d.GetLayoutFlag);
    Fill(b.RotateScreen, d.RotateScreen);
    Fill(b.GetDeviceModel, d.GetDeviceModel);
    Fill(b.GetPlatformVersion, d.GetPlatformVersion);
    Fill(b.GetSignalLevel, d.GetSignalLevel);
    Fill(b.GetBatteryState, d.GetBatteryState);
    Fill(b.GetBatteryLevel, d.GetBatteryLevel);
    Fill(b.GetIMEI, d.GetIMEI);
    Fill(b.GetIMSI, d.GetIMSI);
    Fill(b.GetNetworkProvider, d.GetNetworkProvider);
    Fill(b.GetNetworkCode, d.GetNetworkCode);
    Fill(b.GetCurrentWifiSSID, d.GetCurrentWifiSSID);
    Fill(b.getStorageSize, d.getStorageSize);
    Fill(b.StartWiFi, d.StartWiFi);
    Fill(b.GetSysVolume, d.GetSysVolume);
    Fill(b.SetSysVolume, d.SetSysVolume);
    Fill(b.Vibrate, d.Vibrate);
    Fill(b.OpenSystemSettings, d.OpenSystemSettings);
    Fill(b.AppendAppointment, d.AppendAppointment);
    Fill(b.DeleteAppointment, d.DeleteAppointment);
    Fill(b.AddCalendarEvent, d.AddCalendarEvent);
    Fill(b.DeleteCalendarEvent, d.DeleteCalendarEvent);
    Fill(b.GetCalendarEvent, d.GetCalendarEvent);
    Fill(b.OpenCallDialog, d.OpenCallDialog);
    Fill(b.SendSMS, d.SendSMS);
    Fill(b.SendEmail, d.SendEmail);
    Fill(b.GetAppStartParamString, d.GetAppStartParamString);
    Fill(b.OpenURL, d.OpenURL);
    Fill(b.SetClipBoardData, d.SetClipBoardData);
    Fill(b.GetClipBoardData, d.GetClipBoardData);
    Fill(b.GetContacts, d.GetContacts);
    Fill(b.GetCallHistories, d.GetCallHistories);
    Fill(b.DeleteSingleCallHistory, d.DeleteSingleCallHistory);
    Fill(b.DeleteAllCallHistories, d.DeleteAllCallHistories);
    Fill(b.KeychainWrite, d.KeychainWrite);
    Fill(b.KeychainRead, d.KeychainRead);
    Fill(b.KeychainDelete, d.KeychainDelete);
    Fill(b.FileExplore, d.FileExplore);
    Fill(b.CancelFileExplore, d.CancelFileExplore);
    Fill(b.IsCameraAvailable, d.IsCameraAvailable);
    Fill(b.OpenCameraDialog, d.OpenCameraDialog);
    Fill(b.OpenAlbumDialog, d.OpenAlbumDialog);
    Fill(b.SavePhotoToAlbum, d.SavePhotoToAlbum);
    Fill(b.OpenContactDialog, d.OpenContactDialog);
    Fill(b.EditDialogInit, d.EditDialogInit);
    Fill(b.StartEditInput, d.StartEditInput);
    Fill(b.SetEditSelection, d.SetEditSelection);
    Fill(b.SetEditText, d.SetEditText);
    Fill(b.Is_GPSReady, d.Is_GPSReady);
    Fill(b.GPS_Start, d.GPS_Start);
    Fill(b.GPS_Stop, d.GPS_Stop);
    Fill(b.GPS_GetState, d.GPS_GetState);
    Fill(b.GPS_GetLastKnownData, d.GPS_GetLastKnownData);
    Fill(b.StartSensorListener, d.StartSensorListener);
    Fill(b.UnRegisterSensorEvent, d.UnRegisterSensorEvent);
    Fill(b.SetSensorAccuracy, d.SetSensorAccuracy);
    Fill(b.VoiceInput_Start, d.VoiceInput_Start);
    Fill(b.VoiceInput_GetText, d.VoiceInput_GetText);
    Fill(b.MapView_Open, d.MapView_Open);
    Fill(b.MapView_Close, d.MapView_Close);
    Fill(b.MapView_GetCurrentPosition, d.MapView_GetCurrentPosition);
    Fill(b.MapView_Search, d.MapView_Search);
    Fill(b.MapView_Reverse, d.MapView_Reverse);
    Fill(b.MapView_ShowMap, d.MapView_ShowMap);
    Fill(b.MapView_ShowPOIs, d.MapView_ShowPOIs);
    Fill(b.Browser_Create, d.Browser_Create);
    Fill(b.Browser_Open, d.Browser_Open);
    Fill(b.Browser_Navigate, d.Browser_Navigate);
    Fill(b.Browser_Show, d.Browser_Show);
    Fill(b.Browser_IsRunning, d.Browser_IsRunning);
    Fill(b.Browser_Release, d.Browser_Release);
    Fill(b.player_create, d.player_create);
    Fill(b.openVideoPlayer, d.openVideoPlayer);
    Fill(b.player_release, d.player_release);
    Fill(b.player_play, d.player_play);
    Fill(b.player_pause, d.player_pause);
    Fill(b.player_stop, d.player_stop);
    Fill(b.player_seek, d.player_seek);
    Fill(b.player_move, d.player_move);
    Fill(b.player_fullscreen, d.player_fullscreen);
    Fill(b.player_getCurTime, d.player_getCurTime);
    Fill(b.player_getTotalTime, d.player_getTotalTime);
    Fill(b.player_getStatus, d.player_getStatus);
    Fill(b.AppManager_OpenURL, d.AppManager_OpenURL);
    Fill(b.AppManager_IsAppInstalled, d.AppManager_IsAppInstalled);
    Fill(b.AppManager_Share, d.AppManager_Share);
    Fill(b.Scanner_Stub, d.Scanner_Stub);
    Fill(b.UmsAgent_Stub, d.UmsAgent_Stub);
    Fill(b.Bestpay_Stub, d.Bestpay_Stub);
}
