#pragma once
// CSpriteMazeLock (tag "mazelock"): a pattern lock of 3 x 3 cells, numbered
// row by row (0 1 2 / 3 4 5 / 6 7 8). The user presses on a cell and drags
// through further cells; the visited cells are joined by a soft-edged band
// and a band follows the finger from the last one. A cell passed over on a
// straight line between two visited cells (a row, a column or a diagonal
// two steps apart) is visited on the way. On release the element calls its
// "OnComplete" handler with the visited cells as a text of digits. A
// pattern can also be shown from markup ("visit").
//
// The lock clips, takes input and gets no ticks. Main thread only.
#include <cstdint>

#include "graphics/pixmap/pixmap_pool.h"
#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CPixmap;

enum : int {
    kHandlerOnComplete = kSpriteBaseHandlerCount,  // 33
    kMazeLockHandlerCount = 34,
};

// A cell picture held through the image cache.
struct MazeImageSlot {
    WChar* path = nullptr;  // owned, or none
    CPixmapObserver observer;
};

class CSpriteMazeLock : public CBaseSprite {
    SPRITE_CLASS(CSpriteMazeLock)
public:
    static constexpr int kCells = 9;
    static constexpr uint32_t kDefaultBandColor = 0x85A5C1;

    // Flags visible, enable and frame; band 20 wide in #85A5C1 at alpha
    // 128, touch radius 30, no cell pictures; the cell layout waits for the
    // first SetRect or the end of the attributes.
    explicit CSpriteMazeLock(CEngineState* engine);
    // Settings, centres, visit list, pointer and path copies; not pressed
    // and no pictures held yet.
    CSpriteMazeLock(const CSpriteMazeLock& source);
    CSpriteMazeLock& operator=(const CSpriteMazeLock&) = delete;
    // Gives back both pictures and frees the paths.
    ~CSpriteMazeLock() override;

    // ---- Overrides of the element base ----
    // The band, the cells, then the children.
    int OnDraw(CCanvas* canvas) override;
    // A press starts a pattern (capture, visit list emptied, the cell under
    // the press visited); a move visits cells; a release ends the pattern
    // and fires OnComplete. Each after the base routing, which goes first.
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // A gesture cut short (the capture taken away) ends without OnComplete;
    // the visited cells stay shown.
    void OnCaptureLost(CBaseSprite* newHolder) override;
    // The cell layout, then the base step.
    int PropertySettingFinished() override;
    // The base step, then the cell layout.
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;
    int GetHandlerCount() override;

    // ---- Operations ----
    // Scales the sizes by the page scale and places the nine cell centres.
    void LayoutCells();
    // The cell halfway between two cells two steps apart on a row, column
    // or diagonal; -1 for any other pair.
    static int MiddleCell(int a, int b);
    // OnComplete with the pattern text, when some cell was visited and a
    // handler and page script exist: its answer, else 0.
    int FireComplete();
    // Whether the point lies within the touch radius of the cell's centre.
    bool CellHolds(int cell, int64_t x, int64_t y) const;
    // The first cell in index order whose touch circle holds the point, or -1.
    int HitCell(int64_t x, int64_t y) const;
    bool IsVisited(int cell) const;
    // The visit list as digits, one per visited cell (at most 9 and a
    // terminator in out).
    void PatternText(char out[kCells + 1]) const;

    // ---- Attributes ----
    int SetProperty_CellDefault(const char* text, int apply);
    int SetProperty_CellHighlight(const char* text, int apply);
    int SetProperty_CellMargin(const int64_t* values, int apply);
    int SetProperty_CellSize(const int64_t* values, int apply);
    int SetProperty_BandColor(int64_t value, int apply);
    int SetProperty_BandAlpha(int64_t value, int apply);
    int SetProperty_BandWidth(int64_t value, int apply);
    int SetProperty_TouchArea(int64_t value, int apply);
    int SetProperty_Visit(const char* text, int apply);
    int SetProperty_OnComplete(const char* text, int apply);

    // ---- Fields, in record order ----
    MazeImageSlot m_defaultImage;    // a cell not visited
    MazeImageSlot m_highlightImage;  // a visited cell
    int16_t m_cellMargin[2] = {};    // page units
    int16_t m_cellSize[2] = {};      // page units
    int16_t m_scaledCellSize[2] = {};
    uint32_t m_bandColor = kDefaultBandColor;  // RGB; the alpha byte is not used
    int16_t m_bandWidth = 20;                  // page units
    int16_t m_scaledBandWidth = 0;
    int16_t m_touchArea = 30;  // hit radius in page units
    int16_t m_scaledTouchArea = 0;
    int16_t m_centres[kCells][2] = {};  // x, y relative to the element
    uint8_t m_visit[kCells] = {};
    uint8_t m_visitCount = 0;
    uint8_t m_bandAlpha = 128;
    uint8_t m_pressed = 0;
    int64_t m_pointer[2] = {};  // last pointer position relative to the element

private:
    // Appends a cell to the visit list (never more than nine).
    void Visit(int cell);
    // The finger at (x, y) during the drag: the cell it reaches is taken.
    void Pass(int64_t x, int64_t y);
    int SetSlotImage(MazeImageSlot* slot, const char* text, int apply);
    // Holds each slot's picture in the cache and loads missing pixels at
    // the scaled cell size.
    void PrepareImages();
    void DrawBand(CCanvas* canvas);
    void DrawCells(CCanvas* canvas);
};
