// Script timers driven by the fake clock and the engine's script tick.
#include <string>

#include "engine/script/script_timer.h"
#include "library_fixture.h"

namespace {

using librarytest::LibraryTest;

constexpr const char* kRecorder = R"(
    fired = {}
    function onTimer(id) fired[#fired + 1] = id end
    function firedText() return table.concat(fired, ",") end
)";

TEST_F(LibraryTest, TimersFireOnceWhenDue) {
    CScript* page = NewHost();
    ASSERT_EQ(Run(page, std::string(kRecorder) + R"(
        SetTimer(1, 100, "onTimer")
        SetTimer(2, 50, "onTimer")
        SetTimer(3, 50, "onTimer")
        SetTimer(4, -5, "onTimer")
        expect("set answers nothing", select("#", SetTimer(9, 1000, "onTimer")), 0)
        CancelTimer(9)
        CancelTimer(12345)
    )"),
              "");
    ScriptTick();
    EXPECT_EQ(Eval(page, "firedText()"), "4");  // a negative delay is due at once
    clock_.advance(49);
    ScriptTick();
    EXPECT_EQ(Eval(page, "firedText()"), "4");
    clock_.advance(1);
    ScriptTick();
    EXPECT_EQ(Eval(page, "firedText()"), "4,2,3");  // equal due times in the order set
    clock_.advance(50);
    ScriptTick();
    clock_.advance(10000);
    ScriptTick();
    EXPECT_EQ(Eval(page, "firedText()"), "4,2,3,1");
}

TEST_F(LibraryTest, TimersWithOneIdAreSeparateTasks) {
    CScript* page = NewHost();
    ASSERT_EQ(Run(page, std::string(kRecorder) + R"(
        function first(id) fired[#fired + 1] = "first" .. id end
        function second(id) fired[#fired + 1] = "second" .. id end
        SetTimer(7, 10, "first")
        SetTimer(7, 30, "second")
        SetTimer(8, 10, "second")
        SetTimer(8, 20, "first")
        CancelTimer(7)
    )"),
              "");
    clock_.advance(40);
    ScriptTick();
    // Both tasks of 8 fire; cancelling 7 removed only the task set first.
    EXPECT_EQ(Eval(page, "firedText()"), "second8,first8,second7");
}

TEST_F(LibraryTest, TimersBelongToTheirPage) {
    CScript* a = NewHost();
    CScript* b = NewHost();
    CScript* gone = NewHost();
    ASSERT_EQ(Run(a, std::string(kRecorder) + "SetTimer(1, 10, 'onTimer')"), "");
    ASSERT_EQ(Run(b, std::string(kRecorder) + "SetTimer(1, 10, 'onTimer')\nCancelTimer(1)"), "");
    ASSERT_EQ(Run(gone, std::string(kRecorder) + "SetTimer(1, 10, 'onTimer')"), "");
    DestroyHost(gone);
    // A coroutine's timer belongs to its page and fires there after the
    // coroutine has finished.
    ASSERT_EQ(Run(a, R"(
        local co = coroutine.create(function() SetTimer(2, 10, "onTimer") end)
        coroutine.resume(co)
        expect("coroutine done", coroutine.status(co), "dead")
        SetTimer(3, 10, "missingFunction")
        function failing() error("boom") end
        SetTimer(4, 10, "failing")
    )"),
              "");
    EXPECT_EQ(CLTimer::GetInstance()->GetCount(), 4);
    clock_.advance(10);
    ScriptTick();
    EXPECT_EQ(Eval(a, "firedText()"), "1,2");
    EXPECT_EQ(Eval(b, "firedText()"), "");
    EXPECT_EQ(CLTimer::GetInstance()->GetCount(), 0);
}

// Past the bound of an application's pending timers SetTimer sets nothing
// and raises an error the page can catch, each time; the timers set before
// it stay set and fire in order, and once one has fired there is room for
// another. Uncaught, the error ends the chunk with its message.
TEST_F(LibraryTest, ATimerPastTheBoundRaisesAndThoseSetBeforeFire) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, std::string(kRecorder) + R"(
        set, refused, message = 0, {}, nil
        for i = 1, 8200 do
          local ok, err = pcall(SetTimer, i, 100, "onTimer")
          if ok then set = set + 1 else refused[#refused + 1] = i message = message or err end
        end
        expect("set", set, 8192)
        expect("refused", #refused, 8)
        expect("first refused", refused[1], 8193)
        expect("message", string.match(message, "SetTimer: .-set"),
               "SetTimer: the application has 8192 timers pending, as many as it may: no more are set")
    )"),
              "");
    EXPECT_EQ(CLTimer::GetInstance()->GetCount(), CLTimer::kTasksPerApp);
    const std::string uncaught = Run(page, "SetTimer(9000, 0, 'onTimer')");
    EXPECT_NE(uncaught.find("ERROR: "), std::string::npos) << uncaught;
    EXPECT_NE(uncaught.find("timers pending, as many as it may"), std::string::npos) << uncaught;
    EXPECT_EQ(CLTimer::GetInstance()->GetCount(), CLTimer::kTasksPerApp);
    clock_.advance(100);
    ScriptTick();
    EXPECT_EQ(Eval(page, "#fired .. ' ' .. fired[1] .. ' ' .. fired[8192]"), "8192 1 8192");
    EXPECT_EQ(CLTimer::GetInstance()->GetCount(), 0);
    EXPECT_EQ(Run(page, "expect('set again', pcall(SetTimer, 1, 0, 'onTimer'), true)"), "");
}

TEST_F(LibraryTest, TimerArgumentErrors) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        expect_error("no id", function() SetTimer() end, "bad argument #1 to 'SetTimer'")
        expect_error("nil delay", function() SetTimer(1, nil, "f") end, "bad argument #2")
        expect_error("no name", function() SetTimer(1, 10) end, "bad argument #3")
        expect_error("cancel without id", function() CancelTimer() end, "bad argument #1 to 'CancelTimer'")
    )"),
              "");
    EXPECT_EQ(CLTimer::GetInstance()->GetCount(), 0);
}

}  // namespace
