// The text setters of the edit box near its application's ceiling, on the
// headless launcher: the page fills its memory in blocks of 16 KB until its
// script is refused, lets n of them go (n from 0 to 40: from no room to room
// for anything) and calls a setter with a text of 44 KB it made before (its
// layout takes some hundreds of kilobytes more: 9 to 30 blocks from the
// ceiling, the text did not fit while the setter answered as usual and the
// box told OnTextChanged of a change that did not happen). Wherever the
// ceiling falls, the call does its work (the box shows the new text) or
// raises the memory error and leaves the box as it was, with no
// OnTextChanged for a change that did not happen: never an answer as usual
// with the old text kept. A cut likewise moves the selection to the
// clipboard whole or raises and leaves both the box and the clipboard as
// they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

constexpr int64_t kCeilingMb = 16;
constexpr int kMostBlocks = 40;

// What both scripts begin with (after report()): Fill(n) and Kind, how a
// call made with pcall ended.
const char kFill[] = R"LUA(
local BLOCK = 16384
-- The page's memory filled in blocks of 16 KB until the script is refused,
-- then in small texts, and n blocks let go.
local function Fill(n)
  collectgarbage("collect")
  blocks, crumbs = {}, {}
  local i = 0
  pcall(function() while true do i = i + 1 blocks[i] = string.rep("b", BLOCK - 32) .. i end end)
  pcall(function() while true do i = i + 1 crumbs[#crumbs + 1] = string.rep("c", 200) .. i end end)
  for k = 1, n do blocks[#blocks] = nil end
  collectgarbage("collect")
end
local function Kind(ok, answer)
  return ok and "answered " .. tostring(answer)
         or tostring(answer):find("not enough memory", 1, true) and "memory error"
         or "error " .. tostring(answer):match("^[^\r\n]*")
end
)LUA";

// SETTER is the call of a case: (box, text) -> its answer.
const char kScript[] = R"LUA(
changes = 0
function Changed(e, length) changes = changes + 1 end
local n = 0
function Case()
  local box = FindChildSprite(GetCurScene(), "box")
  SetSpriteEditText(box, "old text")
  local before = changes
  local text = " new text " .. n .. string.rep(" more words", 4000)
  Fill(n)
  local ok, answer = pcall(SETTER, box, text)
  blocks, crumbs = nil, nil
  collectgarbage("collect")
  local now = GetSpriteProperty(box, "text")
  local kind = Kind(ok, answer)
  local shown = now == "old text" and "old" or now:find(text, 1, true) and "new" or "other " .. now
  report(n .. ": " .. kind .. ", " .. shown .. ", changes " .. (changes - before))
  n = n + 1
  if n <= MOST then SetTimer(1, 10, "Case") end
end
SetTimer(1, 10, "Case")
)LUA";

// A cut of a selection of 100 KB, the whole text of the box, with n blocks
// of 16 KB free (n from 0 to 24): the box is given its text and the
// selection in one frame (the next draw collects the selection), the cut is
// made in the next with the memory filled. 2 to 13 blocks from the ceiling
// the cut answered 1 and emptied the box while the clipboard kept what it
// held: the text was gone.
const char kCutScript[] = R"LUA(
local TEXT = string.rep("cut me ", 102400 / 7)
local n = 0
local function Before() return "on the clipboard before " .. n end
function Select()
  local box = FindChildSprite(GetCurScene(), "box")
  SetSpriteEditText(box, TEXT)
  SpriteTextArea_SelectAllText(box)
  SetClipBoardData(Before())
  SetTimer(1, 10, "Cut")
end
function Cut()
  local box = FindChildSprite(GetCurScene(), "box")
  Fill(n)
  local ok, answer = pcall(SpriteEditBox_CutText, box)
  blocks, crumbs = nil, nil
  collectgarbage("collect")
  local text, clip = GetSpriteProperty(box, "text"), GetClipBoardData()
  local kind = Kind(ok, answer)
  local shown = text == TEXT and "box kept" or text == "" and "box emptied"
                or "box holds " .. #text .. " bytes"
  local held = clip == Before() and "clipboard kept" or clip == TEXT and "clipboard holds the cut"
               or "clipboard holds " .. #clip .. " bytes"
  report(n .. ": " .. kind .. ", " .. shown .. ", " .. held)
  n = n + 1
  if n <= MOST then SetTimer(1, 10, "Select") end
end
SetTimer(1, 10, "Select")
)LUA";

