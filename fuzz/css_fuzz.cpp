// fuzz-layer: engine
// The style sheet parser over arbitrary bytes (in a buffer of exactly their
// length, so a read past the end shows). Every rule it makes must hold
// sane lists: terminated names, property values within the token bound,
// and a second parse of the same text over the first must leave the same
// number of rules.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/style/css_analyzer.h"

namespace {

void Check(const CssRule* rule) {
    if (!rule) return;
    for (const CssSubSelector* s = rule->subSelectors; s; s = s->next)
        if (!s->name || strlen(s->name) >= static_cast<size_t>(kCssTokenBytes)) __builtin_trap();
    for (const CssProperty* p = rule->properties; p; p = p->next) {
        if (!p->name || strlen(p->name) >= static_cast<size_t>(kCssTokenBytes)) __builtin_trap();
        if (p->value && strlen(p->value) >= static_cast<size_t>(kCssTokenBytes)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    CssAnalyzer sheet(nullptr);
    if (sheet.Parse(text.data(), static_cast<int64_t>(size)) != 1) __builtin_trap();
    int64_t rules = sheet.GetRuleCount();
    // The selectors a page looks up, whatever the text made.
    const char* probes[] = {"", ".", ".a", "a.b", "label.title", ".title", ".label"};
    for (const char* p : probes) Check(sheet.FindRule(p));
    if (sheet.Parse(text.data(), static_cast<int64_t>(size)) != 1) __builtin_trap();
    if (sheet.GetRuleCount() != rules) __builtin_trap();
    return 0;
}
