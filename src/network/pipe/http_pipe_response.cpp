// The network manager's moving half, second part: what happens when a
// command's or a resource's response arrives or its request fails (HTTP
// cache, redirects, retries, the answer's file), and the dispatch by kind.
#include <string>

#include "network/cache/file_container.h"
#include "network/cache/http_cache.h"
#include "network/download/download_io.h"
#include "network/http/http_client.h"
#include "network/pipe/http_pipe.h"
#include "network/pipe/net_manager.h"
#include "network/pipe/resource_pack.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "platform/threads/lock.h"

namespace {
Mutex* QueueLock() { return Sys_GetMutex(0); }

// "scheme:" at the start of an address (a letter, then letters, digits,
// "+", "-" or "." up to the colon).
bool HasScheme(const char* address) {
    if (!Char_IsAlpha(static_cast<unsigned char>(*address))) return false;
    for (const char* p = address + 1; *p; ++p) {
        if (*p == ':') return true;
        if (!Char_IsAlpha(static_cast<unsigned char>(*p)) &&
            !Char_IsDigit(static_cast<unsigned char>(*p)) && *p != '+' && *p != '-' && *p != '.')
            return false;
    }
    return false;
}

bool IsOwnKind(int64_t kind) {
    return kind == kCmdCommand || kind == kCmdRefresh || kind == kCmdResource;
}
}  // namespace

// The handler of the owner's kind for a response (done) or a failed request.
int CHttpPipe::Dispatch(CHttpVessel* vessel, bool done) {
    CBaseCmd* owner = vessel ? vessel->m_owner : nullptr;
    if (!owner || owner->m_kind > kCmdScriptDownload) return 1;
    switch (owner->m_kind) {
        case kCmdCommand:
        case kCmdRefresh: {
            auto* cmd = static_cast<CCmd*>(owner);
            return done ? OnCommandResponse(vessel, cmd) : OnCommandError(vessel, cmd);
        }
        case kCmdResource: {
            auto* resource = static_cast<CResource*>(owner);
            return done ? OnResourceResponse(vessel, resource) : OnResourceError(vessel, resource);
        }
        case kCmdResourcePack:
            return OnResourcePackAnswer(static_cast<CResourcePack*>(owner));
        default: {
            const NetTransferHooks& hooks = NetManager_Hooks();
            auto handler = done ? hooks.onResponse : hooks.onError;
            return handler ? handler(this, vessel) : 1;
        }
    }
}

int CHttpPipe::OnResponse(CHttpVessel* vessel) { return Dispatch(vessel, true); }

int CHttpPipe::OnRequestError(CHttpVessel* vessel) { return Dispatch(vessel, false); }

void CHttpPipe::Fail(CBaseCmd* request) {
    if (request && request->m_kind == kCmdResourcePack) {
        // Each image of the pack is answered on its own, in the order added.
        CResource* held[CResourcePack::kMaxResources];
        int64_t n = static_cast<CResourcePack*>(request)->Release(held);
        delete request;
        for (int64_t i = 0; i < n; ++i) Fail(held[i]);
        return;
    }
    if (!request || !IsOwnKind(request->m_kind)) return;
    if (request->m_kind == kCmdResource) {
        static_cast<CResource*>(request)->m_eventId += kEventFailed;
    } else {
        static_cast<CCmd*>(request)->m_eventId += kEventFailed;
    }
    PostAnswer(request);
}

bool HttpPipe_RedirectTarget(const char* location, const char* oldAddress, const char* host,
                             int64_t port, char** out) {
    *out = nullptr;
    if (!location || !*location || !oldAddress || Str_Cmp(location, oldAddress) == 0) return false;
    std::string target;
    if (Net_IsWebAddress(location)) {
        target = location;
    } else if (HasScheme(location)) {
        return false;  // another scheme (file:, ftp:, ...) is no place to follow a server to
    } else {
        // A relative address keeps the scheme, host and port it came from.
        bool secure = Str_NICmp(oldAddress, "https://", 8) == 0;
        target = secure ? "https://" : "http://";
        target += host ? host : "";
        if (port != (secure ? 443 : 80)) target += ":" + std::to_string(port);
        if (location[0] != '/') target += "/";
        target += location;
    }
    if (Str_Cmp(target.c_str(), oldAddress) == 0 || !HttpPipe_AddressAccepted(target.c_str())) {
        return false;
    }
    *out = Str_Dup(target.c_str());
    return *out != nullptr;
}

bool CHttpPipe::RedirectTarget(CHttpVessel* vessel, const char* oldAddress, char** out) {
    return HttpPipe_RedirectTarget(vessel->GetHeader("Location"), oldAddress, vessel->m_host,
                                   vessel->m_port, out);
}

