// The pattern lock's drawing: the band under the cells, then the cells.
#include <initializer_list>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/pattern_lock/sprite_maze_lock.h"

int CSpriteMazeLock::OnDraw(CCanvas* canvas) {
    if (canvas) {
        DrawBand(canvas);
        DrawCells(canvas);
    }
    return CBaseSprite::OnDraw(canvas);
}

// Each pair of neighbours in the visit list gets a segment, so a single visited cell draws none.
// The colour takes m_bandAlpha as its alpha byte, and the feather is a quarter of the width plus
// one, 6 for a width of 20.
void CSpriteMazeLock::DrawBand(CCanvas* canvas) {
    if (m_visitCount == 0) return;
    const uint32_t color = (m_bandColor & 0xFFFFFFu) | (static_cast<uint32_t>(m_bandAlpha) << 24);
    const int32_t width = m_scaledBandWidth;
    const int32_t feather = (width >> 2) + 1;
    for (int i = 1; i < m_visitCount; ++i) {
        const int16_t* a = m_centres[m_visit[i - 1]];
        const int16_t* b = m_centres[m_visit[i]];
        canvas->DrawSoftLine(a[0], a[1], b[0], b[1], width, feather, color);
    }
    // The finger's band starts once the finger has left the last cell.
    const int last = m_visit[m_visitCount - 1];
    // The finger's band is drawn only during a press, from the last cell's centre to the pointer,
    // whose coordinates are clamped to 32 bits.
    if (!m_pressed || CellHolds(last, m_pointer[0], m_pointer[1])) return;
    canvas->DrawSoftLine(m_centres[last][0], m_centres[last][1],
                         SpriteExt_ClampToInt32(m_pointer[0]),
                         SpriteExt_ClampToInt32(m_pointer[1]), width, feather, color);
}

// A picture already held is touched in the cache, a missing one is fetched by path, and pixels
// still absent are loaded at the scaled cell size.
void CSpriteMazeLock::PrepareImages() {
    CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr;
    if (!pool) return;
    for (MazeImageSlot* slot : {&m_defaultImage, &m_highlightImage}) {
        if (!slot->path) continue;
        if (slot->observer.pixmap)
            pool->TouchPixmap(&slot->observer);
        else
            pool->GetPixmap(slot->path, &slot->observer);
        CPixmap* pixmap = slot->observer.pixmap;
        if (pixmap && !pixmap->GetBitmap())
            pixmap->Load(slot->path, m_scaledCellSize[0], m_scaledCellSize[1], 0);
    }
}

void CSpriteMazeLock::DrawCells(CCanvas* canvas) {
    PrepareImages();
    const int32_t cw = m_scaledCellSize[0], ch = m_scaledCellSize[1];
    // Cells are drawn from 8 down to 0, so a lower-numbered cell lands on top where cells overlap.
    // A cell whose picture has no bitmap is skipped, and each bitmap is stretched whole over a cw
    // by ch box centred on the cell.
    for (int c = kCells - 1; c >= 0; --c) {
        const MazeImageSlot& slot = IsVisited(c) ? m_highlightImage : m_defaultImage;
        Bitmap* bitmap = slot.observer.pixmap ? slot.observer.pixmap->GetBitmap() : nullptr;
        if (!bitmap) continue;
        canvas->StretchImage(bitmap, m_centres[c][0] - (cw >> 1), m_centres[c][1] - (ch >> 1), cw,
                             ch, 0, 0, static_cast<int32_t>(Bitmap_GetWidth(bitmap)),
                             static_cast<int32_t>(Bitmap_GetHeight(bitmap)), 255);
    }
}
