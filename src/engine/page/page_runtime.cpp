/*
 * Gives the element base its engine-side callbacks: deleting and applying a style sheet, asking
 * the navigation whether a root is a shown page, dropping an element's script charge, and clearing
 * the engine's references when a page root is deleted. Installing copies the current service
 * table, fills these slots and the work counter, and sets the table back.
 */
#include "engine/page/page_runtime.h"

#include "engine/input/page_slide.h"
#include "engine/navigation/navigation.h"
#include "engine/script/lua_port.h"
#include "engine/script/script_charge.h"
#include "engine/style/css_analyzer.h"
#include "graphics/core/engine_state.h"
#include "sprites/services/sprite_services.h"

namespace {

void DestroyStyleSheet(CssAnalyzer* sheet) { delete sheet; }

int ApplyStyleSheet(CssAnalyzer* sheet, CBaseSprite* element) {
    return CssAnalyzer::ApplyToSprite(element, sheet, 1);
}

int IsNavigationPage(CBaseSprite* root) {
    CEngineState* engine = CEngineState::PeekInstance();
    return engine && engine->m_navigation && engine->m_navigation->IsShownPage(root) ? 1 : 0;
}

void DropCharge(const CBaseSprite* element) { ScriptCharge_Drop(element); }

// Nothing keeps the address of a page root that is deleted.
void PageRootGoes(CBaseSprite* root) {
    CEngineState* engine = CEngineState::PeekInstance();
    if (!engine) return;
    if (engine->m_navigation) engine->m_navigation->ForgetRoot(root);
    if (engine->m_pageRoot == root) engine->m_pageRoot = nullptr;
    // A slide gesture held on the departing root is freed with it, so the engine keeps no slide
    // that points at the deleted element.
    if (engine->m_slide && engine->m_slide->element == root) {
        delete engine->m_slide;
        engine->m_slide = nullptr;
    }
}

}  // namespace

void PageRuntime_InstallSpriteServices() {
    SpriteServices services = SpriteServices_Get();
    services.destroyStyleSheet = DestroyStyleSheet;
    services.applyStyleSheet = ApplyStyleSheet;
    services.isNavigationPage = IsNavigationPage;
    services.dropCharge = DropCharge;
    services.pageRootGoes = PageRootGoes;
    services.workSpent = LuaPort_WorkSpent;
    SpriteServices_Set(&services);
}
