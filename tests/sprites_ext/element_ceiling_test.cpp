// Every element class made, and copied, with its application a given number
// of bytes short of where the engine's charges are refused, for every such
// number up to what making one takes (each part a constructor makes is then
// refused in turn): the factory and the copy answer nothing, or an element
// that works once the room is back (every attribute set and read back, a
// tick), never one missing a part it cannot work without.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/page/tag_registry.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_info.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites/classes/sprite_handlers.h"
#include "sprites/classes/sprite_property.h"
#include "sprites_ext/bar_line_chart/sprite_chart1.h"
#include "sprites_ext/calendar/sprite_calendar.h"
#include "sprites_ext/datepicker/sprite_data_picker.h"
#include "sprites_ext/element_classes.h"
#include "sprites_ext/listview/sprite_list_view.h"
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

// A text attribute of an element class set with the application a given
// number of bytes short of where the engine's charges are refused, for every
// number up to what the copy of the new text takes: the element holds the
// new text, or the set answers 0 with the old text kept, never neither.
TEST_F(ElementCeiling, ATextAttributeTakesItsCopyOrKeepsTheOldText) {
    AppLedgerScope acting(app_);
    auto wide = [](const WChar* text) {
        return text ? std::string(text, text + WStr_Len(text)) : std::string("(none)");
    };
    struct Attribute {
        const char* tag;
        const char* name;
        const char* old;
        std::function<std::string(CBaseSprite*)> held;
    };
    const Attribute attributes[] = {
        {"chart1", "x-unit", "kg",
         [&](CBaseSprite* e) { return wide(static_cast<CSpriteChart1*>(e)->m_xUnit); }},
        {"chart1", "y-unit", "km",
         [&](CBaseSprite* e) { return wide(static_cast<CSpriteChart1*>(e)->m_yUnit); }},
        {"calendar", "style", "yyyy",
         [&](CBaseSprite* e) { return wide(static_cast<CSpriteCalendar*>(e)->m_pattern); }},
        {"calendar", "date", "2020",
         [&](CBaseSprite* e) { return wide(static_cast<CSpriteCalendar*>(e)->m_dateText); }},
        {"datepicker", "calendar-bg", "bg.png",
         [](CBaseSprite* e) -> std::string {
             const char* name = static_cast<CSpriteDataPicker*>(e)->m_backgroundName;
             return name ? name : "(none)";
         }},
        {"listview", "foreground", "front",
         [](CBaseSprite* e) -> std::string {
             const CHashKey* key = static_cast<CSpriteListView*>(e)->m_foregroundName;
             return key && key->text ? key->text : "(none)";
         }},
    };
    // Longer than any old text, so that a room that fits the old one may not
    // fit it; the wide texts are converted on a charged copy first.
    const std::string text(300, '0');
    for (const Attribute& a : attributes) {
        SCOPED_TRACE(std::string(a.tag) + " " + a.name);
        SpriteFactoryFn factory = LookupSpriteFactory(a.tag);
        ASSERT_NE(factory, nullptr);
        CBaseSprite* e = factory(engine_);
        ASSERT_NE(e, nullptr);
        int taken = 0, kept = 0;
        for (uint64_t room = 0; room <= 2000; room += 4) {
            SCOPED_TRACE(room);
            ASSERT_TRUE(e->SetProperty(a.name, a.old, 1));
            ASSERT_EQ(a.held(e), a.old);
            int answer = 0;
            {
                testsupport::AppRoom at(app_, room);
                answer = e->SetProperty(a.name, text.c_str(), 1);
            }
            const std::string held = a.held(e);
            if (answer) {
                EXPECT_EQ(held, text);
                ++taken;
            } else {
                EXPECT_EQ(held, a.old);
                ++kept;
            }
        }
        EXPECT_GT(taken, 0);
        EXPECT_GT(kept, 0);
        delete e;
    }
}

// Every handler attribute of every element class (a text attribute of the
// class's own table that names a handler slot), set over an old function
// name with the application a given number of bytes short of where the
// engine's charges are refused, for every number up to what the copy of the
// new name takes: the set answers 1 with the new name in that slot, or 0
// with every slot as it was. A class's own handler named as a base one is
// (an item's "OnLostFocus") is never taken by the base's slot instead.
TEST_F(ElementCeiling, AHandlerAttributeTakesItsNameOrAnswers0WithTheOldOneKept) {
    AppLedgerScope acting(app_);
    // Longer than any old name, so that a room that fits the old one may not
    // fit it.
    const std::string text(300, 'f');
    // The names held, by slot: the new name shown short.
    auto slots = [&](const CBaseSprite* e) {
        std::vector<std::string> names;
        for (uint32_t id = 0; id < e->GetHandlerSlotCount(); ++id) {
            const char* name = e->GetHandlerName(static_cast<int>(id));
            names.push_back(!name ? "-" : name == text ? "(new)" : name);
        }
        return names;
    };
    std::set<std::pair<std::string, std::string>> seen;
    int attributes = 0;
    for (int i = 0; i < kSpriteClassCount; ++i) {
        const SpriteClassTableEntry* entry = SpriteClassTable_At(i);
        ASSERT_NE(entry, nullptr);
        SpriteFactoryFn factory = i == 0 ? CBaseSprite::Create : LookupSpriteFactory(entry->tag);
        ASSERT_NE(factory, nullptr);
        CBaseSprite* probe = factory(engine_);
        ASSERT_NE(probe, nullptr);
        // The class's own rows; a base's are tried on the base's class.
        const SpriteClassInfo* info = probe->GetClassInfo()->info;
        delete probe;
        if (!info) continue;
        for (const SpritePropertyEntry* p = info->table; p && p->name && p->accessor.IsSet(); ++p) {
            if (p->getter || p->kind != kSpriteKindText) continue;
            if (Str_NCmp(p->name, "On", 2) != 0 && SpriteHandler_IdOf(p->name) < 0) continue;
            if (!seen.insert({info->className, p->name}).second) continue;
            SCOPED_TRACE(std::string(entry->tag) + " " + p->name);
            CBaseSprite* e = factory(engine_);
            ASSERT_NE(e, nullptr);
            const std::string old = std::string("old") + p->name;
            ASSERT_EQ(e->SetProperty(p->name, old.c_str(), 1), 1);
            std::vector<std::string> before = slots(e);
            const auto slot = std::find(before.begin(), before.end(), old);
            if (slot == before.end()) {  // a text attribute that names no handler
                delete e;
                continue;
            }
            const size_t id = static_cast<size_t>(slot - before.begin());
            ++attributes;
            int taken = 0, kept = 0;
            for (uint64_t room = 0; room <= 1000; room += 4) {
                SCOPED_TRACE(room);
                ASSERT_EQ(e->SetProperty(p->name, old.c_str(), 1), 1);
                before = slots(e);
                ASSERT_EQ(before[id], old);
                int answer = 0;
                {
                    testsupport::AppRoom at(app_, room);
                    answer = e->SetProperty(p->name, text.c_str(), 1);
                }
                std::vector<std::string> after = slots(e);
                if (answer) {
                    before[id] = "(new)";
                    ++taken;
                } else {
                    ++kept;
                }
                EXPECT_EQ(after, before) << "answered " << answer;
            }
            EXPECT_GT(taken, 0);
            EXPECT_GT(kept, 0);
            delete e;
        }
    }
    // The 33 of every element and the classes' own.
    EXPECT_GT(attributes, kSpriteBaseHandlerCount);
}

}  // namespace
