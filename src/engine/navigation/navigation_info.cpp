// One entry of the page history: loading its page and its life as the
// shown page.
#include "engine/navigation/navigation.h"
#include "engine/page/kt_string.h"
#include "engine/page/page_loader.h"
#include "engine/page/page_request.h"
#include "engine/script/error_watch.h"
#include "engine/script/script_charge.h"
#include "engine/script/script.h"
#include "graphics/core/app_ledger.h"
#include "graphics/core/app_maker.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
#include "sprites/base/base_sprite.h"

namespace {

// The longest note of a missing page handed to the host.
constexpr uint64_t kNoteBytes = 1024;

bool IsWideWebAddress(const WChar* url) {
    return WStr_NICmp(url, u"http://", 7) == 0 || WStr_NICmp(url, u"https://", 8) == 0;
}

}  // namespace

bool Navigation_UrlFits(const char* url) {
    if (!url) return false;
    const int64_t bytes = Str_Len(url);
    if (PageRequest_IsWebAddress(url)) return bytes <= kNavigationWebUrlBytes;
    const char* question = Str_RChr(url, '?');
    const int64_t path = question ? question - url : bytes;
    if (question && static_cast<uint64_t>(bytes - path - 1) > kScriptDocumentBytes) return false;
    if (path <= kPagePathUnits) return true;
    // A unit takes at most four bytes: past that many it surely does not fit.
    if (path > 4 * kPagePathUnits) return false;
    return Str_Utf8ToWBuf(url, path, nullptr, 0) <= kPagePathUnits;
}

bool Navigation_WideUrlFits(const WChar* url) {
    if (!url) return false;
    const int64_t units = WStr_Len(url);
    const WChar* question = WStr_RChr(url, '?');
    const int64_t path = question ? question - url : units;
    if (IsWideWebAddress(url))
        return units <= kNavigationWebUrlBytes &&
               WStr_ToUtf8Buf(url, units, nullptr, 0) <= kNavigationWebUrlBytes;
    if (path > kPagePathUnits) return false;
    if (!question) return true;
    // The query as the page receives it: UTF-8 of one to three bytes a unit.
    const int64_t query = units - path - 1;
    if (static_cast<uint64_t>(query) > kScriptDocumentBytes) return false;
    if (static_cast<uint64_t>(query) * 3 <= kScriptDocumentBytes) return true;
    return static_cast<uint64_t>(WStr_ToUtf8Buf(question + 1, query, nullptr, 0)) <= kScriptDocumentBytes;
}

bool Navigation_LocalPageMissing(const WChar* url) {
    if (!url || IsWideWebAddress(url)) return false;
    const WChar* question = WStr_RChr(url, '?');
    const int64_t path = question ? question - url : WStr_Len(url);
    if (path > kPagePathUnits) return true;
    WChar file[kPagePathUnits + 1] = {};
    WStr_NCpy(file, url, path);
    file[path] = 0;
    return !File_Exists(file);
}

CNavigationInfo::~CNavigationInfo() { Mem_Free(m_url); }

int CNavigationInfo::SetUrl(const WChar* url) {
    WChar* copy = nullptr;
    if (url && !(copy = WStr_Dup(url))) return 0;
    Mem_Free(m_url);
    m_url = copy;
    return 1;
}

int CNavigationInfo::Load() {
    // The page is built for the application current now, whichever page asks.
    const int32_t maker = AppLedger_SetMaker(AppLedger_Current());
    const int result = Build();
    AppLedger_SetMaker(maker);
    return result;
}

int CNavigationInfo::Build() {
    m_missing = false;
    CKTString url(m_url);
    if (!url.Utf8()) return 0;
    if (PageRequest_IsWebAddress(url.Utf8())) {
        if (Str_Len(url.Utf8()) > kNavigationWebUrlBytes) return 0;
        CBaseSprite* root = nullptr;
        int result = LoadPage(&root, url.Utf8(), nullptr, nullptr, nullptr);
        if (result == 0) return 0;
        m_root = root;  // none while the page is fetched
        return 1;
    }
    // A virtual path, optionally followed by "?" and a query whose pairs
    // become the page's script globals.
    const char* question = Str_RChr(url.Utf8(), '?');
    CKTString path;
    if (!path.SetN(url.Utf8(), question ? question - url.Utf8() : Str_Len(url.Utf8())) ||
        !path.Wide())
        return 0;
    if (!File_Exists(path.Wide())) {
        // Nothing to show: the navigation fails instead of waiting for a
        // page that will never come.
        m_missing = true;
        char note[kNoteBytes];
        Str_NFormat(note, sizeof note, "%s: the page does not exist", path.Utf8());
        EngineErrors_Note(note);
        return 0;
    }
    CBaseSprite* root = CBaseSprite::Create(CEngineState::GetInstance());
    if (!root) return 0;
    if (!LoadPageFile(root, path.Utf8(), question ? question + 1 : nullptr, nullptr)) {
        delete root;
        return 0;
    }
    root->m_flags2 |= kSpritePageRoot;
    m_root = root;
    return 1;
}

void CNavigationInfo::Activate() {
    m_activity = kActive;
    m_place = kCurrent;
    if (!m_root) return;
    // A capture left over from when the page was last shown would route
    // the next touches to a stale holder.
    if (CBaseSprite* holder = CBaseSprite::GetTailCaptureSprite(m_root)) CBaseSprite::ReleaseCapture(holder);
    m_root->OnSpriteEvent(kMsgActivate, nullptr);
    m_root->Invalidate(nullptr);
}

int CNavigationInfo::Deactivate() {
    if (!m_root) return 0;
    m_activity = kDeactivated;
    m_root->OnSpriteEvent(kMsgDeactivate, nullptr);
    if (m_release) Release();
    return 1;
}

void CNavigationInfo::Release() {
    if (!m_root) return;
    if (m_owner) m_owner->ForgetShownPage(m_root);
    // The page may be the one whose handler is running: it goes at the
    // next tick.
    if (CPtrArray* list = CScript::GetDeleteList()) list->Add(m_root);
    m_root = nullptr;
}
