// fuzz-layer: engine
// Navigation records: page addresses as scripts hand them to the page
// history ("LoadScene"), each split into a virtual path and a query whose
// pairs become the page's script globals, and the moves through the
// history. The input is a list of steps, one a line: the first byte picks
// the step and the rest of the line is its address.
//   0: navigate (kept trees)    1: navigate fresh    2: navigate, not kept
//   3: back                     4: forward           5: back, releasing
//   6: remove the address       7: mark the current page for release
// Three pages exist ("ORBITA:\A.xml", "B", "C"), whose scripts read the
// query's globals. After every step the current entry is in no list, every
// kept entry's tree is a shown page, and at the end the history goes away
// with every page it built.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/element_script_bridge.h"
#include "engine/navigation/navigation.h"
#include "engine/page/page_runtime.h"
#include "engine/page/tag_registry.h"
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "engine/script/script_limits.h"
#include "fuzz_root.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/text/str.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites/services/sprites_init.h"

namespace {

CEngineState* Start() {
    fuzzroot::Install("navigation");
    const char script[] = "seen = (tostring(x) or '') .. (tostring(page) or '')\n";
    fuzzroot::Write("a.lua", script, sizeof script - 1);
    for (const char* name : {"A", "B", "C"}) {
        std::string page = std::string("<root><header><script src='ORBITA:\\a.lua'/></header>"
                                       "<body name='") +
                           name + "'><node name='n'/><label name='l'/></body></root>";
        fuzzroot::Write(std::string(name) + ".xml", page.data(), page.size());
    }
    ScriptLimits limits;
    limits.callTimeMs = 2000;
    ScriptLimits_Set(limits);
    Component_Init();
    CEngineState* engine = CEngineState::GetInstance();
    engine->m_screenRect = CanvasRect{0, 0, 480, 800};
    Sprites_Init();
    ScriptModulesInit();
    ScriptHostServices services{};
    services.deleteElement = [](CBaseSprite* element) { delete element; };
    ScriptHost_SetServices(&services);
    ElementScriptBridge_Install();
    PageRuntime_InstallSpriteServices();
    RegisterSpriteClasses(RegisterSpriteClass);
    return engine;
}

bool Holds(const CPtrArray& list, const CNavigationInfo* entry) {
    for (int64_t i = 0; i < list.GetSize(); ++i)
        if (list.GetAt(i) == entry) return true;
    return false;
}

void Check(CNavigation* navigation) {
    CNavigationInfo* current = navigation->GetCurrent();
    if (current) {
        if (Holds(navigation->GetBackList(), current) ||
            Holds(navigation->GetForwardList(), current) ||
            Holds(navigation->GetDetachedList(), current))
            __builtin_trap();
        if (current->m_root && !navigation->IsShownPage(current->m_root)) __builtin_trap();
    }
    for (const CPtrArray* list : {&navigation->GetBackList(), &navigation->GetForwardList()}) {
        for (int64_t i = 0; i < list->GetSize(); ++i) {
            auto* entry = static_cast<CNavigationInfo*>(list->GetAt(i));
            if (!entry || entry == current) __builtin_trap();
            if (entry->m_root && !navigation->IsShownPage(entry->m_root)) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input is a frame of its own: what one spent is not the next one's.
    LuaPort_BeginFrame();
    if (size > 4096) return 0;
    CEngineState* engine = CEngineState::GetInstance();
    auto* navigation = new CNavigation(engine);
    engine->m_navigation = navigation;
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (int steps = 0; at < text.size() && steps < 32; ++steps) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const unsigned char step = end > at ? static_cast<unsigned char>(text[at]) : 0;
        const std::string address = end > at ? text.substr(at + 1, end - at - 1) : std::string();
        at = end + 1;
        MemPtr<WChar> url(Str_Utf8ToWDup(address.c_str()));
        switch (step % 8) {
            case 0: navigation->Navigate(url.get(), 0, 1); break;
            case 1: navigation->Navigate(url.get(), 1, 1); break;
            case 2: navigation->Navigate(url.get(), 0, 0); break;
            case 3: navigation->SceneBack(0, 1); break;
            case 4: navigation->SceneForward(0, 1); break;
            case 5: navigation->SceneBack(1, 0); break;
            case 6: navigation->RemoveUrl(url.get()); break;
            default: navigation->MarkCurrentForRelease(); break;
        }
        Check(navigation);
        ScriptTick();
    }
    engine->m_navigation = nullptr;
    delete navigation;
    ScriptTick();
    engine->m_pageRoot = nullptr;
    if (engine->m_liveSprites && engine->m_liveSprites->GetCount() != 0) __builtin_trap();
    return 0;
}
