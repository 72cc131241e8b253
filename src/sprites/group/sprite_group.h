#pragma once
// CSpriteGroup (tag "group"): turns its radio children into one choice. It
// keeps the index of the selected radio, keeps exactly that radio checked,
// and calls the page's OnSelectChanged handler when the user or a script
// selects another one. Radios count by their order among the group's
// direct children; other children are laid out and drawn as usual and do
// not count. The index may point past the last radio: then none is checked.
#include <cstdint>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

enum : int {
    kHandlerOnSelectChanged = kSpriteBaseHandlerCount,  // 33
    kGroupHandlerCount = 34,
};

class CSpriteGroup : public CBaseSprite {
    SPRITE_CLASS(CSpriteGroup)
public:
    // Flags visible, enable and mushroom: input reaches it only through its
    // children. Selected index 0.
    explicit CSpriteGroup(CEngineState* engine);
    CSpriteGroup(const CSpriteGroup& source) = default;

    // The radios follow the index, then the children are laid out.
    int Layout(int64_t message, _tagDISPPARAMS* params) override;
    // The radios follow the index (OnSelectChanged fires once when the
    // selected radio was not checked yet), then the base build step.
    int BuildChildrenFinished() override;
    int GetHandlerCount() override;

    // Stores the index, updates the radios and calls OnSelectChanged; a
    // negative index is refused (0).
    int Select(int64_t index);
    // Checks the radio at the selected index and unchecks the others.
    void UpdateRadios();
    // The index of a radio among the radio children, -1 when it is none.
    int64_t IndexOf(const CBaseSprite* radio);
    // The n-th radio child, null when out of range.
    CBaseSprite* GetItem(int64_t n);
    int64_t GetItemCount();

    int SetProperty_Selected(int64_t value, int apply);
    int SetProperty_OnSelectChanged(const char* text, int apply);

    int64_t m_selected = 0;  // the selected radio's index
};
