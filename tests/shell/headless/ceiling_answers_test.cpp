// Calls made while a page's application is at its memory ceiling, on the
// headless launcher: the page fills its memory with texts until its script
// is refused, lets a few kilobytes go (every charge of the engine's is then
// refused, the script still makes small blocks), makes one call, lets the
// texts go and makes the call again. At the ceiling each call answers its
// failure answer or the memory error, never a crash, nothing half-built and
// never an empty text for a text that exists; away from it the same call
// answers what it always does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

constexpr int64_t kCeilingMb = 16;

// What every case's page shares. A case is a function Call made before the
// fill (what it needs made while there is room) and At, the call, whose
// answers Then may use again away from the ceiling.
const char kPrelude[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
-- An answer as a line: the memory error, another error, or the n values
-- (texts quoted, numbers as zero or not).
function Show(n, ok, ...)
  local first = ...
  if not ok then
    if tostring(first):find("not enough memory", 1, true) then return "memory error" end
    return "error " .. tostring(first):match("^[^\r\n]*")
  end
  local shown = {}
  for i = 1, n do
    local v = select(i, ...)
    if type(v) == "string" then shown[i] = string.format("%q", v)
    elseif type(v) == "number" then shown[i] = v == 0 and "0" or "non-zero"
    else shown[i] = tostring(v) end
  end
  return #shown == 0 and "nothing" or table.concat(shown, ", ")
end
-- The page's memory filled until the script is refused, in smaller and
-- smaller texts, with SPARE bytes let go at the end.
local SPARE = 8192
function Fill()
  collectgarbage("collect")
  local spare = string.rep("s", SPARE) .. "!"
  local n = 0
  local function more(size)
    while true do n = n + 1 keep = {keep, string.rep("x", size) .. n} end
  end
  -- A refused text leaves the parts made before it as garbage: collected
  -- before the next size, so the smaller texts fill the room it held.
  for _, size in ipairs({1048576, 65536, 4096, 256, 16, 1}) do
    pcall(more, size)
    collectgarbage("collect")
  end
  spare = nil
  collectgarbage("collect")
end
-- How many values a call answered, then the first three of them: kept in
-- locals, since at the ceiling a table of them might not be made.
local function Take(...) return select("#", ...) - 1, ... end
function Go()
  local made = Make and Make() or nil
  Fill()
  local n, ok, a, b = Take(pcall(At, made))
  keep = nil
  collectgarbage("collect")
  local atCeiling = Show(math.min(n, 2), ok, a, b)
  local after = Show(Take(pcall(Then or At, made, a)))
  report(atCeiling)
  report(after)
end
SetTimer(1, 10, "Go")
)LUA";

const char kPage[] =
    "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
    "<body name=\"page\" rect=\"0,0,240,400\"></body></root>";

class CeilingAnswers : public ::testing::Test {
protected:
    // The two answers of a case: at the ceiling and away from it.
    std::vector<std::string> Run(const std::string& script) {
        return testsupport::RunForReport(
            dir_, &options_, {{"vivozi.xml", kPage}, {"page.lua", script + kPrelude}}, "tick 30\n",
            &runs_);
    }

    void SetUp() override {
        options_.scriptMemoryMb = kCeilingMb;
        options_.network = 0;
    }

    int runs_ = 0;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// Objects a call makes and keeps: at the ceiling they are not made (the
// call answers its failure), and nothing half-made is used later.
TEST_F(CeilingAnswers, WhatACallMakesIsRefusedWholeAtTheCeiling) {
    struct Case {
        const char* name;
        const char* script;
        const char* atCeiling;
        const char* away;
    };
    const Case cases[] = {
        {"an animation of the page", R"LUA(
function At() return SpriteAct_CreateEmpty(7, "Done", nil, 300) end
)LUA",
         "0", "non-zero"},
        {"a number animation", R"LUA(
function Make() local l = CreateSprite("label", GetCurScene()) return l end
function At(l) return SpriteAct_CreateNumber(l, "alpha", 0, 255, 300) end
)LUA",
         "0", "non-zero"},
        {"a colour animation", R"LUA(
function Make() local l = CreateSprite("label", GetCurScene()) return l end
function At(l) return SpriteAct_CreateColor(l, "color", "#000000", "#ffffff", 300) end
)LUA",
         "0", "non-zero"},
        // Refused, the animation keeps the callbacks it had.
        {"an animation's callbacks", R"LUA(
function Make() return SpriteAct_CreateEmpty(7, "Before", nil, 100000) end
function At(act) return SpriteAct_SetCallback(act, 1, "Done", "Step") end
)LUA",
         "false", "true"},
        // A rich-text editor made without its document would take the text
        // set on it later by a null root.
        {"a rich-text editor", R"LUA(
function At() return CreateSprite("textedit", GetCurScene()) end
function Then(_, made)
  if made ~= 0 then
    SetSpriteProperty(made, "text", "[b]set later[/b]")
    return GetSpriteProperty(made, "text")
  end
  return At()
end
)LUA",
         "0", "non-zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.script), (std::vector<std::string>{c.atCeiling, c.away}));
    }
}

