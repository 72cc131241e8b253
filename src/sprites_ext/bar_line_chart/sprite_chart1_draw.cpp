// The bar and line chart's drawing: the frame of one drawing, the axes with
// their captions, grid and average line, the pictures and the bars.
#include "graphics/bitmap/bitmap.h"
#include "graphics/font/font_handle.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/bar_line_chart/chart_draw_state.h"

namespace chartdraw {

// Every canvas coordinate in these files passes through here, which narrows the 64-bit layout
// arithmetic to the int32_t values the canvas calls take.
int32_t C32(int64_t value) {
    return SpriteExt_ClampToInt32(value);
}

// A null font or null text measures as 0, so TextRight and TextCentred then start the text at the
// anchor itself.
int64_t TextWidth(const CFontHandle* font, const WChar* text) {
    return font && text ? font->MeasureText(text, -1) : 0;
}

void TextLeft(CCanvas* canvas, const WChar* text, int64_t x, int64_t y) {
    if (!text || !text[0]) return;
    canvas->DrawText(C32(x), C32(y), text, -1, 0);
}

// Right-aligns on the measured width: with right 100 and text 30 wide, drawing starts at x 70.
void TextRight(CCanvas* canvas, const CFontHandle* font, const WChar* text, int64_t right,
               int64_t y) {
    if (!text || !text[0]) return;
    TextLeft(canvas, text, right - TextWidth(font, text), y);
}

// Halving uses integer division: with centre 50 and width 31, the text starts at 50 - 15 = 35.
void TextCentred(CCanvas* canvas, const CFontHandle* font, const WChar* text, int64_t centre,
                 int64_t y) {
    if (!text || !text[0]) return;
    TextLeft(canvas, text, centre - TextWidth(font, text) / 2, y);
}

// Intersects the saved clip with the rectangle shifted by the device origin. A negative width or
// height counts as 0, and an empty intersection gives a zero-sized clip. For example, with saved
// clip 0,0,200,100, origin 10,0 and rectangle 40,90,300,50, the clip becomes left 50, top 90,
// width 150, height 10.
ScopedClip::ScopedClip(CCanvas* canvas, int64_t originX, int64_t originY, int64_t x, int64_t y,
                       int64_t w, int64_t h)
    : canvas_(canvas) {
    Device_GetClipRect(canvas->GetDevice(), &x_, &y_, &w_, &h_);
    int64_t left = originX + x, top = originY + y;
    int64_t right = left + (w > 0 ? w : 0), bottom = top + (h > 0 ? h : 0);
    if (left < x_) left = x_;
    if (top < y_) top = y_;
    if (right > x_ + w_) right = x_ + w_;
    if (bottom > y_ + h_) bottom = y_ + h_;
    canvas->SetClip(left, top, right > left ? right - left : 0, bottom > top ? bottom - top : 0);
}

// Restores the clip saved by the constructor, so scoped clips nest and unwind in reverse order.
ScopedClip::~ScopedClip() {
    canvas_->SetClip(x_, y_, w_, h_);
}

}  // namespace chartdraw

using chartdraw::C32;

