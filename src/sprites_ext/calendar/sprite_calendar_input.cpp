// The calendar's input: a press selects the item under it (or marks the
// header part), a release on the selected item reports the day or zooms
// in, on an arrow or with a swipe slides the page, on the title zooms out.
#include "graphics/font/font_handle.h"
#include "platform/time/clock.h"
#include "sprites_ext/calendar/calendar_date.h"
#include "sprites_ext/calendar/calendar_layout.h"
#include "sprites_ext/calendar/sprite_calendar.h"
#include "sprites_ext/datepicker/sprite_data_picker.h"

namespace {

// Half-open test: a point on the right or bottom edge (x == r.x + r.w) is outside, so two parts
// sharing an edge never both match.
bool Inside(int64_t x, int64_t y, const CanvasRect& r) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

int64_t Abs64(int64_t v) {
    return v < 0 ? -v : v;
}

}  // namespace

int CSpriteCalendar::OnKeyDown(int64_t) {
    return 0;
}

int CSpriteCalendar::OnKeyUp(int64_t) {
    return 0;
}

// The header layout is recomputed on each call from the sprite size and the font height (0 without
// a font); parts are tested left, right, then title, so an overlap goes to the earlier one.
uint16_t CSpriteCalendar::HeaderPartAt(int64_t x, int64_t y, CFontHandle* font) const {
    const CalendarHeader header =
        CalendarHeader_Of(m_rect.w, m_rect.h, font ? font->GetHeight() : 0);
    if (Inside(x, y, header.left)) return kCalendarPartLeft;
    if (Inside(x, y, header.right)) return kCalendarPartRight;
    if (Inside(x, y, header.title)) return kCalendarPartTitle;
    return kCalendarPartNone;
}

// Outputs start as the current date and only the field the view changes is replaced; false when no
// month is set, the grid is degenerate, the point lies before the grid origin or the cell holds
// nothing.
bool CSpriteCalendar::ItemAt(int64_t x, int64_t y, int64_t* year, int64_t* month,
                             int64_t* day) const {
    if (m_month == 0) return false;
    const Grid grid = NormalGrid(m_view);
    if (grid.cellW < 1 || grid.cellH < 1 || x < grid.x || y < grid.y) return false;
    const int64_t column = (x - grid.x) / grid.cellW;
    const int64_t row = (y - grid.y) / grid.cellH;
    *year = m_year;
    *month = m_month;
    *day = m_day;
    if (m_view == kCalendarViewDay) {
        // In day view row 0 never maps to a day; days fill rows 1 to 6, columns 0 to 6. Example:
        // first 3, firstRow 0, row 1 column 3 gives 0 + 3 - 3 + 1 = 1; cells before day 1 or after
        // the last day are refused.
        if (column > 6 || row < 1 || row > 6) return false;
        int first = 0, firstRow = 0;
        const int days = MonthInfo(m_year, m_month, &first, &firstRow);
        const int64_t d = (row - 1) * 7 + column - first - (firstRow ? 7 : 0) + 1;
        if (d < 1 || d > days) return false;
        *day = d;
        return true;
    }
    // The other views use four columns by three rows, index 0 to 11; month view maps index 0 to
    // month 1.
    if (column > 3 || row > 2) return false;
    const int64_t index = row * 4 + column;
    if (m_view == kCalendarViewMonth) {
        *month = index + 1;
        return true;
    }
    // Year and decade views refuse the corner cells 0 and 11. For m_year 2023, year view index 1
    // gives 2020 and index 10 gives 2029; decade view index 3 gives 2000 + 20 + 3 = 2023.
    if (index == 0 || index == 11) return false;
    if (m_view == kCalendarViewYear) {
        *year = m_year - m_year % 10 + index - 1;
    } else {
        // The year of that decade with the same last digit.
        *year = m_year - m_year % 100 + (index - 1) * 10 + m_year % 10;
    }
    return true;
}

