// The one start-up registration of element classes: an engine booted
// without the launcher builds, for each of the 50 tags, an element of the
// tag's own class; stand-ins remain only for classes that are not built yet.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/engine.h"
#include "engine/page/tag_registry.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites/placeholder/sprite_placeholder.h"
#include "sprites_ext/element_classes.h"
#include "support/engine_env.h"

namespace {

// Classes whose own code does not exist yet; each leaves this list when it
// lands.
// clang-format off: one class a line, so a class that lands removes one line.
const std::set<std::string> kNotBuiltYet = {
};
// clang-format on

TEST(ElementClasses, EveryTagOfABootedEngineBuildsItsOwnClass) {
    ASSERT_EQ(ElementClasses_Register(), 1);
    ASSERT_EQ(ElementClasses_Register(), 1);  // a second call changes nothing
    testsupport::EngineEnv env;
    CEngine* engine = env.engine();
    ASSERT_NE(engine, nullptr);
    engine->Init(nullptr);
    int tags = 0;
    for (int i = 1; i < kSpriteClassCount; ++i) {
        const SpriteClassTableEntry* row = SpriteClassTable_At(i);
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(row->tag);
        SpriteFactoryFn factory = LookupSpriteFactory(row->tag);
        ASSERT_NE(factory, nullptr);
        CBaseSprite* element = factory(engine);
        ASSERT_NE(element, nullptr);
        EXPECT_STREQ(element->GetClassInfo()->info->className, row->className);
        EXPECT_STREQ(element->GetTagName(), row->tag);
        const bool standIn = dynamic_cast<CSpritePlaceholder*>(element) != nullptr;
        EXPECT_EQ(standIn, kNotBuiltYet.count(row->className) == 1);
        delete element;
        ++tags;
    }
    EXPECT_EQ(tags, 50);
}

}  // namespace