int CSpriteChart1::OnDraw(CCanvas* canvas) {
    // The ticks are built only when both tick lists are empty, so a non-empty list is reused
    // across frames.
    if (!canvas || !canvas->GetDevice()) return CBaseSprite::OnDraw(canvas);
    // The ticks are computed once per change of the values.
    if (m_yLabels.GetSize() == 0 && m_ticks.GetSize() == 0) BuildValueAxis();

    DrawState state{};
    state.canvas = canvas;
    state.device = canvas->GetDevice();
    state.savedFont = canvas->GetFont();
    state.savedPen = Device_GetPenColor(state.device);
    state.savedText = Device_GetTextColor(state.device);
    // penColor follows the current pen so that drawers can put it back after a temporary colour.
    state.penColor = state.savedPen;
    if (m_seriesColor) state.SetPen(m_seriesColor);
    if (m_textColor) state.SetText(m_textColor);

    UpdateLayout();
    state.ticks = &TickList();
    state.mode = HeightMode();
    state.W = m_rect.w;
    state.H = m_rect.h;
    state.L = m_leftMargin;
    state.B = m_bottomMargin;
    // P is the y of the horizontal axis, the bottom of the plot: with H 300 and B 40, the axis
    // sits at 260.
    state.P = state.H - state.B;
    state.t = m_axisThickness;
    state.s = m_strokeWidth;
    state.g = m_gridWidth;
    state.c = m_cellWidth;
    state.u = m_unitHeight;
    state.x0 = m_scroll;
    state.f = m_fraction;
    state.valueFont = GetFont();
    state.axisFont = GetAxisFont();
    state.valueFontHeight = state.valueFont ? state.valueFont->GetHeight() : 0;
    state.axisFontHeight = state.axisFont ? state.axisFont->GetHeight() : 0;
    // The drawers move the device offset to the plot's left edge, and ScopedClip adds this origin
    // to its rectangles; the restore at the end of the method puts it back.
    Device_GetOffset(state.device, &state.originX, &state.originY);

    // The axes and grid come first so that the bars or the line paint over them. LoadImages runs
    // before the style drawers because they read the series bitmap and cap heights it sets.
    DrawAxes(canvas, &state);
    LoadImages();
    if (m_style == kChartStyleLine)
        DrawLine(canvas, &state);
    else
        DrawBars(canvas, &state);

    // Font, pen, text colour and offset are all changed by the drawers and are restored here
    // before the base class draws.
    if (state.savedFont) canvas->SetFont(state.savedFont);
    Device_SetPenColor(state.device, state.savedPen);
    Device_SetTextColor(state.device, state.savedText);
    Device_SetOffset(state.device, state.originX, state.originY);
    return CBaseSprite::OnDraw(canvas);
}

void CSpriteChart1::DrawAxes(CCanvas* canvas, DrawState* st) {
    const int64_t W = st->W, H = st->H, L = st->L, P = st->P, t = st->t, u = st->u;
    // Coordinates here are still relative to the sprite, because the offset has not been shifted
    // yet. The background covers the plot above the axis and to the right of the margin.
    if (m_gridBgColor) canvas->FillRect(C32(L), 0, C32(W - L), C32(P), m_gridBgColor);
    const uint32_t axisColor = m_axisLineColor ? m_axisLineColor : st->penColor;
    canvas->FillRect(0, C32(P), C32(W), C32(t), axisColor);
    canvas->FillRect(C32(L - t), 0, C32(t), C32(H), axisColor);
    if (m_axisTextColor) st->SetText(m_axisTextColor);

    const bool xUnit = m_xUnit && m_xUnit[0], yUnit = m_yUnit && m_yUnit[0];
    if (xUnit || yUnit) {
        CFontHandle* small = GetAxisFont(80);
        if (small) canvas->SetFont(small);
        const int64_t height = small ? small->GetHeight() : 0;
        // With both unit captions present, a diagonal runs from the bottom-left corner to the
        // axes' crossing and splits the corner box between them.
        if (xUnit && yUnit) canvas->DrawThickLine(0, C32(H), C32(L - t), C32(P + t), C32(st->g));
        if (yUnit) chartdraw::TextLeft(canvas, m_yUnit, (L - t) / 12, P + t);
        // With L - t of 60, the y unit starts at x 5 and the x unit ends at x 55.
        if (xUnit) chartdraw::TextRight(canvas, small, m_xUnit, (L - t) * 11 / 12, H - height - 2);
    }

    // Tick labels right-aligned in the value band; lines across the plot.
    if (st->axisFont) canvas->SetFont(st->axisFont);
    const int64_t fh = st->axisFontHeight;
    // Tick labels end at five sixths of the margin: with L - t of 60, that is x 50.
    const int64_t right = (L - t) * 5 / 6;
    if (m_gridLineColor) st->SetPen(m_gridLineColor);
    const CPtrArray& ticks = *st->ticks;
    const int64_t n = ticks.GetSize();
    for (int64_t j = 0; j < n; ++j) {
        const ChartEntry* tick = ChartList_At(ticks, j);
        const int64_t line = st->TickLineY(j);
        chartdraw::TextRight(canvas, st->axisFont, tick ? tick->label : nullptr, right,
                             j == 0 ? P - fh : line - fh / 2);
        if (m_gridLineColor && j > 0)
            canvas->DrawThickLine(C32(L), C32(line), C32(W), C32(line), C32(st->g));
    }

    // The average line, between the two ticks whose values enclose it.
    if (!ChartEntry_HasValue(m_average)) return;
    const double average = m_average->value;
    // Only the first pair of increasing ticks that encloses the average is used, because the loop
    // breaks after it. If no pair encloses the average, no average line is drawn.
    for (int64_t j = 1; j < n; ++j) {
        const ChartEntry* previous = ChartList_At(ticks, j - 1);
        const ChartEntry* current = ChartList_At(ticks, j);
        if (!ChartEntry_HasValue(previous) || !ChartEntry_HasValue(current)) continue;
        const double p = previous->value, c = current->value;
        if (!(p < c && p <= average && average <= c)) continue;
        const int64_t y = st->TickLineY(j) + u -
                          Sprite_Truncate((average - p) * static_cast<double>(u) / (c - p));
        const uint32_t pen = st->penColor;
        // The text colour is read back from the device because the state tracks only the pen.
        const uint32_t text = Device_GetTextColor(st->device);
        if (m_averageColor) {
            st->SetPen(m_averageColor);
            st->SetText(m_averageColor);
        }
        chartdraw::TextRight(canvas, st->axisFont, m_average->label, right, y - fh / 2);
        // Three dotted lines one pixel apart make the average line three pixels thick.
        for (int64_t dy = -1; dy <= 1; ++dy)
            canvas->DrawDotLine(C32(L), C32(y + dy), C32(W), C32(y + dy));
        st->SetPen(pen);
        Device_SetTextColor(st->device, text);
        break;
    }
}

