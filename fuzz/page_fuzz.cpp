// fuzz-layer: sprites_ext
// Page markup building over arbitrary text: the markup reader, then the
// element build protocol with every element class registered, dataset
// expansion and the template step, into a page root that is walked and
// deleted again. Page headers are taken out first: they run scripts, which
// are no part of what is fuzzed here.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/page/page_loader.h"
#include "engine/page/page_markup.h"
#include "engine/page/tag_registry.h"
#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites_ext/element_classes.h"

namespace {

int Count(CBaseSprite*, void* user) {
    ++*static_cast<int64_t*>(user);
    return 1;
}

void DropHeaders(mxml_node_t* tree) {
    mxml_node_t* header;
    while ((header = mxmlFindElement(tree, tree, "header", nullptr, nullptr, MXML_DESCEND)))
        mxmlDelete(header);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CEngineState* engine = [] {
        CEngineState* state = CEngineState::GetInstance();
        state->m_screenRect = CanvasRect{0, 0, 480, 800};
        ElementClasses_Register();
        RegisterSpriteClasses(RegisterSpriteClass);
        return state;
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    mxml_node_t* tree = PageMarkup_LoadText(text.c_str());
    PageMarkup_ReleasePendingChunk();
    if (!tree) return 0;
    if (mxmlGetElement(tree) && std::string(mxmlGetElement(tree)) == "header") {
        mxmlDelete(tree);
        return 0;
    }
    DropHeaders(tree);
    CBaseSprite* root = CBaseSprite::Create(engine);
    root->m_flags2 |= kSpritePageRoot;
    BuildPage(root, tree, nullptr, nullptr);
    int64_t count = 0;
    WalkSprites(root, Count, &count, 1);
    delete root;
    mxmlDelete(tree);
    if (engine->m_liveSprites && engine->m_liveSprites->GetCount() != 0) __builtin_trap();
    return 0;
}
