// The status indicator: levels rounded to steps, the charging animation,
// polling over time with the fake clock, the clock text, pictures that wait
// for their files, and the strip drawn on both devices.
#include "sprites_ext/status_indicator/sprite_signal_and_battery.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/core/engine_state.h"
#include "platform/port/objc_bridge.h"
#include "sprites_ext/special_fixture.h"
#include "support/image_env.h"
#include "support/time_zone.h"

namespace {

using specialtest::SpecialFixture;
using testsupport::ImageEnv;

// The values the installed bridge getters return; each test sets them to drive the indicator.
struct Device {
    int signal = 0;
    int charging = 0;
    int battery = 0;
};
Device g_device;

class StatusTest : public SpecialFixture {
protected:
    // Saves the current bridge and installs a copy whose three getters read g_device. It then
    // zeroes g_device and starts the fake clock at a known instant. TearDown reinstalls the saved
    // bridge, so later tests see the original getters.
    void SetUp() override {
        SpecialFixture::SetUp();
        previous = ObjC();
        ObjCBridge bridge = previous;
        bridge.GetSignalLevel = [] { return g_device.signal; };
        bridge.GetBatteryState = [] { return g_device.charging; };
        bridge.GetBatteryLevel = [] { return g_device.battery; };
        ObjC_Install(bridge);
        g_device = Device{};
        // 2026-12-10 21:49:17 UTC.
        page.env.clock.set(testsupport::FakeClock::kDefaultStartUs);
    }
    void TearDown() override {
        ObjC_Install(previous);
        SpecialFixture::TearDown();
    }
    CSpriteSignalAndBattery* Make(const testsupport::ElementAttributes& attributes) {
        return static_cast<CSpriteSignalAndBattery*>(
            Add(CSpriteSignalAndBattery::Create, attributes));
    }
    // Clears the dirty rectangle and the paint flags, so Dirty() afterwards sees only requests
    // made after this call.
    void ClearDirty() {
        page.env.state.m_dirtyRect = CanvasRect{};
        page.env.state.m_paintFlags = 0;
    }
    bool Dirty() const { return (page.env.state.m_paintFlags & kPaintDirty) != 0; }
    // Narrows each UTF-16 unit to a char, which keeps digits and colons intact.
    std::string Time(const CSpriteSignalAndBattery* s) const {
        std::string out;
        for (const WChar* c = s->GetTimeText(); *c; ++c) out += static_cast<char>(*c);
        return out;
    }

