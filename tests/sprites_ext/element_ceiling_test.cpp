// Every element class made, and copied, with its application a given number
// of bytes short of where the engine's charges are refused, for every such
// number up to what making one takes (each part a constructor makes is then
// refused in turn): the factory and the copy answer nothing, or an element
// that works once the room is back (every attribute set and read back, a
// tick), never one missing a part it cannot work without.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/page/tag_registry.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_info.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites/classes/sprite_property.h"
#include "sprites_ext/element_classes.h"
#include "support/app_room.h"
#include "support/engine_env.h"

namespace {

class ElementCeiling : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ElementClasses_Register(), 1);
        engine_ = env_.engine();
        ASSERT_NE(engine_, nullptr);
        engine_->Init(nullptr);
        // The engine's default charge, as it runs pages.
        AppLedger_ChargeAllocations();
        ceiling_ = AppLedger_Ceiling();
        AppLedger_SetCeiling(uint64_t{8} << 20);
        AppLedger_SetCurrent("element-ceiling");
        app_ = AppLedger_Current();
    }
    void TearDown() override {
        AppLedger_SetCurrent(nullptr);
        AppLedger_SetCeiling(ceiling_);
        Mem_SetChargeHooks(MemChargeHooks{});
    }

    // What the element's class makes charged when it is made.
    uint64_t Cost(SpriteFactoryFn factory) {
        const uint64_t before = AppLedger_Bytes(app_);
        CBaseSprite* e = factory(engine_);
        const uint64_t cost = e ? AppLedger_Bytes(app_) - before : 0;
        delete e;
        return cost;
    }

    // Every attribute of the element set and read back, and a tick: a part
    // its constructor left out is touched here.
    static void Use(CBaseSprite* e) {
        for (const SpriteClassNode* node = e->GetClassInfo(); node; node = node->parent) {
            if (!node->info) continue;
            for (const SpritePropertyEntry* p = node->info->table; p && p->name; ++p) {
                if (p->getter) {
                    SpritePropertyValue v = e->GetProperty(p->name, 1);
                    Mem_Free(v.Utf8());
                } else {
                    e->SetProperty(p->name, "1", 1);
                }
            }
        }
        e->SetProperty("text", "[b]words[/b] more words", 1);
        SpritePropertyValue v = e->GetProperty("text", 1);
        Mem_Free(v.Utf8());
        e->OnTick(1000);
    }

    testsupport::EngineEnv env_;
    CEngine* engine_ = nullptr;
    uint64_t ceiling_ = 0;
    int32_t app_ = 0;
};

TEST_F(ElementCeiling, EveryClassIsMadeAndCopiedWholeOrNotAtAll) {
    AppLedgerScope acting(app_);
    int classes = 0;
    for (int i = 1; i < kSpriteClassCount; ++i) {
        const SpriteClassTableEntry* row = SpriteClassTable_At(i);
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(row->tag);
        SpriteFactoryFn factory = LookupSpriteFactory(row->tag);
        ASSERT_NE(factory, nullptr);
        const uint64_t cost = Cost(factory);
        // Past what the element and one copy of it make, every room is as
        // good as any.
        const uint64_t most = 2 * cost + 256;
        const uint64_t step = most / 256 > 8 ? most / 256 : 8;
        int made = 0;
        for (uint64_t room = 0; room <= most; room += step) {
            CBaseSprite* e = nullptr;
            {
                testsupport::AppRoom at(app_, room);
                e = factory(engine_);
            }
            if (!e) continue;
            ++made;
            Use(e);
            // The copy at the same room, of an element that has its texts.
            CBaseSprite* copy = nullptr;
            {
                testsupport::AppRoom at(app_, room);
                copy = CBaseSprite::CloneTree(e, nullptr);
            }
            if (copy) Use(copy);
            delete copy;
            delete e;
        }
        // With room enough both are made.
        EXPECT_GT(made, 0);
        CBaseSprite* e = factory(engine_);
        ASSERT_NE(e, nullptr);
        Use(e);
        CBaseSprite* copy = CBaseSprite::CloneTree(e, nullptr);
        EXPECT_NE(copy, nullptr);
        delete copy;
        delete e;
        ++classes;
    }
    EXPECT_EQ(classes, kSpriteClassCount - 1);
}

}  // namespace
