// The pattern lock: life cycle, attributes and the cell layout.
#include "sprites_ext/pattern_lock/sprite_maze_lock.h"

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "sprites/image/sprite_image.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"

namespace {

// A length in page units in pixels: rounded half up, within 16 bits.
int16_t ScaleShort(int64_t value) {
    // The product is formed in float and 0.5 is added before truncating: at scale 1.5 a length of
    // 7 gives 10.5, then 11, and 20 gives 30.5, then 30.
    const float product = static_cast<float>(value) * Sprite_GetScale();
    return SpriteExt_ClampShort(Sprite_Truncate(static_cast<double>(product) + 0.5));
}

// Without an engine or a pool nothing is given back. The path stays in the slot, and callers free
// it only after this call, since the release is made by path.
void ReleaseSlot(CEngineState* engine, MazeImageSlot* slot) {
    CPixmapPool* pool = engine ? engine->m_pixmapPool : nullptr;
    // Gives back what the observer holds (nothing once evicted) and detaches it.
    if (pool) pool->ReleasePixmap(slot->path, &slot->observer);
}

}  // namespace

// The flags are assigned whole, replacing whatever the base left in m_flags; every other setting
// comes from the member defaults.
CSpriteMazeLock::CSpriteMazeLock(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagEnable | kSpriteFlagFrame;
}

CSpriteMazeLock::CSpriteMazeLock(const CSpriteMazeLock& source)
    : CBaseSprite(source),
      m_bandColor(source.m_bandColor),
      m_bandWidth(source.m_bandWidth),
      m_scaledBandWidth(source.m_scaledBandWidth),
      m_touchArea(source.m_touchArea),
      m_scaledTouchArea(source.m_scaledTouchArea),
      m_visitCount(source.m_visitCount),
      m_bandAlpha(source.m_bandAlpha) {
    for (int i = 0; i < 2; ++i) {
        m_cellMargin[i] = source.m_cellMargin[i];
        m_cellSize[i] = source.m_cellSize[i];
        m_scaledCellSize[i] = source.m_scaledCellSize[i];
        m_pointer[i] = source.m_pointer[i];
    }
    for (int c = 0; c < kCells; ++c) {
        m_centres[c][0] = source.m_centres[c][0];
        m_centres[c][1] = source.m_centres[c][1];
        m_visit[c] = source.m_visit[c];
    }
    // Each copy owns its path strings because each destructor frees them; pointers shared with the
    // source would be freed twice.
    m_defaultImage.path = source.m_defaultImage.path ? WStr_Dup(source.m_defaultImage.path) : nullptr;
    m_highlightImage.path =
        source.m_highlightImage.path ? WStr_Dup(source.m_highlightImage.path) : nullptr;
}

CSpriteMazeLock::~CSpriteMazeLock() {
    ReleaseSlot(m_engine, &m_defaultImage);
    ReleaseSlot(m_engine, &m_highlightImage);
    Mem_Free(m_defaultImage.path);
    Mem_Free(m_highlightImage.path);
}

int CSpriteMazeLock::GetHandlerCount() {
    return kMazeLockHandlerCount;
}

// The setters leave the layout alone when apply is 0, so this is where the cells get placed from
// the final attribute values.
int CSpriteMazeLock::PropertySettingFinished() {
    LayoutCells();
    return CBaseSprite::PropertySettingFinished();
}

// The base call goes first because the layout reads the new width and height from m_rect.
void CSpriteMazeLock::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    CBaseSprite::SetRect(x, y, w, h);
    LayoutCells();
}

// ---- Cell layout ----

void CSpriteMazeLock::LayoutCells() {
    // Only the scaled sizes are kept in fields, for hit testing and drawing; the scaled margins
    // serve this layout alone.
    m_scaledBandWidth = ScaleShort(m_bandWidth);
    m_scaledTouchArea = ScaleShort(m_touchArea);
    m_scaledCellSize[0] = ScaleShort(m_cellSize[0]);
    m_scaledCellSize[1] = ScaleShort(m_cellSize[1]);
    const int64_t mx = ScaleShort(m_cellMargin[0]);
    const int64_t my = ScaleShort(m_cellMargin[1]);
    const int64_t cw = m_scaledCellSize[0], ch = m_scaledCellSize[1];
    const int64_t W = m_rect.w, H = m_rect.h;
    // The outer cells' edges keep the margin from the element's edges; the
    // middle ones sit on its centre lines.
    const int64_t xs[3] = {mx + (cw >> 1), W >> 1, W - mx - ((cw + 1) >> 1)};
    // Halves round down on the near side and up on the far side, so both margins stay exact: with
    // W 300, margin 10 and an odd cell width 61, the centres are 40, 150 and 259, giving left
    // edges 10 and 229, and 229 + 61 ends at 290.
    const int64_t ys[3] = {my + (ch >> 1), H >> 1, H - my - ((ch + 1) >> 1)};
    // Cell c takes column c % 3 and row c / 3, so cell 5 sits at xs[2], ys[1]; each centre is
    // clamped to 16 bits.
    for (int c = 0; c < kCells; ++c) {
        m_centres[c][0] = SpriteExt_ClampShort(xs[c % 3]);
        m_centres[c][1] = SpriteExt_ClampShort(ys[c / 3]);
    }
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteMazeLock, CBaseSprite, "mazelock")

