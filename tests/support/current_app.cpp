/*
 * Replaces the engine state's application name with a copy of the given one, making the state if
 * absent, and frees the copy on destruction.
 */
#include "support/current_app.h"

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace testsupport {

// madeEngine_ is read before GetInstance makes a missing state, so only a state this object made
// is destroyed.
CurrentApp::CurrentApp(const char* name) : madeEngine_(CEngineState::PeekInstance() == nullptr) {
    CEngineState* engine = CEngineState::GetInstance();
    Mem_Free(engine->m_appName);
    engine->m_appName = name ? Str_Dup(name) : nullptr;
}

CurrentApp::~CurrentApp() {
    CEngineState* engine = CEngineState::PeekInstance();
    if (!engine) return;
    engine->m_appName = static_cast<char*>(Mem_Free(engine->m_appName));
    if (madeEngine_) CEngineState::DestroyInstance();
}

}  // namespace testsupport
