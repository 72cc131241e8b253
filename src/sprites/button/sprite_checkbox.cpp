// The two toggle buttons: the checkbox, which reports every change, and the
// radio, which lives in a group that keeps one radio checked.
#include "sprites/button/sprite_button.h"
#include "sprites/group/sprite_group.h"

// ---- Checkbox ----

CSpriteCheckbox::CSpriteCheckbox(CEngineState* engine) : CSpriteButton(engine) {
    SetMode(kButtonModeToggle);
    m_flags = kSpriteFlagVisible | kSpriteFlagEnable;
}

int CSpriteCheckbox::GetHandlerCount() {
    return kCheckboxHandlerCount;
}

int CSpriteCheckbox::SetState(int64_t state) {
    const bool before = IsChecked();
    const int result = CSpriteButton::SetState(state);
    if (IsChecked() != before) CallHandlerSprite(kHandlerOnChecked, 1);
    return result;
}

SPRITE_CLASS_DEFINE(CSpriteCheckbox, CSpriteButton, "checkbox")

const SpritePropertyEntry CSpriteCheckbox::kPropertyTable[] = {
    {"OnChecked", kSpriteKindText, SpriteAccessor(&CSpriteCheckbox::SetProperty_OnChecked), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteCheckbox::SetProperty_OnChecked(const char* text, int) {
    return SetHandlerName(kHandlerOnChecked, text);
}

// ---- Radio ----

CSpriteRadio::CSpriteRadio(CEngineState* engine) : CSpriteButton(engine) {
    SetMode(kButtonModeToggle);
    m_flags = kSpriteFlagVisible | kSpriteFlagEnable;
}

int CSpriteRadio::SetState(int64_t state) {
    if (!m_parent || !m_parent->IsKindOf("CSpriteGroup")) return 1;
    auto* group = static_cast<CSpriteGroup*>(m_parent);
    const int64_t index = group->IndexOf(this);
    // The selected radio cannot be unchecked directly.
    if (index == group->m_selected && state == kButtonNormal) return 0;
    const bool before = IsChecked();
    CSpriteButton::SetState(state);
    if (!before && IsChecked()) group->Select(index);
    return 1;
}

SPRITE_CLASS_DEFINE(CSpriteRadio, CSpriteButton, "radio")

// A radio adds no attributes of its own.
const SpritePropertyEntry CSpriteRadio::kPropertyTable[] = {
    {nullptr, 0, SpritePropertyAccessor(), 0},
};
