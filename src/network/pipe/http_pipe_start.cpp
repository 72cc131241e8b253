// The network manager's life: creation and start, the bearer headers, the
// settings that the component's methods change, and destruction.
#include "engine/script/script.h"
#include "graphics/core/app_ledger.h"
#include "network/cache/http_cache.h"
#include "network/config/net_config.h"
#include "network/config/wlan_portal.h"
#include "network/http/http_client.h"
#include "network/http/http_header_profile.h"
#include "network/pipe/http_pipe.h"
#include "network/pipe/net_manager.h"
#include "platform/base/mem.h"
#include "platform/files/protected_path.h"
#include "platform/port/port_network.h"
#include "platform/text/str.h"
#include "platform/threads/hook.h"

namespace {
// The one manager: GetInstance makes it on first use, and Free clears it before deleting it, so
// PeekInstance never returns a manager that is being destroyed.
CHttpPipe* g_pipe = nullptr;
// Made once in Start and deleted with the manager; ApplyBearerHeaders fills it with the same
// headers it gives the client.
CHttpHeaderProfile* g_profile = nullptr;

// Deletes the manager's own request records in a list of requests; the
// transfer tasks belong to their managers.
void DeleteOwn(void* request) {
    // Only commands, refreshes, resources and resource packs are deleted; any other kind, and
    // null, is left as it is.
    auto* cmd = static_cast<CBaseCmd*>(request);
    if (cmd && (cmd->m_kind == kCmdCommand || cmd->m_kind == kCmdRefresh ||
                cmd->m_kind == kCmdResource || cmd->m_kind == kCmdResourcePack)) {
        delete cmd;
    }
}

void DeleteAll(CPtrList* list) {
    while (void* request = list->GetHead()) {
        list->RemoveFront();
        DeleteOwn(request);
    }
}

void DeleteAll(CPtrArray* array) {
    // The array is cleared after the deletes so that it holds no pointer to a deleted record.
    for (int64_t i = 0; i < array->GetSize(); ++i) DeleteOwn(array->GetAt(i));
    array->Clear();
}
}  // namespace

bool HttpPipe_AddressAccepted(const char* address) {
    if (!Net_IsWebAddress(address)) return false;
    // The probe vessel only parses the address and is never sent; an address passes only when it
    // is a web address and ParseUrl returns 0.
    CHttpVessel probe;
    return probe.ParseUrl(address, 0) == 0;
}

bool HttpPipe_LocalFileAccepted(const WChar* localFile) {
    // A null or empty local file is accepted; any other must resolve as a path the page may write.
    return !localFile || !localFile[0] || ProtectedPath_ResolveForPageWrite(localFile, nullptr, 0);
}

namespace {
// A page's commands still queued go with its observer.
void ForgetGoneObserver(CToy* observer) {
    // PeekInstance, not GetInstance, so an observer that goes after Free does not make a new
    // manager.
    if (CHttpPipe* pipe = CHttpPipe::PeekInstance()) pipe->ForgetObserver(observer);
}
}  // namespace

CHttpPipe* CHttpPipe::GetInstance() {
    if (!g_pipe) {
        // The network manager is the engine's, whichever page made it be
        // made first (app_ledger.h).
        MemNoCharge own;
        g_pipe = new CHttpPipe();
        if (g_pipe) {
            g_pipe->Start();
            ScriptObserver_SetGoneHook(ForgetGoneObserver);
        }
    }
    return g_pipe;
}

CHttpPipe* CHttpPipe::PeekInstance() { return g_pipe; }

void CHttpPipe::Free() {
    CHttpPipe* pipe = g_pipe;
    // The hook goes first and g_pipe is null before the delete, so an observer gone during
    // destruction finds no manager.
    ScriptObserver_SetGoneHook(nullptr);
    g_pipe = nullptr;
    delete pipe;
}

CHttpHeaderProfile* CHttpPipe::GetHeaderProfile() { return g_profile; }

CHttpPipe::CHttpPipe() {
    m_account = new CmccAccount();
    m_autoPassword = static_cast<char*>(Mem_Calloc(1, kAutoPasswordBytes));
}

void CHttpPipe::Start() {
    // Start leaves the manager halted, so Schedule does nothing until a network up or start event
    // clears m_halted.
    m_hook = Hook_AddEvent(0, OnSystemEvent, this);
    m_cache = new CHttpCache();
    m_config = new CNetConfig();
    m_halted = 1;
    m_started = 1;
    const NetTransferHooks& hooks = NetManager_Hooks();
    if (hooks.registerComponents) hooks.registerComponents();
    if (!m_client) {
        m_client = new CHttpClient();
        // When the callback cannot be set there is no client, and every method that checks
        // m_client then does nothing or returns 0.
        if (m_client && !m_client->SetCallback(OnClientEvent, this)) {
            delete m_client;
            m_client = nullptr;
        }
    }
    if (!g_profile) g_profile = new CHttpHeaderProfile();
}