// Both bitmaps are loaded again on every draw. For the bar style, the top and middle cap heights
// are normalised against the series bitmap's height and stored back as uint16_t for the
// three-slice drawing.
void CSpriteChart1::LoadImages() {
    m_seriesBitmap = ChartImage_Load(m_engine, &m_seriesImage);
    m_indicatorBitmap = ChartImage_Load(m_engine, &m_indicatorImage);
    if (m_style != kChartStyleBar || !m_seriesBitmap) return;
    int64_t top = m_imageTop, middle = m_imageMiddle;
    ChartImage_NormaliseCaps(Bitmap_GetHeight(m_seriesBitmap), &top, &middle);
    m_imageTop = static_cast<uint16_t>(top);
    m_imageMiddle = static_cast<uint16_t>(middle);
}

void CSpriteChart1::DrawVerticalGrid(CCanvas* canvas, DrawState* st, int64_t extraLines,
                                     int64_t lastCell) {
    if (!m_gridLineColor) return;
    st->SetPen(m_gridLineColor);
    const int64_t top = st->TopTickY();
    const int64_t first = FirstVisibleCell();
    const int64_t lines = VisibleCells() + extraLines;
    for (int64_t k = first + 1, drawn = 0; drawn < lines && k <= lastCell; ++k, ++drawn) {
        // The caller has already shifted the offset to the plot's left edge. With c 50, x0 -120
        // and first cell 2, the first line falls at x 3*50 - 120 = 30.
        const int64_t x = k * st->c + st->x0;
        canvas->DrawThickLine(C32(x), C32(top), C32(x), C32(st->P), C32(st->g));
    }
}

