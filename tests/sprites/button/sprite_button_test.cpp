// Buttons, checkboxes and radios on a scripted page: clicks and the touch
// slop, the deferred click and the double click, long presses, state
// entries (children and attribute lists), focus and disabled variants,
// keys, text metrics, copies and drawing.
#include "sprites/button/sprite_button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/font/font_handle.h"
#include "platform/text/str.h"
#include "sprites/classes/sprite_class_table.h"
#include "support/element_page.h"
#include "support/image_compare.h"

namespace {

using testsupport::ElementAttributes;
using testsupport::ElementPage;

// Each test builds its buttons on one scripted page, then reads back the handler calls the script
// counted and which state children are left visible.
class ButtonTest : public ::testing::Test {
protected:
    // A button at (20, 20), 60 x 30, with the attributes, built.
    CSpriteButton* Button(const ElementAttributes& attributes,
                          SpriteFactory factory = &CSpriteButton::Create) {
        // The fixed rect goes first and the caller's attributes follow it. Tests that pass their
        // own rect, such as 100,100,40,20, then press inside that rect and get their clicks, so
        // the later rect is the one that counts.
        ElementAttributes all{{"rect", "20,20,60,30"}};
        all.insert(all.end(), attributes.begin(), attributes.end());
        auto* button = static_cast<CSpriteButton*>(page.Add(factory, all));
        // Finish ends the build. Anything that must exist when the entries are resolved, such as
        // the children that Child adds, has to be in place before this call.
        ElementPage::Finish(button);
        return button;
    }
    // A plain named child under the button, before its build ends.
    static CBaseSprite* Child(CSpriteButton* button, const char* name) {
        // The child shares the button's engine, and its name key is what an entry value like "up"
        // or "node:up" finds.
        CBaseSprite* child = CBaseSprite::Create(button->GetEngine());
        child->SetNameKey(name);
        button->AddChild(child);
        return child;
    }
    // The names of the button's visible children, in order.
    static std::string Shown(CSpriteButton* button) {
        std::string shown;
        for (CBaseSprite* c = button->m_firstChild; c; c = c->m_nextSibling) {
            // Hidden children are skipped, so for children up, down and other with only "down"
            // hidden, the result is "up,other".
            if (!(c->m_flags & kSpriteFlagVisible)) continue;
            if (!shown.empty()) shown += ",";
            shown += c->m_name ? c->m_name->text : "?";
        }
        return shown;
    }

