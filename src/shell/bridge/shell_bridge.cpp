/*
 * Connects the shell to the platform bridge. Shell_InstallBridge fills an ObjCBridge table with
 * the shell's objC_ functions and installs it. Shell_BeforeTick and Shell_AfterTick run the
 * shell's services around each engine tick. Shell_Shutdown unregisters the views, stops the
 * services and resets the table. Install and shutdown each end by clearing the VFS drive cache, so
 * every change of the table is followed by a fresh cache.
 */
#include "shell/bridge/shell_bridge.h"

#include <string>

#include "platform/base/log.h"
#include "platform/files/vfs.h"
#include "platform/port/objc_bridge.h"
#include "shell/bridge/device_model.h"
#include "shell/bridge/objc_browser.h"
#include "shell/bridge/objc_device.h"
#include "shell/bridge/objc_font.h"
#include "shell/bridge/objc_map_view.h"
#include "shell/bridge/objc_player.h"
#include "shell/bridge/plugin_exec.h"
#include "shell/bridge/registered_views.h"
#include "shell/services/calendar_engine.h"
#include "shell/services/camera_engine.h"
#include "shell/services/contact_engine.h"
#include "shell/services/file_explore.h"
#include "shell/services/location_engine.h"
#include "shell/services/network_monitor.h"
#include "shell/services/notification_engine.h"
#include "shell/services/sensor_engine.h"
#include "shell/services/video_player/video_player.h"
#include "shell/services/web_browser/web_browser_engine.h"
#include "shell/start/child_process.h"
#include "shell/start/glib_loop.h"
#include "shell/start/host_state.h"
#include "shell/start/main_thread_queue.h"
#include "shell/window/zerith_view.h"

namespace {

// Derives the IMSI and IMEI texts from the device's MAC text and the two fixed codes passed here.
// It logs both at info level and hands them to objC_SetDeviceIds before any table is installed.
void MakeDeviceIds() {
    std::string imsi, imei;
    DeviceModel_MakeIds(DeviceModel_MacText(), "460", "00", &imsi, &imei);
    Sys_Log(kLogInfo, "imsi => %s, imei => %s", imsi.c_str(), imei.c_str());
    objC_SetDeviceIds(imsi.c_str(), imei.c_str());
}

}  // namespace

