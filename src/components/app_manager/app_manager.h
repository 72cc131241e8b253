#pragma once
// The "AppManager" component: other applications and sharing. Installing,
// shortcuts and files have no counterpart here and answer fixed values; what
// works is opening an address with the system, telling whether some
// applications are installed and sharing a web page to the messaging app.
//
//   0 "AppManager_InstallAppEx"         UTF-16 text -> 1
//   1 "AppManager_InstallAppSilent"     UTF-16 text -> 1
//   2 "AppManager_UnInstallApp"         UTF-16 text -> 1
//   3 "AppManager_RunApp"               address -> 1 when the system opened it, else 0
//   4 "AppManager_CreateShortcut"       UTF-16 text -> 0
//   5 "AppManager_RemoveShortcut"       UTF-16 text -> 0
//   6 "AppManager_CreateInnerShortcut"  three UTF-16 texts -> 0
//   7 "AppManager_RemoveInnerShortcut"  UTF-16 text -> 0
//   8 "AppManager_ShortcutExists"       UTF-16 text -> 0
//   9 "AppManager_GetStbId"             -> the empty UTF-16 text
//  10 "AppManager_GetInstalledAppInfo"  -> a UTF-8 value with no text
//  11 "AppManager_GetInstalledAppInfoById"  id -> "true" or "" (UTF-8)
//  12 "AppManager_OpenFile"             UTF-16 text -> 0
//  13 "AppManager_DealWithShare"        two UTF-16 and up to four UTF-8 texts -> 0
//  14 "AppManager_ShareWebByWX"         address, title, thumbnail (virtual path
//                                       inside the application root),
//                                       description, scene -> 1
//  15 "AppManager_OpenFileByApplication"  UTF-8 text, UTF-16 text -> 0
//  16 "AppManager_applyPatchToOldApk"   three UTF-8 texts -> 0
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/text/wstr.h"

class _CAppManager : public BaseClass {
public:
    virtual int64_t InstallAppEx(const WChar* package) = 0;
    virtual int64_t InstallAppSilent(const WChar* package) = 0;
    virtual int64_t UnInstallApp(const WChar* package) = 0;
    virtual int64_t RunApp(const WChar* address) = 0;
    virtual int64_t CreateShortcut(const WChar* name) = 0;
    virtual int64_t RemoveShortcut(const WChar* name) = 0;
    virtual int64_t CreateInnerShortcut(const WChar* name, const WChar* icon,
                                        const WChar* target) = 0;
    virtual int64_t RemoveInnerShortcut(const WChar* name) = 0;
    virtual int64_t ShortcutExists(const WChar* name) = 0;
    virtual const WChar* GetStbId() = 0;
    virtual const char* GetInstalledAppInfo() = 0;
    // A text the object keeps until its next call ("true" or ""), or null.
    virtual const char* GetInstalledAppInfoById(const char* appId) = 0;
    virtual int64_t OpenFile(const WChar* path) = 0;
    virtual int64_t DealWithShare(const WChar* first, const WChar* second, const char* const* texts,
                                  int64_t textCount) = 0;
    virtual int64_t ShareWebByWX(const char* address, const char* title, const WChar* thumbnail,
                                 const char* description, int64_t scene) = 0;
    virtual int64_t OpenFileByApplication(const char* application, const WChar* path) = 0;
};

// One process-wide object, made by the first method call and forgotten when
// the component's last instance deletes it.
class CKTAppManager : public _CAppManager {
public:
    static CKTAppManager* GetInstance();
    ~CKTAppManager() override;

    int64_t InstallAppEx(const WChar* package) override;
    int64_t InstallAppSilent(const WChar* package) override;
    int64_t UnInstallApp(const WChar* package) override;
    int64_t RunApp(const WChar* address) override;
    int64_t CreateShortcut(const WChar* name) override;
    int64_t RemoveShortcut(const WChar* name) override;
    int64_t CreateInnerShortcut(const WChar* name, const WChar* icon, const WChar* target) override;
    int64_t RemoveInnerShortcut(const WChar* name) override;
    int64_t ShortcutExists(const WChar* name) override;
    const WChar* GetStbId() override;
    const char* GetInstalledAppInfo() override;
    const char* GetInstalledAppInfoById(const char* appId) override;
    int64_t OpenFile(const WChar* path) override;
    int64_t DealWithShare(const WChar* first, const WChar* second, const char* const* texts,
                          int64_t textCount) override;
    int64_t ShareWebByWX(const char* address, const char* title, const WChar* thumbnail,
                         const char* description, int64_t scene) override;
    int64_t OpenFileByApplication(const char* application, const WChar* path) override;

private:
    CKTAppManager() = default;
    // The last answer of GetInstalledAppInfoById.
    char* m_installedAnswer = nullptr;
};

// Registers the class (static, "AppManager", "1.0.0"); 1.
int RegisterAppManagerComponent();