// Texts read back make a copy: at the ceiling the copy that cannot be made
// raises the memory error (or the text is read without one), never the
// empty text a page would save in its place.
TEST_F(CeilingAnswers, ATextThatCannotBeCopiedIsNeverAnEmptyText) {
    struct Case {
        const char* name;
        const char* tag;   // the element made first, its text "kept text"
        const char* read;  // of e
        const char* away;  // "" for the cache path, checked by its form
    };
    const Case cases[] = {
        {"an edit box's text attribute", "edit", "GetSpriteProperty(e, 'text')",
         "\"kept text\""},
        {"a text area's text attribute", "textarea", "GetSpriteProperty(e, 'text')",
         "\"kept text\""},
        {"a button's text attribute", "button", "GetSpriteProperty(e, 'text')",
         "\"kept text\""},
        {"a label's text attribute", "label", "GetSpriteProperty(e, 'text')", "\"kept text\""},
        {"a rich-text editor's document", "textedit", "GetSpriteProperty(e, 'text')",
         "\"kept text\""},
        {"a label's text", "label", "GetSpriteText(e)", "\"kept text\""},
        {"a button's text", "button", "GetSpriteText(e)", "\"kept text\""},
        {"a resource's cache path", "label", "GetLocalFilename('http://example.com/a/b.png')",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = std::string(R"LUA(
function Make()
  local e = CreateSprite(")LUA") + c.tag + R"LUA(", GetCurScene())
  SetSpriteRect(e, 0, 0, 200, 40)
  SetSpriteProperty(e, "text", "kept text")
  return e
end
function At(e) return )LUA" + c.read + " end\n";
        const std::vector<std::string> answers = Run(script);
        ASSERT_EQ(answers.size(), 2u);
        if (*c.away) {
            EXPECT_EQ(answers[1], c.away);
        } else {
            EXPECT_EQ(answers[1].rfind("\"CACHE:\\\\", 0), 0u) << answers[1];
            EXPECT_NE(answers[1].find("\\\\image\\\\"), std::string::npos) << answers[1];
        }
        EXPECT_TRUE(answers[0] == "memory error" || answers[0] == answers[1]) << answers[0];
    }
}

// A store that cannot be made at the ceiling is the memory error, as a
// value the stores cannot take is: handle 0 let the page's set and save go
// on as if kept, and the page went on believing its list saved. The
// application's 64 MB are taken by open files first, then by texts; no
// file is written. Away from the ceiling the same calls make and save the
// store.
TEST_F(CeilingAnswers, AStoreThatCannotBeMadeRaisesAndWritesNoFile) {
    options_.scriptMemoryMb = 64;
    const std::vector<std::string> answers = Run(R"LUA(
function Make()
  local files = {}
  -- Until an open is refused, or the table of them cannot grow.
  pcall(function()
    for i = 1, 100000 do
      local f = io.open("MODULE:\\open.txt", "w")
      if not f then break end
      files[i] = f
    end
  end)
  -- Room for the fill's own spare text, which tops the ceiling up.
  for i = #files, #files - 3, -1 do
    files[i]:close()
    files[i] = nil
  end
  keep = files
end
function At()
  local s = registerCreate("notes")
  registerSetString(s, "first", "buy milk")
  registerSave(s, "MODULE:\\notes.xml")
  return s
end
function Then()
  local f = io.open("MODULE:\\notes.xml")
  if f then f:close() end
  local s = At()
  local back = registerCreate("notes back")
  registerLoad(back, "MODULE:\\notes.xml")
  return f ~= nil, registerGetString(back, "first")
end
)LUA");
    EXPECT_EQ(answers, (std::vector<std::string>{"memory error", "false, \"buy milk\""}));
}

