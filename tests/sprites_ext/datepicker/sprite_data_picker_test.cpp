// The date picker: its calendar's default size, where the popup opens
// (below, above near the bottom, at the top edge without room, its offset
// scaled like its size), taps outside and on a day, reopening on the
// text's month, a long pattern cut to the text's 64 units, and the open
// popup drawn on both devices.
#include <gtest/gtest.h>

#include <string>

#include "platform/port/objc_bridge.h"
#include "platform/time/clock.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/calendar/sprite_calendar.h"
#include "sprites_ext/datepicker/sprite_data_picker.h"
#include "sprites_ext/page_canvas_fixture.h"

namespace {

using pagertest::PageCanvasFixture;

int g_screenHeight = 480;
int ScreenHeight() {
    return g_screenHeight;
}

class DataPickerTest : public PageCanvasFixture {
protected:
    DataPickerTest() : PageCanvasFixture(200, 240) {}

    void SetUp() override {
        PageCanvasFixture::SetUp();
        previous_ = ObjC();
        ObjCBridge bridge = ObjC();
        bridge.GetScreenHeight = ScreenHeight;
        ObjC_Install(bridge);
        g_screenHeight = 480;
    }
    void TearDown() override {
        ObjC_Install(previous_);
        Sprite_ResetScale();
        PageCanvasFixture::TearDown();
    }

    CSpriteDataPicker* Picker(const std::string& rect, const char* calendarRc = nullptr,
                              const char* style = "yyyy-mm-dd") {
        rect_ = rect;
        testsupport::ElementAttributes attributes = {
            {"rect", rect_.c_str()},       {"font-size", "16"},
            {"date", "2015-1-10"},         {"style", style},
            {"color", "#104080"},          {"calendar-color", "#202020"},
            {"weekend-color", "#C03030"},  {"display-rc", "4,0,112,30"},
            {"OnSelectChanged", "Changed"}};
        if (calendarRc) attributes.push_back({"calendar-rc", calendarRc});
        auto* picker = Make<CSpriteDataPicker>(attributes);
        testsupport::ElementPage::Finish(picker);
        return picker;
    }
    void Tap(int64_t x, int64_t y) {
        Down(x, y);
        Up(x, y);
    }
    static std::u16string Text(const CSpriteDataPicker* p) { return p->GetSelDate(); }

private:
    ObjCBridge previous_{};
    std::string rect_;
};

TEST_F(DataPickerTest, WithoutARectangleTheCalendarIsTenFontSizesSquare) {
    CSpriteDataPicker* picker = Picker("10,20,120,30");
    const CSpriteCalendar* calendar = picker->GetCalendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(picker->m_calendarRect[2], 160);
    EXPECT_EQ(picker->m_calendarRect[3], 160);
    EXPECT_EQ(calendar->m_designRect.x, 0);
    EXPECT_EQ(calendar->m_designRect.y, 0);
    EXPECT_EQ(calendar->m_designRect.w, 160);
    EXPECT_EQ(calendar->m_designRect.h, 160);
    EXPECT_FALSE(calendar->m_flags & kSpriteFlagVisible);
    // Its parent link names the picker; it is not among the children.
    EXPECT_EQ(calendar->m_parent, picker);
    EXPECT_EQ(picker->GetChildCount(), 0);
    EXPECT_EQ(Text(picker), u"2015-1-10");
}

TEST_F(DataPickerTest, ThePopupOpensBelowAboveOrAtTheTopEdge) {
    struct Case {
        const char* rect;
        const char* calendarRc;
        int64_t y;  // of the calendar, in the picker's coordinates
    };
    const Case cases[] = {
        {"10,20,120,30", nullptr, 30},           // below
        {"10,400,120,30", nullptr, -160},        // no room below: above
        {"10,100,120,30", "0,0,200,400", -100},  // no room either way: the top edge
        {"10,20,120,30", "6,8,100,100", 38},     // the offset below the picker
        {"10,400,120,30", "6,8,100,100", -108},  // and above it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect);
        CSpriteDataPicker* picker = Picker(c.rect, c.calendarRc);
        const CanvasRect pickerRect = picker->m_rect;
        Tap(pickerRect.x + 5, pickerRect.y + 5);
        ASSERT_EQ(picker->m_popupOpen, 1);
        EXPECT_EQ(picker->GetCalendar()->m_rect.y, c.y);
        EXPECT_EQ(page.root()->m_popupOwner, picker);
        EXPECT_TRUE(picker->GetCalendar()->m_flags & kSpriteFlagVisible);
        picker->ShowPopup(0);
        EXPECT_EQ(page.root()->m_popupOwner, nullptr);
        page.root()->RemoveChild(picker);
        delete picker;
    }
}

TEST_F(DataPickerTest, ThePopupOffsetIsScaledLikeItsSize) {
    Sprite_SetPageScaling(1);
    Sprite_SetScale(2.0f);
    CSpriteDataPicker* picker = Picker("5,10,60,15", "3,4,50,50");
    ASSERT_EQ(picker->m_rect.y, 20);
    ASSERT_EQ(picker->m_rect.h, 30);
    EXPECT_EQ(picker->GetCalendar()->m_rect.w, 100);
    picker->ShowPopup(1);
    EXPECT_EQ(picker->GetCalendar()->m_rect.x, 6);
    EXPECT_EQ(picker->GetCalendar()->m_rect.y, 30 + 8);
}

TEST_F(DataPickerTest, ATapOutsideClosesThePopupAndKeepsTheDate) {
    CSpriteDataPicker* picker = Picker("10,20,120,30");
    Tap(15, 25);
    ASSERT_EQ(picker->m_popupOpen, 1);
    Tap(280, 400);
    EXPECT_EQ(picker->m_popupOpen, 0);
    EXPECT_EQ(page.root()->m_popupOwner, nullptr);
    EXPECT_EQ(Text(picker), u"2015-1-10");
    EXPECT_EQ(Calls("Changed"), 0);
    // Tapping the picker itself again closes it too.
    Tap(15, 25);
    ASSERT_EQ(picker->m_popupOpen, 1);
    Tap(15, 25);
    EXPECT_EQ(picker->m_popupOpen, 0);
}

TEST_F(DataPickerTest, ATappedDayClosesThePopupAndIsReportedOnce) {
    CSpriteDataPicker* picker = Picker("10,20,120,30");
    Tap(15, 25);
    ASSERT_EQ(picker->m_popupOpen, 1);
    // The calendar at page (10, 50), 160 square: cells of 22 x 19 under a
    // band of 22. January 2015 begins in column 4: the 14th is at (3, 3).
    Tap(10 + 3 * 22 + 11, 50 + 22 + 3 * 19 + 9);
    EXPECT_EQ(picker->m_popupOpen, 0);
    EXPECT_EQ(Text(picker), u"2015-1-14");
    EXPECT_EQ(Calls("Changed"), 1);
    const testsupport::ScriptCall* call = LastCall("Changed");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->element, picker);
    // Nothing keeps the pointer afterwards.
    EXPECT_EQ(page.root()->m_capturedChild, nullptr);
}