    ElementPage page;
};

TEST_F(ButtonTest, NewButtonsAndTheirClasses) {
    std::unique_ptr<CSpriteButton> button(
        static_cast<CSpriteButton*>(CSpriteButton::Create(page.state())));
    std::unique_ptr<CSpriteButton> checkbox(
        static_cast<CSpriteButton*>(CSpriteCheckbox::Create(page.state())));
    std::unique_ptr<CSpriteButton> radio(
        static_cast<CSpriteButton*>(CSpriteRadio::Create(page.state())));
    // These defaults are compared as whole numbers, so any change to a default bit or to the
    // handler slot count fails here. A checkbox and a radio share their flags and differ only by
    // one handler slot, 37 against 36.
    EXPECT_EQ(button->m_word, 0x2400u);
    EXPECT_EQ(button->m_flags, 0x17u);
    EXPECT_EQ(button->m_textLength, -1);
    EXPECT_EQ(button->Mode(), kButtonModePush);
    EXPECT_EQ(checkbox->Mode(), kButtonModeToggle);
    EXPECT_EQ(radio->Mode(), kButtonModeToggle);
    EXPECT_EQ(checkbox->m_flags, 0x05u);
    EXPECT_EQ(radio->m_flags, 0x05u);
    EXPECT_EQ(button->GetHandlerSlotCount(), 36u);
    EXPECT_EQ(checkbox->GetHandlerSlotCount(), 37u);
    EXPECT_EQ(radio->GetHandlerSlotCount(), 36u);
    // A radio counts as a button and as an image through its class chain, while a checkbox is not
    // a radio.
    EXPECT_EQ(radio->IsKindOf("CSpriteButton"), 1);
    EXPECT_EQ(radio->IsKindOf("CSpriteImage"), 1);
    EXPECT_EQ(checkbox->IsKindOf("CSpriteRadio"), 0);

    // The tag tables must be built before CreateSpriteByTag can resolve a tag, and they are freed
    // at the end so that later tests start without them.
    ASSERT_EQ(BuildSpriteClassTables(), 1);
    for (const char* tag : {"button", "checkbox", "radio"}) {
        std::unique_ptr<CBaseSprite> made(CreateSpriteByTag(tag, page.state()));
        EXPECT_STREQ(made->GetTagName(), tag);
    }
    // The pickers still stand in, chained to the real button.
    std::unique_ptr<CBaseSprite> picker(CreateSpriteByTag("datepicker", page.state()));
    // The kind check by tag follows the picker's chain up to the button class.
    EXPECT_EQ(IsKindOfByTag(picker.get(), "button"), 1);
    FreeSpriteClassTables();
}

TEST_F(ButtonTest, OnSelectFiresOnlyForAReleaseInsideTheSlopRectangle) {
    // The button is 60 x 30 and the touch slop 10: releases count on
    // [-10, 70) x [-10, 40) of the button.
    const struct {
        int64_t x, y;
        int clicks;
    } cases[] = {
        {30, 15, 1},  {-10, 15, 1}, {-11, 15, 0}, {69, 15, 1}, {70, 15, 0},
        {30, -10, 1}, {30, -11, 0}, {30, 39, 1},  {30, 40, 0}, {200, 200, 0},
    };
    CSpriteButton* button = Button({{"OnSelect", "sel"}});
    int expected = 0;
    for (const auto& c : cases) {
        // The press is at page (50, 35), which is (30, 15) on the button. It captures the pointer
        // for the button whatever the release then does.
        page.Press(50, 35);
        EXPECT_TRUE(button->IsPressed());
        EXPECT_EQ(page.root()->m_capturedChild, button);
        // Release points are in page coordinates, so the button's origin is added. The case x =
        // -10 releases at page x 10, inside the slop, while -11 releases at 9, outside it.
        page.Release(20 + c.x, 20 + c.y);
        // Calls counts every call made so far, so the expectation grows by each case's clicks.
        expected += c.clicks;
        EXPECT_EQ(page.Calls("sel"), expected) << c.x << "," << c.y;
        EXPECT_EQ(button->State(), kButtonNormal);
        // Every release frees the capture, whether or not it clicked.
        EXPECT_EQ(page.root()->m_capturedChild, nullptr);
    }
    // A press outside the button leaves it alone.
    page.Tap(5, 5);
    EXPECT_EQ(page.Calls("sel"), expected);
}

TEST_F(ButtonTest, WithOnDbClickOneTapWaits200MsAndTwoTapsDoubleClick) {
    CSpriteButton* button = Button({{"OnSelect", "sel"}, {"OnDbClick", "dbl"}});
    // With an OnDbClick handler the select waits. At 199 ms it has not fired, and the 200th ms
    // fires it.
    page.Tap(50, 35);
    page.Tick(199);
    EXPECT_EQ(page.Calls("sel"), 0);
    page.Tick(1);
    EXPECT_EQ(page.Calls("sel"), 1);
    page.Tick(500);
    EXPECT_EQ(page.Calls("sel"), 1);
    // A fired deferred click clears its time, so the extra 500 ms fire nothing more.
    EXPECT_EQ(button->m_clickTime, 0u);

    // A second tap inside the 200 ms: one double click and no select.
    page.Tap(50, 35);
    page.Tick(150);
    page.Tap(50, 35);
    page.Tick(500);
    EXPECT_EQ(page.Calls("dbl"), 1);
    EXPECT_EQ(page.Calls("sel"), 1);

    // The wait runs across the clock's wrap.
    page.env.clock.setTickMs(0xFFFFFFA0u);
    page.Tap(50, 35);
    page.Tick(100);
    EXPECT_EQ(page.Calls("sel"), 1);
    page.Tick(100);
    EXPECT_EQ(page.Calls("sel"), 2);
}

TEST_F(ButtonTest, NoClickAfterALongPress) {
    CSpriteButton* button = Button({{"OnSelect", "sel"}, {"OnMouseLongPress", "long"}});
    page.Press(50, 35);
    // The root forwards the long press to the captured button, whose handler takes it. The release
    // that follows must not click.
    EXPECT_EQ(page.root()->OnMouseLongPress(50, 35), 1);
    page.Release(50, 35);
    EXPECT_EQ(page.Calls("long"), 1);
    EXPECT_EQ(page.Calls("sel"), 0);
    EXPECT_EQ(button->State(), kButtonNormal);
    // A handler that answers 0 does not take the event; the release still
    // clicks nothing.
    page.script.SetResult("long", 0);
    page.Press(50, 35);
    EXPECT_EQ(button->OnMouseLongPress(30, 15), 0);
    page.Release(50, 35);
    EXPECT_EQ(page.Calls("sel"), 0);

    // Without the handler a long press is no event for the button.
    CSpriteButton* plain = Button({{"rect", "100,100,40,20"}, {"OnSelect", "plain"}});
    page.Press(110, 110);
    EXPECT_EQ(plain->OnMouseLongPress(10, 10), 0);
    page.Release(110, 110);
    EXPECT_EQ(page.Calls("plain"), 1);
}

TEST_F(ButtonTest, EntriesShowTheirChildOrSetTheirAttributes) {
    // The button is added by hand rather than through Button, so that its children exist before
    // Finish resolves the entries.
    auto* button = static_cast<CSpriteButton*>(page.Add(
        &CSpriteButton::Create,
        {{"rect", "20,20,60,30"}, {"normal", "node:up"}, {"sel", "down"}, {"OnSelect", "sel"}}));
    Child(button, "up");
    Child(button, "down");
    Child(button, "other");
    ElementPage::Finish(button);
    // "other" is named by no entry and stays visible. Only the child of the current state's entry
    // is shown among up and down.
    EXPECT_EQ(Shown(button), "up,other");
    page.Press(50, 35);
    EXPECT_EQ(Shown(button), "down,other");
    // A hidden entry child also loses its enable flag.
    EXPECT_FALSE(button->FindChildByName("up", nullptr, 0)->m_flags & kSpriteFlagEnable);
    page.Release(50, 35);
    EXPECT_EQ(Shown(button), "up,other");

    // Attribute lists are set when their state is entered and stay.
    CSpriteButton* listed = Button(
        {{"rect", "100,100,40,40"}, {"sel", "alpha:128;rotate:90"}, {"normal", "rotate:5;alpha"}});
    // The normal entry is applied at build. "rotate:5;alpha" sets the rotation, and the bare
    // "alpha" stops the list, so alpha keeps its 255.
    EXPECT_EQ(listed->m_rotation, 5);  // a name without a value ends the list
    EXPECT_EQ(listed->GetAlpha(), 255);
    page.Press(110, 110);
    EXPECT_EQ(listed->GetAlpha(), 128);
    EXPECT_EQ(listed->m_rotation, 90);
    page.Release(110, 110);
    // Going back to normal sets rotate:5 again but never reaches an alpha value, so the 128 from
    // the pressed entry stays.
    EXPECT_EQ(listed->GetAlpha(), 128);
    EXPECT_EQ(listed->m_rotation, 5);
}

// The state number indexes names when not focused: 0 normal, 1 sel, 2 checked, 4 disabled, 7
// checked-disabled. When focused, state 0 prefers focus, and states 1 and 2 prefer sel-focus and
// checked-focus. A missing entry falls back, so state 1 with "0234" shows e3. State 2 focused with
// "013" shows e0, not the focus entry, and state 9 names no entry and shows e0.
TEST_F(ButtonTest, FocusedVariantsFallBackInOrder) {
    // state, focused, entries given -> the entry shown
    const struct {
        uint32_t state;
        bool focused;
        const char* given;  // states with an entry, as digits
        const char* shown;  // the child named after the entry shown
    } cases[] = {
        {0, false, "0123", "e0"},   {0, true, "0123", "e3"},  {0, true, "02", "e0"},
        {1, false, "0123", "e1"},   {1, false, "023", "e3"},  {1, false, "02", "e0"},
        {1, true, "012345", "e5"},  {1, true, "01234", "e1"}, {1, true, "0234", "e3"},
        {2, true, "0123456", "e6"}, {2, true, "012", "e2"},   {2, true, "013", "e0"},
        {4, false, "01234", "e4"},  {7, false, "012", "e2"},  {9, false, "0123456", "e0"},
    };
    // Digit i in a case picks names[i]. Its value and its child's name are both "e" followed by i.
    const char* names[] = {"normal",   "sel",       "checked",       "focus",
                           "disabled", "sel-focus", "checked-focus", "checked-disabled"};
    for (const auto& c : cases) {
        ElementAttributes attributes{{"rect", "0,0,10,10"}};
        // The attribute list holds c_str pointers, so these strings must outlive the build of the
        // button.
        std::string values[8];
        for (const char* g = c.given; *g; ++g) {
            const int i = *g - '0';
            values[i] = "e" + std::to_string(i);
            attributes.push_back({names[i], values[i].c_str()});
        }
        auto* button = static_cast<CSpriteButton*>(page.Add(&CSpriteButton::Create, attributes));
        // One child for each given digit, added before Finish so the entries find them.
        for (const char* g = c.given; *g; ++g) Child(button, ("e" + std::string(1, *g)).c_str());
        ElementPage::Finish(button);
        if (c.focused) CBaseSprite::SetFocus(button);
        button->SetState(c.state);
        EXPECT_EQ(Shown(button), c.shown) << c.state << " " << c.focused << " " << c.given;
        // State reports the state that was set, even when the entry shown is a fallback.
        EXPECT_EQ(button->State(), c.state);
        // The button is taken off the root before it is freed, so each case starts with a fresh
        // button on a root that lists no freed element.
        page.root()->RemoveChild(button);
        delete button;
    }
}

// For a disabled checkbox, a checked box with no checked-disabled entry shows "c", not its
// disabled entry. An unchecked box with no disabled entry shows "n".
TEST_F(ButtonTest, ADisabledCheckboxKeepsItsCheckAndShowsItsDisabledEntry) {
    const struct {
        bool checked;
        bool checkedDisabledGiven;
        bool disabledGiven;
        const char* shown;
    } cases[] = {
        {true, true, true, "cd"},
        {true, false, true, "c"},
        {false, true, true, "d"},
        {false, true, false, "n"},
    };
    for (const auto& c : cases) {
        ElementAttributes attributes{{"rect", "0,0,10,10"}, {"normal", "n"}, {"checked", "c"}};
        if (c.checkedDisabledGiven) attributes.push_back({"checked-disabled", "cd"});
        if (c.disabledGiven) attributes.push_back({"disabled", "d"});
        if (c.checked) attributes.push_back({"selected", "true"});
        auto* box = static_cast<CSpriteButton*>(page.Add(&CSpriteCheckbox::Create, attributes));
        // A child for each entry given.
        for (size_t i = 1; i < attributes.size(); ++i) {
            if (Str_Cmp(attributes[i].first, "selected") != 0) Child(box, attributes[i].second);
        }
        ElementPage::Finish(box);
        EXPECT_EQ(box->IsChecked(), c.checked);
        box->SetEnable(0);
        EXPECT_EQ(Shown(box), c.shown);
        EXPECT_EQ(box->IsChecked(), c.checked);
        // Disabling changes only what is shown: State still reads checked or normal.
        EXPECT_EQ(box->State(), c.checked ? kButtonChecked : kButtonNormal);
        // Whatever is asked while disabled, only the check stays.
        box->SetState(kButtonPressed);
        EXPECT_EQ(box->State(), c.checked ? kButtonChecked : kButtonNormal);
        box->SetEnable(1);
        EXPECT_EQ(Shown(box), c.checked ? "c" : "n");
        page.root()->RemoveChild(box);
        delete box;
    }
}

TEST_F(ButtonTest, ACheckboxFlipsAtThePressAndSelectsOnlyByKey) {
    CSpriteButton* box =
        Button({{"OnChecked", "changed"}, {"OnSelect", "sel"}}, &CSpriteCheckbox::Create);
    // A checkbox changes at the press itself and fires OnChecked. The second tap unchecks it, and
    // no pointer path ever fires OnSelect.
    page.Press(50, 35);
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(page.Calls("changed"), 1);
    page.Release(50, 35);
    page.Tap(50, 35);
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ(page.Calls("changed"), 2);
    EXPECT_EQ(page.Calls("sel"), 0);
    // The same state again is no change.
    box->SetState(kButtonNormal);
    EXPECT_EQ(page.Calls("changed"), 2);

    // Key 3 flips the box on its down. Its up fires the select and leaves the check in place.
    EXPECT_EQ(box->OnKeyDown(3), 1);
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(box->OnKeyUp(3), 1);
    EXPECT_EQ(page.Calls("sel"), 1);
    EXPECT_TRUE(box->IsChecked());
}

TEST_F(ButtonTest, SelectedAppliesToToggleButtonsOnly) {
    // "selected" is accepted as a property on a push button, but it never changes the state.
    CSpriteButton* push = Button({{"selected", "true"}});
    EXPECT_EQ(push->State(), kButtonNormal);
    EXPECT_EQ(push->SetProperty("selected", "1", 1), 1);
    EXPECT_EQ(push->State(), kButtonNormal);

    CSpriteButton* box =
        Button({{"selected", "TRUE"}, {"OnChecked", "changed"}}, &CSpriteCheckbox::Create);
    EXPECT_TRUE(box->IsChecked());
    box->SetProperty("selected", "0", 1);
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ(page.Calls("changed"), 1);
    // While building, false changes nothing.
    box->SetProperty("selected", "1", 1);
    // Passed with 0, the flag the build uses, "0" leaves the box checked.
    box->SetProperty("selected", "0", 0);
    EXPECT_TRUE(box->IsChecked());
}

TEST_F(ButtonTest, AKeyPressedPushButtonComesBackUpWithTheKey) {
    CSpriteButton* button = Button({{"OnSelect", "sel"}});
    // Key 5 presses the button, but its up returns 0 and clicks nothing.
    EXPECT_EQ(button->OnKeyDown(5), 1);
    EXPECT_TRUE(button->IsPressed());
    EXPECT_EQ(button->OnKeyUp(5), 0);
    EXPECT_EQ(button->State(), kButtonNormal);
    EXPECT_EQ(page.Calls("sel"), 0);

    // The select key clicks in key-navigation mode...
    button->OnKeyDown(3);
    EXPECT_EQ(button->OnKeyUp(3), 1);
    EXPECT_EQ(button->State(), kButtonNormal);
    EXPECT_EQ(page.Calls("sel"), 1);
    // ...and outside it only comes back up.
    page.state()->m_keyNavMode = 0;
    button->OnKeyDown(3);
    EXPECT_EQ(button->OnKeyUp(3), 0);
    EXPECT_EQ(button->State(), kButtonNormal);
    EXPECT_EQ(page.Calls("sel"), 1);
    // A release without a press leaves a pressed pointer alone.
    page.Press(50, 35);
    // A key up with no key down leaves the pointer press in place.
    EXPECT_EQ(button->OnKeyUp(5), 0);
    EXPECT_TRUE(button->IsPressed());
    page.Release(50, 35);
}

TEST_F(ButtonTest, FocusAndEnableFollowTheirHandlers) {
    CSpriteButton* other = Button({});
    auto* withChildren = static_cast<CSpriteButton*>(
        page.Add(&CSpriteButton::Create,
                 {{"rect", "100,100,40,20"}, {"focus", "f"}, {"normal", "n"}, {"sel", "s"}}));
    Child(withChildren, "n");
    Child(withChildren, "f");
    Child(withChildren, "s");
    ElementPage::Finish(withChildren);
    EXPECT_EQ(Shown(withChildren), "n");
    CBaseSprite::SetFocus(withChildren);
    EXPECT_EQ(Shown(withChildren), "f");
    // Pressed and focused, with no sel-focus entry, falls back to the sel entry "s".
    page.Press(110, 110);  // pressed and focused falls back to pressed
    EXPECT_EQ(Shown(withChildren), "s");
    // Losing the focus while pressed returns a push button to normal.
    CBaseSprite::SetFocus(other);
    EXPECT_EQ(withChildren->State(), kButtonNormal);
    EXPECT_EQ(Shown(withChildren), "n");
    page.Release(110, 110);

    // A script that refuses the focus keeps the shown entry.
    withChildren->SetProperty("OnSetFocus", "refuse", 0);
    page.script.SetResult("refuse", 0);
    // The OnSetFocus script answers 0, and the button reports the focus as refused.
    EXPECT_EQ(withChildren->OnSetFocus(0, 0), 0);
    // One that refuses enabling keeps the button enabled.
    withChildren->SetProperty("OnSetEnable", "keep", 0);
    page.script.SetResult("keep", 0);
    // With the OnSetEnable script answering 0, disabling is refused and the enable flag stays set.
    withChildren->SetEnable(0);
    EXPECT_TRUE(withChildren->m_flags & kSpriteFlagEnable);
}

TEST_F(ButtonTest, AButtonWithoutASizeTakesTheTextSize) {
    auto* button = static_cast<CSpriteButton*>(
        page.Add(&CSpriteButton::Create, {{"text", "Press"}, {"rect", "5,5,0,0"}}));
    ElementPage::Finish(button);
    // This fetches the font the button uses by default, with the default name, size, unit and
    // style, so the expected sizes come from the same measurement.
    CFontHandle* font = page.pool.GetFont(Font_GetBaseName(), Font_GetDefaultSize(),
                                          Font_GetDefaultUnit(), Font_GetDefaultStyle(), 1);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(button->m_rect.w, font->MeasureText(u"Press", -1));
    EXPECT_EQ(button->m_rect.h, font->GetHeight());
    EXPECT_EQ(button->m_textWidth, button->m_rect.w);
    // A new text is measured again; the size stays.
    button->SetProperty("text", "Press harder", 1);
    EXPECT_EQ(button->m_textWidth, font->MeasureText(u"Press harder", -1));
    EXPECT_EQ(button->m_rect.w, font->MeasureText(u"Press", -1));
    const SpritePropertyValue text = button->GetProperty("text", 0);
    // The text comes back tagged 5 and read as UTF-16.
    EXPECT_EQ(text.tag, 5);
    EXPECT_EQ(std::u16string(text.WText()), u"Press harder");
    // Alignment words as the label's.
    EXPECT_EQ(button->SetProperty("h-align", "", 0), 0);
    EXPECT_EQ(button->SetProperty("v-align", "Bottom", 0), 1);
    EXPECT_EQ(button->VAlign(), 3u);
    EXPECT_EQ(button->SetProperty("h-align", "justify", 0), 1);
    EXPECT_EQ(button->HAlign(), 4u);
}

TEST_F(ButtonTest, ACopyKeepsSettingsButNotItsMoment) {
    CSpriteButton* button = Button({{"text", "Copy"},
                                    {"color", "#123456"},
                                    {"silent", "1"},
                                    {"sel", "down"},
                                    {"h-align", "left"},
                                    {"OnSelect", "sel"},
                                    {"OnDbClick", "dbl"}});
    // Because OnDbClick is set, the tap leaves a deferred click waiting. The key down leaves the
    // key held and the button pressed.
    page.Tap(50, 35);  // leaves a deferred click
    button->OnKeyDown(1);
    std::unique_ptr<CSpriteButton> copy(static_cast<CSpriteButton*>(button->Clone()));
    // The copy keeps colour, alignment (left is 0) and the silent bit. It drops the press, the
    // held key, the click count and the click time.
    EXPECT_EQ(copy->m_color, 0x123456u);
    EXPECT_EQ(copy->HAlign(), 0u);
    EXPECT_TRUE(copy->m_word & kButtonSilent);
    EXPECT_EQ(copy->State(), kButtonNormal);
    EXPECT_FALSE(copy->m_word & kButtonKeyHeld);
    EXPECT_EQ(copy->ClickCount(), 0u);
    EXPECT_EQ(copy->m_clickTime, 0u);
    EXPECT_EQ(copy->m_textWidth, button->m_textWidth);
    ASSERT_NE(copy->m_entries[kButtonPressed], nullptr);
    // Entries and text are copied into the copy's own storage: equal contents at different
    // addresses.
    EXPECT_NE(copy->m_entries[kButtonPressed], button->m_entries[kButtonPressed]);
    EXPECT_STREQ(copy->m_entries[kButtonPressed], "down");
    EXPECT_NE(copy->m_text, button->m_text);
    EXPECT_EQ(std::u16string(copy->m_text), u"Copy");
}

// Drawing on a software canvas.
class ButtonDrawTest : public ButtonTest {
protected:
    // Three 30-wide buttons at x 1, 33 and 65 fit across 96, and rects at y 2 of height 20 fit
    // within 24.
    static constexpr int kW = 96;
    static constexpr int kH = 24;

