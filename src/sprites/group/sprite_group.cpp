// The radio group: the selected index and the radios that follow it.
#include "sprites/group/sprite_group.h"

#include "sprites/button/sprite_button.h"

namespace {

// A child counts as a radio when IsKindOf answers non-zero for "CSpriteRadio". Every walk below
// skips other children, so indexes run over radios only.
bool IsRadio(CBaseSprite* element) {
    return element->IsKindOf("CSpriteRadio") != 0;
}

}  // namespace

CSpriteGroup::CSpriteGroup(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagEnable | kSpriteFlagMushroom;
}

int CSpriteGroup::GetHandlerCount() {
    return kGroupHandlerCount;
}

int CSpriteGroup::Layout(int64_t message, _tagDISPPARAMS* params) {
    // Radios are brought in line with m_selected before the base lays out the children, so an
    // index stored during the build takes effect here.
    UpdateRadios();
    return CBaseSprite::Layout(message, params);
}

int CSpriteGroup::BuildChildrenFinished() {
    UpdateRadios();
    return CBaseSprite::BuildChildrenFinished();
}

int CSpriteGroup::Select(int64_t index) {
    // A negative index changes nothing and fires no handler. An index past the last radio is
    // stored, unchecks every radio and still fires OnSelectChanged.
    if (index < 0) return 0;
    m_selected = index;
    UpdateRadios();
    CallHandlerSprite(kHandlerOnSelectChanged, 1);
    return 1;
}

void CSpriteGroup::UpdateRadios() {
    int64_t index = 0;
    // With children radio, label, radio, radio and m_selected 2, the radios get indexes 0, 1 and
    // 2. The fourth child is checked and the label is untouched.
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        if (!IsRadio(child)) continue;
        CSpriteButton::SetChecked(child, index == m_selected ? 1 : 0);
        ++index;
    }
}

int64_t CSpriteGroup::IndexOf(const CBaseSprite* radio) {
    int64_t index = 0;
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        if (!IsRadio(child)) continue;
        // A child that is not a radio, or an element that is no child of the group, falls through
        // to -1.
        if (child == radio) return index;
        ++index;
    }
    return -1;
}

CBaseSprite* CSpriteGroup::GetItem(int64_t n) {
    if (n < 0) return nullptr;
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        // n counts down once per radio, so n 1 skips the first radio and returns the second.
        if (IsRadio(child) && n-- == 0) return child;
    }
    return nullptr;
}

int64_t CSpriteGroup::GetItemCount() {
    int64_t count = 0;
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        if (IsRadio(child)) ++count;
    }
    return count;
}

SPRITE_CLASS_DEFINE(CSpriteGroup, CBaseSprite, "group")

const SpritePropertyEntry CSpriteGroup::kPropertyTable[] = {
    {"selected", kSpriteKindInt, SpriteAccessor(&CSpriteGroup::SetProperty_Selected), 0},
    {"OnSelectChanged", kSpriteKindText, SpriteAccessor(&CSpriteGroup::SetProperty_OnSelectChanged),
     0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteGroup::SetProperty_Selected(int64_t value, int apply) {
    if (value < 0) return 0;
    m_selected = value;
    // With apply 0 only the index is stored, and Layout or BuildChildrenFinished checks the radios
    // later. Unlike Select, this never calls OnSelectChanged.
    if (apply) UpdateRadios();
    return 1;
}

int CSpriteGroup::SetProperty_OnSelectChanged(const char* text, int) {
    // The apply flag is ignored, and SetHandlerName's answer is the setter's answer.
    return SetHandlerName(kHandlerOnSelectChanged, text);
}
