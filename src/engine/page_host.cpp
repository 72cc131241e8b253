/*
 * Holds one process-wide copy of the host's service table; a null table resets every entry, and an
 * absent entry answers null.
 */
#include "engine/page_host.h"

namespace {
PageHostServices g_services{};
}  // namespace

void PageHost_SetServices(const PageHostServices* services) {
    g_services = services ? *services : PageHostServices{};
}

const PageHostServices& PageHost_Services() { return g_services; }

const char* PageHost_CurrentAppName() {
    return g_services.currentAppName ? g_services.currentAppName() : nullptr;
}
