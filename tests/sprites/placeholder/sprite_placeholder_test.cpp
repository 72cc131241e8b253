#include "sprites/placeholder/sprite_placeholder.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_info.h"
#include "sprites/classes/sprite_class_table.h"

// A stand-in chains to the built classes its class derives from (so kind
// tests hold), but it is a plain element: an attribute of such a class, from
// a page or a style sheet, must not run that class's setter or getter on it
// (the sanitizers report the wrong object), and is simply not taken.
namespace {
bool IsBaseAttribute(const char* name) {
    for (const SpritePropertyEntry* a = CBaseSprite::kPropertyTable; a->name && a->accessor.IsSet();
         ++a)
        if (std::string(a->name) == name) return true;
    return false;
}
}  // namespace

TEST(SpritePlaceholder, TakesOnlyTheAttributesOfAPlainElement) {
    CEngineState engine;
    ASSERT_EQ(BuildSpriteClassTables(), 1);
    int checked = 0;
    for (int i = 1; i < kSpriteClassCount; ++i) {
        // The stand-in itself, even where a host registered the class's own
        // factory over it.
        const SpriteClassTableEntry* row = SpriteClassTable_At(i);
        SpriteFactory standInFactory = SpritePlaceholder_Factory(row->className);
        if (!standInFactory) continue;
        CBaseSprite* element = standInFactory(&engine);
        ASSERT_NE(dynamic_cast<CSpritePlaceholder*>(element), nullptr) << row->tag;
        for (const SpriteClassNode* node = element->GetClassInfo();
             node && node != &CBaseSprite::kClassNode; node = node->parent) {
            for (const SpritePropertyEntry* a = node->info ? node->info->table : nullptr;
                 a && a->name && a->accessor.IsSet(); ++a) {
                if (IsBaseAttribute(a->name)) continue;
                EXPECT_EQ(element->SetProperty(a->name, "1", 1), 0) << row->tag << " " << a->name;
                SpritePropertyValue value = element->GetProperty(a->name, 0);
                EXPECT_EQ(value.tag, 0) << row->tag << " " << a->name;
                ++checked;
            }
        }
        // The element base's own attributes still work.
        EXPECT_EQ(element->SetProperty("name", "stand-in", 1), 1) << row->tag;
        delete element;
    }
    EXPECT_GT(checked, 0);  // some stand-in chains to a built class
    FreeSpriteClassTables();
}
