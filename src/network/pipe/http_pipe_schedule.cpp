// The network manager's moving half, first part: the network's up and down
// events, the scheduling pass with its fixed quotas, and starting commands
// and resources on the HTTP client, each server within its share of the
// request records.
#include "network/cache/http_cache.h"
#include "network/http/http_client.h"
#include "network/pipe/http_pipe.h"
#include "network/pipe/net_manager.h"
#include "platform/base/log.h"
#include "platform/threads/lock.h"
#include "platform/time/clock.h"

namespace {
Mutex* QueueLock() { return Sys_GetMutex(0); }
constexpr int64_t kWlanEventKind = 7;

// The address of a queued command or resource.
const char* QueuedAddress(const void* request) {
    auto* base = static_cast<const CBaseCmd*>(request);
    if (base->m_kind == kCmdResource) return static_cast<const CResource*>(base)->m_address;
    if (base->m_kind == kCmdCommand || base->m_kind == kCmdRefresh)
        return static_cast<const CCmd*>(base)->m_address;
    return nullptr;
}

}  // namespace

int CHttpPipe::OnSystemEvent(void* user, int code, int64_t a, int64_t b) {
    auto* pipe = static_cast<CHttpPipe*>(user);
    if (!pipe || code != kEventNetworkState || a != kWlanEventKind) return 0;
    int64_t state = b & 0xFFFF;
    if (state == 1) {
        pipe->OnNetworkUp((b >> 16) & 0xFFFF);
    } else if (state == 0) {
        pipe->OnNetworkDown();
    }
    // Other hooks hear the network state too.
    return 0;
}

void CHttpPipe::OnNetworkUp(int64_t bearer) {
    m_down = 0;
    m_halted = 0;
    ApplyBearerHeaders(bearer);
}

void CHttpPipe::OnNetworkStart() {
    m_down = 0;
    m_halted = 0;
}

void CHttpPipe::OnNetworkDown() {
    m_halted = 1;
    m_down = 1;
    m_busyPacking = 0;
    m_busyUserDownload = 0;
    m_busySystemDownload = 0;
    // Every request on the wire fails through its kind's error path; with
    // the halted flag set nothing is tried again. Lock 0 is not held here:
    // the abort waits for the worker's current event, which may take it.
    if (m_client) m_client->AbortAll();
    CPtrArray failed(128);
    {
        CLock hold(QueueLock());
        for (int64_t i = 0; i < m_active.GetSize(); ++i) failed.Add(m_active.GetAt(i));
        m_active.Clear();
        // Queued requests never went out: they end in failure too, so no
        // caller waits for an answer that cannot come.
        while (void* cmd = m_commands.GetHead()) {
            m_commands.RemoveFront();
            failed.Add(cmd);
        }
        while (void* resource = m_resources.GetHead()) {
            m_resources.RemoveFront();
            failed.Add(resource);
        }
    }
    for (int64_t i = 0; i < failed.GetSize(); ++i) {
        auto* request = static_cast<CBaseCmd*>(failed.GetAt(i));
        if (request->m_kind == kCmdCommand || request->m_kind == kCmdRefresh ||
            request->m_kind == kCmdResource || request->m_kind == kCmdResourcePack) {
            Fail(request);
        }
        // Transfer tasks belong to their managers, which hear the abort
        // through their own error paths.
    }
}

int CHttpPipe::OnClientEvent(CHttpClient*, void* user, CHttpVessel* vessel, int type) {
    auto* pipe = static_cast<CHttpPipe*>(user);
    if (!pipe) return 1;
    switch (type) {
        case kHttpEventSchedule: {
            int64_t budget = pipe->m_passBudget;
            while (budget > 0 && !pipe->m_passBudget.compare_exchange_weak(budget, budget - 1)) {
            }
            if (budget == 0) return 1;
            pipe->Schedule();
            return 1;
        }
        case kHttpEventDone:
            return pipe->OnResponse(vessel);
        case kHttpEventError:
        case kHttpEventTimeOut:
            return pipe->OnRequestError(vessel);
        case kHttpEventPartial: {
            const NetTransferHooks& hooks = NetManager_Hooks();
            return hooks.onPartialData ? hooks.onPartialData(pipe, vessel) : 1;
        }
        default:
            return 1;
    }
}

int CHttpPipe::Schedule() {
    if (!m_started || m_halted) return 0;
    FlushLateAnswers();
    const NetTransferHooks& hooks = NetManager_Hooks();
    for (int i = 0; i < 4; ++i) StartCommand();
    if (hooks.startSystemDownload) hooks.startSystemDownload(this);
    StartResource();
    StartResource();
    if (hooks.startUpload) hooks.startUpload(this);
    if (hooks.startUserDownload) hooks.startUserDownload(this);
    ++m_passes;
    return 1;
}

