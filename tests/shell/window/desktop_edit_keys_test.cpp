// The user at a desktop window on a virtual display, played by xdotool,
// typing into edit boxes: a line break typed as xdotool types it (a
// Linefeed key, which the window library gives as neither key nor text)
// reaches a multi-line box as a line break, and two boxes filled in turn
// each keep what was typed into them. The user waits for the page to
// have heard each step before the next.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shell/start/launcher.h"
#include "shell/window/desktop_user_fixture.h"
#include "shell/window/launcher_view_controller.h"
#include "support/virtual_display.h"

#if ENGINE_HAVE_SDL2

namespace {

// Every change is reported with the box's name and text, line breaks as "|".
const char kPage[] = R"(
report("ready")
function Changed(e, length)
  local text = GetSpriteProperty(e, "text"):gsub("\n", "|")
  report("changed " .. GetSpriteName(e) .. "=" .. text)
  return 1
end
function Read(button)
  local function text(name) return GetSpriteProperty(FindChildSprite(GetCurScene(), name), "text") end
  report("read a=" .. text("a") .. " b=" .. text("b"))
  return 1
end
]]></script></header>
<body name="start" rect="0,0,240,400" resolution="240,400">
<edit name="a" rect="8,8,224,32" color="#FFFFFF" font-size="16" text="A" OnTextChanged="Changed"/>
<edit name="b" rect="8,50,224,32" color="#FFFFFF" font-size="16" text="B" OnTextChanged="Changed"/>
<edit name="notes" rect="8,150,224,80" color="#FFFFFF" font-size="16" multiline="1"
      OnTextChanged="Changed"/>
<button name="read" rect="8,100,100,40" text="read" OnSelect="Read"/>
</body></root>)";

class DesktopEditKeys : public desktoptest::DesktopUserFixture {
protected:
    // The report's lines so far, after the page's "ready".
    std::vector<std::string> Report() const {
        std::vector<std::string> lines = ReportLines();
        if (!lines.empty() && lines[0] == "ready") lines.erase(lines.begin());
        return lines;
    }
    // Runs the frames while the user plays, noting for it how many lines
    // the page has reported and the first unit of the text the overlay
    // edits (0 while it edits nothing).
    // A user left waiting for what the page never shows is let go once
    // kStalledFrames frames went by since its last act reached the display
    // (acts_ counts each act's start and its end: even once it is over).
    void RunNoting() {
        int seenActs = -1;
        int since = 0;
        RunFrames([&](int64_t) {
            if (Reported()) ready_ = true;
            if (acts_ != seenActs) {
                seenActs = acts_;
                since = 0;
            } else if (seenActs > 0 && seenActs % 2 == 0 && ++since > kStalledFrames) {
                finishing_ = true;
            }
            const LauncherViewController& overlay = Launcher_ViewController();
            editing_ = overlay.isEditing() && !overlay.text().empty() ? overlay.text()[0] : 0;
            lines_ = static_cast<int>(Report().size());
            return lines_ >= expectedLines_;
        });
        for (int i = 0; i < 10 && window_.PumpEvents() && Launcher_Frame(); ++i) {
        }
    }
    // The user's wait for the page (false once the frames are over).
    bool WaitFor(const std::function<bool()>& seen) {
        while (!seen()) {
            if (finishing_) return false;
            std::this_thread::yield();
        }
        return true;
    }

    static constexpr int kStalledFrames = 600;
    std::atomic<int> acts_{0};
    std::atomic<int> editing_{0};
    std::atomic<int> lines_{0};
    int expectedLines_ = 1;
};

int Click(const std::string& id, int x, int y, std::atomic<int>* acts) {
    ++*acts;
    const int status = testsupport::VirtualDisplay::Run(
        {"xdotool", "windowfocus", "--sync", id, "mousemove", "--window", id, std::to_string(x),
         std::to_string(y), "click", "1"});
    ++*acts;
    return status;
}

int Type(const std::string& id, const std::string& text, std::atomic<int>* acts) {
    ++*acts;
    const int status = testsupport::VirtualDisplay::Run(
        {"xdotool", "windowfocus", "--sync", id, "type", "--delay", "20", text});
    ++*acts;
    return status;
}

}  // namespace

TEST_F(DesktopEditKeys, ALineBreakTypedIntoAMultiLineBoxMakesTwoLines) {
    if (!Playable()) GTEST_SKIP() << "needs Xvfb and xdotool: " << display_.error();
    std::string error;
    ASSERT_TRUE(Open(kPage, &error)) << error;
    expectedLines_ = 7;  // a change for each character typed
    StartUser([this](const std::string& id) {
        int status = Click(id, 120, 190, &acts_);
        if (status == 0 && !WaitFor([] { return Launcher_ViewController().isEditing(); }))
            return -1;
        return status == 0 ? Type(id, "one\ntwo", &acts_) : status;
    });
    RunNoting();
    ASSERT_EQ(Finish(), 0) << "xdotool did not play the user";
    const std::vector<std::string> lines = Report();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "changed notes=one|two") << testing::PrintToString(lines);
}

// Tap a, "1"; tap b, "2"; tap a, "3"; tap b, "4"; tap b again, "5"; two
// taps elsewhere read both boxes.
TEST_F(DesktopEditKeys, BoxesFilledInTurnKeepEveryCharacter) {
    if (!Playable()) GTEST_SKIP() << "needs Xvfb and xdotool: " << display_.error();
    std::string error;
    ASSERT_TRUE(Open(kPage, &error)) << error;
    expectedLines_ = 7;  // five changes, two reads
    StartUser([this](const std::string& id) {
        struct Step {
            char box;
            const char* text;
        };
        const Step steps[] = {{'a', "1"}, {'b', "2"}, {'a', "3"}, {'b', "4"}, {'b', "5"}};
        int status = 0;
        int heard = 0;
        for (const Step& step : steps) {
            const char letter = step.box == 'a' ? 'A' : 'B';
            status = Click(id, 120, step.box == 'a' ? 24 : 66, &acts_);
            if (status != 0) return status;
            if (!WaitFor([&] { return editing_ == letter; })) return -1;
            status = Type(id, step.text, &acts_);
            if (status != 0) return status;
            ++heard;
            if (!WaitFor([&] { return lines_ >= heard; })) return -1;
        }
        for (int i = 0; i < 2 && status == 0; ++i) {
            status = Click(id, 50, 120, &acts_);
            ++heard;
            if (status == 0 && !WaitFor([&] { return lines_ >= heard; })) return -1;
        }
        return status;
    });
    RunNoting();
    const int status = Finish();
    const std::vector<std::string> lines = Report();
    ASSERT_EQ(status, 0) << "the user did not play to the end: " << testing::PrintToString(lines);
    std::vector<std::string> reads;
    for (const std::string& line : lines)
        if (line.rfind("read ", 0) == 0) reads.push_back(line);
    EXPECT_EQ(reads, (std::vector<std::string>{"read a=A13 b=B245", "read a=A13 b=B245"}))
        << testing::PrintToString(lines);
}

#endif  // ENGINE_HAVE_SDL2
