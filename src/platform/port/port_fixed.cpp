/*
 * Answers the system, alarm, calendar, contacts, location and library calls with constants. The
 * one exception is Camera_IsSupported, which asks the installed bridge table. Every other function
 * ignores its arguments and touches no state, so these functions can be called in any order and
 * any number of times. The header groups them by the constant they answer.
 */
#include "platform/port/port_fixed.h"

#include "platform/port/objc_bridge.h"

// Parameters are unnamed: none of these answers depends on them.
int Sys_HasSystemSettings() { return 1; }
int Sys_MakeRecord(const WChar*) { return 1; }
int Dial_IsSupported() { return 1; }
// Reads IsCameraAvailable through ObjC(), so the answer follows whichever table is installed: 1
// with the fixed answers, or the shell's own answer after ObjC_Install. Any nonzero answer from
// the shell becomes 1.
int Camera_IsSupported() { return ObjC().IsCameraAvailable() ? 1 : 0; }
int Sys_GetDataConnectionSwitchState() { return 1; }
int Calendar_GetType() { return 2; }
int Sys_SetBrightness(int64_t) { return 0; }
int Sys_SetConfigItem2(int64_t) { return 0; }
int Sys_SetBluetoothState(int64_t) { return 0; }
int Sys_SetLanguage(const WChar*) { return 0; }
int Sys_SetInputMethod(const WChar*) { return 0; }
int Sys_SetSoundProfile(int64_t) { return 0; }
int Sys_GetHeadsetStatus() { return 0; }
const WChar* Sys_GetSpamCondition(const WChar*) { return nullptr; }
int Sys_GetSpamState() { return 0; }
int Sys_GetSpamNotifyStyle(const WChar*) { return 0; }
int Sys_InstallApp(const WChar*) { return 0; }
const WChar* Sys_GetPhoneNumber() { return nullptr; }
const WChar* Sys_GetSimOperator() { return nullptr; }
int64_t Sys_GetRxFlux() { return 0; }
int64_t Sys_GetTxFlux() { return 0; }
int Sys_GetCurNetworkType() { return 0; }
const WChar* Sys_GetListenPhoneNumber() { return nullptr; }
const WChar* Sys_GetListenPhoneText() { return nullptr; }
const WChar* Sys_GetSMSRecorderName() { return nullptr; }
int Sys_GetSMSRecorderStartUp() { return 0; }
int Sys_SetNotification(int64_t, const WChar*) { return 0; }
int Sys_SendMMS(const WChar*, const WChar*, const WChar*, const WChar*, const WChar*) {
    return 0;
}
int Alarm_GetType() { return 0; }
int Alarm_Start() { return 0; }
int Alarm_Cancel(int64_t) { return 0; }
const WChar* Alarm_Get() { return nullptr; }
int Calendar_Start() { return 0; }
int Sys_GetAirplaneMode() { return 0; }
const WChar* Sys_GetLanguage() { return nullptr; }
const WChar* Sys_GetInputMethod() { return nullptr; }
const char* Sys_GetLocalHostIP() { return nullptr; }
// These getters answer -1 rather than 0, so a caller can tell "no reading" apart from a setting of
// zero.
int Sys_GetBrightness() { return -1; }
int Sys_GetConfigItem2() { return -1; }
int Sys_GetBluetoothState() { return -1; }
int Sys_GetSoundProfile() { return -1; }
int Alarm_Set(int64_t, int64_t) { return -1; }
void Sys_PlayKeyTone() {}
void Sys_StopRecorder() {}
void Sys_SetSpamCondition(const WChar*, const WChar*) {}
void Sys_SetSpamState(int64_t) {}
void Sys_SetSpamNotifyStyle(const WChar*, int64_t) {}
void Sys_BackgroundApp() {}
void Sys_StartFlux() {}
void Sys_OpenSettingForType(const WChar*) {}
void Sys_SetListenPhoneNumber(const WChar*) {}
void Sys_SetListenPhoneText(const WChar*) {}
void Sys_SetSMSRecorderName(const WChar*) {}
void Sys_SetSMSRecorderStartUp(int64_t) {}
void Dial_Release(void*) {}
void Contacts_Search(const WChar*) {}
void Contacts_GetGroups() {}
void Contacts_GetGroupInfo(const WChar*) {}
void Contacts_Add(const WChar*, const WChar*) {}
void Contacts_Delete(const WChar*) {}
void Contacts_Edit(const WChar*, const WChar*, const WChar*, const WChar*) {}
void Location_Open() {}
void Location_Close() {}
void Sys_ShowNetSetting() {}
void Sys_ShowDataConnectionSwitchSetting() {}
// Hands back task unchanged, so a caller that keeps the returned handle keeps the one it passed
// in.
int64_t Sys_DownloadNotify(int64_t task, const char*, int64_t, int64_t, const char*, int64_t) {
    return task;
}
// Lib_Open always answers null, so Lib_GetSymbol and Lib_Close only ever see handles this code
// never made. They answer null and 0 for any handle.
void* Lib_Open(const char*) { return nullptr; }
void* Lib_GetSymbol(void*, const char*) { return nullptr; }
int Lib_Close(void*) { return 0; }