void CSpriteChart1::DrawCategoryLabels(CCanvas* canvas, DrawState* st) {
    if (st->axisFont) canvas->SetFont(st->axisFont);
    if (m_axisTextColor)
        st->SetText(m_axisTextColor);
    else
        Device_SetTextColor(st->device, st->savedText);
    // The origin is the plot's left edge; the band lies below the plot.
    chartdraw::ScopedClip clip(canvas, st->originX, st->originY, st->L, st->P, st->W - st->L,
                               st->B);
    const bool line = m_style == kChartStyleLine;
    const int64_t first = FirstVisibleCell();
    // Line-style labels are centred on cell boundaries and spill into the neighbouring cells, so
    // the range starts one cell earlier and reaches one cell further than for bars.
    int64_t begin = line ? first - 1 : first;
    if (begin < 0) begin = 0;
    int64_t end = first + VisibleCells() + (line ? 3 : 2);
    if (end > m_xLabels.GetSize()) end = m_xLabels.GetSize();
    // The captions' top sits one sixth of the band below the axis.
    const int64_t y = st->P + st->B / 6;
    for (int64_t i = begin; i < end; ++i) {
        const ChartEntry* e = ChartList_At(m_xLabels, i);
        if (!e || !e->label) continue;
        if (!line)
            chartdraw::TextCentred(canvas, st->axisFont, e->label, i * st->c + st->x0 + st->c / 2,
                                   y);
        else if (i == 0)
            chartdraw::TextLeft(canvas, e->label, st->x0, y);
        else
            chartdraw::TextCentred(canvas, st->axisFont, e->label, i * st->c + st->x0, y);
    }
}

void CSpriteChart1::DrawBars(CCanvas* canvas, DrawState* st) {
    const int64_t P = st->P, c = st->c;
    // From here on, x is relative to the plot's left edge.
    Device_SetOffset(st->device, st->originX + st->L, st->originY);
    const int64_t values = m_values.GetSize(), xLabels = m_xLabels.GetSize();
    DrawVerticalGrid(canvas, st, 2, values > xLabels ? values : xLabels);

    // Value and category labels appear only once the reveal fraction f exceeds kLabelFraction.
    const bool labels = st->f > kLabelFraction;
    if (labels) {
        if (st->valueFont) canvas->SetFont(st->valueFont);
        if (m_textColor) st->SetText(m_textColor);
    }
    if (st->ticks->GetSize() > 0 && (m_seriesBitmap || m_seriesColor)) {
        // The bars grow upward from the axis.
        const double f = st->f;
        // The clip shows only the bottom f of the plot: with P 200 and f 0.25, it spans y 150 to
        // 200.
        chartdraw::ScopedClip clip(canvas, st->originX, st->originY, st->L,
                                   Sprite_Truncate((1 - f) * static_cast<double>(P)), st->W - st->L,
                                   Sprite_Truncate(static_cast<double>(P) * f));
        // The configured width is scaled and rounded half up: with m_cell[1] 12 and scale 2, 24.5
        // truncates to 24. The next line caps it at the cell width. With no configured width, bars
        // are half a cell wide.
        const int64_t barWidth =
            m_cell[1] != 0
                ? Sprite_Truncate(m_cell[1] * static_cast<double>(Sprite_GetScale()) + 0.5)
                : c / 2;
        const int64_t a = m_cell[1] != 0 && barWidth > c ? c : barWidth;
        const int64_t first = FirstVisibleCell();
        const int64_t end = first + VisibleCells() + 2;
        for (int64_t i = first < 0 ? 0 : first; i < end && i < values; ++i) {
            const ChartEntry* e = ChartList_At(m_values, i);
            // Entries without a value get neither a bar nor a label.
            if (!ChartEntry_HasValue(e)) continue;
            int64_t b = ValueToHeight(*st->ticks, st->mode, e->value);
            // Heights are capped at P, so a bar never rises above the plot's top.
            if (b > P) b = P;
            const int64_t centre = i * c + st->x0 + c / 2;
            if (b > 0) {
                if (m_seriesBitmap)
                    ChartImage_DrawThreeSlice(canvas, m_seriesBitmap, m_imageTop, m_imageMiddle,
                                              centre - a / 2, P - b, a, b);
                else
                    canvas->FillRect(C32(centre - a / 2), C32(P - b), C32(a), C32(b),
                                     m_seriesColor);
            }
            if (labels) {
                // The label sits 7/6 of a font height above the bar top, for example 14 above with
                // height 12, and is held at 0 so that tall bars keep their labels inside the top.
                int64_t y = P - b - 7 * st->valueFontHeight / 6;
                if (y < 0) y = 0;
                chartdraw::TextCentred(canvas, st->valueFont, e->label, centre, y);
            }
        }
    }
    if (labels) DrawCategoryLabels(canvas, st);
    // The offset goes back to the origin saved by OnDraw.
    Device_SetOffset(st->device, st->originX, st->originY);
}