// A setter whose value cannot be kept at the ceiling raises the memory
// error, and what it would have changed stays as it was: a store's key keeps
// its value (a new key stays missing), a timer is not set, a callback is
// not registered, an image keeps its picture's address; a number the store
// cannot turn into text is no empty text either. One that needs
// nothing new (a number under a key that has a record) is done. Away from
// the ceiling the same call stores, or sets.
TEST_F(CeilingAnswers, ACallThatCannotKeepWhatItIsGivenRaisesAndChangesNothing) {
    struct Case {
        const char* name;
        const char* script;
        const char* atCeiling;
        const char* away;
    };
    // Every case's Make makes the store "s" with a text, a number and a
    // table under keys of their own, and a text of 512 KB held through the
    // fill.
    const std::string make = R"LUA(
old = {k = "v"}
new = {a = string.rep("t", 4096), b = {1, 2, 3}}
function Make()
  big = string.rep("b", 524288)
  local s = registerCreate("s")
  registerSetString(s, "text", "kept")
  registerSetNumber(s, "number", 7)
  registerSetTable(s, "table", "old")
  return s
end
)LUA";
    const Case cases[] = {
        {"a text under a key that has one", R"LUA(
function At(s) return registerSetString(s, "text", big) end
function Then(s) return registerGetString(s, "text"):sub(1, 4) end
)LUA",
         "memory error", "\"kept\""},
        {"a text under a new key", R"LUA(
function At(s) return registerSetString(s, "fresh", big) end
function Then(s) return #registerGetString(s, "fresh") end
)LUA",
         "memory error", "0"},
        {"a number under a new key", R"LUA(
function At(s) return registerSetNumber(s, "fresh", 5) end
function Then(s) return registerGetNumber(s, "fresh") end
)LUA",
         "memory error", "0"},
        {"an integer under a new key", R"LUA(
function At(s) return registerSetInteger(s, "fresh", 5) end
function Then(s) return registerGetInteger(s, "fresh") end
)LUA",
         "memory error", "0"},
        {"a table under a new key", R"LUA(
function At(s) return registerSetTable(s, "fresh", "new") end
function Then(s) return type(registerGetTable(s, "fresh")) end
)LUA",
         "memory error", "\"nil\""},
        {"a table under a key that has one", R"LUA(
function At(s) return registerSetTable(s, "table", "new") end
function Then(s) return registerGetTable(s, "table").k end
)LUA",
         "memory error", "\"v\""},
        // The record is there: nothing is made, and the number is stored.
        {"a number under a key that has one", R"LUA(
function At(s) return registerSetNumber(s, "number", 5) end
function Then(s) return registerGetNumber(s, "number") == 5 end
)LUA",
         "nothing", "true"},
        {"an integer under a key that has a text", R"LUA(
function At(s) return registerSetInteger(s, "text", 5) end
function Then(s) return registerGetInteger(s, "text") == 5 end
)LUA",
         "nothing", "true"},
        // A number read as text is kept as its text from then on: a text
        // that cannot be made is no empty text, and the number stays.
        {"a number read as its text", R"LUA(
function At(s) return registerGetString(s, "number") end
function Then(s) return registerGetString(s, "number") end
)LUA",
         "memory error", "\"7.000000\""},
        // A page whose answer has nowhere to go would wait for it for ever:
        // a callback not registered, a search not begun.
        {"a service call with a callback", R"LUA(
function At() return LuaToJavaExec("nosuch", "ask", "", 0, "Answered") end
function Then() return type(At()) end
)LUA",
         "memory error", "\"string\""},
        {"a file search", R"LUA(
function At() return FileExplore("MODULE:\\", "txt", "Found") end
function Then() FileExplore("MODULE:\\", "txt", "Found") CancelFileExplore() return "begun" end
)LUA",
         "memory error", "\"begun\""},
        // A page that believes a timer set would wait for it for ever.
        {"a timer", R"LUA(
function At() return SetTimer(5, 100000, "Later" .. string.rep("n", 100)) end
function Then() SetTimer(5, 100000, "Later") return "set" end
)LUA",
         "memory error", "\"set\""},
        // The image keeps the picture it had; away from the ceiling the same
        // call sets the new one.
        {"an image's picture", R"LUA(
function Make()
  local e = CreateSprite("image", GetCurScene())
  SetSpriteImageUrl(e, "ORBITA:\\framework\\old.png")
  return e
end
function At(e) return SetSpriteImageUrl(e, "ORBITA:\\framework\\new.png") end
function Then(e)
  local kept = GetSpriteProperty(e, "src")
  SetSpriteImageUrl(e, "ORBITA:\\framework\\new.png")
  return kept, GetSpriteProperty(e, "src")
end
)LUA",
         "memory error",
         "\"ORBITA:\\\\framework\\\\old.png\", \"ORBITA:\\\\framework\\\\new.png\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(make + c.script), (std::vector<std::string>{c.atCeiling, c.away}));
    }
}

}  // namespace
