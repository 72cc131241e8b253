/*
 * Checks how an element calls its script handlers. Each base handler id has a name and an argument
 * form. An attribute named after a handler sets the script function for that id. Each event method
 * calls that function through the element's script host and passes its arguments in the id's form;
 * with no function name or no host it answers a fixed default. Further tests cover veto handlers
 * on the visible, enable and active setters, the relayout that message 5 asks for, the plugin
 * answer copied into a variant, and a BuildChildrenFinished handler that stops the automatic
 * resize. FakeSpriteScript records each call and answers with the result set for the function's
 * name.
 */
#include "sprites/classes/sprite_handlers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/core/engine_state.h"
#include "platform/component/variant.h"
#include "sprites/base/base_sprite.h"
#include "support/fake_sprite_script.h"

namespace {

using testsupport::FakeSpriteScript;

// Counts the relayouts that message 5 asks for.
class CLayoutProbe : public CBaseSprite {
public:
    // Layout counts the relayouts it is asked for and reports success with 1. AllocHandlerSlots is
    // called here, after the base constructor, as CKindProbe does as well.
    explicit CLayoutProbe(CEngineState* engine) : CBaseSprite(engine) { AllocHandlerSlots(); }
    int Layout(int64_t, _tagDISPPARAMS*) override {
        ++layouts;
        return 1;
    }
    int layouts = 0;
};

class HandlerTest : public ::testing::Test {
protected:
    // The probe gets the fake script's host, so its handler calls are recorded in script.calls.
    // Elements made with CBaseSprite::Create in these tests get a host only where a test assigns
    // m_script.
    HandlerTest() { element->m_script = script.host(); }
    // Sets every base handler to a function named after its attribute
    // (directly: once "SetProperty" is set, the script takes attributes).
    static void SetAllHandlers(CBaseSprite* e) {
        // ASSERT_EQ in a void helper returns only from the helper, so a refused id ends the loop
        // but the calling test goes on.
        for (int id = 0; id < kSpriteBaseHandlerCount; ++id)
            ASSERT_EQ(e->SetHandlerName(id, SpriteHandler_Name(id)), 1);
    }

