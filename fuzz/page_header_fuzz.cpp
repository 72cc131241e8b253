// fuzz-layer: engine
// The page header over arbitrary markup: the markup reader sets the inline
// script aside (it is compiled here, never run: a precompiled one is
// refused), and the header step splits the script list and the style sheet
// links, looks each name up (local, remote and cached), runs the one script
// file and reads the one style sheet of the scratch root, and parses the
// inline styles. The step answers done or failed, and a failure takes back
// the script host and style sheet it made.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/element_script_bridge.h"
#include "engine/page/page_loader.h"
#include "engine/page/page_markup.h"
#include "engine/page/page_runtime.h"
#include "engine/script/lua_port.h"
#include "fuzz_root.h"
#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzroot::Install("page-header");
    // What frees a root's script host and style sheet when the root goes,
    // as every host installs it.
    ElementScriptBridge_Install();
    PageRuntime_InstallSpriteServices();
    const char script[] = "page_value = 1\n";
    const char sheet[] = ".row { height: 40; color: #ff0000 }\nlabel.title { text: hi }\n";
    fuzzroot::Write("s.lua", script, sizeof script - 1);
    fuzzroot::Write("a.css", sheet, sizeof sheet - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    static CEngineState* engine = [] {
        CEngineState* state = CEngineState::GetInstance();
        state->m_screenRect = CanvasRect{0, 0, 480, 800};
        return state;
    }();
    static lua_State* L = LuaPort_NewState();
    std::string text(reinterpret_cast<const char*>(data), size);
    mxml_node_t* tree = PageMarkup_LoadText(text.c_str());
    if (const void* chunk = PageMarkup_PendingChunk()) {
        uint32_t length = 0;
        memcpy(&length, chunk, sizeof length);
        const char* bytes = static_cast<const char*>(chunk) + sizeof length;
        if (L) {
            int status = LuaPort_LoadBuffer(L, bytes, length, "@page.xml", 0);
            if (status == 0 && length > 0 && static_cast<unsigned char>(bytes[0]) == 0x1B)
                __builtin_trap();
            lua_settop(L, 0);
        }
        PageMarkup_ReleasePendingChunk();
    }
    if (!tree) return 0;
    mxml_node_t* header =
        mxmlGetElement(tree) && strcmp(mxmlGetElement(tree), "header") == 0
            ? tree
            : mxmlFindElement(tree, tree, "header", nullptr, nullptr, MXML_DESCEND);
    if (header) {
        CBaseSprite* root = CBaseSprite::Create(engine);
        root->m_flags2 |= kSpritePageRoot;
        int result = LoadPageHeader(root, header, "q=1&page=fuzz", nullptr);
        if (result != 0 && result != 1) __builtin_trap();
        if (result == 0 && (root->m_script || root->m_styleSheet)) __builtin_trap();
        delete root;
    }
    mxmlDelete(tree);
    if (L) lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