const char kPage[] =
    "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
    "<body name=\"page\" rect=\"0,0,240,400\">"
    // Room for the whole text: the setters' work, read back, is the text.
    "<edit name=\"box\" rect=\"0,0,200,40\" max-size=\"1000000\" text=\"old text\" "
    "OnTextChanged=\"Changed\"/>"
    "</body></root>";

class TextSettersAtTheCeiling : public ::testing::Test {
protected:
    // The report's lines, one per n: "n: answered ... | memory error,
    // old | new, changes k".
    std::vector<std::string> Run(const std::string& setter) {
        return RunScript("SETTER = " + setter + "\nMOST = " + std::to_string(kMostBlocks) +
                             "\n" + kScript,
                         kMostBlocks * 3 + 30);
    }

    // The page's script: report(), kFill, then script.
    std::vector<std::string> RunScript(const std::string& script, int frames) {
        return testsupport::RunForReport(
            dir_, &options_,
            {{"vivozi.xml", kPage},
             {"page.lua", testsupport::kReportScript + std::string(kFill) + script}},
            "tick " + std::to_string(frames) + "\n", &runs_);
    }

    void SetUp() override {
        options_.scriptMemoryMb = kCeilingMb;
        // A test of the ceiling, not of time: no call is cut by the clock.
        options_.scriptTimeMs = 600000;
        options_.network = 0;
    }

    int runs_ = 0;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

TEST_F(TextSettersAtTheCeiling, ASetterThatCannotTakeItsTextRaisesAndChangesNothing) {
    struct Case {
        const char* name;
        const char* setter;
        const char* answered;  // what a call that did its work answers
    };
    const Case cases[] = {
        {"SetSpriteEditText", "SetSpriteEditText", "answered nil"},
        {"SpriteEditBox_InsertText", "SpriteEditBox_InsertText", "answered 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = Run(c.setter);
        ASSERT_EQ(lines.size(), static_cast<size_t>(kMostBlocks + 1));
        int raised = 0, done = 0;
        for (int n = 0; n <= kMostBlocks; ++n) {
            const std::string& line = lines[static_cast<size_t>(n)];
            const std::string head = std::to_string(n) + ": ";
            ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
            const std::string verdict = line.substr(head.size());
            // Done, its change reported (or the report itself not made for
            // want of room, as any handler's), or refused whole.
            const std::string doneLine = std::string(c.answered) + ", new, changes ";
            if (verdict == doneLine + "1" || verdict == doneLine + "0") {
                ++done;
            } else {
                EXPECT_EQ(verdict, "memory error, old, changes 0") << "with " << n << " blocks free";
                ++raised;
            }
        }
        // The fill met the ceiling, and room came back.
        EXPECT_GT(raised, 0);
        EXPECT_GT(done, 0);
        EXPECT_EQ(lines.back(), std::to_string(kMostBlocks) + ": " + c.answered + ", new, changes 1");
    }
}

// A cut at every distance from the ceiling moves the text to the clipboard
// (the box empty, the clipboard holding it) or raises the memory error and
// keeps both: never an answer as usual with the text in neither.
TEST_F(TextSettersAtTheCeiling, ACutMovesTheTextToTheClipboardOrRaisesAndKeepsBoth) {
    constexpr int kDistances = 24;
    const std::vector<std::string> lines =
        RunScript("MOST = " + std::to_string(kDistances) + "\n" + kCutScript, kDistances * 4 + 30);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kDistances + 1));
    int raised = 0, done = 0;
    for (int n = 0; n <= kDistances; ++n) {
        const std::string& line = lines[static_cast<size_t>(n)];
        const std::string head = std::to_string(n) + ": ";
        ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
        const std::string verdict = line.substr(head.size());
        if (verdict == "answered 1, box emptied, clipboard holds the cut") {
            ++done;
        } else {
            EXPECT_EQ(verdict, "memory error, box kept, clipboard kept")
                << "with " << n << " blocks free";
            ++raised;
        }
    }
    // The fill met the ceiling, and room came back.
    EXPECT_GT(raised, 0);
    EXPECT_GT(done, 0);
    EXPECT_EQ(lines.back(), std::to_string(kDistances) + ": answered 1, box emptied, clipboard holds the cut");
}

}  // namespace
