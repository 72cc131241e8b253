// Drawing the cover flow: the far slots from the outside in, then the three
// slots that move with the offset, then the caption of the item in front.
//
// While the row is shifted by o pixels, the middle item turns by o times
// the angle per pixel and loses height, its incoming neighbour gains it,
// and the indents close up; at a whole step the neighbour stands where the
// middle item stood. Whichever of the two is nearer the middle is drawn
// last, in front.
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/coverflow/sprite_coverflow.h"
#include "sprites_ext/coverflow/sprite_coverflow_item.h"

namespace {

struct Mover {
    int64_t slot;
    int64_t rightSide;
    int64_t angle;
};

// (value x per-pixel) >> 16 with the sign kept (an arithmetic shift).
int64_t FixedToPixels(int64_t value, int64_t perPixel) {
    const int64_t product = value * perPixel;
    return product >= 0 ? product >> 16 : -((-product + 65535) >> 16);
}

}  // namespace

int CSpriteCoverflow::OnDraw(CCanvas* canvas) {
    GfxDevice* device = canvas->GetDevice();
    const int64_t o = m_offset;
    const int64_t r = FixedToPixels(o, m_rotatePerPixel);
    const int64_t hd = FixedToPixels(o < 0 ? -o : o, m_heightPerPixel);
    const int64_t e = FixedToPixels(o, m_indentPerPixel);
    const int64_t m = m_midSlot;
    const int64_t rotate = m_rotate;

    if (!m_slots.empty()) {
        Device_SetOffset(device, m_savedOriginX + o, m_savedOriginY);

        // The three slots in motion, the last of them in front.
        Mover movers[3];
        int64_t front;
        const bool pastHalf = (r < 0 ? -r : r) > rotate / 2;
        if (o > 0) {
            movers[0] = Mover{m + 1, 1, -rotate};
            if (pastHalf) {
                movers[1] = Mover{m, 1, -r};
                movers[2] = Mover{m - 1, 0, rotate - r};
                front = m - 1;
            } else {
                movers[1] = Mover{m - 1, 0, rotate - r};
                movers[2] = Mover{m, 1, -r};
                front = m;
            }
        } else {
            movers[0] = Mover{m - 1, 0, rotate};
            if (pastHalf) {
                movers[1] = Mover{m, 0, -r};
                movers[2] = Mover{m + 1, 1, -(rotate + r)};
                front = m + 1;
            } else {
                movers[1] = Mover{m + 1, 1, -(rotate + r)};
                movers[2] = Mover{m, 0, -r};
                front = m;
            }
        }

        // The far slots, outermost first, right before left.
        for (int64_t j = 0; j <= m - 2; ++j) {
            const int64_t sides[2] = {m_slotCount - 1 - j, j};
            for (int64_t s : sides) {
                const Slot& slot = m_slots[s];
                CSpriteCoverflowItem* item = slot.item;
                if (!item) continue;
                item->SetRect(slot.x, slot.y, slot.w, slot.h);
                if (s > m + 1) {
                    item->m_angle = -rotate;
                    item->m_rightSide = 1;
                    if (s == m + 2 && e <= 0) {
                        item->m_dx = e;
                        item->m_dw = -e;
                    }
                } else {
                    item->m_angle = rotate;
                    item->m_rightSide = 0;
                    if (s == m - 2 && e >= 0) item->m_dw = e;
                }
                DrawThroughProtocol(item, canvas);
            }
        }

        for (int i = 0; i < 3; ++i) {
            const Slot& slot = m_slots[movers[i].slot];
            CSpriteCoverflowItem* item = slot.item;
            if (!item) continue;
            item->SetRect(slot.x, slot.y, slot.w, slot.h);
            item->m_angle = movers[i].angle;
            item->m_rightSide = movers[i].rightSide;
            if (i > 0) {
                item->m_dx = e;
                item->m_dy = movers[i].slot == m ? hd : -hd;
                item->m_dw = 0;
                item->m_dh = -2 * item->m_dy;
            }
            DrawThroughProtocol(item, canvas);
        }

        Device_SetOffset(device, m_savedOriginX, m_savedOriginY);
        DrawCaption(canvas, m_slots[front].item);
    }
    return CBaseSprite::OnDraw(canvas);
}

void CSpriteCoverflow::DrawCaption(CCanvas* canvas, const CSpriteCoverflowItem* front) {
    const WChar* text = front ? front->GetText() : nullptr;
    if (!text || !text[0]) return;
    CFontHandle* font = GetFont();
    if (!font) return;
    CFontHandle* old = canvas->SetFont(font);
    const int64_t width = font->MeasureText(text, -1);
    const int64_t height = font->GetHeight();
    Device_SetTextColor(canvas->GetDevice(), canvas->FilterColor(m_textColor));
    const int64_t w = SpriteExt_Clamp(m_rect.w, -kMaxLength, kMaxLength);
    const int64_t h = SpriteExt_Clamp(m_rect.h, -kMaxLength, kMaxLength);
    canvas->DrawText(static_cast<int32_t>((w - width) / 2), static_cast<int32_t>(h - height - 2),
                     text, -1, 0);
    if (old) canvas->SetFont(old);
}
