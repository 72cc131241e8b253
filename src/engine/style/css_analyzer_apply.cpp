// Applying a page's style rule to an element: the first rule found among
// tag.class, .class and .tag; a bare tag rule is never used.
#include "engine/style/css_analyzer.h"
#include "platform/containers/grow_buffer.h"
#include "platform/text/str.h"
#include "sprites/base/base_sprite.h"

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
    ++g_applyDepth;
    for (const CssProperty* p = rule->properties; p; p = p->next)
        element->SetProperty(p->name, p->value ? p->value : "", apply);
    --g_applyDepth;
    return 1;
}
