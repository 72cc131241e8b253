#pragma once
// CSpriteCalendar (tag "calendar"): a month calendar with CJK captions. A
// header with a left and a right arrow and a title sits over one of four
// views: the days of a month, the twelve months of a year, the ten years of
// a decade or the ten decades of a century. Tapping a day selects and
// reports it; tapping a month, year or decade zooms into it; the title
// zooms out one level; the arrows or a horizontal swipe slide to the
// previous or next page. Slides and zooms run in timed steps of at least
// 15 ms. The calendar is also the popup of the date picker, which it then
// tells about a chosen day instead of the page.
//
// Main thread only.
#include <cstdint>

#include "graphics/canvas/canvas_rect.h"
#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CFontHandle;
class CSpriteDataPicker;

enum : int {
    kHandlerOnSelectChanged = kSpriteBaseHandlerCount,  // 33
    kCalendarHandlerCount = 34,
};

enum : uint16_t {
    kCalendarViewDay = 0,
    kCalendarViewMonth = 1,
    kCalendarViewYear = 2,
    kCalendarViewDecade = 3,
};

enum : uint16_t {
    kCalendarAnimNone = 0,
    kCalendarAnimPrevious = 1,  // slide to the previous page
    kCalendarAnimNext = 2,      // slide to the next page
    kCalendarAnimZoomOut = 3,
    kCalendarAnimZoomIn = 4,
};

// Header parts under the pointer.
enum : uint16_t {
    kCalendarPartNone = 0,
    kCalendarPartLeft = 1,
    kCalendarPartRight = 2,
    kCalendarPartTitle = 3,
};

class CSpriteCalendar : public CBaseSprite {
    SPRITE_CLASS(CSpriteCalendar)
public:
    // Time between two animation steps, and the steps of a zoom.
    static constexpr uint32_t kStepMs = 15;
    static constexpr int kZoomSteps = 8;
    // The shortest horizontal swipe that changes the page.
    static constexpr int64_t kMinSwipe = 16;
    // The weekend colour's value while it follows the text colour.
    static constexpr uint32_t kUnsetColor = 0xFFFFFFFFu;

    // Visible, active, enable and frame; Sunday first; no date yet.
    explicit CSpriteCalendar(CEngineState* engine);
    // View, Sunday flag, colours, date, date text and pattern; the
    // animation starts idle and no picker owns the copy.
    CSpriteCalendar(const CSpriteCalendar& source);
    CSpriteCalendar& operator=(const CSpriteCalendar&) = delete;
    ~CSpriteCalendar() override;

    // ---- Overrides ----
    // The base bracket, then the children and the script OnDraw, under the
    // grid the calendar draws.
    int BeginDraw(CCanvas* canvas, SpriteDrawSave* save) override;
    // Header and view, or the running slide or zoom step.
    int OnDraw(CCanvas* canvas) override;
    int OnKeyDown(int64_t key) override;
    int OnKeyUp(int64_t key) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    // One animation step when one is due, then the base tick.
    void OnTick(uint32_t now) override;
    // Day view, weekend colour, the initial date (the date text, else today).
    int PropertySettingFinished() override;
    int GetHandlerCount() override;

    // ---- Operations ----
    // Year at least 1600 (and at most kCalendarMaxYear), month cut to
    // 1..12, day cut to 0..the month's length (0: no day).
    void SetDate(int64_t year, int64_t month, int64_t day);
    // Reads the text with the pattern and sets the date it names.
    void ParseDate(const WChar* text);
    // Writes the selected date with the pattern into out (capacity units,
    // terminator included; a longer date is cut). 1, or 0 without a buffer.
    int FormatSelDate(WChar* out, int64_t capacity);
    // The month's length; its first day's column (0..6) with the calendar's
    // first weekday, and whether that column is 0.
    int MonthInfo(int64_t year, int64_t month, int* firstColumn, int* firstRow) const;
    // Completes a running slide or zoom at once.
    void FinishAnimation();
    // Starts a slide (kCalendarAnimPrevious or kCalendarAnimNext); the
    // previous page is refused when it lies before 1600. 1 when started.
    int StartSlide(uint16_t animation);
    // Zooms out to the next view (refused in the decade view) or into the
    // view below; 1 when started.
    int StartZoomOut();
    int StartZoomIn();

