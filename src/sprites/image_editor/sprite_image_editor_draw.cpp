// Drawing the image editor: the picture, and while clipping the dimmed
// surround, the corner marks and the clip's size in picture pixels.
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"
#include "platform/text/wstr.h"
#include "sprites/image_editor/sprite_image_editor.h"
#include "sprites/services/sprite_scale.h"

namespace {

constexpr uint32_t kDimColor = 0xFF000000u;
// Black at 192 of 255, darkening the surround without hiding it.
constexpr int32_t kDimAlpha = 192;
constexpr uint32_t kMarkColor = 0xFF0000u;  // red, alpha from the canvas

int32_t I32(int64_t v) {
    return static_cast<int32_t>(v);
}

void Dim(CCanvas* canvas, int64_t x, int64_t y, int64_t w, int64_t h) {
    // Strips of zero or negative size, as when the clip touches an edge, are skipped.
    if (w <= 0 || h <= 0) return;
    const CanvasRect area{x, y, w, h};
    canvas->FillRectAlpha(kDimColor, kDimAlpha, &area);
}

}  // namespace

int CSpriteImageEditor::OnDraw(CCanvas* canvas) {
    // A null canvas draws nothing but still reports 1.
    if (!canvas) return 1;
    // The body alpha of the image does not apply: the editor shows the
    // picture as it will be saved.
    CanvasRect source;
    // GetPixmap builds the result first when an edit asks for it.
    if (CPixmap* picture = GetPixmap(&source)) DrawPicture(canvas, picture, source);
    if (m_clipOpen) {
        CanvasRect d, s;
        GetDisplayRect(&d, &s);
        DrawClipOverlay(canvas, d, s);
    }
    CBaseSprite::OnDraw(canvas);
    return 1;
}

void CSpriteImageEditor::DrawClipOverlay(CCanvas* canvas, const CanvasRect& display,
                                         const CanvasRect& source) {
    const int64_t x = m_clip[0], y = m_clip[1], w = m_clip[2], h = m_clip[3];
    const int64_t W = m_rect.w, H = m_rect.h, t = m_touchArea;
    // Four strips wind around the clip (left, below, right, above) and tile the surround without
    // overlap, so no area is dimmed twice.
    Dim(canvas, 0, 0, x, y + h);
    Dim(canvas, 0, y + h, x + w, H - y - h);
    Dim(canvas, x + w, y, W - x - w, H - y);
    Dim(canvas, x, 0, W - x, y);

    const int64_t a = canvas->m_alpha;
    // Scales the canvas alpha so its top value stays full, e.g. 255 gives 255 and 128 gives 128.
    const uint32_t alpha = static_cast<uint32_t>(((a + (a >> 7)) * 255) >> 8) & 0xFF;
    const uint32_t red = (alpha << 24) | kMarkColor;
    GfxDevice* device = canvas->GetDevice();
    Device_SetPenColor(device, red);
    // L-shaped marks inset one touch area from the top-left and bottom-right corners, each arm one
    // touch area long.
    canvas->DrawLine(I32(x + t), I32(y + t), I32(x + 2 * t), I32(y + t));
    canvas->DrawLine(I32(x + t), I32(y + t), I32(x + t), I32(y + 2 * t));
    canvas->DrawLine(I32(x + w - t), I32(y + h - t), I32(x + w - 2 * t), I32(y + h - t));
    canvas->DrawLine(I32(x + w - t), I32(y + h - t), I32(x + w - t), I32(y + h - 2 * t));

    CFontHandle* font = GetFont();
    if (!font || display.w <= 0) return;
    CFontHandle* previous = canvas->SetFont(font);
    Device_SetTextColor(device, red);
    // The clip's size in picture pixels.
    const double f = static_cast<double>(source.w) / static_cast<double>(display.w);
    WChar label[64], number[24];
    WStr_Cpy(label, WStr_FromInt(Sprite_Truncate(static_cast<double>(w) * f), number, 10));
    WStr_Cat(label, u"*");
    WStr_Cat(label, WStr_FromInt(Sprite_Truncate(static_cast<double>(h) * f), number, 10));
    const int64_t textW = font->MeasureText(label, -1), textH = font->GetHeight();
    // The label is centred in the clip.
    canvas->DrawText(I32((w + 2 * x - textW) / 2), I32((h + 2 * y - textH) / 2), label, -1, 0);
    // The canvas font is restored, since it was only borrowed for the label.
    if (previous) canvas->SetFont(previous);
}
