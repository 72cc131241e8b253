// The engine's hooks queue the host's input and the frame routes it: on an
// engine whose element table only records what reaches the page.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/script/lua_port.h"
#include "engine/script/script_limits.h"
#include "platform/base/host_notes.h"
#include "platform/base/mem.h"
#include "platform/containers/touch_set.h"
#include "support/engine_env.h"
#include "support/fake_clock.h"

using testsupport::ElementCall;
using testsupport::EngineEnv;
using testsupport::FakeClock;
using testsupport::PackPointer;
using testsupport::RecordingElements;

namespace {

struct Finger {
    int64_t id, x, y;
};

MemPtr<TouchSet> Set(int64_t kind, std::initializer_list<Finger> fingers) {
    MemPtr<TouchSet> set(TouchSet_Create(kind, static_cast<int64_t>(fingers.size())));
    int64_t i = 0;
    for (const Finger& f : fingers) TouchSet_SetPoint(set.get(), i++, f.id, f.x, f.y);
    return set;
}

void Pointer(CEngine* engine, int code, int x, int y) {
    Engine_PointerHook(engine, code, PackPointer(x, y), 0);
}

void Touches(CEngine* engine, const MemPtr<TouchSet>& set) {
    Engine_MultiTouchHook(engine, 18, reinterpret_cast<int64_t>(set.get()), 0);
}

// The routed calls, each "Op v1 v2 ...".
std::vector<std::string> Routed(const RecordingElements& elements) {
    std::vector<std::string> out;
    for (const ElementCall& call : elements.calls) {
        if (call.op != "Pointer" && call.op != "Key" && call.op != "TouchEvent") continue;
        std::string s = call.op;
        for (int64_t v : call.values) s += " " + std::to_string(v);
        out.push_back(s);
    }
    return out;
}

std::vector<std::string> g_notes;
void Hear(const char* text) {
    g_notes.push_back(text);
}

class InputTurn : public ::testing::Test {
protected:
    void SetUp() override {
        engine = env.engine();
        ASSERT_NE(engine, nullptr);
        engine->Init(nullptr);
        engine->m_pageRoot = RecordingElements::Element(1);
        LuaPort_BeginFrame();
        g_notes.clear();
        HostNotes_Forget();
        previous_ = HostNotes_SetWatch(Hear);
    }
    void TearDown() override {
        HostNotes_SetWatch(previous_);
        HostNotes_Forget();
        ScriptLimits_Set(ScriptLimits{});
        LuaPort_BeginFrame();
    }
    // One frame: its logic, then a new budget, as the frame loop does.
    void Frame() {
        engine->Tick();
        LuaPort_BeginFrame();
    }

    EngineEnv env;
    RecordingElements elements;
    CEngine* engine = nullptr;
    HostNoteWatch previous_ = nullptr;
};

}  // namespace

// Pointer, multi-touch and key events wait for the frame and reach the page
// in the order they came, every move apart while the frame has budget.
TEST_F(InputTurn, TheHooksEventsWaitForTheFrameAndKeepTheirOrder) {
    Pointer(engine, kPointerDown, 10, 20);
    Touches(engine, Set(5, {{0, 10, 20}}));
    for (int x = 11; x <= 40; ++x) {
        Pointer(engine, kPointerMove, x, 20);
        Touches(engine, Set(7, {{0, x * 10, 20}}));
    }
    Engine_KeyHook(engine, kKeyDown, 4, 0);
    Pointer(engine, kPointerMove, 50, 20);
    Pointer(engine, kPointerUp, 50, 20);
    Touches(engine, Set(6, {{0, 500, 20}}));
    Engine_KeyHook(engine, kKeyUp, 4, 0);
    EXPECT_TRUE(Routed(elements).empty()) << "nothing before the frame";
    EXPECT_EQ(engine->InputWaiting(), 67);
    Frame();
    std::vector<std::string> expected = {"Pointer 5 10 20", "TouchEvent 5 0 1 0 10 20"};
    for (int x = 11; x <= 40; ++x) {
        expected.push_back("Pointer 7 " + std::to_string(x) + " 20");
        expected.push_back("TouchEvent 7 0 1 0 " + std::to_string(x * 10) + " 20");
    }
    for (const char* s : {"Key 9 4", "Pointer 7 50 20", "Pointer 6 50 20",
                          "TouchEvent 6 0 1 0 500 20", "Key 10 4"})
        expected.push_back(s);
    EXPECT_EQ(Routed(elements), expected);
    EXPECT_EQ(engine->InputWaiting(), 0);
}

