// fuzz-layer: sprites_ext
// Style rules applied to elements of every class: the first four bytes pick
// two element classes (of the whole class table, special elements included)
// and their class names, the rest is a style sheet. Each element gets the
// rule its tag and class select, every property going to the element's own
// attribute setters (a rule that sets "class" styles the element again, up
// to a bound); the element then ticks, lays out, is cloned and destroyed,
// and nothing of it outlives the page.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/page/page_runtime.h"
#include "engine/style/css_analyzer.h"
#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites_ext/element_classes.h"

namespace {
const char* const kClassNames[] = {"a", "b", "row", "title", "label", "image", "x", ""};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1 << 16)) return 0;
    static CEngineState* engine = [] {
        CEngineState* state = CEngineState::GetInstance();
        state->m_screenRect = CanvasRect{0, 0, 480, 800};
        ElementClasses_Register();
        BuildSpriteClassTables();
        PageRuntime_InstallSpriteServices();
        return state;
    }();
    std::vector<char> text(data + 4, data + size);
    CBaseSprite* root = CBaseSprite::Create(engine);
    root->m_flags2 |= kSpritePageRoot;
    root->SetRect(0, 0, 480, 800);
    auto* sheet = new CssAnalyzer(root);
    sheet->Parse(text.data(), static_cast<int64_t>(text.size()));
    root->m_styleSheet = sheet;
    root->m_flags2 |= kSpriteOwnsStyleSheet;
    for (int pick = 0; pick < 2; ++pick) {
        const SpriteClassTableEntry* row = SpriteClassTable_At(data[2 * pick] % kSpriteClassCount);
        CBaseSprite* element = row ? CreateSpriteByTag(row->tag, engine) : nullptr;
        if (!element) continue;
        root->AddChild(element);
        element->SetRect(10, 10, 200, 100);
        const char* cls =
            kClassNames[data[2 * pick + 1] % (sizeof kClassNames / sizeof kClassNames[0])];
        element->SetProperty("class", cls, data[2 * pick + 1] & 0x80);
        CssAnalyzer::ApplyToSprite(element, sheet, data[2 * pick + 1] & 0x40 ? 1 : 0);
        element->OnTick(40);
        CBaseSprite* copy = element->Clone();
        delete copy;
    }
    delete root;
    if (engine->m_liveSprites && engine->m_liveSprites->GetCount() != 0) __builtin_trap();
    return 0;
}