const SpritePropertyEntry CSpriteMazeLock::kPropertyTable[] = {
    {"cell-default", kSpriteKindText, SpriteAccessor(&CSpriteMazeLock::SetProperty_CellDefault), 0},
    {"cell-highlight", kSpriteKindText,
     SpriteAccessor(&CSpriteMazeLock::SetProperty_CellHighlight), 0},
    {"cell-margin", kSpriteKindPointRaw, SpriteAccessor(&CSpriteMazeLock::SetProperty_CellMargin),
     0},
    {"cell-size", kSpriteKindPointRaw, SpriteAccessor(&CSpriteMazeLock::SetProperty_CellSize), 0},
    {"band-color", kSpriteKindColor, SpriteAccessor(&CSpriteMazeLock::SetProperty_BandColor), 0},
    {"band-alpha", kSpriteKindInt, SpriteAccessor(&CSpriteMazeLock::SetProperty_BandAlpha), 0},
    {"band-width", kSpriteKindInt, SpriteAccessor(&CSpriteMazeLock::SetProperty_BandWidth), 0},
    {"touch-area", kSpriteKindInt, SpriteAccessor(&CSpriteMazeLock::SetProperty_TouchArea), 0},
    {"visit", kSpriteKindText, SpriteAccessor(&CSpriteMazeLock::SetProperty_Visit), 0},
    {"OnComplete", kSpriteKindText, SpriteAccessor(&CSpriteMazeLock::SetProperty_OnComplete), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

// Null or empty text is refused with 0. A new path replaces the old one only after the old picture
// is given back by its old path; the detached observer then makes the next draw fetch the new
// picture.
int CSpriteMazeLock::SetSlotImage(MazeImageSlot* slot, const char* text, int apply) {
    if (!text || !text[0]) return 0;
    WChar* path = CSpriteImage::ResolveImagePath(slot->path, text, this, 1, 1);
    // The same picture again (or nothing to show): taken, nothing changes.
    if (!path) return 1;
    ReleaseSlot(m_engine, slot);
    Mem_Free(slot->path);
    slot->path = path;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteMazeLock::SetProperty_CellDefault(const char* text, int apply) {
    return SetSlotImage(&m_defaultImage, text, apply);
}

int CSpriteMazeLock::SetProperty_CellHighlight(const char* text, int apply) {
    return SetSlotImage(&m_highlightImage, text, apply);
}

// The values hold x then y. Unlike sizes, margins keep a negative value, which moves the outer
// cells toward and past the element's edges.
int CSpriteMazeLock::SetProperty_CellMargin(const int64_t* values, int apply) {
    if (!values) return 0;
    m_cellMargin[0] = SpriteExt_ClampShort(values[0]);
    m_cellMargin[1] = SpriteExt_ClampShort(values[1]);
    if (apply) {
        LayoutCells();
        Invalidate(nullptr);
    }
    return 1;
}

int CSpriteMazeLock::SetProperty_CellSize(const int64_t* values, int apply) {
    if (!values) return 0;
    // A negative size draws nothing, as 0 does.
    m_cellSize[0] = SpriteExt_ClampShort(values[0] > 0 ? values[0] : 0);
    m_cellSize[1] = SpriteExt_ClampShort(values[1] > 0 ? values[1] : 0);
    if (apply) {
        LayoutCells();
        Invalidate(nullptr);
    }
    return 1;
}

// The alpha byte is forced to 0xFF, so 0x85A5C1 is stored as 0xFF85A5C1; drawing replaces that
// byte with m_bandAlpha, so only the RGB part shows.
int CSpriteMazeLock::SetProperty_BandColor(int64_t value, int apply) {
    const uint32_t color = static_cast<uint32_t>(value) | 0xFF000000u;
    if (color == m_bandColor) return 1;
    m_bandColor = color;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteMazeLock::SetProperty_BandAlpha(int64_t value, int apply) {
    // The alpha is the value's low byte.
    const uint8_t alpha = static_cast<uint8_t>(value & 0xFF);
    // A value such as 0x1FF keeps its low byte, 255; an unchanged alpha returns early without a
    // repaint.
    if (alpha == m_bandAlpha) return 1;
    m_bandAlpha = alpha;
    if (apply) Invalidate(nullptr);
    return 1;
}

namespace {

// A 16-bit length that must not be negative; whether it changed.
bool StoreLength(int16_t* field, int64_t value) {
    // Negative input becomes 0, so -5 stores 0; an equal value reports no change, and the callers
    // then skip the relayout and repaint.
    const int16_t next = SpriteExt_ClampShort(value > 0 ? value : 0);
    if (next == *field) return false;
    *field = next;
    return true;
}

}  // namespace

// Band width and touch radius are scaled only in LayoutCells, so a change to either lays the cells
// out again.
int CSpriteMazeLock::SetProperty_BandWidth(int64_t value, int apply) {
    if (StoreLength(&m_bandWidth, value) && apply) {
        LayoutCells();
        Invalidate(nullptr);
    }
    return 1;
}

int CSpriteMazeLock::SetProperty_TouchArea(int64_t value, int apply) {
    if (StoreLength(&m_touchArea, value) && apply) {
        LayoutCells();
        Invalidate(nullptr);
    }
    return 1;
}

// The list is rebuilt from scratch and apply is not read. Digits outside 0 to 8 are skipped and
// repeats dropped, so "00x2" visits 0 then 2; no middle cell is added here, so cell 1 stays
// unvisited, unlike in a drag from 0 to 2.
int CSpriteMazeLock::SetProperty_Visit(const char* text, int) {
    m_visitCount = 0;
    if (!text) return 1;
    // Only the first nine characters count; each cell once, in order.
    for (int i = 0; i < kCells && text[i]; ++i) {
        const char c = text[i];
        if (c < '0' || c > '8') continue;
        const int cell = c - '0';
        if (!IsVisited(cell)) Visit(cell);
    }
    return 1;
}

int CSpriteMazeLock::SetProperty_OnComplete(const char* text, int) {
    return SetHandlerName(kHandlerOnComplete, text);
}
