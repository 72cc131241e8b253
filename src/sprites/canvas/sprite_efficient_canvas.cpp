// The free-hand canvas: attributes, drawing, touch handling and saving.
#include "sprites/canvas/sprite_efficient_canvas.h"

#include <memory>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/pixmap/pixmap.h"
#include "graphics/pixmap/pixmap_save_path.h"
#include "platform/files/vfs.h"
#include "sprites/base/sprite_move_trail.h"
#include "sprites/services/sprite_scale.h"

namespace {

// The difference is taken in SpriteWide, so two far-apart int64 values do not overflow, then
// brought back with Sprite_Saturate.
int64_t Distance(int64_t a, int64_t b) {
    const SpriteWide d = SpriteWide(a) - b;
    return Sprite_Saturate(d < 0 ? -d : d);
}

// Rounds to the nearest pixel: 5 units at scale 1.5 give 7.5 + 0.5 = 8; 3 units at scale 0.1 give
// 0.8, truncated to 0.
int64_t ScaledDiameter(int64_t units) {
    return Sprite_Truncate(static_cast<double>(units) * Sprite_GetScale() + 0.5);
}

// Blends the whole source over the destination with its top-left corner at
// (x, y), 1:1. The pixmap's blend fits its rectangle into the destination
// by moving and squeezing it, so a picture reaching over an edge is first
// cut to the part that lands inside.
void BlendClipped(CPixmap* destination, const CPixmap* source, int64_t x, int64_t y) {
    const Bitmap* d = destination->GetBitmap();
    const Bitmap* s = source->GetBitmap();
    if (!d || !s) return;
    // Example: a 10x10 source at (-3, 5) on a 100x100 destination gives x0 = 0, y0 = 5, x1 = 7, y1
    // = 15, so the 7x10 part starting at source column 3 is blended at (0, 5).
    const int64_t x0 = x > 0 ? x : 0, y0 = y > 0 ? y : 0;
    const int64_t x1 = x + s->width < d->width ? x + s->width : d->width;
    const int64_t y1 = y + s->height < d->height ? y + s->height : d->height;
    if (x1 <= x0 || y1 <= y0) return;
    // A source that lands wholly inside is blended directly, without the copy.
    if (x0 == x && y0 == y && x1 - x0 == s->width && y1 - y0 == s->height) {
        destination->BlendFrom(source, x, y, s->width, s->height, 255);
        return;
    }
    CPixmap part(nullptr);
    if (!part.CopyRect(source, x0 - x, y0 - y, x1 - x0, y1 - y0, 1, nullptr)) return;
    destination->BlendFrom(&part, x0, y0, x1 - x0, y1 - y0, 255);
}

}  // namespace

SPRITE_CLASS_DEFINE_PLAIN_CLONE(CSpriteEfficientCanvas, CBaseSprite, "canvas")