TEST_F(DataPickerTest, ReopeningShowsTheMonthOfTheText) {
    CSpriteDataPicker* picker = Picker("10,20,120,30");
    CSpriteCalendar* calendar = picker->GetCalendar();
    Tap(15, 25);
    // Browse to the next month with the right arrow, and close.
    Tap(10 + 160 - 8, 50 + 8);
    EXPECT_EQ(calendar->m_animation, kCalendarAnimNext);
    for (int i = 0; i < 10 && calendar->m_animation != kCalendarAnimNone; ++i) {
        Later(CSpriteCalendar::kStepMs);
        page.root()->OnTick(Sys_GetTickMs());
        Draw();
    }
    EXPECT_EQ(calendar->m_month, 2);
    calendar->m_view = kCalendarViewMonth;
    Tap(280, 400);
    ASSERT_EQ(picker->m_popupOpen, 0);
    Tap(15, 25);
    ASSERT_EQ(picker->m_popupOpen, 1);
    EXPECT_EQ(calendar->m_month, 1);
    EXPECT_EQ(calendar->m_view, kCalendarViewDay);
}

TEST_F(DataPickerTest, ALongPatternIsCutToTheText) {
    const std::string style = std::string(100, '-') + "yyyy";
    CSpriteDataPicker* picker = Picker("10,20,120,30", nullptr, style.c_str());
    const std::u16string text = Text(picker);
    EXPECT_EQ(text.size(), 63u);
    EXPECT_EQ(text, std::u16string(63, u'-'));
}

TEST_F(DataPickerTest, TheNamedChildBecomesTheCalendarsBackgroundAndCopiesWithIt) {
    auto* picker = Make<CSpriteDataPicker>({{"rect", "10,20,120,30"},
                                            {"font-size", "16"},
                                            {"date", "2015-1-10"},
                                            {"calendar-bg", "bg"}});
    pagertest::CFillSprite* background = AddFill(0xFF30A030, "0,0,160,160", picker);
    background->SetProperty("name", "bg", 0);
    testsupport::ElementPage::Finish(picker);
    CSpriteCalendar* calendar = picker->GetCalendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(background->m_parent, calendar);
    EXPECT_EQ(picker->GetChildCount(), 0);

    // Drawn under the grid: the empty sixth week of January 2015 (the
    // calendar at page (10, 50), rows of 19 under a band of 22) shows it.
    Tap(15, 25);
    ASSERT_EQ(picker->m_popupOpen, 1);
    Draw();
    EXPECT_EQ(SoftAt(10 + 11, 50 + 22 + 6 * 19 + 9), 0xFF30A030u);
    EXPECT_EQ(SoftAt(5, 200), 0xFFFFFFFFu);  // outside the popup
    picker->ShowPopup(0);

    // A copy owns a calendar of its own, with the background, outside its
    // child list.
    CBaseSprite* copy = CBaseSprite::CloneTree(picker, nullptr);
    ASSERT_NE(copy, nullptr);
    auto* copied = static_cast<CSpriteDataPicker*>(copy);
    CSpriteCalendar* copiedCalendar = copied->GetCalendar();
    ASSERT_NE(copiedCalendar, nullptr);
    EXPECT_NE(copiedCalendar, calendar);
    EXPECT_EQ(copiedCalendar->m_parent, copied);
    EXPECT_EQ(copiedCalendar->m_ownerPicker, copied);
    EXPECT_EQ(copied->GetChildCount(), 0);
    EXPECT_EQ(copiedCalendar->GetChildCount(), 1);
    EXPECT_EQ(Text(copied), u"2015年1月10日");
    delete copy;
    EXPECT_EQ(background->m_parent, calendar);
}

TEST_F(DataPickerTest, KeysAreSwallowed) {
    CSpriteDataPicker* picker = Picker("10,20,120,30");
    EXPECT_EQ(picker->OnKeyDown(3), 1);
    EXPECT_EQ(picker->OnKeyUp(3), 1);
    EXPECT_EQ(picker->m_popupOpen, 0);
}

TEST_F(DataPickerTest, TheOpenPopupIsDrawnOverThePage) {
    CSpriteDataPicker* picker = Picker("10,20,120,30");
    Tap(15, 25);
    ASSERT_EQ(picker->m_popupOpen, 1);
    Draw(0xFFE8E8E8);
    EXPECT_TRUE(Matches("datepicker_open", 0, 8));
}

}  // namespace
