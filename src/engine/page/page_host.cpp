/*
 * Holds one engine-wide copy of the host services table, empty until installed, and reads the
 * current application's name from the engine state when one exists.
 */
#include "engine/page/page_host.h"

#include "graphics/core/engine_state.h"

namespace {
PageHostServices g_services{};
}  // namespace

void PageHost_SetServices(const PageHostServices* services) {
    g_services = services ? *services : PageHostServices{};
}

const PageHostServices& PageHost_Services() { return g_services; }

const char* PageHost_CurrentAppName() {
    CEngineState* engine = CEngineState::PeekInstance();
    return engine ? engine->m_appName : nullptr;
}
