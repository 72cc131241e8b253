/*
 * Implements the AppManager object as one process-wide instance. Most methods return fixed values
 * without doing anything. RunApp converts the address to UTF-8 and asks the platform bridge to
 * open it. GetInstalledAppInfoById asks the bridge and keeps a copy of the answer until the next
 * call. ShareWebByWX first resolves the thumbnail inside the application root, then hands
 * everything to the bridge's share.
 */
#include "components/app_manager/app_manager.h"

#include "components/common/feature_component.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"

namespace {

// The thumbnail's resolved path, in UTF-16 units.
constexpr int64_t kThumbnailUnits = 1024;
// UTF-8 byte limit for the resolved thumbnail path, passed as maxBytes. A longer path is refused
// rather than cut.
constexpr int64_t kThumbnailBytes = 1023;

// Set by GetInstance and reset by the destructor only when that object is the one deleted, so a
// later GetInstance builds a fresh object.
CKTAppManager* g_instance = nullptr;

}  // namespace

CKTAppManager* CKTAppManager::GetInstance() {
    if (!g_instance) {
        MemNoCharge own;  // the engine's own, whichever page asked first
        g_instance = new CKTAppManager();
    }
    return g_instance;
}

// Frees the last kept answer, so any pointer GetInstalledAppInfoById returned is invalid after
// deletion.
CKTAppManager::~CKTAppManager() {
    Mem_Free(m_installedAnswer);
    if (g_instance == this) g_instance = nullptr;
}

// The install and uninstall calls report 1 without acting on the package.
int64_t CKTAppManager::InstallAppEx(const WChar*) {
    return 1;
}
int64_t CKTAppManager::InstallAppSilent(const WChar*) {
    return 1;
}
int64_t CKTAppManager::UnInstallApp(const WChar*) {
    return 1;
}

// A null address or a failed conversion skips the bridge and yields 0; any nonzero bridge answer
// becomes 1.
int64_t CKTAppManager::RunApp(const WChar* address) {
    char* url = address ? WStr_ToUtf8Dup(address) : nullptr;
    int64_t opened = url ? ObjC().AppManager_OpenURL(url) : 0;
    Mem_Free(url);
    return opened ? 1 : 0;
}

int64_t CKTAppManager::CreateShortcut(const WChar*) {
    return 0;
}
int64_t CKTAppManager::RemoveShortcut(const WChar*) {
    return 0;
}
int64_t CKTAppManager::CreateInnerShortcut(const WChar*, const WChar*, const WChar*) {
    return 0;
}
int64_t CKTAppManager::RemoveInnerShortcut(const WChar*) {
    return 0;
}
int64_t CKTAppManager::ShortcutExists(const WChar*) {
    return 0;
}
// A static empty literal, so the pointer stays valid for the whole program.
const WChar* CKTAppManager::GetStbId() {
    return u"";
}
const char* CKTAppManager::GetInstalledAppInfo() {
    return nullptr;
}

// A null id is asked as the empty text. The previous copy is freed only after the new answer
// arrives, so a pointer from an earlier call is invalid once this returns.
const char* CKTAppManager::GetInstalledAppInfoById(const char* appId) {
    const char* answer = ObjC().AppManager_IsAppInstalled(appId ? appId : "");
    Mem_Free(m_installedAnswer);
    m_installedAnswer = answer ? Str_Dup(answer) : nullptr;
    return m_installedAnswer;
}

int64_t CKTAppManager::OpenFile(const WChar*) {
    return 0;
}

int64_t CKTAppManager::DealWithShare(const WChar*, const WChar*, const char* const*, int64_t) {
    return 0;
}

// A null, empty or refused thumbnail all share with a null picture; the share still goes ahead and
// the answer is always 1. The scene is narrowed to int.
int64_t CKTAppManager::ShareWebByWX(const char* address, const char* title, const WChar* thumbnail,
                                    const char* description, int64_t scene) {
    // The thumbnail is read by the share: only a picture inside the
    // application root may go, and a path that leaves it shares none.
    char* picture = nullptr;
    if (thumbnail && thumbnail[0]) {
        picture = Feature_ResolvePath(thumbnail, kThumbnailUnits, kThumbnailBytes);
        if (!picture) Sys_Log(kLogWarning, "ShareWebByWX: the thumbnail is not in the application");
    }
    ObjC().AppManager_Share(address, title, picture, description, static_cast<int>(scene));
    Mem_Free(picture);
    return 1;
}

int64_t CKTAppManager::OpenFileByApplication(const char*, const WChar*) {
    return 0;
}
