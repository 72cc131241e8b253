// Applying a page's style rule to an element: the first rule found among
// tag.class, .class and .tag; a bare tag rule is never used.
#include <cstring>

#include "engine/style/css_analyzer.h"
#include "graphics/core/engine_state.h"
#include "platform/base/host_notes.h"
#include "platform/containers/grow_buffer.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_info.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites/classes/sprite_property.h"

namespace {

// A rule may set "class", which applies the style sheet again; rules that
// hand an element back and forth between classes stop at this depth.
constexpr int kMaxNestedApply = 8;
int g_applyDepth = 0;

const CssRule* Find(const CssAnalyzer* sheet, GrowBuffer* key, const char* before, const char* after) {
    key->Clear();
    if (!key->Append(before, Str_Len(before)) || !key->Push('.') ||
        !key->Append(after, Str_Len(after)))
        return nullptr;
    const char* text = key->Text();
    return text ? sheet->FindRule(text) : nullptr;
}

// Whether a class of the chain has a setter of that name.
bool ChainHasSetter(const SpriteClassNode* node, const char* name) {
    for (; node; node = node->parent) {
        const SpritePropertyEntry* row = node->info ? node->info->table : nullptr;
        for (; row && row->name && row->accessor.IsSet(); ++row)
            if (!row->getter && std::strcmp(row->name, name) == 0) return true;
    }
    return false;
}

// The class chains of every element class, learnt once from an element of
// each (the classes of higher layers are known only by their factories).
const SpriteClassNode* g_chains[kSpriteClassCount] = {};
bool g_chainsKnown = false;

bool LearnChains(CEngineState* engine) {
    if (g_chainsKnown) return true;
    const SpriteClassNode* chains[kSpriteClassCount] = {};
    for (int i = 0; i < kSpriteClassCount; ++i) {
        const SpriteClassTableEntry* row = SpriteClassTable_At(i);
        CBaseSprite* element = row && row->factory ? row->factory(engine) : nullptr;
        // An element that cannot be made now (memory) leaves the question
        // open: nothing is told until every class has been seen.
        if (!element) return false;
        chains[i] = element->GetClassInfo();
        delete element;
    }
    std::memcpy(g_chains, chains, sizeof chains);
    g_chainsKnown = true;
    return true;
}

// Whether no element class has a setter of that name. A property only some
// classes know is not unknown: a class rule reaches elements of any class.
bool UnknownToEveryClass(CEngineState* engine, const char* name) {
    if (!LearnChains(engine)) return false;
    for (const SpriteClassNode* chain : g_chains)
        if (ChainHasSetter(chain, name)) return false;
    return true;
}

// A pair the element passed over, told to the host once per file, line and
// property: a property no class knows, or a value the element's own
// setters refused. A property only other classes know says nothing.
void NotePassedOver(const CssRule* rule, const CssProperty* p, CBaseSprite* element,
                    CEngineState* engine) {
    char note[512];
    if (ChainHasSetter(element->GetClassInfo(), p->name)) {
        Str_NFormat(note, sizeof note,
                    "the value \"%.200s\" of %.100s is not taken: it is passed over",
                    p->value ? p->value : "", p->name);
    } else if (UnknownToEveryClass(engine, p->name)) {
        Str_NFormat(note, sizeof note, "no element has the property %.200s: it is passed over",
                    p->name);
    } else {
        return;
    }
    HostNotes_Once(rule->source ? rule->source : "a style sheet", p->line, note);
}

}  // namespace

int CssAnalyzer::ApplyToSprite(CBaseSprite* element, CssAnalyzer* styleSheet, int apply) {
    if (!element || !styleSheet || !element->m_class) return 1;
    const char* tag = element->GetTagName();
    if (!tag) tag = "";
    const char* cls = element->m_class;
    GrowBuffer key(128);
    const CssRule* rule = Find(styleSheet, &key, tag, cls);
    if (!rule) rule = Find(styleSheet, &key, "", cls);
    if (!rule) rule = Find(styleSheet, &key, "", tag);
    if (!rule || g_applyDepth >= kMaxNestedApply) return 1;
    CEngineState* engine = element->GetEngine();
    ++g_applyDepth;
    for (const CssProperty* p = rule->properties; p; p = p->next) {
        const int taken = element->SetProperty(p->name, p->value ? p->value : "", apply);
        // A page handler may have freed the element: nothing more is set.
        if (engine && !engine->IsLiveSprite(element)) break;
        if (!taken) NotePassedOver(rule, p, element, engine);
    }
    --g_applyDepth;
    return 1;
}
