#pragma once
// CSpriteChart1b (tag "chart1b"): a long series of integer values between
// -100 and 100 drawn as bars above and below a baseline, one bar per cell,
// scrolled sideways by the finger with a fling.
//
// In clip mode a current-position indicator and two clamps select a range:
// bars up to the current position are highlighted, later ones greyed, and
// the area outside the clamps is shaded; moving the position or a clamp
// calls the page's OnChart1bTouch, a release OnChart1bClick. In zip mode the
// series is squeezed to the chart's width (averages of several values, or
// blends between neighbours); the squeezed list is rebuilt when the values
// or the width change, not at every frame, and only the visible cells are
// drawn. Bars, the indicator and the clamps may come from pictures whose
// caps keep their height while the middle stretches.
//
// The chart runs its own tick: its script OnTick and its children's ticks
// are not called. Main thread only.
#include <cstdint>

#include "platform/containers/array.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"
#include "sprites_ext/bar_line_chart/chart_image.h"

struct Bitmap;

enum : int {
    kHandlerOnChart1bTouch = kSpriteBaseHandlerCount,  // 33
    kHandlerOnChart1bClick = kSpriteBaseHandlerCount + 1,
    kChart1bHandlerCount = 35,
};

// The seven pictures, in attribute order.
enum ChartBarImage : int {
    kChartImageNormal = 0,
    kChartImageHighlight,
    kChartImageGray,
    kChartImageIndicatorTop,
    kChartImageIndicatorBottom,
    kChartImageClampLeft,
    kChartImageClampRight,
    kChartImageCount,
};

// Touch states.
enum : int32_t {
    kChartTouchIdle = 0,
    kChartTouchPressed = 1,
    kChartTouchScrolling = 2,
    kChartTouchPosition = 3,
    kChartTouchLeftClamp = 4,
    kChartTouchRightClamp = 5,
};

// Flags.
enum : uint8_t {
    kChartFlagIndicatorGrab = 1,
    kChartFlagClip = 2,
    kChartFlagZip = 4,
    kChartFlagResetClamps = 8,
    kChartFlagRezip = 16,
};

class CSpriteChart1b : public CBaseSprite {
    SPRITE_CLASS(CSpriteChart1b)
public:
    static constexpr uint32_t kDefaultNormalColor = 0xFFFFA500u;
    // The shade over the bars outside the clamps.
    static constexpr uint32_t kShadeColor = 0x40DCE9FFu;
    // Bars stop at these values.
    static constexpr int64_t kValueLimit = 100;
    // Height of the baseline band.
    static constexpr int64_t kBaselineBand = 3;
    static constexpr int64_t kFlingMinStepMs = 30;
    static constexpr int64_t kFlingDurationMs = 2000;

    // Visible, active, enable and frame; the indicator may be grabbed; bars
    // in #FFA500.
    explicit CSpriteChart1b(CEngineState* engine);
    // Settings, colours, paths, caps, sizes, clamps, the current position
    // and both value lists; the pictures are fetched again and no fling runs.
    CSpriteChart1b(const CSpriteChart1b& source);
    CSpriteChart1b& operator=(const CSpriteChart1b&) = delete;
    // Gives back the seven pictures.
    ~CSpriteChart1b() override;

    // ---- Overrides of the element base ----
    // Background, baseline, bars, indicator and clamps
    // (sprite_chart1b_draw.cpp), then the children.
    int OnDraw(CCanvas* canvas) override;
    // The children first; then the grab, scroll, clamps and fling
    // (sprite_chart1b_input.cpp).
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // The fling; no script OnTick, no children.
    void OnTick(uint32_t now) override;
    // The base step and the scaled sizes; a new width puts the clamps back
    // at the ends of the bars.
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;
    int GetHandlerCount() override;

    // ---- Added virtual operations, in slot order ----
    // As ClearData.
    virtual int ClearValues();
    // The values from "{v;v;...}"; the clamps go back and the squeezed list
    // is made again; repaints with apply.
    virtual int SetChartData(const char* text, int apply);
    // OnChart1bTouch with (chart, index, state - 3).
    virtual int FireTouch(int64_t index, int64_t state);
    // OnChart1bClick with (chart, index).
    virtual int FireClick(int64_t index);

    // ---- Data (sprite_chart1b_data.cpp) ----
    // Empties the values, scroll 0, clamps back, squeeze again; repaints.
    int ClearData();
    // Appends; outside clip mode and while no finger is down the view moves
    // one cell on so the new bar stays in sight. 1; 0 when the chart holds
    // as many values as it may; -1 when the values could not grow (the
    // chart as it was).
    int AddData(int64_t value);
    // Inserts before index, or appends at or past the end; 0 for a negative
    // index, and as AddData for a full chart or no memory.
    int InsertData(int64_t value, int64_t index);
    // Removes; outside clip and zip mode and while no finger is down the
    // view moves one cell back. 0 for an index out of range.
    int RemoveData(int64_t index);
    // The value, or 0 out of range.
    int64_t GetData(int64_t index) const;
    int64_t GetDataCount() const { return m_values.GetSize(); }
    // Keeps the values first..last: 1 (unchanged when that is all of them),
    // 0 when first < 0, last >= count or first >= last.
    int TrimData(int64_t first, int64_t last);
    // The current position: -1 for a negative index, else at most the last
    // index. 1 when the index was taken unchanged.
    int SetCurPos(int64_t index);
    // The value indexes under the clamps (see the source).
    int GetClampPos(int64_t* left, int64_t* right) const;