    // ---- Attributes ----
    int SetProperty_Style(const WChar* text, int apply, int64_t length);
    int SetProperty_Date(const WChar* text, int apply, int64_t length);
    int SetProperty_Sunday(int64_t value, int apply);
    int SetProperty_Color(int64_t value, int apply);
    int SetProperty_WeekendColor(int64_t value, int apply);
    int SetProperty_OnSelectChanged(const char* text, int apply);

    // ---- Fields, in record order ----
    int64_t m_pressX = 0;
    uint32_t m_stepTime = 0;  // clock milliseconds of the last animation step
    int64_t m_year = 0;       // at least 1600 once set
    uint16_t m_month = 0;     // 1..12 once set
    uint16_t m_day = 0;       // 0..the month's length
    uint16_t m_pressedPart = kCalendarPartNone;
    uint16_t m_view = kCalendarViewDay;
    uint16_t m_animation = kCalendarAnimNone;
    int16_t m_zoomStep = 0;  // 0..8; one past either end only finishes the zoom
    int32_t m_sundayFirst = 1;
    uint32_t m_textColor = 0;
    uint32_t m_weekendColor = kUnsetColor;
    int64_t m_slideOffset = 0;
    CanvasRect m_selectedCell{};                 // as last drawn; w 0: none
    WChar* m_dateText = nullptr;                 // owned "date" text, or null
    WChar* m_pattern = nullptr;                  // owned "style" pattern, or null
    CSpriteDataPicker* m_ownerPicker = nullptr;  // the picker this calendar is the popup of

    // The date a page of a view shows, and a view's grid
    // (calendar_layout.h).
    struct Page;
    struct Grid;

private:
    // A page of the view: the date shown (the calendar's, or the page a
    // slide brings in).
    Page CurrentPage() const;
    Page AdjacentPage(int direction) const;
    // The view's grid in its normal layout (cells of the whole grid area).
    Grid NormalGrid(uint16_t view) const;
    // The view's grid laid out inside a cell of the view above it.
    Grid GridInCell(uint16_t view, const CanvasRect& cell) const;

    // ---- Drawing (sprite_calendar_draw.cpp) ----
    void DrawHeader(CCanvas* canvas, CFontHandle* font);
    void DrawArrow(CCanvas* canvas, int64_t left, int64_t top, int64_t a, bool pointsLeft);
    void DrawView(CCanvas* canvas, CFontHandle* font, uint16_t view, const Page& page,
                  const Grid& grid);
    void DrawDays(CCanvas* canvas, CFontHandle* font, const Page& page, const Grid& grid);
    void DrawCells(CCanvas* canvas, CFontHandle* font, uint16_t view, const Page& page,
                   const Grid& grid);
    void DrawZoom(CCanvas* canvas, CFontHandle* font, uint16_t outer, int z, bool inner);
    void DrawLabel(CCanvas* canvas, CFontHandle* font, const WChar* text, int64_t length, int64_t x,
                   int64_t y, int64_t w, int64_t h);
    uint32_t Colour(uint32_t argb, CCanvas* canvas) const;

    // ---- Hit tests (sprite_calendar_input.cpp) ----
    uint16_t HeaderPartAt(int64_t x, int64_t y, CFontHandle* font) const;
    // The view's item under the point, as the date it selects; false on a
    // miss.
    bool ItemAt(int64_t x, int64_t y, int64_t* year, int64_t* month, int64_t* day) const;
    // Whether the point lies on the item the view shows as selected.
    bool OnSelectedItem(int64_t x, int64_t y) const;
    void ReportDay();
};
