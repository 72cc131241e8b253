#pragma once
// CSpriteChart1 (tag "chart1"): one series of values drawn as bars or as a
// line over a category axis, with a value axis that the page gives ("y-axis")
// or that the chart computes (linear or logarithmic, three to six ticks by
// its height on the screen), unit captions, an average line, a grow-in
// animation and, in line style, an indicator the finger drags to select a
// value, which the page's OnChart1Touch handler hears about. A series wider
// than the chart scrolls sideways with the finger and flings.
//
// The computed ticks and the widest captions are found once per change of
// the lists (or of the fonts), not at every frame, and only the visible
// cells are drawn, so a series of any length costs the same per frame.
//
// The chart runs its own tick: its script OnTick and its children's ticks
// are not called. Main thread only.
#include <cstdint>

#include "platform/containers/array.h"
#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"
#include "sprites_ext/bar_line_chart/chart_entry.h"
#include "sprites_ext/bar_line_chart/chart_image.h"

class CFontHandle;

enum : int {
    kHandlerOnChart1Touch = kSpriteBaseHandlerCount,  // 33
    kChart1HandlerCount = 34,
};

// Units of the axis font family, terminator included: 33 characters.
constexpr int kChartAxisFamilyUnits = 34;

// The axis font: what it sets over the element's inherited font.
struct ChartAxisFont {
    uint16_t size;                        // 0 = inherited
    uint8_t sizeKind;                     // handed to the font pool as the size unit
    uint8_t style;                        // kSpriteFont* bits, 0 = inherited
    WChar family[kChartAxisFamilyUnits];  // empty = inherited
};

enum : uint8_t {
    kChartStyleBar = 0,
    kChartStyleLine = 1,
};

enum : uint8_t {
    kChartScaleAuto = 0,  // y-style only: the computed scale decides
    kChartScaleLinear = 1,
    kChartScaleLog = 2,
};

class CSpriteChart1 : public CBaseSprite {
    SPRITE_CLASS(CSpriteChart1)
public:
    // Shortest time a fling step counts, and a fling's length.
    static constexpr int64_t kFlingMinStepMs = 30;
    static constexpr int64_t kFlingDurationMs = 2000;
    // Value labels and captions appear once the grow-in has passed this.
    static constexpr double kLabelFraction = 0.85;
    // Length of the fade at the ends of the area under the line.
    static constexpr int32_t kFillFade = 30;

    // Visible, active, enable and frame; no lists; bar style.
    explicit CSpriteChart1(CEngineState* engine);
    // Colours, axis font, lists, units, image paths, average line, axis
    // origin, cell, style, y-style, line width, fill alpha, animation,
    // scroll, margins, indicator position and selection; not the cap
    // heights; the pictures are fetched again and no fling runs.
    CSpriteChart1(const CSpriteChart1& source);
    CSpriteChart1& operator=(const CSpriteChart1&) = delete;
    // Frees the lists, texts, font record and average entry and gives back
    // both pictures.
    ~CSpriteChart1() override;

    // ---- Overrides of the element base ----
    // Axes, captions, grid and average line, then the bars or the line
    // (sprite_chart1_draw.cpp, sprite_chart1_line.cpp), then the children.
    int OnDraw(CCanvas* canvas) override;
    // The children first; then the indicator drag or the scroll and fling
    // (sprite_chart1_input.cpp).
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // The fling and the grow-in; no script OnTick, no children.
    void OnTick(uint32_t now) override;
    int GetHandlerCount() override;

    // ---- Added virtual operations, in slot order ----
    // Empties the values and the computed ticks; repaints.
    virtual int ClearValues();
    // The values from a list text; the computed ticks go; repaints with apply.
    virtual int SetChartData(const char* text, int apply);
    // OnChart1Touch with (chart, index, value, label): the handler's answer,
    // or 0 without an entry, a handler or a script host.
    virtual int FireTouch(int64_t index, const ChartEntry* entry);

    // ---- Data ----
    // Kind 0 empties the values and the computed ticks, 1 the y labels, 2
    // the x labels; repaints. 1, or 0 for another kind.
    int ClearData(int64_t kind);
    // Appends an entry (value kChartNoValue: none; label UTF-8 or null) to
    // the values (kind 0, which empties the computed ticks), the y labels (1)
    // or the x labels (2); no repaint. 1; 0 for another kind or a full list;
    // -1 when there is no memory for the entry or its label (nothing added).
    int AddData(int64_t kind, double value, const char* label);