    // Members are destroyed in reverse order, so the element goes first, while the engine state
    // and the fake script it refers to still exist.
    CEngineState state;
    FakeSpriteScript script;
    std::unique_ptr<CLayoutProbe> element{new CLayoutProbe(&state)};
};

// Base ids run from 0 to 32, so 33 and -1 have no name. SpriteHandler_IdOf matches names
// case-sensitively and answers -1 when nothing matches.
TEST(HandlerIds, NamesAndFormsOfTheBaseIds) {
    EXPECT_STREQ(SpriteHandler_Name(0), "PreBuildChildren");
    EXPECT_STREQ(SpriteHandler_Name(3), "SetProperty");
    EXPECT_STREQ(SpriteHandler_Name(19), "OnTouchEvent");
    EXPECT_STREQ(SpriteHandler_Name(32), "OnEffect");
    EXPECT_EQ(SpriteHandler_Name(33), nullptr);
    EXPECT_EQ(SpriteHandler_Name(-1), nullptr);
    EXPECT_EQ(SpriteHandler_IdOf("OnPluginEvent"), 31);
    EXPECT_EQ(SpriteHandler_IdOf("onpluginevent"), -1);
    EXPECT_EQ(SpriteHandler_Form(kHandlerSetProperty), kFormSpriteStrings);
    EXPECT_EQ(SpriteHandler_Form(kHandlerOnDualMove), kFormSpriteTwoPoints);
    EXPECT_EQ(SpriteHandler_Form(kHandlerOnGestureDoubleLeft), kFormEventName);
}

// An empty value and a null name both leave the stored name as it is; only a non-empty name
// replaces it. Id 33 lies beyond the base ids, so setting it fails and reading it gives null.
TEST_F(HandlerTest, ANameOnceSetIsReplacedButNeverCleared) {
    EXPECT_EQ(element->SetProperty("OnMouseDown", "first", 0), 1);
    EXPECT_EQ(element->SetProperty("OnMouseDown", "", 0), 1);
    EXPECT_STREQ(element->GetHandlerName(kHandlerOnMouseDown), "first");
    EXPECT_EQ(element->SetHandlerName(kHandlerOnMouseDown, nullptr), 1);
    EXPECT_STREQ(element->GetHandlerName(kHandlerOnMouseDown), "first");
    EXPECT_EQ(element->SetProperty("OnMouseDown", "second", 0), 1);
    EXPECT_STREQ(element->GetHandlerName(kHandlerOnMouseDown), "second");
    EXPECT_EQ(element->SetHandlerName(33, "beyond"), 0);
    EXPECT_EQ(element->GetHandlerName(33), nullptr);
}

// Each event operation: its call, the script form and arguments it passes,
// and its default.
struct EventCase {
    // label tags failure messages; call runs the event on a given element and returns what it
    // answers.
    const char* label;
    std::function<int(CBaseSprite*)> call;
    // The script function name expected. SetAllHandlers names each handler after its attribute, so
    // this equals the handler's name; CallOnEffect, for example, calls "OnEffect".
    const char* function;
    const char* form;
    std::vector<int64_t> values;
    // fallback is what the event answers when no handler runs. -1 marks a case whose answer is not
    // checked: the OnTick and CallOnEffect lambdas return -1 through the comma operator whatever
    // the call gives.
    int fallback;
};

std::vector<EventCase> EventCases() {
    return {
        {"PreBuildChildren",
         [](CBaseSprite* e) { return e->PreBuildChildren(nullptr); },
         "PreBuildChildren",
         "Sprite",
         {},
         1},
        {"BuildChildrenFinished",
         [](CBaseSprite* e) { return e->BuildChildrenFinished(); },
         "BuildChildrenFinished",
         "Sprite",
         {},
         1},
        {"PrePropertySetting",
         [](CBaseSprite* e) { return e->PrePropertySetting(); },
         "PrePropertySetting",
         "Sprite",
         {},
         1},
        {"PropertySettingFinished",
         [](CBaseSprite* e) { return e->PropertySettingFinished(); },
         "PropertySettingFinished",
         "Sprite",
         {},
         1},
        {"OnGestureBegin",
         [](CBaseSprite* e) { return e->OnGestureBegin(3, 4); },
         "OnGestureBegin",
         "SpritePoint",
         {3, 4},
         0},
        {"OnGestureMove",
         [](CBaseSprite* e) { return e->OnGestureMove(5, 6); },
         "OnGestureMove",
         "SpritePoint",
         {5, 6},
         0},
        {"OnGestureEnd",
         [](CBaseSprite* e) { return e->OnGestureEnd(7, 8); },
         "OnGestureEnd",
         "SpritePoint",
         {7, 8},
         0},
        {"OnSetFocus",
         [](CBaseSprite* e) { return e->OnSetFocus(1, 2); },
         "OnSetFocus",
         "SpriteIntInt",
         {1, 2},
         1},
        {"OnLostFocus",
         [](CBaseSprite* e) { return e->OnLostFocus(3, 0); },
         "OnLostFocus",
         "SpriteIntInt2",
         {3, 0},
         1},
        {"OnSetEnable",
         [](CBaseSprite* e) { return e->OnSetEnable(0); },
         "OnSetEnable",
         "SpriteInt",
         {0},
         1},
        {"OnSetVisible",
         [](CBaseSprite* e) { return e->OnSetVisible(1); },
         "OnSetVisible",
         "SpriteInt",
         {1},
         1},
        {"OnSetActive",
         [](CBaseSprite* e) { return e->OnSetActive(0); },
         "OnSetActive",
         "SpriteInt",
         {0},
         1},
        {"OnSpriteEvent",
         [](CBaseSprite* e) { return e->OnSpriteEvent(9, nullptr); },
         "OnSpriteEvent",
         "OnSpriteEvent",
         {9},
         0},
        {"OnPluginEvent",
         [](CBaseSprite* e) { return e->OnPluginEvent(0x66, nullptr, nullptr); },
         "OnPluginEvent",
         "OnPluginEvent",
         {0x66},
         1},
        {"OnTick", [](CBaseSprite* e) { return e->OnTick(100), -1; }, "OnTick", "Sprite", {}, -1},
        {"CallOnEffect",
         [](CBaseSprite* e) { return e->CallOnEffect(1, 40), -1; },
         "OnEffect",
         "Int3",
         {1, 40},
         -1},
    };
}

// Each handler answers 7. The result is checked only where fallback is not -1. Every event must
// make exactly one script call with the expected function, form and values. The element argument
// is not checked for the OnSpriteEvent and OnPluginEvent forms.
TEST_F(HandlerTest, EachEventCallsItsHandlerInItsForm) {
    SetAllHandlers(element.get());
    for (const EventCase& c : EventCases()) {
        script.calls.clear();
        script.SetResult(c.function, 7);
        const int result = c.call(element.get());
        if (c.fallback != -1) {
            EXPECT_EQ(result, 7) << c.label;
        }
        ASSERT_EQ(script.calls.size(), 1u) << c.label;
        const auto& call = script.calls[0];
        EXPECT_EQ(call.function, c.function) << c.label;
        EXPECT_EQ(call.form, c.form) << c.label;
        EXPECT_EQ(call.values, c.values) << c.label;
        if (call.form != "OnSpriteEvent" && call.form != "OnPluginEvent") {
            EXPECT_EQ(call.element, element.get()) << c.label;
        }
    }
}

// Two ways to reach the defaults: the probe has a host but no handler names, and the detached
// element has every name but no host assigned. Neither may reach the script, so script.calls stays
// empty.
TEST_F(HandlerTest, WithoutAHandlerOrAHostEachEventAnswersItsDefault) {
    for (const EventCase& c : EventCases()) {
        if (c.fallback == -1) continue;
        EXPECT_EQ(c.call(element.get()), c.fallback) << c.label;
    }
    std::unique_ptr<CBaseSprite> detached(CBaseSprite::Create(&state));
    SetAllHandlers(detached.get());
    for (const EventCase& c : EventCases()) {
        if (c.fallback == -1) continue;
        EXPECT_EQ(c.call(detached.get()), c.fallback) << c.label;
    }
    EXPECT_TRUE(script.calls.empty());
}

// The event-name form passes the name as text, the two-point form passes all four coordinates in
// order, and the touch call uses the "Touch" form. Calls accumulate, so indexes 1 and 2 belong to
// the second and third calls.
TEST_F(HandlerTest, SwipeAndTouchFormsPassTheirArguments) {
    SetAllHandlers(element.get());
    EXPECT_EQ(
        element->CallHandlerEventName(kHandlerOnGestureSingleRight, "OnGestureSingleRight", 0), 1);
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_EQ(script.calls[0].form, "IntString");
    EXPECT_EQ(script.calls[0].texts, (std::vector<std::string>{"OnGestureSingleRight"}));
    EXPECT_EQ(element->CallHandlerTwoPoints(kHandlerOnDualDown, 1, 2, 3, 4, 0), 1);
    EXPECT_EQ(script.calls[1].values, (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(element->CallHandlerTouch(kHandlerOnTouchEvent, nullptr, 0), 1);
    EXPECT_EQ(script.calls[2].form, "Touch");
}

// OnMouseDown turns a handler answer of 0 into 0 and an answer of 5 into 1. The second recorded
// call carries the point (3, 4) in the SpritePoint form.
TEST_F(HandlerTest, PointerHandlersComeFromTheirAttributes) {
    element->SetProperty("OnMouseDown", "down", 0);
    script.SetResult("down", 0);
    EXPECT_EQ(element->OnMouseDown(3, 4), 0);
    script.SetResult("down", 5);
    EXPECT_EQ(element->OnMouseDown(3, 4), 1);
    ASSERT_EQ(script.calls.size(), 2u);
    EXPECT_EQ(script.calls[1].form, "SpritePoint");
    EXPECT_EQ(script.calls[1].values, (std::vector<int64_t>{3, 4}));
}

// The second argument of SetVisible decides whether the handler is asked. With it set, an answer
// of 0 vetoes the change, so the flag stays on after SetVisible(0, 1). Through SetProperty, the
// apply argument plays that role.
TEST_F(HandlerTest, SetVisibleIsGatedByItsHandlerOnlyWhenNotifying) {
    element->SetProperty("OnSetVisible", "gate", 0);
    script.SetResult("gate", 0);
    EXPECT_EQ(element->SetVisible(0, 1), 1);
    EXPECT_TRUE(element->m_flags & kSpriteFlagVisible);
    EXPECT_EQ(script.calls.size(), 1u);
    // Without notification the flag changes and no handler runs.
    EXPECT_EQ(element->SetVisible(0, 0), 1);
    EXPECT_FALSE(element->m_flags & kSpriteFlagVisible);
    EXPECT_EQ(script.calls.size(), 1u);
    // A handler that returns nothing (the host answers 1) lets it change.
    script.SetResult("gate", 1);
    element->SetVisible(1, 1);
    EXPECT_TRUE(element->m_flags & kSpriteFlagVisible);
    // Through the attribute: apply 1 notifies, apply 0 does not.
    script.SetResult("gate", 0);
    element->SetProperty("visible", "false", 1);
    EXPECT_TRUE(element->m_flags & kSpriteFlagVisible);
    element->SetProperty("visible", "false", 0);
    EXPECT_FALSE(element->m_flags & kSpriteFlagVisible);
}

// An answer of 0 vetoes the change; answers of 1 and 2 both let it through. Four calls were made
// in all, and the last, to SetActive, passed the new state 0.
TEST_F(HandlerTest, SetEnableAndSetActiveAreGatedByTheirHandlers) {
    element->SetProperty("OnSetEnable", "enableGate", 0);
    element->SetProperty("OnSetActive", "activeGate", 0);
    script.SetResult("enableGate", 0);
    script.SetResult("activeGate", 0);
    element->SetEnable(0);
    element->SetActive(0);
    EXPECT_TRUE(element->m_flags & kSpriteFlagEnable);
    EXPECT_TRUE(element->m_flags & kSpriteFlagActive);
    script.SetResult("enableGate", 1);
    script.SetResult("activeGate", 2);
    element->SetEnable(0);
    element->SetActive(0);
    EXPECT_FALSE(element->m_flags & kSpriteFlagEnable);
    EXPECT_FALSE(element->m_flags & kSpriteFlagActive);
    ASSERT_EQ(script.calls.size(), 4u);
    EXPECT_EQ(script.calls[3].values, (std::vector<int64_t>{0}));
}

// Message 5 calls Layout whether or not a handler exists, and message 6 does not. Without a
// handler the answer is 0; with one, the handler's answer (3) comes back and the layout still
// happens.
TEST_F(HandlerTest, MessageFiveLaysOutEvenWithoutAHandler) {
    EXPECT_EQ(element->OnSpriteEvent(5, nullptr), 0);
    EXPECT_EQ(element->layouts, 1);
    EXPECT_EQ(element->OnSpriteEvent(6, nullptr), 0);
    EXPECT_EQ(element->layouts, 1);
    element->SetProperty("OnSpriteEvent", "events", 0);
    script.SetResult("events", 3);
    EXPECT_EQ(element->OnSpriteEvent(5, nullptr), 3);
    EXPECT_EQ(element->layouts, 2);
}

// The handler's answer is returned and also written into the caller's variant as a long.
TEST_F(HandlerTest, PluginEventHandsTheAnswerToTheComponent) {
    element->SetProperty("OnPluginEvent", "plugin", 0);
    script.SetResult("plugin", 42);
    _tagVARIANT result{};
    EXPECT_EQ(element->OnPluginEvent(0x8066, nullptr, &result), 42);
    EXPECT_EQ(result.type, kVarLong);
    EXPECT_EQ(result.llVal, 42);
}

// With extend style 4433 and no handler, BuildChildrenFinished grows the box to its child's far
// edges: x 20 + width 30 gives 50, and y 5 + height 40 gives 45. The second element names a
// BuildChildrenFinished handler and has a host, so the call goes to the script and the rect stays
// 10 by 10.
TEST_F(HandlerTest, ABuildChildrenFinishedHandlerTakesOverTheAutomaticSize) {
    std::unique_ptr<CBaseSprite> box(CBaseSprite::Create(&state));
    box->SetProperty("extendstyle", "4433", 0);
    box->m_rect = CanvasRect{0, 0, 10, 10};
    CBaseSprite* child = box->AddChild(CBaseSprite::Create(&state));
    child->m_rect = CanvasRect{20, 5, 30, 40};
    EXPECT_EQ(box->BuildChildrenFinished(), 1);
    EXPECT_EQ(box->m_rect, (CanvasRect{0, 0, 50, 45}));  // grown to the children

    std::unique_ptr<CBaseSprite> scripted(CBaseSprite::Create(&state));
    scripted->m_script = script.host();
    scripted->SetProperty("extendstyle", "4433", 0);
    scripted->SetProperty("BuildChildrenFinished", "built", 0);
    scripted->m_rect = CanvasRect{0, 0, 10, 10};
    scripted->AddChild(CBaseSprite::Create(&state))->m_rect = CanvasRect{20, 5, 30, 40};
    EXPECT_EQ(scripted->BuildChildrenFinished(), 1);
    EXPECT_EQ(scripted->m_rect, (CanvasRect{0, 0, 10, 10}));
}

}  // namespace
