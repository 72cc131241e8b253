// The calendar's drawing: the header, the four views, the slide between
// two pages and the zoom between two views.
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/font/font_handle.h"
#include "sprites/base/sprite_rect.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/calendar/calendar_date.h"
#include "sprites_ext/calendar/calendar_layout.h"
#include "sprites_ext/calendar/sprite_calendar.h"

namespace {

// The accent colour has no alpha byte. FillRectAlpha takes the alpha separately, and the rule
// under the weekday names adds full opacity itself.
constexpr uint32_t kAccent = 0x0080FF;
constexpr int32_t kPressedAlpha = 128;
constexpr int32_t kSelectedAlpha = 64;

// Weekday names by column, Sunday first and Monday first.
const WChar* const kSundayFirstNames[7] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
const WChar* const kMondayFirstNames[7] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
const WChar* const kMonthNames[12] = {u"一月", u"二月", u"三月", u"四月", u"五月",   u"六月",
                                      u"七月", u"八月", u"九月", u"十月", u"十一月", u"十二月"};

// Canvas calls take 32-bit coordinates, so the calendar's 64-bit positions are clamped first.
int32_t C32(int64_t value) {
    return SpriteExt_ClampToInt32(value);
}

// A number as text; the number of units.
int64_t NumberText(int64_t value, WChar* out, int64_t capacity) {
    // The pattern "y" prints only the year field, so any number comes out in plain decimal; for
    // example, 2014 gives 4 units.
    return CalendarDate_Format(u"y", value, 0, 0, out, capacity);
}

// The title of a view: "2014年5月", "2014", "2010--2019" or "2000--2099".
int64_t TitleText(uint16_t view, const CSpriteCalendar::Page& page, WChar* out, int64_t capacity) {
    switch (view) {
        case kCalendarViewDay:
            return CalendarDate_Format(u"y年m月", page.year, page.month, 0, out, capacity);
        case kCalendarViewMonth:
            return NumberText(page.year, out, capacity);
        case kCalendarViewYear: {
            // Years here are at least 1600, so the remainder is never negative.
            const int64_t first = page.year - page.year % 10;
            // Format's year and month serve as two free numbers. For example, 2014 gives the
            // decade's first and last years, "2010--2019".
            return CalendarDate_Format(u"y--m", first, first + 9, 0, out, capacity);
        }
        default: {
            const int64_t first = page.year - page.year % 100;
            return CalendarDate_Format(u"y--m", first, first + 99, 0, out, capacity);
        }
    }
}

// A font of the base font's family and style at its size times a factor,
// for one zoom step; the caller discards it.
CFontHandle* ZoomFont(CBaseSprite* element, CFontHandle* base, double factor) {
    // Without a base font there is nothing to scale, and the caller goes on with the base font.
    if (!base || !base->GetHandle()) return nullptr;
    // For example, size 16 and factor 1.5 give 24; the cast truncates.
    int size = static_cast<int>(base->GetHandle()->size * factor);
    // Font_Create reads 0 as its default size.
    if (size < 1) size = 1;
    CFontHandle* handle = CFontHandle::New();
    if (!handle) return nullptr;
    // The family and style come from the element, not from the base handle.
    handle->font =
        Font_Create(element->GetFontFamily(), size, static_cast<int>(element->GetFontStyle()));
    return handle;
}

// Draws with a font made for the step, and lets it go afterwards.
class ScopedZoomFont {
public:
    ScopedZoomFont(CBaseSprite* element, CCanvas* canvas, CFontHandle* base, double factor)
        : canvas_(canvas), base_(base) {
        // A factor of exactly 1.0 makes no font. A failed zoom font also falls back to the base
        // font.
        font_ = factor == 1.0 ? nullptr : ZoomFont(element, base, factor);
        if (font_) canvas_->SetFont(font_);
    }
    ~ScopedZoomFont() {
        if (!font_) return;
        // The base font is set back before the zoom font is discarded, so the canvas is not left
        // holding it.
        canvas_->SetFont(base_);
        CFontHandle::Discard(font_);
    }
    ScopedZoomFont(const ScopedZoomFont&) = delete;
    ScopedZoomFont& operator=(const ScopedZoomFont&) = delete;
    // The font to measure with: the zoom font when one was made, else the base.
    CFontHandle* font() const { return font_ ? font_ : base_; }

private:
    CCanvas* canvas_;
    CFontHandle* base_;
    CFontHandle* font_;
};

// Clips the canvas to a rectangle of the element (within the current
// clip) while alive.
class ScopedClip {
public:
    ScopedClip(CCanvas* canvas, const CanvasRect& area) : canvas_(canvas) {
        GfxDevice* device = canvas->GetDevice();
        int64_t ox = 0, oy = 0;
        // The area is in element coordinates, so it is shifted by the device offset before it is
        // intersected with the saved device clip.
        Device_GetOffset(device, &ox, &oy);
        Device_GetClipRect(device, &saved_.x, &saved_.y, &saved_.w, &saved_.h);
        const CanvasRect clip =
            SpriteRect_Intersect(CanvasRect{ox + area.x, oy + area.y, area.w, area.h}, saved_);
        canvas->SetClip(clip.x, clip.y, clip.w, clip.h);
    }
    // The saved clip is restored on leaving scope, so nested clips unwind in order.
    ~ScopedClip() { canvas_->SetClip(saved_.x, saved_.y, saved_.w, saved_.h); }
    ScopedClip(const ScopedClip&) = delete;
    ScopedClip& operator=(const ScopedClip&) = delete;

private:
    CCanvas* canvas_;
    CanvasRect saved_{};
};

}  // namespace