bool CSpriteCalendar::OnSelectedItem(int64_t x, int64_t y) const {
    int64_t year = 0, month = 0, day = 0;
    if (!ItemAt(x, y, &year, &month, &day)) return false;
    switch (m_view) {
        case kCalendarViewDay:
            return day == m_day && m_day != 0;
        case kCalendarViewMonth:
            return month == m_month;
        case kCalendarViewYear:
            return year == m_year;
        default:
            // The decade view compares year / 10, so any year of the selected decade counts as
            // selected.
            return year / 10 == m_year / 10;
    }
}

// The owning picker is told when there is one; the select-changed handler runs only without a
// picker.
void CSpriteCalendar::ReportDay() {
    Invalidate(nullptr);
    if (m_ownerPicker) {
        m_ownerPicker->OnDateChosen();
        return;
    }
    CallHandlerSprite(kHandlerOnSelectChanged, 0);
}

// A press during an animation is ignored. The press x is kept for swipe detection; a press on a
// header part only marks it, while a press on an item sets the date at once, so a release on the
// same cell is a tap on the selected item.
int CSpriteCalendar::OnMouseDown(int64_t x, int64_t y) {
    const int base = CBaseSprite::OnMouseDown(x, y);
    if (base) return base;
    if (m_animation != kCalendarAnimNone) return base;
    m_pressX = x;
    m_selectedCell = CanvasRect{};
    if (!IsTailCapture(this)) SetCapture(this);
    m_pressedPart = HeaderPartAt(x, y, GetFont());
    if (m_pressedPart != kCalendarPartNone) {
        Invalidate(nullptr);
        return 1;
    }
    int64_t year = 0, month = 0, day = 0;
    // A press outside every item still holds the capture and m_pressX, so its release can be a
    // swipe.
    if (!ItemAt(x, y, &year, &month, &day)) return base;
    SetDate(year, month, day);
    Invalidate(nullptr);
    return 1;
}

int CSpriteCalendar::OnMouseUp(int64_t x, int64_t y) {
    const int base = CBaseSprite::OnMouseUp(x, y);
    if (base) return base;
    // Only a release while this sprite holds the capture is handled; capture and pressed part are
    // cleared before acting, so each path leaves no press state.
    if (!IsTailCapture(this)) return base;
    ReleaseCapture(this);
    m_selectedCell = CanvasRect{};
    uint16_t part = m_pressedPart;
    m_pressedPart = kCalendarPartNone;

    // A release on the item the press selected; a press that began on the
    // header is no tap on an item.
    if (part == kCalendarPartNone && OnSelectedItem(x, y)) {
        if (m_view == kCalendarViewDay)
            ReportDay();
        else
            StartZoomIn();
        return 1;
    }
    if (part != kCalendarPartNone && HeaderPartAt(x, y, GetFont()) != part) {
        // Released off the part it pressed: no press, maybe a swipe.
        Invalidate(nullptr);
        part = kCalendarPartNone;
    }
    uint16_t slide = kCalendarAnimNone;
    if (part == kCalendarPartLeft) {
        slide = kCalendarAnimPrevious;
    } else if (part == kCalendarPartRight) {
        slide = kCalendarAnimNext;
    } else if (part == kCalendarPartTitle) {
        StartZoomOut();
        return 1;
    } else {
        const int64_t dx = x - m_pressX;
        // A swipe must pass both the touch slop and kMinSwipe. Example: press at 200, release at
        // 120 gives dx -80, a leftward drag, which slides to the next page; a rightward drag
        // slides to the previous one.
        if (Abs64(dx) > GetTouchSlopX() && Abs64(dx) >= kMinSwipe)
            slide = dx < 1 ? kCalendarAnimNext : kCalendarAnimPrevious;
    }
    // When StartSlide answers false the sprite is still redrawn; the release is consumed either
    // way.
    if (slide != kCalendarAnimNone && !StartSlide(slide)) Invalidate(nullptr);
    return 1;
}
