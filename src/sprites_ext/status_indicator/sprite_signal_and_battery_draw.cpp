// The status indicator's drawing: two icon groups and the clock.
#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/text/wstr.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/status_indicator/sprite_signal_and_battery.h"

namespace {

// A size with both parts set that differs from the picture's asks for a
// stretched draw; otherwise the picture is drawn as it is.
bool Stretches(const int64_t* size, int64_t bw, int64_t bh) {
    return size[0] != 0 && size[1] != 0 && (size[0] != bw || size[1] != bh);
}

int32_t C32(int64_t value) {
    return SpriteExt_ClampToInt32(value);
}

// The left level percent of a length.
int64_t Part(int64_t level, int64_t length) {
    return Sprite_Saturate(SpriteWide(level) * length / 100);
}

}  // namespace

int CSpriteSignalAndBattery::OnDraw(CCanvas* canvas) {
    if (!canvas) return CBaseSprite::OnDraw(canvas);
    AdoptImage(&m_signalImage);
    AdoptImage(&m_batteryImage);
    AdoptImage(&m_degreeImage);

    DrawGroup(canvas, &m_batteryImage, m_batteryPos, m_batterySize, m_batteryShown);
    DrawGroup(canvas, &m_signalImage, m_signalPos, m_signalSize, m_signalShown);

    // The clock in the element's font, white, faded with the canvas.
    CFontHandle* font = GetFont();
    CFontHandle* oldFont = font ? canvas->SetFont(font) : nullptr;
    Device_SetTextColor(canvas->GetDevice(), canvas->FilterColor(0x00FFFFFFu));
    canvas->DrawText(C32(m_timePos[0]), C32(m_timePos[1]), m_timeText, WStr_Len(m_timeText), 0);
    if (oldFont) canvas->SetFont(oldFont);
    return CBaseSprite::OnDraw(canvas);
}

void CSpriteSignalAndBattery::DrawGroup(CCanvas* canvas, SignalImageSlot* icon,
                                        const int64_t* pos, const int64_t* size, int64_t level) {
    CPixmap* pixmap = LoadedPixmap(icon);
    if (!pixmap) return;
    Bitmap* bitmap = pixmap->GetBitmap();
    const int64_t bw = Bitmap_GetWidth(bitmap), bh = Bitmap_GetHeight(bitmap);
    if (Stretches(size, bw, bh)) {
        canvas->StretchImage(bitmap, C32(pos[0]), C32(pos[1]), C32(size[0]), C32(size[1]), 0, 0,
                             C32(bw), C32(bh), 255);
    } else {
        canvas->DrawImage(bitmap, C32(pos[0]), C32(pos[1]), 0, 0, C32(bw), C32(bh), 255);
    }

    CPixmap* degree = LoadedPixmap(&m_degreeImage);
    if (!degree) return;
    Bitmap* bar = degree->GetBitmap();
    const int64_t dw = Bitmap_GetWidth(bar), dh = Bitmap_GetHeight(bar);
    // The bar follows the icon: after its set width, or its picture's.
    const int64_t x = Sprite_Saturate(SpriteWide(pos[0]) + (size[0] != 0 ? size[0] : bw));
    const int64_t y = pos[1];
    if (Stretches(m_degreeSize, dw, dh)) {
        canvas->StretchImage(bar, C32(x), C32(y), C32(Part(level, m_degreeSize[0])),
                             C32(m_degreeSize[1]), 0, 0, C32(Part(level, dw)), C32(dh), 255);
    } else {
        canvas->DrawImage(bar, C32(x), C32(y), 0, 0, C32(Part(level, dw)), C32(dh), 255);
    }
}