// Typed text waits in the same queue and reaches the text sink in its turn,
// in order with the keys around it: each op is heard with the keys routed
// before it.
std::vector<std::string> g_typed;
const RecordingElements* g_elements = nullptr;
void Typed(int op, const char16_t* text, int64_t units) {
    std::string s = std::to_string(Routed(*g_elements).size()) + " keys, then text " +
                    std::to_string(op) + " ";
    for (int64_t i = 0; i < units; ++i) s += static_cast<char>(text[i]);
    g_typed.push_back(s);
}

TEST_F(InputTurn, TypedTextTakesItsTurnInOrderWithKeys) {
    g_typed.clear();
    g_elements = &elements;
    Engine_SetTextSink(Typed);
    Engine_KeyHook(engine, kKeyDown, 7, 0);
    ASSERT_EQ(engine->QueueText(kInputTextInsert, u"ab", 2), 1);
    Engine_KeyHook(engine, kKeyDown, 8, 0);
    ASSERT_EQ(Engine_QueueText(kInputTextBackspace, nullptr, 0), 1);
    EXPECT_TRUE(g_typed.empty()) << "nothing before the frame";
    Frame();
    Engine_SetTextSink(nullptr);
    EXPECT_EQ(Routed(elements), (std::vector<std::string>{"Key 9 7", "Key 9 8"}));
    EXPECT_EQ(g_typed, (std::vector<std::string>{"1 keys, then text 0 ab",
                                                 "2 keys, then text 2 "}));
    EXPECT_EQ(engine->InputWaiting(), 0);
}

// When the frame's budget runs out with moves waiting, they merge: the page
// hears the latest position once, and the finger speed is measured from
// every position, as if each had been routed.
TEST_F(InputTurn, MovesStillWaitingWhenTheBudgetRunsOutMerge) {
    ScriptLimits limits;
    limits.callTimeMs = 4;
    ScriptLimits_Set(limits);
    LuaPort_BeginFrame();
    FakeClock clock;
    Pointer(engine, kPointerDown, 0, 7);
    for (int i = 1; i <= 12; ++i) {
        clock.advance(10);
        Pointer(engine, kPointerMove, i * 10, 7);
    }
    Pointer(engine, kPointerUp, 120, 7);
    clock.stepPerRead(1000);
    Frame();
    const std::vector<std::string> first = Routed(elements);
    ASSERT_GE(first.size(), 2u);
    ASSERT_LT(first.size(), 14u) << "the budget held them all";
    clock.stepPerRead(0);
    Frame();
    std::vector<std::string> routed = Routed(elements);
    ASSERT_EQ(routed.size(), first.size() + 2) << "the rest merged into one move";
    EXPECT_EQ(routed[routed.size() - 2], "Pointer 7 120 7");
    EXPECT_EQ(routed.back(), "Pointer 6 120 7");
    // The last five positions: 80 to 120, 10 ms apart.
    EXPECT_EQ(engine->GetTouchSpeed(1), 20 * 1024 / 20);
}

// The ring's pointer and key messages wait for the input turn of the frame
// after the one that drained them; a page's own (SendMouseEvent) are
// routed at once.
TEST_F(InputTurn, TheRingsPointerAndKeyMessagesWaitForTheInputTurn) {
    ASSERT_EQ(engine->PostMessage(1, kPointerDown, 30, 40, 0), 1);
    ASSERT_EQ(engine->PostMessage(2, kKeyDown, 6, 0, 0), 1);
    Frame();
    EXPECT_TRUE(Routed(elements).empty());
    EXPECT_EQ(engine->InputWaiting(), 2);
    Frame();
    EXPECT_EQ(Routed(elements), (std::vector<std::string>{"Pointer 5 30 40", "Key 9 6"}));
    EngineMessage direct{1, kPointerUp, 31, 41, 0};
    engine->DispatchMessage(&direct);
    EXPECT_EQ(Routed(elements).back(), "Pointer 6 31 41");
}

