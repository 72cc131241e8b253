#include "engine/page/page_runtime.h"

#include "engine/navigation/navigation.h"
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

}  // namespace

void PageRuntime_InstallSpriteServices() {
    SpriteServices services = SpriteServices_Get();
    services.destroyStyleSheet = DestroyStyleSheet;
    services.applyStyleSheet = ApplyStyleSheet;
    services.isNavigationPage = IsNavigationPage;
    services.dropCharge = DropCharge;
    SpriteServices_Set(&services);
}
