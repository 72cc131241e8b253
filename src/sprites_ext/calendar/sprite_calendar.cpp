// The calendar: life cycle, attributes, the date and its texts, the start
// and end of slides and zooms, and the tick that steps them.
#include "sprites_ext/calendar/sprite_calendar.h"

#include "platform/base/mem.h"
#include "platform/time/clock.h"
#include "platform/time/date_record.h"
#include "sprites_ext/calendar/calendar_date.h"
#include "sprites_ext/calendar/calendar_layout.h"

// Registers the class under its tag. "date" and "data" share one setter, so either name sets the
// date text.
SPRITE_CLASS_DEFINE(CSpriteCalendar, CBaseSprite, "calendar")

const SpritePropertyEntry CSpriteCalendar::kPropertyTable[] = {
    {"style", kSpriteKindWText, SpriteAccessor(&CSpriteCalendar::SetProperty_Style), 0},
    {"date", kSpriteKindWText, SpriteAccessor(&CSpriteCalendar::SetProperty_Date), 0},
    {"data", kSpriteKindWText, SpriteAccessor(&CSpriteCalendar::SetProperty_Date), 0},
    {"sunday", kSpriteKindBool, SpriteAccessor(&CSpriteCalendar::SetProperty_Sunday), 0},
    {"color", kSpriteKindColor, SpriteAccessor(&CSpriteCalendar::SetProperty_Color), 0},
    {"weekend-color", kSpriteKindColor, SpriteAccessor(&CSpriteCalendar::SetProperty_WeekendColor),
     0},
    {"OnSelectChanged", kSpriteKindText,
     SpriteAccessor(&CSpriteCalendar::SetProperty_OnSelectChanged), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

namespace {

// Lets the copy constructor keep a null text null instead of duplicating it.
WChar* DupOrNull(const WChar* text) {
    return text ? WStr_Dup(text) : nullptr;
}

// A text attribute: an empty text clears it. The old text goes only once the
// copy is made: false, the field as it was, when the copy was refused.
bool ReplaceText(WChar** field, const WChar* text, int64_t length) {
    // A negative length copies up to the terminator, and any other length copies that many units.
    // A null text, an empty text or a length of 0 leaves the copy null, which clears the field.
    WChar* copy = nullptr;
    if (text && length != 0 && text[0]) {
        copy = length < 0 ? WStr_Dup(text) : WStr_NDup(text, length);
        if (!copy) return false;
    }
    Mem_Free(*field);
    *field = copy;
    return true;
}

// Only the top is clamped; a negative step may go below 1600, and AdjacentPage lifts it back.
int64_t AddYears(int64_t year, int64_t years) {
    const int64_t next = year + years;
    return next > kCalendarMaxYear ? kCalendarMaxYear : next;
}

}  // namespace

// The other fields keep their in-class defaults. The month stays 0, so OnDraw draws nothing until
// PropertySettingFinished sets a date.
CSpriteCalendar::CSpriteCalendar(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
}

// Each owned text gets its own copy, so each calendar's destructor frees only its own.
CSpriteCalendar::CSpriteCalendar(const CSpriteCalendar& source)
    : CBaseSprite(source),
      // The copy shows the same date: a calendar without a month has
      // nothing to draw or hit.
      m_year(source.m_year),
      m_month(source.m_month),
      m_day(source.m_day),
      m_view(source.m_view),
      m_sundayFirst(source.m_sundayFirst),
      m_textColor(source.m_textColor),
      m_weekendColor(source.m_weekendColor),
      m_dateText(DupOrNull(source.m_dateText)),
      m_pattern(DupOrNull(source.m_pattern)) {}

CSpriteCalendar::~CSpriteCalendar() {
    Mem_Free(m_dateText);
    Mem_Free(m_pattern);
}

int CSpriteCalendar::GetHandlerCount() {
    return kCalendarHandlerCount;
}

// ---- Attributes ----

int CSpriteCalendar::SetProperty_Style(const WChar* text, int apply, int64_t length) {
    // A refused copy returns 0 and keeps the old pattern. The pattern drives both parsing and
    // formatting, and a redraw is asked for only when apply is set.
    if (!ReplaceText(&m_pattern, text, length)) return 0;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteCalendar::SetProperty_Date(const WChar* text, int, int64_t length) {
    // The text is only stored here. PropertySettingFinished parses it once all attributes are in,
    // so a "style" given after "date" still applies.
    return ReplaceText(&m_dateText, text, length) ? 1 : 0;
}

int CSpriteCalendar::SetProperty_Sunday(int64_t value, int apply) {
    // Any nonzero value means Sunday first.
    m_sundayFirst = value ? 1 : 0;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteCalendar::SetProperty_Color(int64_t value, int apply) {
    m_textColor = static_cast<uint32_t>(value);
    if (apply) {
        // An unset weekend colour takes the text colour on an applied change. From then on it is a
        // value of its own, and later text colours no longer reach it.
        if (m_weekendColor == kUnsetColor) m_weekendColor = m_textColor;
        Invalidate(nullptr);
    }
    return 1;
}

int CSpriteCalendar::SetProperty_WeekendColor(int64_t value, int apply) {
    m_weekendColor = static_cast<uint32_t>(value);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteCalendar::SetProperty_OnSelectChanged(const char* text, int) {
    return SetHandlerName(kHandlerOnSelectChanged, text);
}

int CSpriteCalendar::PropertySettingFinished() {
    // Each finished setting puts the calendar back in the day view.
    m_view = kCalendarViewDay;
    if (m_weekendColor == kUnsetColor) m_weekendColor = m_textColor;
    if (m_dateText) {
        // A date text with no digits gives 0, 0, 0, which SetDate turns into January 1600 with day
        // 0.
        ParseDate(m_dateText);
    } else {
        // Today's local date, as the clock gives it.
        DateRecord today{};
        Date_FromSeconds(Sys_Time(), &today);
        m_year = today.year;
        m_month = today.month;
        m_day = today.day;
    }
    return CBaseSprite::PropertySettingFinished();
}

// ---- The date ----

void CSpriteCalendar::SetDate(int64_t year, int64_t month, int64_t day) {
    // The year is clamped first so that the day is checked against the month of the year actually
    // kept. For example, 1500-02-29 becomes 1600-02-29, because 1600 is a leap year.
    m_year = year < kCalendarMinYear   ? kCalendarMinYear
             : year > kCalendarMaxYear ? kCalendarMaxYear
                                       : year;
    m_month = static_cast<uint16_t>(month < 1 ? 1 : month > 12 ? 12 : month);
    const int days = CalendarDate_DaysInMonth(m_year, m_month);
    // Day 0 stays 0, meaning no selected day; a negative day also becomes 0.
    m_day = static_cast<uint16_t>(day < 0 ? 0 : day > days ? days : day);
}

void CSpriteCalendar::ParseDate(const WChar* text) {
    int64_t values[3];
    CalendarDate_Parse(m_pattern, text, values);
    SetDate(values[kCalendarYear], values[kCalendarMonth], values[kCalendarDay]);
}

int CSpriteCalendar::FormatSelDate(WChar* out, int64_t capacity) {
    if (!out || capacity < 1) return 0;
    // The written length is dropped, so a date that was cut still returns 1.
    CalendarDate_Format(m_pattern, m_year, m_month, m_day, out, capacity);
    return 1;
}

int CSpriteCalendar::MonthInfo(int64_t year, int64_t month, int* firstColumn, int* firstRow) const {
    const int weekday = CalendarDate_FirstWeekday(year, month);
    // The weekday counts from Sunday. With Monday first, Monday moves to column 0 and Sunday to 6:
    // weekday 0 becomes (0 + 6) % 7 = 6.
    const int column = m_sundayFirst ? weekday : (weekday + 6) % 7;
    if (firstColumn) *firstColumn = column;
    // A month starting in column 0 is pushed one row down, so DrawDays leaves the first row of
    // days empty.
    if (firstRow) *firstRow = column == 0 ? 1 : 0;
    return CalendarDate_DaysInMonth(year, month);
}

CSpriteCalendar::Page CSpriteCalendar::CurrentPage() const {
    return Page{m_year, m_month, m_day};
}

CSpriteCalendar::Page CSpriteCalendar::AdjacentPage(int direction) const {
    Page page = CurrentPage();
    switch (m_view) {
        case kCalendarViewDay:
            // The day view steps one month and carries into the year; the other views step 1, 10
            // or 100 years.
            page.month += direction;
            if (page.month > 12) {
                page.month = 1;
                page.year = AddYears(page.year, 1);
            } else if (page.month < 1) {
                page.month = 12;
                // A step that takes the year under 1600 is lifted back by the check below.
                page.year -= 1;
            }
            break;
        case kCalendarViewMonth:
            page.year = AddYears(page.year, direction);
            break;
        case kCalendarViewYear:
            page.year = AddYears(page.year, 10 * direction);
            break;
        default:
            page.year = AddYears(page.year, 100 * direction);
            break;
    }
    if (page.year < kCalendarMinYear) page.year = kCalendarMinYear;
    const int days = CalendarDate_DaysInMonth(page.year, page.month);
    // Keeps the day valid on the new page. For example, 31 March becomes 30 April, and 29 February
    // 2016 becomes 28 February 2017 in the month view.
    if (page.day > days) page.day = days;
    return page;
}

// ---- Layouts ----

CSpriteCalendar::Grid CSpriteCalendar::NormalGrid(uint16_t view) const {
    // The header takes the top seventh of the height, and the grid fills the rest.
    const int64_t W = m_rect.w, H = m_rect.h, top = H / 7;
    Grid grid{};
    grid.x = 0;
    grid.y = top;
    grid.w = W;
    grid.h = H - top;
    // h0 is the 4 x 3 views' row height. It is set for the day view too, because DrawCells centres
    // the decade labels on it.
    grid.h0 = (H - top) / 3;
    if (view == kCalendarViewDay) {
        grid.cellW = W / 7;
        // The seven day rows include the weekday names, and one pixel is held back before
        // dividing. For example, a height of 350 gives a top of 50 and a cellH of 299 / 7 = 42.
        grid.cellH = (H - top - 1) / 7;
    } else {
        grid.cellW = W / 4;
        grid.cellH = grid.h0;
    }
    return grid;
}

CSpriteCalendar::Grid CSpriteCalendar::GridInCell(uint16_t view, const CanvasRect& cell) const {
    Grid grid{};
    grid.x = cell.x;
    grid.y = cell.y;
    grid.w = cell.w;
    grid.h = cell.h;
    if (view == kCalendarViewDay) {
        grid.cellW = cell.w / 7;
        grid.cellH = (cell.h - 1) / 7;
    } else {
        grid.cellW = cell.w / 4;
        grid.cellH = cell.h / 3;
    }
    // Inside a cell, h0 is simply the inner grid's own row height.
    grid.h0 = grid.cellH;
    return grid;
}

// ---- Slides and zooms ----

int CSpriteCalendar::StartSlide(uint16_t animation) {
    // Each check mirrors AdjacentPage's step for the view, so a previous slide is refused when its
    // page would lie before 1600.
    if (animation == kCalendarAnimPrevious) {
        // Nothing lies before 1600.
        const bool refused = m_view == kCalendarViewDay
                                 ? (m_year <= kCalendarMinYear && m_month <= 1)
                             : m_view == kCalendarViewMonth ? m_year - 1 < kCalendarMinYear
                             : m_view == kCalendarViewYear  ? m_year - 10 < kCalendarMinYear
                                                            : m_year - 100 < kCalendarMinYear;
        if (refused) return 0;
    } else if (animation != kCalendarAnimNext) {
        return 0;
    }
    m_animation = animation;
    m_slideOffset = 0;
    // The first step waits a full kStepMs from now.
    m_stepTime = Sys_GetTickMs();
    Invalidate(nullptr);
    return 1;
}

int CSpriteCalendar::StartZoomOut() {
    // A redraw is still asked for even though the zoom is refused.
    if (m_view >= kCalendarViewDecade) {
        Invalidate(nullptr);
        return 0;
    }
    // The view changes at once, and the zoom counts down from kZoomSteps. OnDraw then draws the
    // zoom with the new view as the outer one.
    ++m_view;
    m_zoomStep = kZoomSteps;
    m_animation = kCalendarAnimZoomOut;
    Invalidate(nullptr);
    return 1;
}

int CSpriteCalendar::StartZoomIn() {
    if (m_view == kCalendarViewDay) return 0;
    --m_view;
    // A zoom in counts up from 0 towards kZoomSteps, with m_view already the inner view.
    m_zoomStep = 0;
    m_animation = kCalendarAnimZoomIn;
    Invalidate(nullptr);
    return 1;
}

void CSpriteCalendar::FinishAnimation() {
    if (m_animation == kCalendarAnimPrevious || m_animation == kCalendarAnimNext) {
        // Only a slide changes the date, and only when it ends. While it runs, the old page stays
        // current and the adjacent one is drawn beside it.
        const Page page = AdjacentPage(m_animation == kCalendarAnimPrevious ? -1 : 1);
        SetDate(page.year, page.month, page.day);
    }
    m_animation = kCalendarAnimNone;
    m_zoomStep = 0;
    m_slideOffset = 0;
}

void CSpriteCalendar::OnTick(uint32_t now) {
    // Unsigned subtraction keeps the interval right when the millisecond clock wraps.
    if (m_animation != kCalendarAnimNone && now - m_stepTime >= kStepMs) {
        m_stepTime = now;
        // A width below 8 still moves a pixel a step, so every slide ends.
        int64_t step = m_rect.w / 8;
        if (step < 1) step = 1;
        const int64_t W = m_rect.w;
        switch (m_animation) {
            case kCalendarAnimPrevious:
                // An offset moves only while it is short of the width, and a zoom step may pass
                // one beyond either end. OnDraw finishes the animation at those points.
                if (m_slideOffset < W) m_slideOffset += step;
                break;
            case kCalendarAnimNext:
                if (m_slideOffset > -W) m_slideOffset -= step;
                break;
            case kCalendarAnimZoomOut:
                if (m_zoomStep >= 0) --m_zoomStep;
                break;
            default:
                if (m_zoomStep <= kZoomSteps) ++m_zoomStep;
                break;
        }
        Invalidate(nullptr);
    }
    CBaseSprite::OnTick(now);
}
