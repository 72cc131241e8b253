// Text input through the whole headless launcher and the real engine: a
// script taps an edit box, types, composes and commits, presses return,
// raises a keyboard and taps outside an open input; the page's Lua
// handlers count what they hear and the shots match references. Each
// change of a composition is reported as it is made.
#include <gtest/gtest.h>

#include <string>

#include "shell/headless/headless_runner.h"
#include "support/image_compare.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

const char kPage[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <header>
    <script><![CDATA[
changes = 0
local function say(name, text)
  SetSpriteLabelText(FindChildSprite(GetCurScene(), name), text)
end
function Box_OnChanged(box, length)
  changes = changes + 1
  say("count", changes .. " changes, " .. length .. " units")
  return 1
end
function Box_OnKeyboard(box, height)
  say("keyboard", "keyboard " .. height)
  return 1
end
function Tap_OnSelect(button)
  say("keyboard", "tapped")
  return 1
end
]]></script>
  </header>
  <body name="page" rect="0,0,160,120" resolution="160,120">
    <edit name="box" rect="8,8,144,24" color="#FFFFFF" font-size="16"
          OnTextChanged="Box_OnChanged" OnKeyboardSizeChanged="Box_OnKeyboard"/>
    <label name="count" rect="8,40,144,18" color="#FFFF00" font-size="12" text="none"/>
    <label name="keyboard" rect="8,60,144,18" color="#00FFFF" font-size="12" text="-"/>
    <button name="tap" rect="8,84,144,30" color="#FFFFFF" font-size="12" text="outside"
            OnSelect="Tap_OnSelect"/>
  </body>
</root>
)";

class TextInputRunTest : public ::testing::Test {
protected:
    void ExpectShot(const std::string& name) {
        testsupport::RgbaImage image;
        std::string error;
        ASSERT_TRUE(testsupport::LoadPngRgba(dir_.file("shots/" + name + ".png"), &image, &error))
            << error;
        EXPECT_TRUE(testsupport::MatchesReference("shell/text_input_" + name + ".png",
                                                  image.pixels.data(), image.width, image.height,
                                                  image.width * 4, 0));
    }

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 160, 120);
};

}  // namespace

TEST_F(TextInputRunTest, TypingComposingAndReturnReachThePage) {
    options_.bundle = testsupport::MakeBundle(dir_, {{"vivozi.xml", kPage}});
    dir_.write("script.txt",
               "tick 5\n"
               "down 40 20\ntick 1\nup 40 20\ntick 2\n"
               "keyboard 200\ntick 1\n"
               "text \"abc\"\ntick 2\nshot before.png\n"
               "compose \"zh\"\ncompose \"zhong\"\ntick 2\nshot composing.png\n"
               "text \"\xE4\xB8\xAD\xE6\x96\x87\"\ntick 2\nshot typed.png\n"
               "key return\ntick 3\nshot ended.png\n"
               "down 40 20\ntick 1\nup 40 20\ntick 2\n"
               "key backspace\ntick 1\n"
               "down 40 100\ntick 1\nup 40 100\ntick 3\nshot tapped.png\n");
    options_.script = dir_.file("script.txt");
    HeadlessReport report;
    std::string error;
    ASSERT_EQ(Headless_Run(options_, &report, &error), 0) << error;
    ExpectShot("composing");
    // An uncommitted composition is a change of the text like any: the page
    // shows it and counts its changes.
    {
        testsupport::RgbaImage before, composing;
        std::string error;
        ASSERT_TRUE(testsupport::LoadPngRgba(dir_.file("shots/before.png"), &before, &error));
        ASSERT_TRUE(testsupport::LoadPngRgba(dir_.file("shots/composing.png"), &composing, &error));
        EXPECT_FALSE(testsupport::ImagesMatch(before.pixels.data(), before.width * 4,
                                              composing.pixels.data(), composing.width * 4,
                                              before.width, before.height, 0));
    }
    ExpectShot("typed");
    ExpectShot("ended");
    ExpectShot("tapped");
}