CHttpPipe::~CHttpPipe() {
    // The system hook is removed first so that no network event reaches a manager being torn down.
    Hook_RemoveEvent(m_hook);
    // The worker thread stops here: no callback runs after this.
    delete m_client;
    // The client goes before the lists are emptied, so no answer can touch a record while it is
    // deleted.
    m_client = nullptr;
    DeleteAll(&m_commands);
    DeleteAll(&m_resources);
    DeleteAll(&m_active);
    DeleteAll(&m_lateAnswers);
    // Records still in the completion ring are never delivered: the next
    // manager does not know them.
    DeleteAll(&m_posted);
    Mem_Free(m_reportErrorUrl);
    CPortalSession::Free();
    // Cache changes are written out before the cache is deleted.
    if (m_cache) m_cache->SaveAll();
    delete m_cache;
    delete m_config;
    delete m_account;
    delete g_profile;
    g_profile = nullptr;
    if (m_autoPassword) {
        // Writing through a volatile pointer keeps the zeroing of the password bytes from being
        // dropped before they are freed.
        volatile char* p = m_autoPassword;
        for (int64_t i = 0; i < kAutoPasswordBytes; ++i) p[i] = 0;
        Mem_Free(m_autoPassword);
    }
}

void CHttpPipe::ApplyBearerHeaders(int64_t bearer) {
    m_bearer = bearer;
    if (bearer == 1 && m_config) m_config->m_xudpFlag = 0;
    if (!m_client || !m_config) return;
    CHttpHeaderProfile* profile = g_profile;
    // Old headers are cleared first so that nothing of the previous bearer stays; without a client
    // or config only the bearer and the xudp flag change.
    m_client->ClearGlobalHeaders();
    if (profile) profile->Clear();
    if (bearer == 1) {
        // The carrier network goes through its proxy.
        m_client->SetUserAgentAndProxy(m_config->m_userAgent, m_config->m_proxy, 80);
        if (profile) profile->SetUserAgentAndProxy(m_config->m_userAgent, m_config->m_proxy, 80);
    } else {
        m_client->SetUserAgentAndProxy(m_config->m_userAgent, nullptr, 0);
        m_client->SetGlobalHeader("x-up-bear-type", "WLAN");
        if (profile) {
            profile->SetUserAgentAndProxy(m_config->m_userAgent, nullptr, 0);
            profile->SetHeader("x-up-bear-type", "WLAN");
        }
    }
    m_client->SetGlobalHeader("Content-Type", "application/x-www-form-urlencoded");
    if (profile) profile->SetHeader("Content-Type", "application/x-www-form-urlencoded");
    // The channel header is sent only when the channel id is not empty.
    if (m_config->m_channelId[0]) {
        m_client->SetGlobalHeader("X_UP_CLIENT_CHANNEL_ID", m_config->m_channelId);
        if (profile) profile->SetHeader("X_UP_CLIENT_CHANNEL_ID", m_config->m_channelId);
    }
}

void CHttpPipe::SetReportErrorUrl(const char* address) {
    char* copy = address ? Str_Dup(address) : nullptr;
    // When the copy cannot be made the old address stays; a null address clears it.
    if (address && !copy) return;
    Mem_Free(m_reportErrorUrl);
    m_reportErrorUrl = copy;
}

int CHttpPipe::SetProxy(const char* address) {
    return m_config ? m_config->SetProxyAddress(address) : 0;
}

// A page's global headers are its application's: they go with its own
// requests, never with another application's.
int CHttpPipe::SetGlobalHeader(const char* name, const char* value) {
    return m_client ? m_client->SetAppGlobalHeader(AppLedger_Acting(), name, value) : 0;
}

void CHttpPipe::ClearGlobalHeader(const char* name) {
    if (m_client && name) m_client->RemoveAppGlobalHeader(AppLedger_Acting(), name);
}

char* CHttpPipe::GetCookies(const char* host) {
    // The caller always gets a string, an empty one when there is no client, no host or no cookie
    // for it.
    if (!m_client || !host) return Str_Dup("");
    char* joined = m_client->GetCookieJar()->JoinCookies(host);
    return joined ? joined : Str_Dup("");
}

void CHttpPipe::SetCookies(const char* host, const char* value) {
    if (m_client && host && value) m_client->GetCookieJar()->AddFromHeader(host, value);
}

int64_t CHttpPipe::QueryAutoPassword(const char* user) {
    return m_autoPassword ? Portal_QueryAutoPassword(user, m_autoPassword) : 0;
}

bool CHttpPipe::SetCmccAccount(const char* user, const char* password, int64_t flag) {
    // With no account there is nothing to set, and that counts as success.
    return !m_account || m_account->Set(user, password, flag);
}

int CHttpPipe::CheckPortal(const char* argument) {
    CPortalSession* session = CPortalSession::GetInstance();
    return session ? session->Check(argument, Wlan_GetProbeUrl()) : kPortalNoPage;
}

void CHttpPipe::NetworkStop() {
    // With a portal session the logout carries the current bearer; without one the bearer is set
    // directly.
    if (CPortalSession* session = CPortalSession::GetInstance()) {
        session->Logout(m_bearer);
    } else {
        Net_SetBearer(m_bearer);
    }
}