    // ---- Axis and layout (sprite_chart1_axis.cpp) ----
    // Computes the ticks from the values when there are values.
    void BuildValueAxis();
    // Margins, line widths, cell, unit height, scroll range and the
    // animation fraction, for the tick list the drawing uses.
    void UpdateLayout();
    // The height of a value above the category axis (0 below the first tick).
    int64_t ValueToHeight(const CPtrArray& ticks, int mode, double value) const;
    // The tick list drawn: the page's y labels, else the computed ticks.
    const CPtrArray& TickList() const;
    // The scale the heights use: the y-style when set, else the computed one.
    int HeightMode() const;
    // The x of value i in the plot (left of the plot at 0): its cell's left
    // edge shifted by the scroll, plus the stroke for the first point of a
    // line.
    int64_t PointX(int64_t i) const;
    // The first visible cell and the number of cells the plot holds.
    int64_t FirstVisibleCell() const;
    int64_t VisibleCells() const;
    // The tick count the chart's height on the screen asks for.
    int TickCountForScreen() const;

    // ---- Fonts ----
    // The axis font over the inherited one; sizePercent scales its size
    // (the unit captions use 80).
    CFontHandle* GetAxisFont(int sizePercent = 100);

    // ---- Attributes (sprite_chart1_attributes.cpp) ----
    int SetProperty_Style(const char* text, int apply);
    int SetProperty_Color(int64_t value, int apply);
    int SetProperty_Src(const char* text, int apply);
    int SetProperty_Indicator(const char* text, int apply);
    int SetProperty_XAxis(const char* text, int apply);
    int SetProperty_YAxis(const char* text, int apply);
    int SetProperty_AverageLine(const char* text, int apply);
    int SetProperty_AverageColor(int64_t value, int apply);
    int SetProperty_YStyle(const char* text, int apply);
    int SetProperty_XUnit(const WChar* text, int apply, int64_t length);
    int SetProperty_YUnit(const WChar* text, int apply, int64_t length);
    int SetProperty_ChartData(const char* text, int apply);
    int SetProperty_AxisFontFamily(const WChar* text, int apply, int64_t length);
    int SetProperty_AxisFontSize(const char* text, int apply);
    int SetProperty_AxisFontStyle(const char* text, int apply);
    int SetProperty_TextColor(int64_t value, int apply);
    int SetProperty_AxisTextColor(int64_t value, int apply);
    int SetProperty_AxisLineColor(int64_t value, int apply);
    int SetProperty_GridLineColor(int64_t value, int apply);
    int SetProperty_GridBgColor(int64_t value, int apply);
    int SetProperty_AxisOrg(const int64_t* values, int apply);
    int SetProperty_CellBar(const int64_t* values, int apply);
    int SetProperty_AnimateDelay(int64_t ms, int apply);
    int SetProperty_LineWidth(int64_t value, int apply);
    int SetProperty_FillAlpha(int64_t value, int apply);
    int SetProperty_OnChart1Touch(const char* text, int apply);