void CHttpPipe::AddCommandHeaders(CHttpVessel* vessel, CCmd* cmd, bool removeMissing) {
    vessel->SetHeader("KTAccept-Encoding", "gzip,deflate");
    vessel->AddJsonHeaders(cmd->m_extraText);
    if (cmd->m_kind != kCmdRefresh || !m_cache || !cmd->m_localFile) return;
    if (cmd->LocalFileExists()) {
        const char* modified = m_cache->GetLastModified(cmd->m_localFile);
        const char* tag = m_cache->GetEntityTag(cmd->m_localFile);
        if (modified) vessel->SetHeader("If-Modified-Since", modified);
        if (tag) vessel->SetHeader("cache-header", tag);
    } else if (removeMissing) {
        m_cache->RemoveLastModified(cmd->m_localFile);
        m_cache->RemoveEntityTag(cmd->m_localFile);
        m_cache->SaveChanged();
    }
}

bool CHttpPipe::SetCommandBody(CHttpVessel* vessel, CCmd* cmd) {
    if (cmd->m_method != 1) return vessel->SetGetBody(nullptr, 0) != 0;
    if (vessel->SetPostBody(cmd->m_body, cmd->m_bodyLength)) return true;
    Sys_Log(kLogError,
            "HttpPipe: a request body of %lld bytes does not fit in the application's memory",
            static_cast<long long>(cmd->m_bodyLength));
    return false;
}

bool CHttpPipe::NextToStart(CPtrList* queue, CPtrList::iterator* next) {
    // The first request whose server may take a record now: behind a
    // server that holds what it may, another server's request goes first.
    bool refusedOne = false;
    HttpOrigin refused;
    for (CPtrList::iterator it = queue->Begin(); it != queue->End(); ++it) {
        HttpOrigin origin;
        if (!HttpOrigin_Parse(QueuedAddress(*it), &origin)) {
            *next = it;
            return true;
        }
        // A run of one server's requests is judged once.
        if (refusedOne && HttpOrigin_Is(refused, origin.host, origin.port, origin.secure))
            continue;
        if (m_client->MayTakeRecord(origin)) {
            *next = it;
            return true;
        }
        refused = origin;
        refusedOne = true;
    }
    return false;
}

bool CHttpPipe::RequeueRetry(CResource* resource) {
    HttpOrigin origin;
    if (!HttpOrigin_Parse(resource->m_address, &origin) || m_client->MayKeepRecord(origin))
        return false;
    CLock hold(QueueLock());
    // Ahead of what was asked at its priority since it was taken, as it was.
    CPtrList::iterator it = m_resources.Begin();
    while (it != m_resources.End() && static_cast<CResource*>(*it)->m_priority > resource->m_priority)
        ++it;
    if (!m_resources.InsertBefore(it, resource)) return false;
    int64_t at = m_active.Find(resource);
    if (at >= 0) m_active.RemoveAt(at);
    return true;
}

bool CHttpPipe::RequeueRedirected(CCmd* cmd) {
    HttpOrigin origin;
    if (!HttpOrigin_Parse(cmd->m_address, &origin) || m_client->MayKeepRecord(origin))
        return false;
    CLock hold(QueueLock());
    if (!m_commands.PushFront(cmd)) return false;
    int64_t at = m_active.Find(cmd);
    if (at >= 0) m_active.RemoveAt(at);
    return true;
}

int CHttpPipe::StartCommand() {
    if (!m_client) return 0;
    CCmd* cmd = nullptr;
    CHttpVessel* vessel = nullptr;
    {
        CLock hold(QueueLock());
        CPtrList::iterator next;
        if (!NextToStart(&m_commands, &next)) return 0;
        cmd = static_cast<CCmd*>(*next);
        vessel = m_client->AcquireVessel(cmd->m_address, kCommandTimeOut, cmd->m_app);
        if (!vessel) return 0;
        m_commands.Erase(next);
        m_active.Add(cmd);
        cmd->m_retryCount = 0;
        cmd->m_startTime = Sys_GetTickMs();
        vessel->SetOwner(cmd);
    }
    AddCommandHeaders(vessel, cmd, true);
    if (!SetCommandBody(vessel, cmd)) {
        // The command fails as one whose request could not be sent; the
        // vessel goes back free.
        vessel->Reset();
        RemoveActive(cmd);
        Fail(cmd);
    }
    return 1;
}

int CHttpPipe::StartResource() {
    if (!m_client) return 0;
    CLock hold(QueueLock());
    CPtrList::iterator next;
    if (!NextToStart(&m_resources, &next)) return 0;
    auto* resource = static_cast<CResource*>(*next);
    CHttpVessel* vessel = m_client->AcquireVessel(resource->m_address, kCommandTimeOut, resource->m_app);
    if (!vessel) return 0;
    m_resources.Erase(next);
    resource->m_method = 0;
    vessel->SetOwner(resource);
    m_active.Add(resource);
    vessel->SetGetBody(nullptr, 0);
    resource->m_sendTime = Sys_GetTickMs();
    return 1;
}
