#include "shell/bridge/shell_bridge.h"

#include <string>

#include "platform/base/log.h"
#include "platform/files/vfs.h"
#include "platform/port/objc_bridge.h"
#include "shell/bridge/device_model.h"
#include "shell/bridge/objc_device.h"
#include "shell/bridge/objc_font.h"
#include "shell/bridge/plugin_exec.h"
#include "shell/bridge/registered_views.h"
#include "shell/services/calendar_engine.h"
#include "shell/services/contact_engine.h"
#include "shell/services/file_explore.h"
#include "shell/services/location_engine.h"
#include "shell/services/sensor_engine.h"
#include "shell/start/glib_loop.h"
#include "shell/start/host_state.h"
#include "shell/start/main_thread_queue.h"
#include "shell/window/zerith_view.h"

namespace {

void MakeDeviceIds() {
    std::string imsi, imei;
    DeviceModel_MakeIds(DeviceModel_MacText(), "460", "00", &imsi, &imei);
    Sys_Log(kLogInfo, "imsi => %s, imei => %s", imsi.c_str(), imei.c_str());
    objC_SetDeviceIds(imsi.c_str(), imei.c_str());
}

}  // namespace

void Shell_InstallBridge() {
    MakeDeviceIds();
    objC_SetDocumentPath(Host_DocumentPath());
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
    b.GetContacts = objC_GetContacts;
    b.GetCallHistories = objC_GetCallHistories;
    b.DeleteSingleCallHistory = objC_DeleteSingleCallHistory;
    b.DeleteAllCallHistories = objC_DeleteAllCallHistories;
    b.KeychainWrite = objC_KeychainWrite;
    b.KeychainRead = objC_KeychainRead;
    b.KeychainDelete = objC_KeychainDelete;
    b.FileExplore = objC_FileExplore;
    b.CancelFileExplore = objC_CancelFileExplore;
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
    b.AppManager_OpenURL = objC_AppManager_OpenURL;
    b.AppManager_IsAppInstalled = objC_AppManager_IsAppInstalled;
    b.AppManager_Share = objC_AppManager_Share;
    b.Scanner_Stub = objC_Scanner_Stub;
    b.UmsAgent_Stub = objC_UmsAgent_Stub;
    b.Bestpay_Stub = objC_Bestpay_Stub;
    b.PluginExec = objC_PluginExec;
    ObjCFont_FillBridge(b);
    ObjC_Install(b);
    Vfs_ResetDriveCache();
}

void Shell_BeforeTick() {
    GLibLoop_Iterate();
    NotificationEngine_RunDue();
    MainQueue_Drain();
}

void Shell_AfterTick() {
    if (ZerithView* view = Bridge_DrawingView()) view->rotateScreenOnTimer();
}

void Shell_Shutdown() {
    objC_SetDrawingView(nullptr);
    objC_SetViewController(nullptr);
    LocationEngine::sharedInstance()->halt();
    SensorEngine::sharedInstance()->reset();
    FileExplore_Shutdown();
    ContactEngine_Join();
    MainQueue_Shutdown();
    PluginExec_Reset();
    ObjC_Reset();
    Vfs_ResetDriveCache();
}
