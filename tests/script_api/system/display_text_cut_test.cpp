// Texts a page gives that the engine keeps in fixed fields: what is shown
// (a notice's body, the contact picker's title, font names) keeps its first
// units; what names something (an
// appointment's id and delay, a link) is refused when it does not fit.
#include <lua.hpp>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "graphics/font/font.h"
#include "platform/port/objc_bridge.h"
#include "script_api/library_fixture.h"
#include "sprites/base/base_sprite.h"
#include "sprites/base/sprite_records.h"

namespace {

using librarytest::LibraryTest;

// Holds what the bridge received for one accepted appointment. The leading integer argument is not
// kept.
struct Appointment {
    std::string name, body, link;
};
// The bridge callbacks below capture nothing, so they record into these globals. SetUp clears them
// for each test.
std::vector<Appointment> g_appointments;
std::u16string g_pickerTitle;

class DisplayTextCutTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        g_appointments.clear();
        g_pickerTitle = u"<none>";
        // SetDefaultFontName changes the engine's base font name, so it is saved here and restored
        // in TearDown.
        baseName_ = Font_GetBaseName();
        ObjCBridge bridge = ObjC();
        bridge.AppendAppointment = [](int64_t, const char* name, const char* body, const char* link) {
            g_appointments.push_back({name, body, link});
        };
        bridge.OpenContactDialog = [](const char16_t* title) { g_pickerTitle = title; };
        ObjC_Install(bridge);
    }
    void TearDown() override {
        Font_SetBaseName(baseName_.c_str());
        LibraryTest::TearDown();
    }
    std::u16string baseName_;
};

// "a".."z" then "A".. : a text whose cut point is easy to see.
const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Bodies keep their first 31 units. The 62 letters keep "a" through "E". For the wide body, 29 x's
// plus 3 wide characters make 32 units, and the cut keeps 29 x's and 2 wide characters. An id or
// delay of 32 units, a link of 512 units and an empty body are refused.
TEST_F(DisplayTextCutTest, AppointmentBodiesAreCutAndNamesMustFit) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, std::string("letters = '") + kLetters + "'\n" + R"(
        local long = string.rep("i", 32)
        check{
          {"body of 62 units", function() return AppendAppointment("60", "a", letters, "http://x/") end, {true}},
          -- Counted in units, not bytes: three characters of three bytes each.
          {"body of wide characters", function() return AppendAppointment("60", "b", string.rep("x", 29) .. "\228\184\173\230\150\135\229\173\151", "l") end, {true}},
          {"body of 31", function() return AppendAppointment("60", "c", string.sub(letters, 1, 31), "l") end, {true}},
          {"id of 32", function() return AppendAppointment("60", long, "body", "l") end, {false}},
          {"delay of 32", function() return AppendAppointment(string.rep("1", 32), "d", "body", "l") end, {false}},
          {"link of 512", function() return AppendAppointment("60", "e", "body", string.rep("l", 512)) end, {false}},
          {"empty body", function() return AppendAppointment("60", "f", "", "l") end, {false}},
          {"delete with an id of 32", function() return DeleteAppointment(long) end, {false}},
        }
    )"),
              "");
    // Only the three accepted calls reach the bridge. The five refusals leave no record.
    ASSERT_EQ(g_appointments.size(), 3u);
    EXPECT_EQ(g_appointments[0].body, std::string(kLetters, 31));
    EXPECT_EQ(g_appointments[0].link, "http://x/");
    // The cut falls between characters, so the remaining UTF-8 stays whole: six bytes for the two
    // kept characters.
    EXPECT_EQ(g_appointments[1].body, std::string(29, 'x') + "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(g_appointments[2].body, std::string(kLetters, 31));
}

TEST_F(DisplayTextCutTest, PickerTitleAndFontNamesKeepTheirFirstUnits) {
    CScript* page = NewHost();
    const std::string letters = std::string("letters = '") + kLetters + "'\n";
    EXPECT_EQ(Run(page, letters + R"(
        check{
          {"picker with a long title", function() return OpenContactDialog("Picked", letters .. letters) end, {true}},
        }
    )"),
              "");
    // The title is 124 units, and the picker keeps its first 64: all 62 letters, then "ab".
    const std::string expected = std::string(kLetters) + std::string(kLetters, 2);
    EXPECT_EQ(g_pickerTitle, std::u16string(expected.begin(), expected.end()));

    ASSERT_EQ(Run(page, letters + "SetDefaultFontName(letters)"), "");
    EXPECT_EQ(std::u16string(Font_GetBaseName()), std::u16string(kLetters, kLetters + 31));

    // An element's family: cut at 31 units.
    ASSERT_EQ(Run(page, letters + R"(
        e = CreateSprite("label")
        f = CreateSprite("label")
        SetSpriteFont(e, letters, 12, 0)
        SetSpriteFont(f, string.rep("x", 30) .. "\228\184\173\230\150\135", 12, 0)
    )"),
              "");
    // CreateSprite hands the element's address to Lua as a number. It is read back here and turned
    // into a pointer.
    auto element = [&](const char* name) {
        lua_State* L = page->GetState();
        lua_getglobal(L, name);
        auto* found = reinterpret_cast<CBaseSprite*>(static_cast<uintptr_t>(lua_tonumber(L, -1)));
        lua_pop(L, 1);
        return found;
    };
    CBaseSprite* e = element("e");
    CBaseSprite* f = element("f");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(e->m_font, nullptr);
    ASSERT_NE(f->m_font, nullptr);
    EXPECT_EQ(std::u16string(e->m_font->family), std::u16string(kLetters, kLetters + 31));
    // Thirty x's plus two wide characters make 32 units, so cutting at 31 keeps one wide
    // character, U+4E2D.
    EXPECT_EQ(std::u16string(f->m_font->family), std::u16string(30, u'x') + u"\u4E2D");
    // The elements are freed in the page's own state so they do not outlive the test.
    EXPECT_EQ(Run(page, "FreeSprite(e) FreeSprite(f)"), "");
}

}  // namespace
