#pragma once
// The network layer's start-up and its plug points. Network_Install makes
// the engine register the real "HttpPipe" component in its place among the
// built-in classes; the shell calls it before EngineBoot. The download and
// upload managers plug into the network manager's scheduler and response
// dispatch through NetTransferHooks.
#include <cstdint>

class CHttpPipe;
class CHttpVessel;

// What the download and upload managers plug into the scheduler and the
// response dispatch (their Parts build on this one). Every entry may be
// null: nothing is started, and a response of such a kind just frees its
// vessel.
struct NetTransferHooks {
    // One start attempt each per scheduling pass; 1 when a request started.
    int (*startSystemDownload)(CHttpPipe* pipe);
    int (*startUpload)(CHttpPipe* pipe);
    int (*startUserDownload)(CHttpPipe* pipe);
    // Responses and errors of kinds 2, 4, 5, 6, 7 and 9; 1 when the vessel
    // may be reset, 0 when it was re-armed.
    int (*onResponse)(CHttpPipe* pipe, CHttpVessel* vessel);
    int (*onError)(CHttpPipe* pipe, CHttpVessel* vessel);
    // A partial body of a user download.
    int (*onPartialData)(CHttpPipe* pipe, CHttpVessel* vessel);
    // At start: registers "Download", "DownloadEx", "Upload" and
    // "Http_HttpObserver".
    void (*registerComponents)();
    // When the "HttpPipe" class's last instance goes, before the manager is
    // destroyed: releases the transfer components' instances and managers.
    void (*releaseBefore)();
    // After the manager was destroyed.
    void (*releaseAfter)();
};

// Installs the transfer managers' hooks (copied); null removes them.
void NetManager_SetTransferHooks(const NetTransferHooks* hooks);
// The installed hooks (all null when none).
const NetTransferHooks& NetManager_Hooks();

// Installs the "HttpPipe" registrar with the engine's built-in classes.
void Network_Install();
