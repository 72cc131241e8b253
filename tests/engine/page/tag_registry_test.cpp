/*
 * Checks that the tag registry maps the name returned by a tag callback to a sprite factory:
 * registering returns 0 for a new tag and 1 when it replaces an earlier factory. It also checks
 * that a null callback, a null name or a null factory is refused with 0 and leaves the entry in
 * place, and that destroying the registry empties it.
 */
#include "engine/page/tag_registry.h"

#include <gtest/gtest.h>

namespace {

CBaseSprite* FactoryA(CEngineState*) { return nullptr; }
CBaseSprite* FactoryB(CEngineState*) { return nullptr; }
const char* TagImage() { return "image"; }
const char* TagNone() { return nullptr; }

TEST(TagRegistry, LaterFactoriesReplaceEarlierOnesOfTheSameTag) {
    // The registry is global, so it is emptied first to make the lookup start from nothing.
    DestroyTagRegistry();
    EXPECT_EQ(LookupSpriteFactory("image"), nullptr);
    EXPECT_EQ(RegisterSpriteClass(TagImage, FactoryA), 0);
    EXPECT_EQ(LookupSpriteFactory("image"), FactoryA);
    EXPECT_EQ(RegisterSpriteClass(TagImage, FactoryB), 1);
    EXPECT_EQ(LookupSpriteFactory("image"), FactoryB);
    // Names are matched exactly, so "Image" finds nothing.
    EXPECT_EQ(LookupSpriteFactory("Image"), nullptr);  // tags are case-sensitive
    EXPECT_EQ(RegisterSpriteClass(TagNone, FactoryA), 0);
    EXPECT_EQ(RegisterSpriteClass(nullptr, FactoryA), 0);
    EXPECT_EQ(RegisterSpriteClass(TagImage, nullptr), 0);
    // The refused registrations left FactoryB in place.
    EXPECT_EQ(LookupSpriteFactory("image"), FactoryB);
    DestroyTagRegistry();
    EXPECT_EQ(LookupSpriteFactory("image"), nullptr);
}

}  // namespace
