/*
 * Tests how CEngine queues, dispatches and answers messages, using RecordingElements, which logs
 * each element operation the engine calls as an op name, the element, its values and its texts.
 * The fixture initialises the engine and sets the page root directly, so page events appear as
 * recorded "SpriteEvent" calls on that element. Posted messages wait in a ring and reach the page
 * only at Tick, while some system events are handled during the call itself. Texts made with
 * Str_Dup become the engine's to free, whether they are delivered or refused; the leak checker
 * confirms it.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "support/engine_env.h"

using testsupport::ElementCall;
using testsupport::EngineEnv;
using testsupport::RecordingElements;

namespace {
class EngineMessages : public ::testing::Test {
protected:
    void SetUp() override {
        engine = env.engine();
        ASSERT_NE(engine, nullptr);
        engine->Init(nullptr);
        // Set directly instead of through SetRootSprite, so the root is the recorded handle that
        // the checks compare call.element against.
        engine->m_pageRoot = page;
    }

    EngineEnv env;
    RecordingElements elements;
    CEngine* engine = nullptr;
    CBaseSprite* page = RecordingElements::Element(1);
};

// (message code, values..., texts...) of every page event, in order.
std::vector<ElementCall> PageEvents(const RecordingElements& elements) {
    // Only page events; key, tick and plugin calls are read through elements.Of with their own op
    // names.
    return elements.Of("SpriteEvent");
}
}  // namespace

// The ring holds 59 messages: the sixtieth post returns 0 and is dropped. Nothing is delivered
// until Tick, which drains all of them in one call.
TEST_F(EngineMessages, SixtyPostsKeepFiftyNineAndTheTickDeliversThemInOrder) {
    for (int i = 0; i < 59; ++i) ASSERT_EQ(engine->PostMessage(9, i, 100 + i, 0, 0), 1) << i;
    EXPECT_EQ(engine->PostMessage(9, 59, 0, 0, 0), 0);
    EXPECT_TRUE(PageEvents(elements).empty());  // nothing before the tick
    engine->Tick();
    std::vector<ElementCall> events = PageEvents(elements);
    ASSERT_EQ(events.size(), 59u);
    for (int i = 0; i < 59; ++i) {
        EXPECT_EQ(events[i].element, page);
        // Post code 9 reaches the page as MSG_WLAN, followed by the post's two values, in posting
        // order.
        EXPECT_EQ(events[i].values, (std::vector<int64_t>{MSG_WLAN, i, 100 + i}));
    }
    // The ring is free again.
    EXPECT_EQ(engine->PostMessage(9, 0, 0, 0, 0), 1);
}

// DestroyInstance followed by GetInstance gives an engine that has not run Init and so has no
// ring. The refused post must still free its text.
TEST_F(EngineMessages, PostingBeforeInitIsRefusedAndItsTextFreed) {
    // The fixture's engine is initialised; a fresh one has no ring yet.
    CEngine::DestroyInstance();
    CEngine* fresh = CEngine::GetInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->PostMessage(17, 1, reinterpret_cast<intptr_t>(Str_Dup("lost")), 0, 0), 0);
}

TEST_F(EngineMessages, TextsOfRefusedMessagesAreFreed) {
    // Run under the leak checker: every text below must be freed.
    for (int i = 0; i < 59; ++i) ASSERT_EQ(engine->PostMessage(9, i, 0, 0, 0), 1);
    // The ring is already full here, so this post and the two system events below are all refused
    // with 0.
    EXPECT_EQ(engine->PostMessage(17, 1, reinterpret_cast<intptr_t>(Str_Dup("a")), 0, 0), 0);
    EXPECT_EQ(engine->OnSystemEvent(274, 5, reinterpret_cast<intptr_t>(Str_Dup("b"))), 0);
    // A stack buffer: event 283 borrows its text, so refusing it must not free it, unlike the
    // Str_Dup texts of 17 and 274.
    char borrowed[] = "c";
    EXPECT_EQ(engine->OnSystemEvent(283, 0x23, reinterpret_cast<intptr_t>(borrowed)), 0);
    engine->Tick();
    EXPECT_EQ(PageEvents(elements).size(), 59u);
    // The refused 274 leaves no plugin call behind, even after the tick.
    EXPECT_TRUE(elements.Of("PluginEvent").empty());
}

TEST_F(EngineMessages, TextMessagesReachThePageAndAreFreed) {
    char text[] = "hello";
    engine->PostMessage(17, 7, reinterpret_cast<intptr_t>(Str_Dup("string event")), 0, 0);
    // The event is queued, yet OnSystemEvent returns 0.
    EXPECT_EQ(engine->OnSystemEvent(274, 5, reinterpret_cast<intptr_t>(Str_Dup("plugin"))), 0);
    // Event 283 is given a borrowed buffer, so the engine must copy the text before the tick
    // delivers it.
    EXPECT_EQ(engine->OnSystemEvent(283, 0x23, reinterpret_cast<intptr_t>(text)), 0);
    engine->Tick();
    std::vector<ElementCall> page = PageEvents(elements);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].values, (std::vector<int64_t>{MSG_STRINGEVENT, 7}));
    EXPECT_EQ(page[0].texts, (std::vector<std::string>{"string event"}));
    // Event 283 with 0x23 reaches the page as MSG_PERMISSION with the values 2 and 3, carrying the
    // copied text.
    EXPECT_EQ(page[1].values, (std::vector<int64_t>{MSG_PERMISSION, 2, 3}));
    EXPECT_EQ(page[1].texts, (std::vector<std::string>{"hello"}));
    std::vector<ElementCall> plugin = elements.Of("PluginEvent");
    ASSERT_EQ(plugin.size(), 1u);
    // Event 274 does not go to the page's SpriteEvent. It becomes a PluginEvent with code 2005 and
    // its text.
    EXPECT_EQ(plugin[0].values, (std::vector<int64_t>{2005}));
    EXPECT_EQ(plugin[0].texts, (std::vector<std::string>{"plugin"}));

    // Without a page the texts are still freed (leak checker).
    engine->m_pageRoot = nullptr;
    // Codes 18 and 24 with no page root: they produce no page events (the count stays 2), but
    // their texts must still be freed.
    engine->PostMessage(18, 1, reinterpret_cast<intptr_t>(Str_Dup("nobody")), 0, 0);
    engine->PostMessage(24, 1, reinterpret_cast<intptr_t>(Str_Dup("nobody")), 0, 0);
    engine->Tick();
    EXPECT_EQ(PageEvents(elements).size(), 2u);
}

// Each case gives the immediate return value of a system event posted with the values 3 and 4,
// then the single page or plugin call the tick produces. Some events pass on both values and
// others only the first; 273 passes 3 and a 0.
TEST_F(EngineMessages, DeviceEventsAnswerAndBecomeTheirPageEvents) {
    struct Case {
        int event;
        int answer;
        const char* op;  // the call the page receives (after a tick when posted)
        std::vector<int64_t> values;
    };
    const Case cases[] = {
        {19, 0, "SpriteEvent", {MSG_CLICKPUSHMSG, 3}},
        {259, 0, "SpriteEvent", {MSG_SCREENROTATE, 3}},
        {261, 0, "SpriteEvent", {MSG_DIALNET, 3, 4}},
        {262, 1, "SpriteEvent", {MSG_HTTPPIPE, 3, 4}},
        {263, 0, "SpriteEvent", {MSG_TURNBACKLIGHT, 3}},
        {264, 1, "SpriteEvent", {MSG_SMS, 3, 4}},
        {265, 0, "SpriteEvent", {MSG_WLAN, 3, 4}},
        {267, 1, "PluginEvent", {17, 3}},
        {268, 1, "PluginEvent", {18, 3}},
        {270, 0, "SpriteEvent", {MSG_AIRPLANE, 3, 4}},
        {271, 0, "SpriteEvent", {MSG_SD, 3, 4}},
        {272, 0, "SpriteEvent", {MSG_CONTACTS, 3, 4}},
        {273, 0, "PluginEvent", {19, 3, 0}},
        {277, 0, "SpriteEvent", {MSG_SEARCHCONTACTS, 3, 4}},
        {278, 0, "SpriteEvent", {MSG_CONTACTSGROUP, 3, 4}},
        {279, 0, "SpriteEvent", {MSG_EACHCONTACTSGROUPINFO, 3, 4}},
        {280, 1, "SpriteEvent", {MSG_NOTIFYEVENT, 3, 4}},
        {281, 1, nullptr, {}},  // message 23 has no action
        {999, 0, nullptr, {}},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that only this event's calls are counted.
        elements.calls.clear();
        EXPECT_EQ(engine->OnSystemEvent(c.event, 3, 4), c.answer) << c.event;
        // Queued events arrive only at the tick, so the tick is needed even for events answered at
        // once.
        engine->Tick();
        std::vector<ElementCall> events;
        for (const ElementCall& call : elements.calls) {
            if (call.op == "SpriteEvent" || call.op == "PluginEvent") events.push_back(call);
        }
        if (!c.op) {
            EXPECT_TRUE(events.empty()) << c.event;
            continue;
        }
        ASSERT_EQ(events.size(), 1u) << c.event;
        EXPECT_EQ(events[0].op, c.op) << c.event;
        EXPECT_EQ(events[0].values, c.values) << c.event;
    }
    // Event 266 produces no page call, so it is not in the table. It returns 1 and sets
    // m_passiveStart.
    EXPECT_EQ(engine->OnSystemEvent(266, 1, 0), 1);
    EXPECT_EQ(engine->m_passiveStart, 1);
}

// Event 275 is delivered during the call itself, with no tick, and returns 1. Its stack text must
// be copied.
TEST_F(EngineMessages, StringEventCopiesTheTextAndIsHandledAtOnce) {
    char text[] = "token";
    EXPECT_EQ(engine->OnSystemEvent(275, 9, reinterpret_cast<intptr_t>(text)), 1);
    std::vector<ElementCall> events = PageEvents(elements);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values, (std::vector<int64_t>{MSG_STRINGEVENT, 9}));
    EXPECT_EQ(events[0].texts, (std::vector<std::string>{"token"}));
}

// Pause is dispatched at once. It sends MSG_MINIMIZED, releases capture, frees the cache tree and
// sets kPaintPaused.
TEST_F(EngineMessages, PauseAndResumeReachThePageAtOnceAndNothingIsPaintedBetween) {
    engine->InvalidateRect(CanvasRect{10, 10, 20, 20});
    EXPECT_EQ(engine->OnSystemEvent(kEventAppState, kAppStatePause, 0), 1);
    std::vector<ElementCall> events = PageEvents(elements);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values, (std::vector<int64_t>{MSG_MINIMIZED}));
    EXPECT_EQ(elements.Of("ReleaseCapture").size(), 1u);
    EXPECT_EQ(elements.Of("FreeCacheTree").size(), 1u);
    EXPECT_TRUE(engine->m_paintFlags & kPaintPaused);

    // Frames go on while paused: the page ticks, nothing is drawn (the
    // canvas is made by the first paint that draws).
    elements.calls.clear();
    // A frame while paused still ticks the page, but paints nothing, so no canvas is created and
    // the dirty rect is kept.
    EXPECT_EQ(engine->OnSystemEvent(kEventFrame, 0, 0), 1);
    EXPECT_EQ(elements.Of("Tick").size(), 1u);
    EXPECT_EQ(engine->m_canvas, nullptr);
    EXPECT_EQ(engine->m_dirtyRect, (CanvasRect{10, 10, 20, 20}));  // kept for later

    EXPECT_EQ(engine->OnSystemEvent(kEventAppState, kAppStateResume, 0), 1);
    events = PageEvents(elements);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values, (std::vector<int64_t>{MSG_MAXIMIZED}));
    // Resume sends MSG_MAXIMIZED. The flags become exactly dirty and full repaint, which also
    // clears kPaintPaused.
    EXPECT_EQ(engine->m_paintFlags, uint32_t{kPaintDirty | kPaintFullRepaint});
}

TEST_F(EngineMessages, ScreenLockStopsPaintingUntilUnlocked) {
    // Event 258 with 0 locks the screen and returns 0. The lock shares the paused flag with app
    // pause.
    EXPECT_EQ(engine->OnSystemEvent(258, 0, 0), 0);
    EXPECT_TRUE(engine->m_paintFlags & kPaintPaused);
    engine->InvalidateRect(CanvasRect{});
    // Paint while locked creates no canvas, even with a rect invalidated.
    engine->Paint();
    EXPECT_EQ(engine->m_canvas, nullptr);
    // Unlocking with 1 replaces the flags with dirty and full repaint. Both lock changes reach the
    // page as MSG_SCREENLOCK with their state.
    EXPECT_EQ(engine->OnSystemEvent(258, 1, 0), 0);
    EXPECT_EQ(engine->m_paintFlags, uint32_t{kPaintDirty | kPaintFullRepaint});
    std::vector<ElementCall> events = PageEvents(elements);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].values, (std::vector<int64_t>{MSG_SCREENLOCK, 0}));
    EXPECT_EQ(events[1].values, (std::vector<int64_t>{MSG_SCREENLOCK, 1}));
}

TEST_F(EngineMessages, SurfaceChangeTakesTheNewScreenSizeAndTellsThePage) {
    // Message 7 with surface lost only sets kPaintSurfaceLost. The page hears nothing.
    EngineMessage lost{7, kAppStateSurfaceLost, 0, 0, 0};
    engine->DispatchMessage(&lost);
    EXPECT_TRUE(engine->m_paintFlags & kPaintSurfaceLost);
    EXPECT_TRUE(PageEvents(elements).empty());

    // The screen size is read again when the surface changes. Here 800 by 480 becomes
    // m_screenRect, the page gets ScaleChanged with 1 and a full repaint is requested.
    env.SetScreen(800, 480);
    EngineMessage changed{7, kAppStateSurfaceChanged, 0, 0, 0};
    engine->DispatchMessage(&changed);
    EXPECT_EQ(engine->m_paintFlags, uint32_t{kPaintDirty | kPaintFullRepaint});
    EXPECT_EQ(engine->m_screenRect, (CanvasRect{0, 0, 800, 480}));
    ASSERT_EQ(elements.Of("ScaleChanged").size(), 1u);
    EXPECT_EQ(elements.Of("ScaleChanged")[0].values, (std::vector<int64_t>{1}));

    // The same size again changes nothing on the page.
    engine->DispatchMessage(&changed);
    EXPECT_EQ(elements.Of("ScaleChanged").size(), 1u);
}

TEST_F(EngineMessages, TheKeySequenceRequestsOneFullRepaint) {
    struct Case {
        std::vector<int> keys;
        bool repaint;
    };
    // The full sequence is 7 10 8 8 9 7 10 9. A doubled first key breaks the match at its second
    // step and is not taken as a new start, so the rest fails. A stray key before the first 7
    // leaves the match at its start. Dropping the last key leaves no repaint.
    const Case cases[] = {
        {{7, 10, 8, 8, 9, 7, 10, 9}, true},
        {{7, 7, 10, 8, 8, 9, 7, 10, 9}, false},  // a wrong key starts no new attempt
        {{7, 10, 8, 8, 9, 7, 10}, false},
        {{1, 7, 10, 8, 8, 9, 7, 10, 9}, true},
    };
    for (const Case& c : cases) {
        // Reset so each case starts matching from the first key with no flags left over.
        engine->m_keySequencePos = 0;
        engine->m_paintFlags = 0;
        for (int key : c.keys) engine->OnKey(kKeyDown, key);
        engine->Tick();
        EXPECT_EQ((engine->m_paintFlags & kPaintFullRepaint) != 0, c.repaint);
    }
    // Key events reach the page root.
    elements.calls.clear();
    // Key up and long press reach the root as "Key" calls with their kind and code. An exceptive
    // key becomes the page event MSG_EXCEPTIVEKEY instead.
    engine->OnKey(kKeyUp, 4);
    engine->OnKey(kKeyLongPress, 5);
    engine->OnKey(kKeyExceptive, 6);
    ASSERT_EQ(elements.Of("Key").size(), 2u);
    EXPECT_EQ(elements.Of("Key")[0].values, (std::vector<int64_t>{kKeyUp, 4}));
    EXPECT_EQ(elements.Of("Key")[1].values, (std::vector<int64_t>{kKeyLongPress, 5}));
    EXPECT_EQ(PageEvents(elements)[0].values, (std::vector<int64_t>{MSG_EXCEPTIVEKEY, 6}));
}

TEST_F(EngineMessages, RepaintMessages) {
    // Message 5 with 0 requests a full repaint.
    EngineMessage full{5, 0, 0, 0, 0};
    engine->DispatchMessage(&full);
    EXPECT_EQ(engine->m_paintFlags, uint32_t{kPaintDirty | kPaintFullRepaint});
    engine->m_paintFlags = 0;
    // Asking to draw now before any canvas exists falls back to the same dirty and full repaint
    // flags.
    EngineMessage drawNowWithoutCanvas{5, 1, 1, 0, 0};
    engine->DispatchMessage(&drawNowWithoutCanvas);
    EXPECT_EQ(engine->m_paintFlags, uint32_t{kPaintDirty | kPaintFullRepaint});
    engine->m_paintFlags = 0;
    // Message 5 with 2 leaves the flags untouched.
    EngineMessage other{5, 2, 0, 0, 0};
    engine->DispatchMessage(&other);
    EXPECT_EQ(engine->m_paintFlags, 0u);
}