CalendarHeader CalendarHeader_Of(int64_t w, int64_t h, int64_t lh) {
    CalendarHeader header{};
    // For example, w 280, h 350 and lh 20 give a band of 50, a of 30 and b of (50 - 30 - 4) / 2 =
    // 8. The left arrow sits at (2, 8) and the right one at (248, 8). The title sits at x 37, y 23
    // - 10 = 13, with a width of 280 - 60 - 14 = 206.
    header.band = h / 7;
    // The arrow box grows with the band but stops at 30 pixels.
    header.a = header.band < 30 ? header.band : 30;
    header.b = (header.band - header.a - 4) / 2;
    header.left = CanvasRect{2, header.b, header.a, header.a};
    header.right = CanvasRect{w - header.a - 2, header.b, header.a, header.a};
    header.title =
        CanvasRect{header.a + 7, (header.a + 2 * header.b) / 2 - lh / 2, w - 2 * header.a - 14, lh};
    return header;
}

int64_t CalendarLayout_SelectedCell(uint16_t view, const CSpriteCalendar::Page& page) {
    switch (view) {
        case kCalendarViewMonth:
            // The month view uses cells 0..11. The year and decade views shift by one so that
            // their ten items sit in cells 1..10; for example, 2014 is cell 5 in the year view and
            // cell 2 in the decade view.
            return page.month - 1;
        case kCalendarViewYear:
            return page.year % 10 + 1;
        default:
            return page.year % 100 / 10 + 1;
    }
}

uint32_t CSpriteCalendar::Colour(uint32_t argb, CCanvas* canvas) const {
    return canvas->FilterColor(argb);
}

void CSpriteCalendar::DrawLabel(CCanvas* canvas, CFontHandle* font, const WChar* text,
                                int64_t length, int64_t x, int64_t y, int64_t w, int64_t h) {
    if (!font) return;
    const int64_t tw = font->MeasureText(text, length);
    const int64_t lh = font->GetHeight();
    // Centres the text in the box; a text wider than the box starts left of it.
    canvas->DrawText(C32(x + (w - tw) / 2), C32(y + (h - lh) / 2), text, length, 0);
}

void CSpriteCalendar::DrawArrow(CCanvas* canvas, int64_t left, int64_t top, int64_t a,
                                bool pointsLeft) {
    // Vertical lines growing from the tip to a base a - 4 high.
    const int64_t half = (a - 4) / 2;
    const int64_t cy = top + a / 2;
    for (int64_t i = 0; i <= half; ++i) {
        const int64_t x = pointsLeft ? left + 2 + i : left + a - 3 - i;
        canvas->DrawLine(C32(x), C32(cy - i), C32(x), C32(cy + i));
    }
}