    // ---- Layout (sprite_chart1b_layout.cpp) ----
    // Design sizes into pixels; the cell and bar width defaults.
    void ScaleSizes();
    // Sizes, the squeezed list, the clamps and the scroll range.
    void UpdateLayout();
    // Rebuilds the squeezed list for the current slot count.
    void Zip();
    bool IsZip() const { return (m_modeFlags & kChartFlagZip) != 0; }
    bool IsClip() const { return (m_modeFlags & kChartFlagClip) != 0; }
    // The list the bars are drawn from: the squeezed one in zip mode.
    const CDWordArray& DrawnValues() const { return IsZip() ? m_zipped : m_values; }
    // The drawn index under a view x, cut to the list; 0 without values.
    int64_t DrawnIndexAt(int64_t x) const;
    // Zip mode: a slot's value index and a value's slot.
    int64_t SlotToIndex(int64_t slot) const;
    int64_t IndexToSlot(int64_t index) const;
    // The value index under a view x (mapped back from a slot in zip mode).
    int64_t ValueIndexAt(int64_t x) const;
    // Width of the bars' content.
    int64_t ContentWidth() const;
    // The y of the baseline band's top.
    int64_t BaselineY() const;
    // The three-slice drawing of one picture (caps as stored) into a column.
    void DrawImageBar(CCanvas* canvas, int image, int64_t x, int64_t y, int64_t a, int64_t b);

    // ---- Attributes (sprite_chart1b_attributes.cpp) ----
    int SetProperty_ModeClip(int64_t value, int apply);
    int SetProperty_ModeZip(int64_t value, int apply);
    int SetProperty_ColorNormal(int64_t value, int apply);
    int SetProperty_ColorHighlight(int64_t value, int apply);
    int SetProperty_ColorGray(int64_t value, int apply);
    int SetProperty_ColorBaseline(int64_t value, int apply);
    int SetProperty_ImgNormal(const char* text, int apply);
    int SetProperty_ImgHighlight(const char* text, int apply);
    int SetProperty_ImgGray(const char* text, int apply);
    int SetProperty_ImgIndicatorTop(const char* text, int apply);
    int SetProperty_ImgIndicatorBottom(const char* text, int apply);
    int SetProperty_ImgClampLeft(const char* text, int apply);
    int SetProperty_ImgClampRight(const char* text, int apply);
    int SetProperty_ChartData(const char* text, int apply);
    int SetProperty_Baseline(int64_t value, int apply);
    int SetProperty_ColorBackground(int64_t value, int apply);
    int SetProperty_AlphaBackground(int64_t value, int apply);
    int SetProperty_CellBar(const int64_t* values, int apply);
    int SetProperty_IndicatorBar(const int64_t* values, int apply);
    int SetProperty_ClampSize(const int64_t* values, int apply);
    int SetProperty_TouchArea(int64_t value, int apply);
    int SetProperty_IndicatorTouch(int64_t value, int apply);
    int SetProperty_OnChart1bTouch(const char* text, int apply);
    int SetProperty_OnChart1bClick(const char* text, int apply);

    // ---- Fields, in record order ----
    CDWordArray m_values{128};
    CDWordArray m_zipped{128};
    uint32_t m_normalColor = kDefaultNormalColor;
    uint32_t m_highlightColor = 0;
    uint32_t m_grayColor = 0;
    uint32_t m_baselineColor = 0;
    uint32_t m_backgroundColor = 0;
    ChartImageSlot m_images[kChartImageCount];
    int64_t m_caps[kChartImageCount][2] = {};  // top cap, middle slice
    int64_t m_scroll = 0;                      // <= 0
    int64_t m_scrollMin = 0;                   // <= 0
    int16_t m_baseline = 0;                    // page units
    int64_t m_scaledBaseline = 0;
    int16_t m_touchArea = 0;  // page units
    int64_t m_scaledTouchArea = 0;
    int64_t m_leftClamp = 0;     // content coordinates
    int64_t m_rightClamp = 0;    // content coordinates
    int16_t m_cell[2] = {0, 0};  // cell and bar width, page units
    int64_t m_scaledCell[2] = {0, 0};
    int16_t m_indicatorWidths[2] = {0, 0};  // top and bottom picture, page units
    int64_t m_scaledIndicatorWidths[2] = {0, 0};
    int16_t m_clampSize[2] = {0, 0};  // page units
    int64_t m_scaledClampSize[2] = {0, 0};
    int64_t m_lastPoint[2] = {0, 0};
    uint32_t m_flingStart = 0;
    int64_t m_flingElapsed = 0;
    int64_t m_flingVelocity = 0;  // pixels x 1024 / ms; 0 = no fling
    int64_t m_curPos = 0;         // -1 = none
    int32_t m_touchState = kChartTouchIdle;
    uint8_t m_modeFlags = kChartFlagIndicatorGrab;

private:
    int SetColor(uint32_t* field, int64_t value, int apply);
    int SetImage(int image, const char* text, int apply);
    int SetSize(int16_t* field, const int64_t* values, int apply);
    // Values changed: the clamps go back (with reset) and the squeezed list
    // is made again.
    void ValuesChanged(bool resetClamps);
    bool ScrollTo(int64_t scroll);
    // Moves the scroll by dx, not past 0; the range is applied at layout.
    void ShiftScroll(int64_t dx);
    void StopFling() { m_flingVelocity = 0; }
    // The centre of the current position's bar in view coordinates; false
    // without a position.
    bool CurrentBarCentre(int64_t* x) const;

    // ---- Drawing ----
    void DrawBars(CCanvas* canvas, int64_t baselineY);
    void DrawIndicator(CCanvas* canvas, int64_t baselineY);
    void DrawClamps(CCanvas* canvas, int64_t baselineY);

    Bitmap* m_bitmaps[kChartImageCount] = {};  // of the current drawing
};
