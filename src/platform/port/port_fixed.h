#pragma once
// Device features this platform does not have. They keep their functions and
// answer fixed values, so scripts written for other platforms run unchanged.
// Texts are UTF-16 unless named otherwise; arguments are read and not used.
#include <cstdint>

#include "platform/text/wstr.h"

// Answer 1.
int Sys_HasSystemSettings();
int Sys_MakeRecord(const WChar* path);
int Dial_IsSupported();
// Whether the shell has a camera (1 until a shell says otherwise).
int Camera_IsSupported();
int Sys_GetDataConnectionSwitchState();

// Answer 2: events can be saved, listed and deleted.
int Calendar_GetType();

// Answer 0: refused, absent or unknown.
int Sys_SetBrightness(int64_t value);
int Sys_SetConfigItem2(int64_t value);
int Sys_SetBluetoothState(int64_t value);
int Sys_SetLanguage(const WChar* language);
int Sys_SetInputMethod(const WChar* method);
int Sys_SetSoundProfile(int64_t profile);
int Sys_GetHeadsetStatus();
const WChar* Sys_GetSpamCondition(const WChar* kind);
int Sys_GetSpamState();
int Sys_GetSpamNotifyStyle(const WChar* kind);
int Sys_InstallApp(const WChar* package);
const WChar* Sys_GetPhoneNumber();
const WChar* Sys_GetSimOperator();
int64_t Sys_GetRxFlux();
int64_t Sys_GetTxFlux();
int Sys_GetCurNetworkType();
const WChar* Sys_GetListenPhoneNumber();
const WChar* Sys_GetListenPhoneText();
const WChar* Sys_GetSMSRecorderName();
int Sys_GetSMSRecorderStartUp();
int Sys_SetNotification(int64_t kind, const WChar* text);
int Sys_SendMMS(const WChar* to, const WChar* subject, const WChar* text, const WChar* file,
                const WChar* extra);
int Alarm_GetType();
int Alarm_Start();
int Alarm_Cancel(int64_t id);
const WChar* Alarm_Get();
int Calendar_Start();
int Sys_GetAirplaneMode();

// Answer none.
const WChar* Sys_GetLanguage();
const WChar* Sys_GetInputMethod();
const char* Sys_GetLocalHostIP();

// Answer -1: unknown.
int Sys_GetBrightness();
int Sys_GetConfigItem2();
int Sys_GetBluetoothState();
int Sys_GetSoundProfile();
int Alarm_Set(int64_t a, int64_t b);

// Do nothing.
void Sys_PlayKeyTone();
void Sys_StopRecorder();
void Sys_SetSpamCondition(const WChar* kind, const WChar* condition);
void Sys_SetSpamState(int64_t state);
void Sys_SetSpamNotifyStyle(const WChar* kind, int64_t style);
void Sys_BackgroundApp();
void Sys_StartFlux();
void Sys_OpenSettingForType(const WChar* kind);
void Sys_SetListenPhoneNumber(const WChar* number);
void Sys_SetListenPhoneText(const WChar* text);
void Sys_SetSMSRecorderName(const WChar* name);
void Sys_SetSMSRecorderStartUp(int64_t on);
void Dial_Release(void* request);
void Contacts_Search(const WChar* text);
void Contacts_GetGroups();
void Contacts_GetGroupInfo(const WChar* group);
void Contacts_Add(const WChar* name, const WChar* number);
void Contacts_Delete(const WChar* text);
void Contacts_Edit(const WChar* a, const WChar* b, const WChar* c, const WChar* d);
void Location_Open();
void Location_Close();
void Sys_ShowNetSetting();
void Sys_ShowDataConnectionSwitchSetting();

// Answers its first argument: the platform shows no transfer notices.
int64_t Sys_DownloadNotify(int64_t task, const char* address, int64_t done, int64_t total,
                           const char* action, int64_t state);

// Native code libraries cannot be loaded: none, none, 0.
void* Lib_Open(const char* path);
void* Lib_GetSymbol(void* library, const char* name);
int Lib_Close(void* library);
