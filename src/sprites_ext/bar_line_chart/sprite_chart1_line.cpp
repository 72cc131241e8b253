// The line style of the bar and line chart: the indicator, the area under
// the line, the segments with their joints, and the markers.
#include "graphics/bitmap/bitmap.h"
#include "graphics/font/font_handle.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/bar_line_chart/chart_draw_state.h"

using chartdraw::C32;

namespace {

// The direction of a segment on the screen: steep rising 1, steep falling
// -1, flat 0 (steep: more height than width).
int SegmentClass(int64_t dx, int64_t dy) {
    const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    if (ay <= ax) return 0;
    return dy < 0 ? 1 : -1;
}

}  // namespace

void CSpriteChart1::DrawMarker(CCanvas* canvas, DrawState* st, int64_t x, int64_t y) {
    const int64_t half = (3 * st->s) >> 1;
    const int64_t side = 2 * half;
    if (m_seriesBitmap) {
        canvas->StretchImage(m_seriesBitmap, C32(x - half), C32(y - half), C32(side), C32(side), 0,
                             0, C32(Bitmap_GetWidth(m_seriesBitmap)),
                             C32(Bitmap_GetHeight(m_seriesBitmap)), 255);
    } else if (m_seriesColor) {
        canvas->FillPie(C32(x - half), C32(y - half), C32(side), C32(side), 0, 360, m_seriesColor);
    }
}

void CSpriteChart1::DrawLine(CCanvas* canvas, DrawState* st) {
    const int64_t W = st->W, L = st->L, P = st->P, c = st->c, s = st->s;
    const int64_t n = m_values.GetSize();

    // 1: an indicator left outside the plot comes back to the newest value.
    const bool indicator = ChartImage_HasPath(m_indicatorImage);
    if (!m_indicatorDragging && indicator && (m_indicatorPos[0] < L || m_indicatorPos[0] >= W)) {
        if (n > 0) {
            m_indicatorPos[0] = PointX(n - 1) + L;
            if (m_indicatorPos[0] >= W) m_indicatorPos[0] = W - 1;
        } else {
            m_indicatorPos[0] = (W + L) / 2;
        }
    }

    // 2: from here on the origin is the plot's left edge.
    Device_SetOffset(st->device, st->originX + L, st->originY);
    const int64_t xLabels = m_xLabels.GetSize();
    DrawVerticalGrid(canvas, st, 3, (n > xLabels ? n : xLabels) - 1);

    // 3: the indicator, snapped to the selected value while it is dragged.
    if (indicator) {
        int64_t x = m_indicatorPos[0] - L;
        if (m_indicatorDragging && m_selectedIndex >= 0 && m_selectedIndex < n) {
            const int64_t snap = PointX(m_selectedIndex);
            const int64_t distance = x > snap ? x - snap : snap - x;
            if (distance <= (c + 1) / 2) x = snap;
        }
        if (m_indicatorBitmap) {
            int64_t k = s;
            if (k <= 0 && m_cell[1] != 0)
                k = Sprite_Truncate(m_cell[1] * static_cast<double>(Sprite_GetScale()));
            if (k <= 0) k = c / 8 + 1;
            canvas->StretchImage(m_indicatorBitmap, C32(x - k / 2), 0, C32(k), C32(P), 0, 0,
                                 C32(Bitmap_GetWidth(m_indicatorBitmap)),
                                 C32(Bitmap_GetHeight(m_indicatorBitmap)), 255);
        } else {
            const uint32_t pen = st->penColor;
            if (m_averageColor) st->SetPen(m_averageColor);
            const int64_t top = st->TopTickY();
            for (int64_t dx = -1; dx <= 1; ++dx)
                canvas->DrawDotLine(C32(x + dx), C32(top), C32(x + dx), C32(P));
            st->SetPen(pen);
        }
    }

    // 4: value labels and the series colour.
    const bool labels = st->f > kLabelFraction;
    if (labels) {
        if (st->valueFont) canvas->SetFont(st->valueFont);
        if (m_textColor) st->SetText(m_textColor);
    }
    if (m_seriesColor) st->SetPen(m_seriesColor);

    {
        // 5: the line is uncovered from the left.
        chartdraw::ScopedClip clip(canvas, st->originX, st->originY, L, 0,
                                   Sprite_Truncate(static_cast<double>(W - L) * st->f), P);
        const int64_t fh = st->valueFontHeight;
        const int64_t lift = (3 * s) >> 1;
        auto label = [&](int64_t i, int64_t x, int64_t y, bool centred) {
            if (!labels) return;
            const ChartEntry* e = ChartList_At(m_values, i);
            int64_t top = y - 7 * fh / 6 - lift;
            if (top < 0) top = 0;
            if (!centred && i == 0)
                chartdraw::TextLeft(canvas, e->label, x - s, top);
            else
                chartdraw::TextCentred(canvas, st->valueFont, e->label, x, top);
        };

        // 6: the visible points, one cell of margin before and three after.
        const int64_t first = FirstVisibleCell();
        const int64_t begin = first - 1 < 0 ? 0 : first - 1;
        const int64_t end = first + VisibleCells() + 3;
        const uint32_t fillColor = (m_seriesColor & 0x00FFFFFFu) | (uint32_t{m_fillAlpha} << 24);
        int64_t run = 1;
        int64_t px = 0, py = 0, pi = -1;
        int previousClass = 0;
        for (int64_t i = begin; i < end && i < n; ++i) {
            const ChartEntry* e = ChartList_At(m_values, i);
            const bool has = ChartEntry_HasValue(e);
            const int64_t x = PointX(i);
            int64_t y = 0;
            if (has) {
                int64_t h = ValueToHeight(*st->ticks, st->mode, e->value);
                y = P - (h > P ? P : h);
            }
            if (run > 1) {
                if (has && m_seriesColor) {
                    if (m_fillAlpha) {
                        // A run begins where the data has a gap, not where
                        // the visible part of the series begins.
                        const bool runStart =
                            pi == 0 || !ChartEntry_HasValue(ChartList_At(m_values, pi - 1));
                        FillQuadShape shape{{px, py}, {px, P},          {x, P},
                                            {x, y},   runStart ? 1 : 0, i == n - 1 ? 1 : 0};
                        canvas->FillPolygon(&shape, kFillFade, fillColor);
                    }
                    canvas->DrawThickLine(C32(px), C32(py), C32(x), C32(y), C32(s));
                    const int segmentClass = SegmentClass(x - px, y - py);
                    if (run > 2 && (previousClass == 0) != (segmentClass == 0)) {
                        // A quarter disc rounds the corner between a steep
                        // and a flat segment.
                        const int32_t start = previousClass == 1    ? 0
                                              : previousClass == -1 ? 90
                                              : segmentClass == 1   ? 180
                                                                    : 270;
                        canvas->FillPie(C32(px - s / 2), C32(py - s / 2), C32(s), C32(s), start, 90,
                                        m_seriesColor);
                    }
                    previousClass = segmentClass;
                }
                DrawMarker(canvas, st, px, py);
                label(pi, px, py, false);
            }
            if (has) {
                ++run;
                px = x;
                py = y;
                pi = i;
            } else {
                run = 1;
            }
        }
        // 7: the last point drawn.
        if (run > 1) {
            DrawMarker(canvas, st, px, py);
            label(pi, px, py, true);
        }
    }

    // 8: the category captions under the points.
    if (labels) DrawCategoryLabels(canvas, st);
    Device_SetOffset(st->device, st->originX, st->originY);
}
