#include "support/page_world.h"

#include <lua.hpp>

#include "engine/core/element_script_bridge.h"
#include "engine/core/engine_element_ops.h"
#include "engine/navigation/navigation.h"
#include "engine/page/page_host.h"
#include "engine/page/page_runtime.h"
#include "engine/page/tag_registry.h"
#include "engine/script/script.h"
#include "graphics/core/engine_state.h"
#include "platform/component/component.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_script.h"
#include "sprites/services/sprite_services.h"
#include "sprites/services/sprites_init.h"
#include "support/fake_page_observers.h"

namespace testsupport {

PageWorld::PageWorld(int64_t width, int64_t height) {
    // Component_Init runs before the pipe and the observers are created; the destructor calls
    // Component_Shutdown only after the pipe is deleted.
    Component_Init();
    pipe_ = new FakeHttpPipe();
    RegisterFakePageObservers();
    engine_ = CEngineState::GetInstance();
    engine_->m_screenRect = CanvasRect{0, 0, width, height};
    navigation_ = new CNavigation(engine_);
    // Once a test has made a full engine, the instance is one again, with a
    // navigation of its own: this world's takes its place.
    delete engine_->m_navigation;
    engine_->m_navigation = navigation_;
    Sprites_Init();
    ScriptModulesInit();
    ScriptHostServices services{};
    // Elements the script host deletes are freed with plain delete.
    services.deleteElement = [](CBaseSprite* element) { delete element; };
    // As the engine installs it: the deletion pass's hint reads the real
    // elements here.
    services.prefetchElement = [](CBaseSprite* element) {
        // The prefetch hook is looked up at each call, so the call is skipped whenever none is
        // installed.
        if (EngineElements_Ops().Prefetch) EngineElements_Ops().Prefetch(element);
    };
    ScriptHost_SetServices(&services);
    ElementScriptBridge_Install();
    PageRuntime_InstallSpriteServices();
    RegisterSpriteClasses(RegisterSpriteClass);
    Sprite_ResetScale();
}

PageWorld::~PageWorld() {
    // Cleared first so the engine state holds no pointer to the navigation deleted next.
    engine_->m_navigation = nullptr;
    delete navigation_;
    ScriptModulesExit();
    DestroyTagRegistry();
    delete pipe_;
    Component_Shutdown();
    CEngineState::DestroyInstance();
    Sprites_Exit();
    SpriteScript_SetOps(nullptr);
    SpriteServices_Set(nullptr);
    ScriptHost_SetServices(nullptr);
    PageHost_SetServices(nullptr);
    Sprite_ResetScale();
}

void PageWorld::PumpAll() {
    // Stops only when a pump delivers nothing, so answers that start further requests are
    // delivered too.
    while (pipe_->Pump() > 0) {
    }
}

void PageWorld::Tick() { ScriptTick(); }

std::string PageWorld::Global(CScript* host, const char* name) {
    lua_State* L = host ? host->GetState() : nullptr;
    if (!L) return "<none>";
    lua_getglobal(L, name);
    // Numbers come back as their text; a value lua_tostring cannot convert, such as a table, gives
    // "<?>".
    std::string out = lua_isnil(L, -1) ? "<nil>" : lua_tostring(L, -1) ? lua_tostring(L, -1) : "<?>";
    // Pops the value lua_getglobal pushed, leaving the script's stack as it was.
    lua_pop(L, 1);
    return out;
}

std::string PageWorld::Global(CBaseSprite* page, const char* name) {
    return Global(page ? page->m_script : nullptr, name);
}

OwnedPage::~OwnedPage() { delete root; }

std::string ChildNames(CBaseSprite* parent) {
    std::string out;
    // Walks the sibling chain from the first child: a null parent gives "", and children named a,
    // unnamed and b give "a,?,b".
    for (CBaseSprite* c = parent ? parent->m_firstChild : nullptr; c; c = c->m_nextSibling) {
        if (!out.empty()) out += ",";
        out += c->m_name && c->m_name->text ? c->m_name->text : "?";
    }
    return out;
}

}  // namespace testsupport
