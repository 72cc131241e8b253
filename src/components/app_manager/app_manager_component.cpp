/*
 * Connects the AppManager object to the component framework. Each row of kTable is an adapter that
 * reads UTF-16 texts, UTF-8 texts and longs by position, calls a _CAppManager method, and writes a
 * long or text into the result. Every adapter reaches the object through Object(handle), which
 * fills the handle's slot on first call. kSignatures lists, in row order, the letters and the
 * least argument count that FeatureMethods_Invoke checks before any adapter runs.
 */
#include "components/app_manager/app_manager.h"
#include "components/common/feature_component.h"

namespace {

// Hands back the shared instance rather than a new object, so every handle's slot points at the
// same object.
CKTAppManager* MakeManager() {
    return CKTAppManager::GetInstance();
}

_CAppManager* Object(void* handle) {
    return FeatureHandle_Object<CKTAppManager>(handle, MakeManager);
}

// Skips a null result but the caller still runs the method, so its effect happens even when no
// answer is wanted.
void SetLong(_tagVARIANT* result, int64_t value) {
    if (result) Variant_SetLong(result, value);
}

const WChar* Wide(const _tagDISPPARAMS* p, int64_t index) {
    return Params_GetWStr(p, index);
}
const char* Utf8(const _tagDISPPARAMS* p, int64_t index) {
    return Params_GetUtf8(p, index);
}

// The methods whose only parameter is a UTF-16 text and whose answer is a long.
using WideCall = int64_t (_CAppManager::*)(const WChar*);
// One instance per member pointer: argument 0 is read as UTF-16 and the long answer sent back. It
// reports 1 even when no object could be had.
template <WideCall Call>
int OneText(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CAppManager* manager = Object(handle)) SetLong(result, (manager->*Call)(Wide(p, 0)));
    return 1;
}

int CreateInnerShortcut(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CAppManager* manager = Object(handle))
        SetLong(result, manager->CreateInnerShortcut(Wide(p, 0), Wide(p, 1), Wide(p, 2)));
    return 1;
}

// The method runs only when a result is given, unlike the long-returning adapters.
int GetStbId(void* handle, _tagDISPPARAMS*, _tagVARIANT* result) {
    _CAppManager* manager = Object(handle);
    if (manager && result) Variant_SetWStr(result, manager->GetStbId());
    return 1;
}

int GetInstalledAppInfo(void* handle, _tagDISPPARAMS*, _tagVARIANT* result) {
    _CAppManager* manager = Object(handle);
    if (manager && result) Variant_SetUtf8(result, manager->GetInstalledAppInfo());
    return 1;
}

// Without a result the bridge is never asked, and the kept answer stays as it was.
int GetInstalledAppInfoById(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    _CAppManager* manager = Object(handle);
    if (manager && result) Variant_SetUtf8(result, manager->GetInstalledAppInfoById(Utf8(p, 0)));
    return 1;
}

// Argument positions 2 to 5 fill the four texts; missing or null ones become "". With 4 arguments
// (the least the signature allows), positions 2 and 3 are read and i=2 gives 4 < 4 false, so the
// last two are "".
int DealWithShare(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    // The last two texts may be left out: they count as empty.
    const char* texts[4];
    for (int64_t i = 0; i < 4; ++i) {
        const char* text = i + 2 < Feature_ArgCount(p) ? Utf8(p, i + 2) : nullptr;
        texts[i] = text ? text : "";
    }
    if (_CAppManager* manager = Object(handle))
        SetLong(result, manager->DealWithShare(Wide(p, 0), Wide(p, 1), texts, 4));
    return 1;
}

// Signature "77571" needs 5 arguments, so the scene at position 4 is always present here.
int ShareWebByWX(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CAppManager* manager = Object(handle))
        SetLong(result, manager->ShareWebByWX(Utf8(p, 0), Utf8(p, 1), Wide(p, 2), Utf8(p, 3),
                                              Params_GetLong(p, 4)));
    return 1;
}

int OpenFileByApplication(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CAppManager* manager = Object(handle))
        SetLong(result, manager->OpenFileByApplication(Utf8(p, 0), Wide(p, 1)));
    return 1;
}

// No counterpart behind it on any platform: it keeps its row and answers 0.
int ApplyPatchToOldApk(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    SetLong(result, 0);
    return 1;
}

// Row position is the method id. Rows must stay in the same order as kSignatures and end with the
// all-null row.
const ComponentMethod kTable[] = {
    {u"AppManager_InstallAppEx", OneText<&_CAppManager::InstallAppEx>, nullptr},
    {u"AppManager_InstallAppSilent", OneText<&_CAppManager::InstallAppSilent>, nullptr},
    {u"AppManager_UnInstallApp", OneText<&_CAppManager::UnInstallApp>, nullptr},
    {u"AppManager_RunApp", OneText<&_CAppManager::RunApp>, nullptr},
    {u"AppManager_CreateShortcut", OneText<&_CAppManager::CreateShortcut>, nullptr},
    {u"AppManager_RemoveShortcut", OneText<&_CAppManager::RemoveShortcut>, nullptr},
    {u"AppManager_CreateInnerShortcut", CreateInnerShortcut, nullptr},
    {u"AppManager_RemoveInnerShortcut", OneText<&_CAppManager::RemoveInnerShortcut>, nullptr},
    {u"AppManager_ShortcutExists", OneText<&_CAppManager::ShortcutExists>, nullptr},
    {u"AppManager_GetStbId", GetStbId, nullptr},
    {u"AppManager_GetInstalledAppInfo", GetInstalledAppInfo, nullptr},
    {u"AppManager_GetInstalledAppInfoById", GetInstalledAppInfoById, nullptr},
    {u"AppManager_OpenFile", OneText<&_CAppManager::OpenFile>, nullptr},
    {u"AppManager_DealWithShare", DealWithShare, nullptr},
    {u"AppManager_ShareWebByWX", ShareWebByWX, nullptr},
    {u"AppManager_OpenFileByApplication", OpenFileByApplication, nullptr},
    {u"AppManager_applyPatchToOldApk", ApplyPatchToOldApk, nullptr},
    {nullptr, nullptr, nullptr},
};
// One entry per named row, e.g. row 13 "557777" needs only 4, and row 14 needs all 5. No direction
// letters are given, so every parameter is read from the caller.
const FeatureSignature kSignatures[] = {
    {"5", 1},   {"5", 1},      {"5", 1},     {"5", 1},  {"5", 1},   {"5", 1},
    {"555", 3}, {"5", 1},      {"5", 1},     {"", 0},   {"", 0},    {"7", 1},
    {"5", 1},   {"557777", 4}, {"77571", 5}, {"75", 2}, {"777", 3},
};
// Feature_Methods checks at compile time that 18 rows match 17 signatures.
const FeatureMethods kMethods = Feature_Methods(kTable, kSignatures);

}  // namespace

// 1 only when both the class registration and the method table succeed.
int RegisterAppManagerComponent() {
    return Feature_Register<kMethods>(u"AppManager", FeatureHandle_Create, FeatureHandle_Release,
                                      u"AppManager", u"1.0.0");
}