// The finger speed is measured from when the moves arrived: the same
// however long they waited and however many merged.
TEST_F(InputTurn, TheFingerSpeedIsMeasuredAtArrival) {
    FakeClock clock;
    struct Sample {
        int64_t dt;
        int x;
    };
    struct Case {
        const char* name;
        std::vector<Sample> samples;  // the first is the press
        int speed;
    };
    const Case cases[] = {
        {"steady", {{0, 0}, {16, 10}, {16, 20}}, 20 * 1024 / 32},
        {"turned back", {{0, 0}, {10, 50}, {10, 100}, {10, 90}}, 100 * 1024 / 20},
        {"long drag",
         {{0, 0}, {10, 100}, {10, 200}, {10, 210}, {10, 220}, {10, 240}},
         30 * 1024 / 20},
        {"longer drag",
         {{0, 0}, {5, 10}, {5, 20}, {5, 30}, {5, 40}, {5, 50}, {5, 60}, {5, 90}},
         40 * 1024 / 10},
    };
    for (const Case& c : cases) {
        bool first = true;
        for (const Sample& s : c.samples) {
            clock.advance(s.dt);
            Pointer(engine, first ? kPointerDown : kPointerMove, s.x, 7);
            first = false;
        }
        clock.advance(500);  // the frame comes late
        Frame();
        EXPECT_EQ(engine->GetTouchSpeed(1), c.speed) << c.name;
    }
}

// A frame routes what its budget holds; the rest waits, in order, for the
// next frame, never begun in a spent one. Every look at the work clock
// finds a millisecond gone, and each routing looks at it.
TEST_F(InputTurn, WhatASpentFrameCannotRouteWaitsForTheNext) {
    ScriptLimits limits;
    limits.callTimeMs = 4;
    ScriptLimits_Set(limits);
    LuaPort_BeginFrame();
    FakeClock clock;
    clock.stepPerRead(1000);
    for (int i = 0; i < 12; ++i) Engine_KeyHook(engine, kKeyDown, i, 0);
    std::vector<size_t> perFrame;
    for (int frame = 0; frame < 12 && engine->InputWaiting() > 0; ++frame) {
        const size_t before = Routed(elements).size();
        Frame();
        perFrame.push_back(Routed(elements).size() - before);
    }
    ASSERT_GT(perFrame.size(), 2u) << "the budget held them all";
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) expected.push_back("Key 9 " + std::to_string(i));
    EXPECT_EQ(Routed(elements), expected);
    for (size_t n : perFrame) EXPECT_GT(n, 0u);
}

// Past the application's bound its waiting moves make room for new input
// (a lone move dropped, which the host is told); once none is left, new
// input is refused and the host told once, with the cause.
TEST_F(InputTurn, PastTheBoundMovesGoFirstThenInputIsRefusedAndTheHostToldOnce) {
    Pointer(engine, kPointerMove, 1, 1);
    for (int64_t i = 1; i < kInputPerApp; ++i)
        Engine_KeyHook(engine, kKeyDown, static_cast<int>(i), 0);
    EXPECT_EQ(engine->InputWaiting(), kInputPerApp);
    Engine_KeyHook(engine, kKeyDown, 1000, 0);  // the move gives its place
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_NE(g_notes[0].find("moves were dropped"), std::string::npos) << g_notes[0];
    EXPECT_EQ(engine->QueueKey(kKeyDown, 1001), 0);
    Pointer(engine, kPointerUp, 2, 2);
    ASSERT_EQ(g_notes.size(), 2u);
    EXPECT_NE(g_notes[1].find("as many waiting as it may"), std::string::npos) << g_notes[1];
    Frame();
    std::vector<std::string> routed = Routed(elements);
    ASSERT_EQ(routed.size(), static_cast<size_t>(kInputPerApp));
    EXPECT_EQ(routed.front(), "Key 9 1");
    EXPECT_EQ(routed.back(), "Key 9 1000");
}