void Shell_InstallBridge() {
    // The ids and the document path are set before ObjC_Install makes the table live.
    MakeDeviceIds();
    objC_SetDocumentPath(Host_DocumentPath());
    // Value-initialised, so an entry not assigned below stays null. Every entry must be set before
    // the table is handed to ObjC_Install at the end.
    ObjCBridge b{};
    b.GetDocumentPath = objC_GetDocumentPath;
    b.GetScreenWidth = objC_GetScreenWidth;
    b.GetScreenHeight = objC_GetScreenHeight;
    b.GetLayoutFlag = objC_GetLayoutFlag;
    b.RotateScreen = objC_RotateScreen;
    b.GetDeviceModel = objC_GetDeviceModel;
    b.GetPlatformVersion = objC_GetPlatformVersion;
    b.GetSignalLevel = objC_GetSignalLevel;
    b.GetBatteryState = objC_GetBatteryState;
    b.GetBatteryLevel = objC_GetBatteryLevel;
    b.GetIMEI = objC_GetIMEI;
    b.GetIMSI = objC_GetIMSI;
    b.GetNetworkProvider = objC_GetNetworkProvider;
    b.GetNetworkCode = objC_GetNetworkCode;
    b.GetCurrentWifiSSID = objC_GetCurrentWifiSSID;
    b.getStorageSize = objC_getStorageSize;
    b.StartWiFi = objC_StartWiFi;
    b.GetSysVolume = objC_GetSysVolume;
    b.SetSysVolume = objC_SetSysVolume;
    b.Vibrate = objC_Vibrate;
    b.OpenSystemSettings = objC_OpenSystemSettings;
    b.AppendAppointment = objC_AppendAppointment;
    b.DeleteAppointment = objC_DeleteAppointment;
    b.AddCalendarEvent = objC_AddCalendarEvent;
    b.DeleteCalendarEvent = objC_DeleteCalendarEvent;
    b.GetCalendarEvent = objC_GetCalendarEvent;
    b.OpenCallDialog = objC_OpenCallDialog;
    b.SendSMS = objC_SendSMS;
    b.SendEmail = objC_SendEmail;
    b.GetAppStartParamString = objC_GetAppStartParamString;
    b.OpenURL = objC_OpenURL;
    b.SetClipBoardData = objC_SetClipBoardData;
    b.GetClipBoardData = objC_GetClipBoardData;
    // This is the only entry whose function name differs from its slot name: GetContacts goes to
    // objC_GetContactsMetered.
    b.GetContacts = objC_GetContactsMetered;
    b.GetCallHistories = objC_GetCallHistories;
    b.DeleteSingleCallHistory = objC_DeleteSingleCallHistory;
    b.DeleteAllCallHistories = objC_DeleteAllCallHistories;
    b.KeychainWrite = objC_KeychainWrite;
    b.KeychainRead = objC_KeychainRead;
    b.KeychainDelete = objC_KeychainDelete;
    b.FileExplore = objC_FileExplore;
    b.CancelFileExplore = objC_CancelFileExplore;
    b.IsCameraAvailable = objC_IsCameraAvailable;
    b.OpenCameraDialog = objC_OpenCameraDialog;
    b.OpenAlbumDialog = objC_OpenAlbumDialog;
    b.SavePhotoToAlbum = objC_SavePhotoToAlbum;
    b.OpenContactDialog = objC_OpenContactDialog;
    b.EditDialogInit = objC_EditDialogInit;
    b.StartEditInput = objC_StartEditInput;
    b.SetEditSelection = objC_SetEditSelection;
    b.SetEditText = objC_SetEditText;
    b.Is_GPSReady = objC_Is_GPSReady;
    b.GPS_Start = objC_GPS_Start;
    b.GPS_Stop = objC_GPS_Stop;
    b.GPS_GetState = objC_GPS_GetState;
    b.GPS_GetLastKnownData = objC_GPS_GetLastKnownData;
    b.StartSensorListener = objC_StartSensorListener;
    b.UnRegisterSensorEvent = objC_UnRegisterSensorEvent;
    b.SetSensorAccuracy = objC_SetSensorAccuracy;
    b.VoiceInput_Start = objC_VoiceInput_Start;
    b.VoiceInput_GetText = objC_VoiceInput_GetText;
    b.MapView_Open = objC_MapView_Open;
    b.MapView_Close = objC_MapView_Close;
    b.MapView_GetCurrentPosition = objC_MapView_GetCurrentPosition;
    b.MapView_Search = objC_MapView_Search;
    b.MapView_Reverse = objC_MapView_Reverse;
    b.MapView_ShowMap = objC_MapView_ShowMap;
    b.MapView_ShowPOIs = objC_MapView_ShowPOIs;
    b.Browser_Create = objC_Browser_Create;
    b.Browser_Open = objC_Browser_Open;
    b.Browser_Navigate = objC_Browser_Navigate;
    b.Browser_Show = objC_Browser_Show;
    b.Browser_IsRunning = objC_Browser_IsRunning;
    b.Browser_Release = objC_Browser_Release;
    b.player_create = objC_player_create;
    b.openVideoPlayer = objC_openVideoPlayer;
    b.player_release = objC_player_release;
    b.player_play = objC_player_play;
    b.player_pause = objC_player_pause;
    b.player_stop = objC_player_stop;
    b.player_seek = objC_player_seek;
    b.player_move = objC_player_move;
    b.player_fullscreen = objC_player_fullscreen;
    b.player_getCurTime = objC_player_getCurTime;
    b.player_getTotalTime = objC_player_getTotalTime;
    b.player_getStatus = objC_player_getStatus;
    // Desktop pixels are points.
    objC_Browser_SetScale(1);
    // Unlike the assignments around them, these scale calls take effect at once and set no entry
    // of b.
    objC_player_setScale(1);
    objC_MapView_SetScale(1);
    b.AppManager_OpenURL = objC_AppManager_OpenURL;
    b.AppManager_IsAppInstalled = objC_AppManager_IsAppInstalled;
    b.AppManager_Share = objC_AppManager_Share;
    b.Scanner_Stub = objC_Scanner_Stub;
    b.UmsAgent_Stub = objC_UmsAgent_Stub;
    b.Bestpay_Stub = objC_Bestpay_Stub;
    b.PluginExec = objC_PluginExec;
    // The font entries go into the same table after all the others and before install.
    ObjCFont_FillBridge(b);
    ObjC_Install(b);
    // Cleared once the new table is in place; Shell_Shutdown repeats this after ObjC_Reset.
    Vfs_ResetDriveCache();
}

void Shell_BeforeTick() {
    GLibLoop_Iterate();
    NotificationEngine::sharedInstance()->runDue();
    NetworkMonitor_Poll();
    // Drained after the GLib, notification and network steps. A main-thread task that any of them
    // posts therefore runs in this same call, before the coming EngineTick, not one frame later.
    MainQueue_Drain();
    // The map view ticks last, after the queued tasks of this call have run.
    objC_MapView_Tick();
}

void Shell_AfterTick() {
    // Does nothing until a drawing view is registered, and again once Shell_Shutdown has
    // unregistered it.
    if (ZerithView* view = Bridge_DrawingView()) view->rotateScreenOnTimer();
}

void Shell_Shutdown() {
    // The views are unregistered first, so any bridge call made during the rest of shutdown finds
    // null and takes its no-view path.
    objC_SetDrawingView(nullptr);
    objC_SetViewController(nullptr);
    LocationEngine::sharedInstance()->halt();
    SensorEngine::sharedInstance()->reset();
    // The browser engine is reset only when an instance already exists; otherwise the null check
    // skips it.
    if (WebBrowserEngine* browser = WebBrowserEngine::existingInstance()) browser->reset();
    objC_player_release();
    objC_MapView_Release();
    FileExplore_Shutdown();
    ChildProcess_StopAll();
    NetworkMonitor_Reset();
    // The camera and contact engines are joined while the main queue still accepts tasks, so
    // anything they post while finishing is still taken. MainQueue_Shutdown comes only after both.
    CameraEngine::sharedInstance()->join();
    NotificationEngine::sharedInstance()->reset();
    ContactEngine::sharedInstance()->join();
    MainQueue_Shutdown();
    PluginExec_Reset();
    // The table is put back near the very end, after every service above has been stopped or
    // joined.
    ObjC_Reset();
    Vfs_ResetDriveCache();
}