    // Fixes the zone to UTC, so the local-time clock text matches the fixed start instant on any
    // host.
    testsupport::ScopedTimeZone zone{"UTC0"};
    ObjCBridge previous;
};

TEST_F(StatusTest, LevelsRoundToTheNearestStep) {
    CSpriteSignalAndBattery* s = Make({});
    struct Case {
        int level;
        int64_t shown;
    };
    // The expected values fit a bias of half a step plus one with the default four steps of 25, a
    // bias of 13. So 11 + 13 = 24 gives 0, 12 + 13 = 25 gives 25, and 37 + 13 = 50 gives 50.
    // Out-of-range levels end at 0 and 100.
    const Case cases[] = {{0, 0},   {11, 0},  {12, 25}, {36, 25},   {37, 50},  {61, 50},
                          {62, 75}, {86, 75}, {87, 100}, {100, 100}, {-40, 0}, {250, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        g_device.signal = c.level;
        g_device.battery = c.level;
        s->UpdateLevels();
        EXPECT_EQ(s->m_signalShown, c.shown);
        EXPECT_EQ(s->m_batteryShown, c.shown);
    }
    // Ten steps from "a".
    s->SetProperty("number-degree", "a", 0);
    // The step count is read as hexadecimal: "a" gives 10, and "10" gives 16 below.
    EXPECT_EQ(s->m_steps, 10);
    g_device.battery = 43;
    s->UpdateLevels();
    EXPECT_EQ(s->m_batteryShown, 40);
    // With 10 steps of 10 the bias is 5 + 1 = 6, so 43 + 6 = 49 shows 40 and 44 + 6 = 50 shows 50.
    g_device.battery = 44;  // the bias of half a step plus one rounds up
    s->UpdateLevels();
    EXPECT_EQ(s->m_batteryShown, 50);
    s->SetProperty("number-degree", "10", 0);
    EXPECT_EQ(s->m_steps, 16);
}

TEST_F(StatusTest, ChangesAreReportedOnlyWhenAShownLevelMoves) {
    CSpriteSignalAndBattery* s = Make({});
    g_device.signal = 80;
    g_device.battery = 50;
    // UpdateLevels returns 1 only when a shown value moves. The first call moves both, while the
    // repeat and a battery of 55 (still 50 after rounding) return 0.
    EXPECT_EQ(s->UpdateLevels(), 1);
    EXPECT_EQ(s->UpdateLevels(), 0);
    g_device.battery = 55;  // still 50 on the bar
    EXPECT_EQ(s->UpdateLevels(), 0);
    g_device.signal = 100;
    EXPECT_EQ(s->UpdateLevels(), 1);
}

TEST_F(StatusTest, ChargingStepsTheBarUpAndStartsAgainAfterFull) {
    CSpriteSignalAndBattery* s = Make({});
    g_device.charging = 1;
    g_device.battery = 90;
    std::string shown;
    // While charging, each poll advances the battery bar one step from its shown value, ignoring
    // the level of 90. It wraps from 100 back to 0, and every call reports a change.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s->UpdateLevels(), 1);
        shown += std::to_string(s->m_batteryShown) + " ";
    }
    EXPECT_EQ(shown, "25 50 75 100 0 25 ");
}

TEST_F(StatusTest, StepCountZeroShowsNothingYetStillRepaintsWhileCharging) {
    CSpriteSignalAndBattery* s = Make({{"number-degree", "0"}});
    g_device.signal = 100;
    g_device.battery = 100;
    // With zero steps both shown values stay 0 and no change is reported. Charging still returns
    // 1, so the page repaints.
    EXPECT_EQ(s->UpdateLevels(), 0);
    EXPECT_EQ(s->m_signalShown, 0);
    EXPECT_EQ(s->m_batteryShown, 0);
    g_device.charging = 1;
    EXPECT_EQ(s->UpdateLevels(), 1);
    EXPECT_EQ(s->m_batteryShown, 0);
    // A negative count counts as none.
    s->SetProperty("number-degree", "-4", 0);
    EXPECT_EQ(s->m_steps, 0);
}

TEST_F(StatusTest, TicksPollAtMostEveryTwoSecondsAndRepaintOnChange) {
    CSpriteSignalAndBattery* s = Make({{"rect", "0,0,60,20"}});
    EXPECT_EQ(Time(s), "");
    ClearDirty();
    // Tick takes elapsed milliseconds. The clock starts at 21:49:17, so the first poll shows 21:49
    // and marks the page dirty.
    page.Tick(0);  // the first tick always polls
    EXPECT_EQ(Time(s), "21:49");
    EXPECT_TRUE(Dirty());

    ClearDirty();
    g_device.signal = 100;
    page.Tick(1000);  // 1 s later: no poll
    EXPECT_EQ(s->m_signalShown, 0);
    EXPECT_FALSE(Dirty());
    // The second 1000 ms makes two seconds since the last poll, so this tick polls and sees the
    // signal of 100.
    page.Tick(1000);  // 2 s: a poll that sees the signal
    EXPECT_EQ(s->m_signalShown, 100);
    EXPECT_TRUE(Dirty());

    ClearDirty();
    // 21:49:19 plus 5 s is 21:49:24: the same minute and the same levels, so no repaint. The next
    // 40 s reach 21:50:04, a new minute.
    page.Tick(5000);  // 21:49:24, nothing changed
    EXPECT_FALSE(Dirty());
    page.Tick(40000);  // 21:50:04
    EXPECT_EQ(Time(s), "21:50");
    EXPECT_TRUE(Dirty());

    // The clock set back an hour polls at the next tick.
    ClearDirty();
    // Moving the clock back an hour puts the present before the last poll, and the next tick polls
    // at once even with 0 ms elapsed.
    page.env.clock.advance(-3600 * 1000);
    page.Tick(0);
    EXPECT_EQ(Time(s), "20:50");
    EXPECT_TRUE(Dirty());
}

TEST_F(StatusTest, ClockTextHasTwoDigitsEach) {
    CSpriteSignalAndBattery* s = Make({});
    // 2026-12-10 07:05:00 UTC.
    EXPECT_EQ(s->UpdateTime(1796886300), 1);
    EXPECT_EQ(Time(s), "07:05");
    // Thirty seconds later is the same minute, so no change is reported, yet m_lastUpdate still
    // moves to the new time.
    EXPECT_EQ(s->UpdateTime(1796886330), 0);
    EXPECT_EQ(s->m_lastUpdate, 1796886330);
}

TEST_F(StatusTest, APictureWaitsForItsFileAndAnEmptyReferenceIsRefused) {
    page.env.Put(u"MODULE:\\app\\bat.png", ImageEnv::SolidPng(10, 6, 0xFF00FF00));
    CSpriteSignalAndBattery* s = Make({{"image-battery", "file://bat.png"}});
    // Setting an image attribute only queues the request in pending; Draw resolves it.
    ASSERT_NE(s->m_batteryImage.pending, nullptr);
    Draw();
    // The first picture is taken at once.
    ASSERT_NE(s->m_batteryImage.current, nullptr);
    EXPECT_EQ(s->m_batteryImage.pending, nullptr);
    EXPECT_EQ(SoftAt(2, 2), 0xFF00FF00u);

    // An empty reference is refused and queues nothing, so the current picture stays.
    EXPECT_FALSE(s->SetProperty("image-battery", "", 0));
    EXPECT_EQ(s->m_batteryImage.pending, nullptr);

    EXPECT_TRUE(s->SetProperty("image-battery", "file://later.png", 0));
    Draw();
    // Its file is not there yet: the old picture stays shown.
    EXPECT_NE(s->m_batteryImage.pending, nullptr);
    EXPECT_EQ(SoftAt(2, 2), 0xFF00FF00u);
    page.env.Put(u"MODULE:\\app\\later.png", ImageEnv::SolidPng(10, 6, 0xFFFF0000));
    Draw();
    EXPECT_EQ(s->m_batteryImage.pending, nullptr);
    EXPECT_EQ(SoftAt(2, 2), 0xFFFF0000u);
}

TEST_F(StatusTest, StripDrawsIconsBarsAndClock) {
    page.env.Put(u"MODULE:\\app\\bat.png", ImageEnv::SolidPng(10, 6, 0xFF20C020));
    page.env.Put(u"MODULE:\\app\\sig.png", ImageEnv::SolidPng(8, 8, 0xFF2060E0));
    page.env.Put(u"MODULE:\\app\\deg.png", ImageEnv::PatternPng(20, 4));
    CSpriteSignalAndBattery* s = Make({{"rect", "0,0,64,48"},
                                       {"image-battery", "file://bat.png"},
                                       {"image-signal", "file://sig.png"},
                                       {"image-degree", "file://deg.png"},
                                       {"position-battery", "2,2"},
                                       {"size-battery", "10,6"},
                                       {"position-signal", "2,12"},
                                       {"size-signal", "16,8"},
                                       {"size-degree", "0,4"},
                                       {"position-time", "4,24"}});
    g_device.signal = 50;
    g_device.battery = 100;
    // One tick polls the levels: battery 100 and signal 50.
    page.Tick(0);
    EXPECT_EQ(s->m_batteryShown, 100);
    EXPECT_EQ(s->m_signalShown, 50);
    Draw();
    // A size equal to the picture's draws it unscaled; the bar follows it.
    EXPECT_EQ(SoftAt(2, 2), 0xFF20C020u);
    EXPECT_NE(SoftAt(12, 3), 0xFF404040u);
    EXPECT_NE(SoftAt(31, 3), 0xFF404040u);
    // Half the bar after the stretched signal icon.
    EXPECT_NE(SoftAt(18, 13), 0xFF404040u);
    EXPECT_EQ(SoftAt(29, 13), 0xFF404040u);
    EXPECT_TRUE(Matches("status_strip"));
}

TEST_F(StatusTest, CloneCopiesSettingsAndPathsButHoldsNoPicture) {
    page.env.Put(u"MODULE:\\app\\bat.png", ImageEnv::SolidPng(10, 6, 0xFF00FF00));
    CSpriteSignalAndBattery* s = Make({{"image-battery", "file://bat.png"},
                                       {"number-degree", "5"},
                                       {"position-time", "3,4"}});
    Draw();
    page.Tick(0);
    // The clone copies the step count, the time position and the clock text. It holds its own
    // picture object rather than the original's, and its observer has no pixmap.
    CBaseSprite* copy = s->Clone();
    auto* c = static_cast<CSpriteSignalAndBattery*>(copy);
    EXPECT_EQ(c->m_steps, 5);
    EXPECT_EQ(c->m_timePos[1], 4);
    EXPECT_EQ(Time(c), "21:49");
    ASSERT_NE(c->m_batteryImage.current, nullptr);
    EXPECT_NE(c->m_batteryImage.current, s->m_batteryImage.current);
    EXPECT_EQ(c->m_batteryImage.observer.pixmap, nullptr);
    EXPECT_STREQ(copy->GetTagName(), "battery-signal");
    // The copy's flags are visible and active only.
    EXPECT_EQ(copy->m_flags, kSpriteFlagVisible | kSpriteFlagActive);
    delete copy;
}

}  // namespace
