/*
 * Fills a NetTransferHooks table with functions that route the network manager's callbacks to
 * CHttpPipe's download and upload handlers, then installs it. The response and error hooks pick a
 * handler by the kind of the vessel's owning command. The registration hook also adds one frame
 * event handler. The release hook removes that handler and destroys whichever managers no longer
 * have a live component.
 */
#include "network/download/transfer_hooks.h"

#include "network/download/download_component.h"
#include "network/download/download_man.h"
#include "network/download_ex/download_ex_component.h"
#include "network/download_ex/http_observer_component.h"
#include "network/http/http_vessel.h"
#include "network/pipe/http_pipe.h"
#include "network/pipe/net_manager.h"
#include "network/upload/upload_component.h"
#include "network/upload/upload_man.h"
#include "platform/threads/hook.h"

namespace {
// Set by RegisterComponents and cleared by ReleaseAfter. While it is non-null a repeated
// registration adds no second handler.
HookEntry* g_frameHook = nullptr;

int StartSystem(CHttpPipe* pipe) {
    return pipe->StartSystemDownload();
}
int StartUser(CHttpPipe* pipe) {
    return pipe->StartUserDownload();
}
int StartUpload(CHttpPipe* pipe) {
    return pipe->StartUpload();
}

int64_t KindOf(const CHttpVessel* vessel) {
    // Gives -1 for a missing vessel or owner. No case matches -1, so both dispatchers fall to
    // their default.
    return vessel && vessel->m_owner ? vessel->m_owner->m_kind : -1;
}

int OnResponse(CHttpPipe* pipe, CHttpVessel* vessel) {
    switch (KindOf(vessel)) {
        case kCmdSystemDownload:
            return pipe->OnSystemDownloadResponse(vessel);
        case kCmdUserDownload:
            return pipe->OnUserDownloadResponse(vessel);
        case kCmdScriptDownload:
            return pipe->OnDownloadAddressResponse(vessel);
        case kCmdUploadQuery:
            return pipe->OnUploadPositionReply(vessel);
        case kCmdUploadSlice:
            return pipe->OnUploadSliceReply(vessel);
        case kCmdMultipartUpload:
            return pipe->OnMultipartReply(vessel);
        default:
            // Kinds without a handler here are answered 1 and nothing runs.
            return 1;
    }
}

int OnError(CHttpPipe* pipe, CHttpVessel* vessel) {
    switch (KindOf(vessel)) {
        case kCmdSystemDownload:
            return pipe->OnSystemDownloadError(vessel);
        case kCmdUserDownload:
            return pipe->OnUserDownloadError(vessel);
        case kCmdScriptDownload:
            return pipe->OnDownloadAddressError(vessel);
        case kCmdUploadQuery:
            return pipe->OnUploadPositionError(vessel);
        case kCmdUploadSlice:
            return pipe->OnUploadSliceError(vessel);
        case kCmdMultipartUpload:
            return pipe->OnMultipartError(vessel);
        default:
            return 1;
    }
}

int OnPartial(CHttpPipe* pipe, CHttpVessel* vessel) {
    return pipe->OnPartialData(vessel);
}

// The main thread's frame event: the scripts the worker asked for run now.
// Other handlers hear the event too.
int OnFrame(void*, int code, int64_t, int64_t) {
    if (code != 13) return 0;
    // When no download manager exists, nothing runs.
    if (CDownloadMan* manager = CDownloadMan::PeekInstance()) manager->RunScriptRequests();
    return 0;
}

void RegisterComponents() {
    // A class registered by an earlier start stays registered.
    RegisterDownloadComponent();
    RegisterDownloadExComponent();
    RegisterHttpObserverComponent();
    RegisterUploadComponent();
    if (!g_frameHook) {
        MemNoCharge own;  // the engine's own hook
        g_frameHook = Hook_AddEvent(0, OnFrame, nullptr);
    }
}

void ReleaseAfter() {
    Hook_RemoveEvent(g_frameHook);
    g_frameHook = nullptr;
    // A manager is kept while its component is still live.
    if (!DownloadComponent_IsLive()) CDownloadMan::Destroy();
    if (!UploadComponent_IsLive()) CUploadMan::Destroy();
    // No request is left that could own a task of an earlier manager.
    CUploadMan::FreeRetired();
}
}  // namespace

void Downloads_Install() {
    // The braces value-initialise the table, so any hook not set below is null.
    NetTransferHooks hooks{};
    hooks.startSystemDownload = StartSystem;
    hooks.startUpload = StartUpload;
    hooks.startUserDownload = StartUser;
    hooks.onResponse = OnResponse;
    hooks.onError = OnError;
    hooks.onPartialData = OnPartial;
    hooks.registerComponents = RegisterComponents;
    hooks.releaseAfter = ReleaseAfter;
    NetManager_SetTransferHooks(&hooks);
}