int CHttpPipe::OnCommandResponse(CHttpVessel* vessel, CCmd* cmd) {
    bool refresh = cmd->m_kind == kCmdRefresh;
    if (refresh && m_cache && m_cache->GetSkew() == 0) {
        m_cache->SetSkewFromDate(vessel->GetHeader("Date"));
    }
    int64_t status = vessel->m_status;
    if (status == 304 && refresh) {
        // The file the caller has is still good: only its expiry moves.
        const char* maxAge = vessel->GetHeader("max-age");
        if (maxAge && m_cache) {
            m_cache->SetExpiry(cmd->m_localFile, maxAge);
            m_cache->SaveChanged();
        }
        RemoveActive(cmd);
        delete cmd;
        return 1;
    }
    if (status == 302) {
        // One redirect gets one more attempt; a second one fails.
        char* target = nullptr;
        if (cmd->m_redirects == 0 && RedirectTarget(vessel, cmd->m_address, &target)) {
            cmd->m_redirects = 1;
            {
                CLock hold(QueueLock());
                Mem_Free(cmd->m_address);
                cmd->m_address = target;
            }
            vessel->ParseUrl(target, m_client && m_client->GetProxyHost() ? 1 : 0);
            cmd->m_retryCount = -1;
        }
        return OnCommandError(vessel, cmd);
    }
    if (status < 200 || status > 299) return OnCommandError(vessel, cmd);

    int64_t length = 0;
    const uint8_t* body = vessel->GetBody(&length);
    WChar local[kVfsPathUnits] = {};
    bool hasLocal = cmd->LocalFileW(local, kVfsPathUnits);
    bool existed = hasLocal && File_Exists(local);
    if (length > 0) {
        // A body with nowhere to go, or a file that cannot be written, fails.
        if (!hasLocal || !FileContainer_Write(local, body, length)) {
            return OnCommandError(vessel, cmd);
        }
        if (refresh && existed) cmd->m_eventId += kEventRefreshed;
    } else if (hasLocal) {
        File_Delete(local);
    }
    if (refresh && m_cache) {
        const char* modified = vessel->GetHeader("Last-Modified");
        const char* tag = vessel->GetHeader("cache-header");
        if (modified) m_cache->SetLastModified(cmd->m_localFile, modified);
        if (tag) m_cache->SetEntityTag(cmd->m_localFile, tag);
        if (m_cache->GetSkew() != 0) {
            m_cache->SetExpiry(cmd->m_localFile, vessel->GetHeader("max-age"));
        }
        m_cache->SaveChanged();
    }
    RemoveActive(cmd);
    PostAnswer(cmd);
    return 1;
}

int CHttpPipe::OnCommandError(CHttpVessel* vessel, CCmd* cmd) {
    ++cmd->m_retryCount;
    if (cmd->m_retryCount > 0 || m_halted) {
        RemoveActive(cmd);
        Fail(cmd);
        return 1;
    }
    // One more attempt, after a redirect: in the queue's head when the
    // redirect led to a server that holds every other record.
    if (RequeueRedirected(cmd)) return 1;
    m_client->RearmVessel(vessel);
    AddCommandHeaders(vessel, cmd, false);
    if (!SetCommandBody(vessel, cmd)) {
        RemoveActive(cmd);
        Fail(cmd);
        return 1;
    }
    return 0;
}

int CHttpPipe::OnResourceResponse(CHttpVessel* vessel, CResource* resource) {
    int64_t status = vessel->m_status;
    if (status == 301 || status == 302) {
        char* target = nullptr;
        if (resource->m_redirects < kResourceMaxRedirects &&
            RedirectTarget(vessel, resource->m_address, &target)) {
            {
                CLock hold(QueueLock());
                Mem_Free(resource->m_address);
                resource->m_address = target;
            }
            ++resource->m_redirects;
            --resource->m_retryCount;
            vessel->ParseUrl(target, m_client && m_client->GetProxyHost() ? 1 : 0);
        }
        return OnResourceError(vessel, resource);
    }
    int64_t length = 0;
    const uint8_t* body = vessel->GetBody(&length);
    if (status == 200 && length <= 0) return OnResourceError(vessel, resource);
    // A picture goes to the cache only while the file system keeps the
    // reserve that downloads leave free. It is written while the request
    // is still under way: an element that asks for the picture meanwhile
    // (its file not there yet, or not when it looked) does not have it
    // asked a second time.
    const bool stored = status == 200 && Download_RoomFor(resource->m_localPath, length) &&
                        FileContainer_WriteRaw(resource->m_localPath, body, length);
    // It leaves the active list and joins the answers at one moment.
    CLock hold(QueueLock());
    RemoveActive(resource);
    if (stored)
        PostAnswer(resource);
    else
        Fail(resource);
    return 1;
}

int CHttpPipe::OnResourcePackAnswer(CResourcePack* pack) {
    RemoveActive(pack);
    CResource* held[CResourcePack::kMaxResources];
    int64_t n = pack->Release(held);
    delete pack;
    {
        // Back at the head of the queue in the pack's order, so they go
        // out next and one by one.
        CLock hold(QueueLock());
        for (int64_t i = n - 1; i >= 0; --i) m_resources.PushFront(held[i]);
    }
    return 1;
}

int CHttpPipe::OnResourceError(CHttpVessel* vessel, CResource* resource) {
    int64_t old = resource->m_retryCount++;
    if (old <= 0 && !m_halted) {
        // The second attempt keeps the record only where a new request of
        // its origin would get one (a time-out's retry while other servers
        // hold the records kept free, or a redirect to a server that holds
        // its share, gives it back): the attempt then waits in the queue,
        // and the record is free (1) for the others.
        if (RequeueRetry(resource)) return 1;
        m_client->RearmVessel(vessel);
        vessel->SetGetBody(nullptr, 0);
        return 0;
    }
    RemoveActive(resource);
    Fail(resource);
    return 1;
}