void CSpriteCalendar::DrawHeader(CCanvas* canvas, CFontHandle* font) {
    GfxDevice* device = canvas->GetDevice();
    const int64_t lh = font ? font->GetHeight() : 0;
    const CalendarHeader header = CalendarHeader_Of(m_rect.w, m_rect.h, lh);
    Device_SetPenColor(device, Colour(m_textColor, canvas));
    // A box of 4 pixels or less would give no sensible lines, so the arrows are skipped.
    if (header.a > 4) {
        DrawArrow(canvas, header.left.x, header.left.y, header.a, true);
        DrawArrow(canvas, header.right.x, header.right.y, header.a, false);
    }
    // A title longer than the buffer is cut by the formatter rather than overrunning it.
    WChar title[64];
    const int64_t length = TitleText(m_view, CurrentPage(), title, 64);
    Device_SetTextColor(device, Colour(m_textColor, canvas));
    if (font) {
        const int64_t tw = font->MeasureText(title, length);
        canvas->DrawText(C32(header.title.x + (header.title.w - tw) / 2), C32(header.title.y),
                         title, length, 0);
    }
    const CanvasRect* pressed = m_pressedPart == kCalendarPartLeft    ? &header.left
                                : m_pressedPart == kCalendarPartRight ? &header.right
                                : m_pressedPart == kCalendarPartTitle ? &header.title
                                                                      : nullptr;
    // The pressed part is shaded over what was just drawn. The title's box is its text line, not
    // the whole band.
    if (pressed) canvas->FillRectAlpha(kAccent, kPressedAlpha, pressed);
}

void CSpriteCalendar::DrawDays(CCanvas* canvas, CFontHandle* font, const Page& page,
                               const Grid& grid) {
    GfxDevice* device = canvas->GetDevice();
    const uint32_t text = Colour(m_textColor, canvas);
    const uint32_t weekend =
        Colour(m_weekendColor == kUnsetColor ? m_textColor : m_weekendColor, canvas);
    const auto isWeekend = [this](int64_t column) {
        // The weekend columns are 0 and 6 with Sunday first, and 5 and 6 with Monday first.
        return m_sundayFirst ? (column == 0 || column == 6) : (column == 5 || column == 6);
    };
    const WChar* const* names = m_sundayFirst ? kSundayFirstNames : kMondayFirstNames;
    for (int64_t column = 0; column < 7; ++column) {
        Device_SetTextColor(device, isWeekend(column) ? weekend : text);
        DrawLabel(canvas, font, names[column], 1, grid.x + column * grid.cellW, grid.y, grid.cellW,
                  grid.cellH);
    }
    Device_SetPenColor(device, Colour(0xFF000000u | kAccent, canvas));
    // Draws a rule under the weekday row, two pixels in from the left and four from the right.
    canvas->DrawLine(C32(grid.x + 2), C32(grid.y + grid.cellH), C32(grid.x + grid.w - 4),
                     C32(grid.y + grid.cellH));

    int first = 0, firstRow = 0;
    const int days = MonthInfo(page.year, page.month, &first, &firstRow);
    // Row 0 holds the names, so days start one cell below the top, and a column-0 start adds one
    // more row. For example, first column 3 puts day 1 at index 3 and day 10 at index 12: column
    // 5, grid row 2.
    const int64_t start = first + (firstRow ? 7 : 0);
    for (int day = 1; day <= days; ++day) {
        const int64_t index = start + day - 1;
        const int64_t column = index % 7;
        const CanvasRect cell{grid.x + column * grid.cellW, grid.y + (1 + index / 7) * grid.cellH,
                              grid.cellW, grid.cellH};
        // Day 0 matches no cell, so a calendar with no selected day shows no highlight.
        if (day == page.day && grid.highlight)
            canvas->FillRectAlpha(kAccent, kSelectedAlpha, &cell);
        WChar number[24];
        const int64_t length = NumberText(day, number, 24);
        Device_SetTextColor(device, isWeekend(column) ? weekend : text);
        DrawLabel(canvas, font, number, length, cell.x, cell.y, cell.w, cell.h);
    }
}

