/*
 * Keeps one process-wide copy of the transfer hooks, and installs the HttpPipe registrar along
 * with the downloads.
 */
#include "network/pipe/net_manager.h"

#include "engine/core/builtin_components.h"
#include "network/download/transfer_hooks.h"
#include "network/pipe/http_pipe_component.h"

namespace {
NetTransferHooks g_hooks = {};
}  // namespace

void NetManager_SetTransferHooks(const NetTransferHooks* hooks) {
    // The struct is copied by value, and null resets every entry to null.
    g_hooks = hooks ? *hooks : NetTransferHooks{};
}

const NetTransferHooks& NetManager_Hooks() { return g_hooks; }

void Network_Install() {
    BuiltinComponents_SetRegistrar(u"HttpPipe", RegisterHttpPipeComponent);
    Downloads_Install();
}