const SpritePropertyEntry CSpriteEfficientCanvas::kPropertyTable[] = {
    {"color", kSpriteKindColor, SpriteAccessor(&CSpriteEfficientCanvas::SetProperty_Color), 0},
    {"bg-color", kSpriteKindColor, SpriteAccessor(&CSpriteEfficientCanvas::SetProperty_BgColor), 0},
    {"brush-diameter", kSpriteKindInt,
     SpriteAccessor(&CSpriteEfficientCanvas::SetProperty_BrushDiameter), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

CSpriteEfficientCanvas::CSpriteEfficientCanvas(CEngineState* engine) : CBaseSprite(engine) {}

CSpriteEfficientCanvas::~CSpriteEfficientCanvas() {
    delete m_painter;
    delete m_drawing;
}

// ---- Attributes ----

int CSpriteEfficientCanvas::SetProperty_Color(int64_t value, int apply) {
    // The top byte is forced on, so the pen is always opaque; an unchanged pen skips the brush
    // rebuild, and without apply or a painter the new pen waits for the next PrepareBrush.
    const uint32_t color = static_cast<uint32_t>(value) | 0xFF000000u;
    if (color == m_pen) return 1;
    m_pen = color;
    if (apply && m_painter) m_painter->PrepareBrush();
    return 1;
}

int CSpriteEfficientCanvas::SetProperty_BgColor(int64_t value, int apply) {
    m_background = static_cast<uint32_t>(value) | 0xFF000000u;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteEfficientCanvas::SetProperty_BrushDiameter(int64_t value, int apply) {
    // Units are compared first; the brush is rebuilt only when the scaled pixel size changes.
    // Unlike SetRect, a diameter that scales to 0 stays 0 here.
    if (value == m_diameterUnits) return 1;
    m_diameterUnits = value;
    const int64_t d = ScaledDiameter(value);
    if (d == m_diameter) return 1;
    m_diameter = d;
    if (apply && m_painter) m_painter->PrepareBrush();
    return 1;
}

void CSpriteEfficientCanvas::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    // The diameter is recomputed from the stored units, so it follows the current scale whenever
    // the element is laid out.
    int64_t d = ScaledDiameter(m_diameterUnits);
    // A brush the page asked for never vanishes at a small scale.
    if (d == 0 && m_diameterUnits >= 1) d = 1;
    m_diameter = d;
    CBaseSprite::SetRect(x, y, w, h);
}

// ---- Painting ----

void CSpriteEfficientCanvas::CreatePainter() {
    if (m_painter) return;
    // The painter is made once, on the first press, and its brush is built at once from the
    // current pen and diameter.
    m_painter = new CFreeHandPainter(this);
    if (m_painter) m_painter->PrepareBrush();
}

void CSpriteEfficientCanvas::StampBrush() {
    if (!m_painter || !m_drawing) return;
    const Bitmap* brush = m_painter->m_brush ? m_painter->m_brush->GetBitmap() : nullptr;
    if (!brush) return;
    // The brush is centred on the last point: a 12-wide brush at x = 40 starts at column 34.
    BlendClipped(m_drawing, m_painter->m_brush, m_painter->m_lastX - brush->width / 2,
                 m_painter->m_lastY - brush->height / 2);
    // Nothing else repaints the page after a touch: the dab would stay
    // unseen until something else changed.
    Invalidate(nullptr);
}

void CSpriteEfficientCanvas::ResetCanvas() {
    // The next press makes a fresh blank drawing at the current size.
    delete m_drawing;
    m_drawing = nullptr;
    Invalidate(nullptr);
}

// ---- Drawing and input ----

int CSpriteEfficientCanvas::OnDraw(CCanvas* canvas) {
    if (canvas) {
        // Background first, then the drawing over it at the top-left corner, then the base class's
        // drawing.
        canvas->FillRect(0, 0, static_cast<int32_t>(m_rect.w), static_cast<int32_t>(m_rect.h),
                         m_background);
        if (Bitmap* drawing = m_drawing ? m_drawing->GetBitmap() : nullptr)
            canvas->DrawImage(drawing, 0, 0, 0, 0, static_cast<int32_t>(drawing->width),
                              static_cast<int32_t>(drawing->height), 255);
    }
    return CBaseSprite::OnDraw(canvas);
}

int CSpriteEfficientCanvas::OnMouseDown(int64_t x, int64_t y) {
    if (CBaseSprite::OnMouseDown(x, y)) return 1;
    // The drawing is made at the element's current size on the first press, even one outside the
    // bounds; if it cannot be made it stays null and StampBrush draws nothing.
    if (!m_drawing) {
        auto* drawing = new CPixmap(m_engine);
        if (drawing && drawing->Create(m_rect.w, m_rect.h)) {
            m_drawing = drawing;
        } else {
            delete drawing;
        }
    }
    CreatePainter();
    if (x < 0 || y < 0 || x >= m_rect.w || y >= m_rect.h) return 0;
    // Capture sends the following moves and the release here.
    if (!IsTailCapture(this)) SetCapture(this);
    if (m_painter) {
        m_painter->m_startX = m_painter->m_lastX = x;
        m_painter->m_startY = m_painter->m_lastY = y;
        // Start time against which StrokeTo measures kMoveIntervalMs.
        m_painter->m_lastTime = SpriteMoveTrail_Time();
    }
    StampBrush();
    return 1;
}

void CSpriteEfficientCanvas::StrokeTo(int64_t x, int64_t y, uint32_t now) {
    CFreeHandPainter& p = *m_painter;
    if (x == p.m_lastX && y == p.m_lastY) return;
    const int64_t half = m_diameter / 2;
    // A point is skipped only when it is within half the brush on both axes and the interval has
    // not passed. With diameter 12 (half 6) and the last stamp at (40, 40), a quick move to (45,
    // 43) is skipped, while one to (47, 40) stamps. The unsigned difference keeps the interval
    // right across a clock wrap.
    if (Distance(x, p.m_lastX) <= half && Distance(y, p.m_lastY) <= half &&
        static_cast<uint32_t>(now - p.m_lastTime) < kMoveIntervalMs)
        return;
    p.m_lastX = x;
    p.m_lastY = y;
    p.m_lastTime = now;
    StampBrush();
}

int CSpriteEfficientCanvas::OnMouseMove(int64_t x, int64_t y) {
    if (CBaseSprite::OnMouseMove(x, y)) return 1;
    if (!IsTailCapture(this)) return 0;
    // The move is still taken while captured, even with nothing to draw on.
    if (!m_drawing || !m_painter) return 1;
    // A move that took the place of others draws where they went first,
    // each measured by when it arrived.
    SpriteMoveTrail_Walk(x, y,
                         [this](int64_t px, int64_t py, uint32_t ms) { StrokeTo(px, py, ms); });
    return 1;
}

int CSpriteEfficientCanvas::OnMouseUp(int64_t x, int64_t y) {
    if (CBaseSprite::OnMouseUp(x, y)) return 1;
    if (!IsTailCapture(this)) return 0;
    ReleaseCapture(this);
    if (m_drawing && m_painter) {
        // The release always stamps at its own point, however near the last stamp.
        m_painter->m_lastX = x;
        m_painter->m_lastY = y;
        StampBrush();
    }
    return 1;
}

// ---- Saving ----

CPixmap* CSpriteEfficientCanvas::PictureToSave(int flatten, CPixmap** owned) {
    *owned = nullptr;
    // Unflattened, the drawing itself is returned and owned stays null, so the caller must not
    // delete it; flattened, a new picture of the element's size is filled with the background, the
    // drawing is blended over it, and ownership passes through owned.
    if (!m_drawing || !m_drawing->GetBitmap()) return nullptr;
    if (!flatten) return m_drawing;
    std::unique_ptr<CPixmap> flat(new CPixmap(m_engine));
    if (!flat || !flat->Create(m_rect.w, m_rect.h)) return nullptr;
    flat->Fill(m_background, kBitmapFillColor | kBitmapFillAlpha);
    BlendClipped(flat.get(), m_drawing, 0, 0);
    *owned = flat.release();
    return *owned;
}

int CSpriteEfficientCanvas::Save(const WChar* path, int flatten, int jpeg) {
    WChar target[kVfsPathUnits];
    // An unmappable path fails before any picture is made.
    if (!Pixmap_MapSavePath(path, target, kVfsPathUnits)) return 0;
    CPixmap* owned = nullptr;
    CPixmap* picture = PictureToSave(flatten, &owned);
    if (!picture) return 0;
    const int saved = jpeg ? picture->SaveAsJpeg(target) : picture->SaveToFile(target);
    // Null when unflattened, so the canvas keeps its drawing.
    delete owned;
    return saved;
}

int CSpriteEfficientCanvas::SaveAsPng(const WChar* path, int flatten) {
    return Save(path, flatten, 0);
}

int CSpriteEfficientCanvas::SaveAsJpeg(const WChar* path, int flatten) {
    return Save(path, flatten, 1);
}
