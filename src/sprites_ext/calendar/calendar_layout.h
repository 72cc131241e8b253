#pragma once
// Where the calendar draws and hit-tests: the header band with its arrows
// and title, and the grids of the four views, in the normal layout or
// inside a zoomed cell. Shared by the drawing and the input of the
// calendar; the arrows' hit boxes are the boxes drawn.
#include <cstdint>

#include "graphics/canvas/canvas_rect.h"
#include "sprites_ext/calendar/sprite_calendar.h"

// The header of a calendar of w x h with text lines lh high.
struct CalendarHeader {
    int64_t band;  // the top h / 7
    int64_t a;     // arrow box size, at most 30
    int64_t b;     // arrow boxes' top
    CanvasRect left;
    CanvasRect right;
    CanvasRect title;
};
CalendarHeader CalendarHeader_Of(int64_t w, int64_t h, int64_t lh);

// The date a page of a view shows.
struct CSpriteCalendar::Page {
    int64_t year;
    int64_t month;
    int64_t day;
};

// One view's grid: its area and its cells (the day view has seven columns
// and seven rows, the first for the weekday names; the others four columns
// and three rows).
struct CSpriteCalendar::Grid {
    int64_t x;
    int64_t y;
    int64_t w;
    int64_t h;
    int64_t cellW;
    int64_t cellH;
    int64_t h0;                      // the normal layout's cell height (decade ranges)
    bool highlight = true;           // the selected item is highlighted
    bool skipSelectedLabel = false;  // the selected item's label is left out
    bool record = false;             // the selected cell is recorded for the zoom
};

// The 4 x 3 cell of the month, year or decade view that shows the page's
// selected item (month view 0..11, the others 1..10: their first and last
// cells stay empty).
int64_t CalendarLayout_SelectedCell(uint16_t view, const CSpriteCalendar::Page& page);