    ButtonDrawTest() {
        page.env.Put(u"MODULE:\\app\\up.png", testsupport::ImageEnv::SolidPng(30, 20, 0xFF404040));
        page.env.Put(u"MODULE:\\app\\down.png",
                     testsupport::ImageEnv::SolidPng(30, 20, 0xFF2060C0));
        canvas.Create(kW, kH, kDeviceModeSoftware);
        // The canvas starts black, so AnyInk sees only drawn pixels.
        canvas.ClearRect(0, 0, kW, kH);
    }
    void Draw(CBaseSprite* element) { CBaseSprite::DrawThroughProtocol(element, &canvas); }
    bool AnyInk(int x0, int x1) const {
        for (int y = 0; y < kH; ++y)
            for (int x = x0; x < x1; ++x) {
                // Pixels are 4 bytes each, row by row with a stride of kW * 4. Only the first
                // three bytes are tested, so alpha alone is no ink.
                const uint8_t* p = canvas.GetDevice()->pixels + (y * kW + x) * 4;
                if (p[0] | p[1] | p[2]) return true;
            }
        return false;
    }

    CCanvas canvas{page.state()};
};

TEST_F(ButtonDrawTest, ButtonsInTheirStatesMatchTheirReference) {
    // Normal; pressed (its entry swaps the picture and the text colour);
    // a checked checkbox with its text at the bottom right.
    const ElementAttributes common{{"src", "file://up.png"},
                                   {"text", "Go"},
                                   {"color", "#FFFFFF"},
                                   {"sel", "src:file://down.png;color:#FFFF00"}};
    ElementAttributes first = common;
    first.push_back({"rect", "1,2,30,20"});
    ElementAttributes second = common;
    second.push_back({"rect", "33,2,30,20"});
    CSpriteButton* normal = Button(first);
    CSpriteButton* pressed = Button(second);
    // Pressed by state alone, with no pointer; its sel entry swaps in down.png and yellow text.
    pressed->SetState(kButtonPressed);
    CSpriteButton* box = Button({{"rect", "65,2,30,20"},
                                 {"src", "file://up.png"},
                                 {"checked", "src:file://down.png"},
                                 {"text", "V"},
                                 {"h-align", "right"},
                                 {"v-align", "bottom"},
                                 {"color", "#00FF00"},
                                 {"selected", "true"}},
                                &CSpriteCheckbox::Create);
    Draw(normal);
    Draw(pressed);
    Draw(box);
    EXPECT_TRUE(testsupport::MatchesReference("sprites/buttons.png", canvas.GetDevice()->pixels, kW,
                                              kH, kW * 4, 8));
}

TEST_F(ButtonDrawTest, ADropDownButtonNeverDrawsItsText) {
    CSpriteButton* dropDown =
        Button({{"rect", "0,0,40,20"}, {"text", "Hidden"}, {"color", "#FFFFFF"}});
    // The mode is set after the build. The ink checks cover each button's own 40-wide rect, 0 to
    // 40 and 48 to 88.
    dropDown->SetMode(kButtonModeDropDown);
    CSpriteButton* push = Button({{"rect", "48,0,40,20"}, {"text", "Shown"}, {"color", "#FFFFFF"}});
    Draw(dropDown);
    Draw(push);
    EXPECT_FALSE(AnyInk(0, 40));
    EXPECT_TRUE(AnyInk(48, 88));
    // A press opens it, the next closes it.
    page.Press(10, 10);
    EXPECT_TRUE(dropDown->IsPressed());
    page.Release(10, 10);
    EXPECT_TRUE(dropDown->IsPressed());
    page.Press(10, 10);
    EXPECT_FALSE(dropDown->IsPressed());
}

TEST_F(ButtonDrawTest, AnEnlargedPictureFollowsTheFingerAndCoversTheButton) {
    CSpriteButton* button =
        Button({{"src", "file://up.png"}, {"style", "autosize"}, {"OnSelect", "sel"}});
    // The zoom box is in button coordinates. Read from the clamps below, the last two values act
    // as width 100 and height 50.
    const int64_t box[4] = {-20, -10, 100, 50};
    page.Press(50, 35);  // (30, 15) on the button
    std::copy(box, box + 4, button->m_zoomBox);
    // Without a screen canvas the box still moves.
    page.root()->OnMouseMove(60, 40);
    EXPECT_EQ(button->m_zoomBox[0], -10);
    EXPECT_EQ(button->m_zoomBox[1], -5);
    // The button's own handler takes button coordinates. (40, 20) is page (60, 40), where the
    // pointer already is, so the handler returns 0.
    EXPECT_EQ(button->OnMouseMove(40, 20), 0);  // the same point again
    // Held so that it keeps covering the button.
    page.state()->m_canvas = &canvas;
    // With a screen canvas the box is clamped to keep covering the 60 x 30 button. Its left and
    // top stay at most 0, and its right and bottom stay at least 60 and 30, which gives -40 and
    // -20.
    page.root()->OnMouseMove(200, 200);
    EXPECT_EQ(button->m_zoomBox[0], 0);
    EXPECT_EQ(button->m_zoomBox[1], 0);
    page.root()->OnMouseMove(-200, -200);
    EXPECT_EQ(button->m_zoomBox[0], 60 - 100);
    EXPECT_EQ(button->m_zoomBox[1], 30 - 50);
    page.state()->m_canvas = nullptr;
    // Drawn at once, inside the button only.
    const uint8_t* inside = canvas.GetDevice()->pixels + (22 * kW + 25) * 4;
    EXPECT_EQ(inside[0], 0x40);
    EXPECT_EQ(inside[1], 0x40);
    const uint8_t* outside = canvas.GetDevice()->pixels + (10 * kW + 10) * 4;
    EXPECT_EQ(outside[0] | outside[1] | outside[2], 0);
    // A finger that panned does not click.
    page.Release(50, 35);
    page.Tick(500);
    EXPECT_EQ(page.Calls("sel"), 0);
}

}  // namespace
