// The canvas's painter: its brush, a disc of the pen colour with a soft rim.
#include <cmath>

#include "graphics/bitmap/bitmap.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "sprites/canvas/sprite_efficient_canvas.h"

CSpriteEfficientCanvas::CFreeHandPainter::CFreeHandPainter(CSpriteEfficientCanvas* canvas)
    : m_canvas(canvas), m_brush(new CPixmap(canvas ? canvas->GetEngine() : nullptr)) {}

CSpriteEfficientCanvas::CFreeHandPainter::~CFreeHandPainter() {
    delete m_brush;
}

// A diameter of 0 or above kMaxBrushDiameter returns before Unload, so the previous brush stays; a
// failed Create leaves the brush unloaded.
void CSpriteEfficientCanvas::CFreeHandPainter::PrepareBrush() {
    const int64_t d = m_canvas ? m_canvas->m_diameter : 0;
    if (!m_brush || d <= 0 || d > kMaxBrushDiameter) return;
    m_brush->Unload();
    if (!m_brush->Create(d, d)) return;
    m_brush->Fill(m_canvas->m_pen, kBitmapFillColor | kBitmapFillAlpha);
    const int64_t stride = Bitmap_AlphaStride(d);
    MemPtr<uint8_t> mask(static_cast<uint8_t*>(Mem_Alloc(static_cast<uint64_t>(stride * d))));
    if (!mask) return;
    // Every mask byte starts opaque, so the loop only lowers alpha at the rim and outside the
    // disc.
    Mem_Set(mask.get(), 0xFF, static_cast<uint64_t>(stride * d));
    // Opaque out to two thirds of the radius, then fading to nothing at it.
    const float b = static_cast<float>(d) / 2.0f;
    const float rim = b / 3.0f;
    for (int64_t i = 0; i < d; ++i) {
        uint8_t* row = mask.get() + i * stride;
        for (int64_t j = 0; j < d; ++j) {
            const float dy = static_cast<float>(i) - b, dx = static_cast<float>(j) - b;
            const float c = std::sqrt(dx * dx + dy * dy);
            // With d = 12, b = 6 and rim = 2: a pixel 5 from the centre gets (6 - 5) * 255 / 2 =
            // 127, one 4 or nearer keeps 255, one beyond 6 gets 0.
            if (c > b)
                row[j] = 0;
            else if (c > b - rim)
                row[j] = static_cast<uint8_t>((b - c) * 255.0f / rim);
        }
    }
    m_brush->SetAlphaMask(0, 0, mask.get(), d, d, 0);
}