void CSpriteCalendar::DrawCells(CCanvas* canvas, CFontHandle* font, uint16_t view, const Page& page,
                                const Grid& grid) {
    GfxDevice* device = canvas->GetDevice();
    Device_SetTextColor(device, Colour(m_textColor, canvas));
    const int64_t selected = CalendarLayout_SelectedCell(view, page);
    const int64_t lh = font ? font->GetHeight() : 0;
    const int64_t decade = page.year - page.year % 10;
    const int64_t century = page.year - page.year % 100;
    for (int64_t index = 0; index < 12; ++index) {
        // The year and decade views leave the first and last cells empty.
        if (view != kCalendarViewMonth && (index == 0 || index == 11)) continue;
        const CanvasRect cell{grid.x + index % 4 * grid.cellW, grid.y + index / 4 * grid.cellH,
                              grid.cellW, grid.cellH};
        const bool isSelected = index == selected;
        // The cell is kept so that the inner view of a zoom can be laid out inside it.
        if (isSelected && grid.record) m_selectedCell = cell;
        if (isSelected && grid.highlight) canvas->FillRectAlpha(kAccent, kSelectedAlpha, &cell);
        if (isSelected && grid.skipSelectedLabel) continue;
        WChar label[24];
        if (view == kCalendarViewMonth) {
            DrawLabel(canvas, font, kMonthNames[index], -1, cell.x, cell.y, cell.w, cell.h);
        } else if (view == kCalendarViewYear) {
            // Cell 1 holds the decade's first year; for decade 2010, cells 1..10 show 2010..2019.
            const int64_t length = NumberText(decade + index - 1, label, 24);
            DrawLabel(canvas, font, label, length, cell.x, cell.y, cell.w, cell.h);
        } else {
            // The decade's first year above the middle, its last below.
            const int64_t first = century + (index - 1) * 10;
            // The middle is measured with h0 rather than cellH, so in a zoom the two lines stay
            // tied to the normal row height.
            const int64_t middle = cell.y + grid.h0 / 2;
            int64_t length = NumberText(first, label, 24);
            DrawLabel(canvas, font, label, length, cell.x, middle - lh - 1, cell.w, lh);
            length = NumberText(first + 9, label, 24);
            DrawLabel(canvas, font, label, length, cell.x, middle + 1, cell.w, lh);
        }
    }
}

void CSpriteCalendar::DrawView(CCanvas* canvas, CFontHandle* font, uint16_t view, const Page& page,
                               const Grid& grid) {
    if (view == kCalendarViewDay)
        DrawDays(canvas, font, page, grid);
    else
        DrawCells(canvas, font, view, page, grid);
}

void CSpriteCalendar::DrawZoom(CCanvas* canvas, CFontHandle* font, uint16_t outer, int z,
                               bool inner) {
    const Page page = CurrentPage();
    const int64_t W = m_rect.w, H = m_rect.h, top = H / 7;
    ScopedClip clip(canvas, CanvasRect{0, top, W, H - top});
    // At z == kZoomSteps the outer view is left out, because the inner view fills the grid.
    if (outer <= kCalendarViewDecade && z < kZoomSteps) {
        // The selected cell grows from its place until it fills the grid.
        const Grid normal = NormalGrid(outer);
        const int64_t index = CalendarLayout_SelectedCell(outer, page);
        const int64_t k = index % 4, r = index / 4;
        const int64_t x = k * normal.cellW, y = top + r * normal.cellH;
        // Interpolates in eighths with shifts. At z 0 the cell sits in place at normal size; at z
        // 8 it covers the whole grid from (0, top). For example, x 160 and z 4 give zx 160 - 80 =
        // 80.
        const int64_t zx = x - ((x * z) >> 3);
        const int64_t zy = y - (((y - top) * z) >> 3);
        const int64_t zw = normal.cellW + (((W - normal.cellW) * z) >> 3);
        const int64_t zh = normal.cellH + (((H - top - normal.cellH) * z) >> 3);
        Grid grid = normal;
        // The origin is moved so that the selected cell, at column k and row r, lands on the
        // interpolated box with every cell at the zoomed size.
        grid.x = zx - k * zw;
        grid.y = zy - r * zh;
        grid.cellW = zw;
        grid.cellH = zh;
        grid.w = 4 * zw;
        grid.h = 3 * zh;
        // Only the unzoomed cell is highlighted. Its label is dropped past z 2, the same point
        // from which the inner view is drawn in it.
        grid.highlight = z <= 0;
        grid.skipSelectedLabel = z > 2;
        grid.record = true;
        // The font grows with the cell, from factor 1 at z 0 to 3 at z 8.
        ScopedZoomFont zoomed(this, canvas, font, 1.0 + z / 4.0);
        DrawCells(canvas, zoomed.font(), outer, page, grid);
    }
    if (inner && outer > kCalendarViewDay) {
        const uint16_t view = static_cast<uint16_t>(outer - 1);
        const Grid grid =
            m_selectedCell.w > 0 ? GridInCell(view, m_selectedCell) : NormalGrid(view);
        // The inner font runs from 0.375 at z 3 to 1.0 at z 8, reaching normal size as the cell
        // fills the grid.
        ScopedZoomFont zoomed(this, canvas, font, 0.375 + (z - 3) / 8.0);
        DrawView(canvas, zoomed.font(), view, page, grid);
    }
}