    // ---- Fields, in record order ----
    uint32_t m_seriesColor = 0;  // "color"; 0 = unset
    uint32_t m_textColor = 0;    // value labels
    uint32_t m_axisTextColor = 0;
    uint32_t m_axisLineColor = 0;
    uint32_t m_gridLineColor = 0;
    uint32_t m_gridBgColor = 0;
    uint32_t m_averageColor = 0;
    ChartAxisFont* m_axisFont = nullptr;  // owned; made by the first axis-font attribute
    CPtrArray m_xLabels{kChartListGrowStep};
    CPtrArray m_yLabels{kChartListGrowStep};
    CPtrArray m_ticks{kChartListGrowStep};  // computed when the page gives no y labels
    WChar* m_xUnit = nullptr;               // owned
    WChar* m_yUnit = nullptr;               // owned
    ChartImageSlot m_seriesImage;
    ChartImageSlot m_indicatorImage;
    CPtrArray m_values{kChartListGrowStep};
    uint32_t m_animStart = 0;   // Sys_GetTickMs at the start; 0 = none
    uint32_t m_animLength = 0;  // ms
    int64_t m_lastPoint[2] = {0, 0};
    uint32_t m_flingStart = 0;
    int64_t m_flingElapsed = 0;
    int64_t m_flingVelocity = 0;  // pixels x 1024 / ms; 0 = no fling
    // 64 bits: a series of 1,000 values of 40 pixels is 40,000 wide.
    int64_t m_scroll = 0;                // <= 0
    int64_t m_scrollMin = 0;             // <= 0
    int64_t m_leftMargin = 0;            // value-axis band, axis line included
    int64_t m_bottomMargin = 0;          // category band, axis line included
    int16_t m_axisOrigin[2] = {-1, -1};  // page units; negative = automatic
    int16_t m_cell[2] = {0, 0};          // cell and bar width, page units; 0 = automatic
    // The layout word, one field each.
    uint8_t m_yStyle = kChartScaleAuto;
    uint8_t m_valueScale = kChartScaleLinear;  // computed with the ticks
    uint8_t m_style = kChartStyleBar;
    uint8_t m_lineWidth = 0;     // 0..63; 0 = by the width class
    uint16_t m_imageTop = 0;     // series picture's top cap (10 bits)
    uint16_t m_imageMiddle = 0;  // and middle slice (10 bits)
    int64_t m_axisThickness = 0;
    int64_t m_strokeWidth = 0;
    int64_t m_gridWidth = 0;
    int64_t m_cellWidth = 1;  // at least 1: the drawing divides by it
    // The metrics word; the unit height is not cut to 12 bits.
    int64_t m_unitHeight = 0;
    uint8_t m_fillAlpha = 0;
    ChartEntry* m_average = nullptr;  // owned; null = none
    int32_t m_indicatorDragging = 0;
    int64_t m_indicatorPos[2] = {0, 0};  // chart coordinates
    int64_t m_selectedIndex = -1;

    // The animation fraction of the current drawing (1 without animation).
    double m_fraction = 1.0;

private:
    // The widest captions, measured once per change of the lists or fonts.
    struct LabelWidths {
        uint64_t generation = ~uint64_t{0};
        const CFontHandle* axisFont = nullptr;
        const CFontHandle* valueFont = nullptr;
        int64_t axisHeight = -1;
        int64_t valueHeight = -1;
        int64_t ticks = 0;    // widest tick label, axis font
        int64_t xLabels = 0;  // widest x label, axis font
        int64_t values = 0;   // widest value label, value font
        bool anyXLabel = false;
        bool anyTickLabel = false;
    };

    // Something the widest captions depend on changed.
    void ListsChanged() { ++m_listGeneration; }
    void DropComputedTicks();
    // The widest captions for the current lists and fonts.
    const LabelWidths& MeasureLabels(CFontHandle* axisFont, CFontHandle* valueFont);
    int SetColor(uint32_t* field, int64_t value, int apply);
    int SetUnit(WChar** field, const WChar* text, int apply, int64_t length);
    ChartAxisFont* EnsureAxisFont();
    // The scrolled position, kept within the range.
    bool ScrollTo(int64_t scroll);
    void StopFling() { m_flingVelocity = 0; }

    // ---- Drawing (sprite_chart1_draw.cpp, sprite_chart1_line.cpp) ----
    struct DrawState;
    void DrawAxes(CCanvas* canvas, DrawState* state);
    void LoadImages();
    void DrawBars(CCanvas* canvas, DrawState* state);
    void DrawLine(CCanvas* canvas, DrawState* state);
    void DrawVerticalGrid(CCanvas* canvas, DrawState* state, int64_t extraLines, int64_t lastCell);
    void DrawCategoryLabels(CCanvas* canvas, DrawState* state);
    void DrawMarker(CCanvas* canvas, DrawState* state, int64_t x, int64_t y);

    Bitmap* m_seriesBitmap = nullptr;     // of the current drawing
    Bitmap* m_indicatorBitmap = nullptr;  // of the current drawing
    uint64_t m_listGeneration = 0;
    LabelWidths m_labelWidths;
};