int CSpriteCalendar::BeginDraw(CCanvas* canvas, SpriteDrawSave* save) {
    // If the base bracket is refused, nothing of the calendar is drawn.
    if (!CBaseSprite::BeginDraw(canvas, save)) return 0;
    // Children (a picker's background among them) and the script's own
    // drawing lie under the grid. Drawn inside the bracket just opened: a
    // calendar that is also a page's root (a page made of it and kept while
    // its parent's page shows) would open its bracket again through the
    // base OnDraw, and that one again, without end.
    DrawInsideBracket(canvas);
    return 1;
}

int CSpriteCalendar::OnDraw(CCanvas* canvas) {
    // A month of 0 means no date has been set yet.
    if (!canvas || m_month == 0) return 1;
    CFontHandle* font = GetFont();
    // The previous font is restored at the end only when one was set here.
    CFontHandle* previous = font ? canvas->SetFont(font) : nullptr;
    Device_SetTextColor(canvas->GetDevice(), Colour(m_textColor, canvas));
    // Cleared every frame, so a zoom only uses a cell recorded in the same frame.
    m_selectedCell = CanvasRect{};

    const int64_t W = m_rect.w;
    // slide is taken before the settle check, so a slide finished there draws as the plain view in
    // this same frame.
    const bool slide = m_animation == kCalendarAnimPrevious || m_animation == kCalendarAnimNext;
    // A slide that has covered the width, or a zoom already past its end,
    // settles before anything is drawn.
    if ((m_animation == kCalendarAnimPrevious && m_slideOffset >= W) ||
        (m_animation == kCalendarAnimNext && m_slideOffset <= -W) ||
        (m_animation == kCalendarAnimZoomOut && m_zoomStep < 0) ||
        (m_animation == kCalendarAnimZoomIn && m_zoomStep > kZoomSteps)) {
        FinishAnimation();
    }

    DrawHeader(canvas, font);
    if (slide && m_animation != kCalendarAnimNone) {
        const int direction = m_animation == kCalendarAnimPrevious ? -1 : 1;
        const int64_t top = m_rect.h / 7;
        ScopedClip clip(canvas, CanvasRect{0, top, W, m_rect.h - top});
        Grid grid = NormalGrid(m_view);
        // The current page moves by the offset, and the adjacent page follows one width away on
        // the side it comes from. For Next the offset goes negative and the next page starts at
        // +W.
        grid.x += m_slideOffset;
        DrawView(canvas, font, m_view, CurrentPage(), grid);
        grid.x += direction * W;
        grid.record = false;
        DrawView(canvas, font, m_view, AdjacentPage(direction), grid);
    } else if (m_animation == kCalendarAnimZoomOut) {
        // OnTick moves the step and OnDraw only reads it. For a zoom out m_view is already the
        // outer view, while a zoom in passes m_view + 1 because StartZoomIn has already stepped
        // down.
        DrawZoom(canvas, font, m_view, m_zoomStep, m_zoomStep > 2);
        // The zoom out ends once step 0 has been drawn.
        if (m_zoomStep == 0) FinishAnimation();
    } else if (m_animation == kCalendarAnimZoomIn) {
        DrawZoom(canvas, font, static_cast<uint16_t>(m_view + 1), m_zoomStep, m_zoomStep >= 3);
        if (m_zoomStep == kZoomSteps) FinishAnimation();
    } else {
        DrawView(canvas, font, m_view, CurrentPage(), NormalGrid(m_view));
    }
    if (font) canvas->SetFont(previous);
    return 1;
}
