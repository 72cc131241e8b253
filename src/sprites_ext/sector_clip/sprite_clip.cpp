// The sector clip: an image drawn through a circular sector.
#include "sprites_ext/sector_clip/sprite_clip.h"

#include <algorithm>

#include "graphics/canvas/canvas.h"
#include "graphics/pixmap/pixmap.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"

// Only the visible, active, enable and frame flags are set; the attributes keep the header's
// defaults of a start of 0 and a sweep of 360.
CSpriteClip::CSpriteClip(CEngineState* engine) : CSpriteImage(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
    // The sector is cut from the picture as read; a scaled copy would only
    // cost a second read.
    SetState(kImagePreScale, false);
}

// The angles are copied, and pre-scaling is switched off again as in the other constructor, so a
// copy never keeps scaled pictures either.
CSpriteClip::CSpriteClip(const CSpriteClip& source)
    : CSpriteImage(source), m_startAngle(source.m_startAngle), m_sweepAngle(source.m_sweepAngle) {
    SetState(kImagePreScale, false);
}

// Example: an element of 200x100 and a 400x400 source with max size give ratios 0.5 and 0.25, so
// 0.25 is taken and the destination is (50, 0, 100, 100); with min size, 0.5 is taken and the
// destination is (0, -50, 200, 200), which centres an overflowing picture.
bool CSpriteClip::SectorDestination(const CanvasRect& source, CanvasRect* destination) {
    const int64_t w = m_rect.w, h = m_rect.h;
    const int style = GetStyle();
    if (style != kImageStyleMaxSize && style != kImageStyleMinSize) {
        *destination = CanvasRect{0, 0, w, h};
        return true;
    }
    // An empty source would make the ratios divide by zero, so the caller draws nothing instead.
    if (source.w == 0 || source.h == 0) return false;
    const double sx = static_cast<double>(w) / static_cast<double>(source.w);
    const double sy = static_cast<double>(h) / static_cast<double>(source.h);
    double s = style == kImageStyleMaxSize ? std::min(sx, sy) : std::max(sx, sy);
    // The chosen ratio is then held inside the image's zoom limits, so the picture can end up
    // smaller or larger than the fit would give, though it stays centred.
    s = std::min(std::max(s, GetMinZoom()), GetMaxZoom());
    const int64_t dw = Sprite_Truncate(s * static_cast<double>(source.w));
    const int64_t dh = Sprite_Truncate(s * static_cast<double>(source.h));
    *destination = CanvasRect{Sprite_Saturate((SpriteWide(w) - dw) >> 1),
                              Sprite_Saturate((SpriteWide(h) - dh) >> 1), dw, dh};
    return true;
}

int CSpriteClip::OnDraw(CCanvas* canvas) {
    // A sweep of 0 returns before the canvas is touched; any other sweep goes to DrawImageSector
    // with its sign.
    if (!canvas || m_sweepAngle == 0) return 1;
    const int64_t saved = canvas->m_alpha;
    // A nonzero body alpha replaces the canvas alpha for this draw only, and the saved value is
    // put back at the end on every path.
    if (GetBodyAlpha()) canvas->m_alpha = GetBodyAlpha();
    CanvasRect source{};
    CPixmap* pixmap = GetPixmap(&source);
    Bitmap* bitmap = pixmap ? pixmap->GetBitmap() : nullptr;
    if (bitmap) {
        // The result of UpdateAlphaEffect is passed as the sector's own alpha, narrowed to 32
        // bits.
        const int64_t alpha = UpdateAlphaEffect();
        CanvasRect d{};
        if (SectorDestination(source, &d)) {
            canvas->DrawImageSector(
                bitmap, SpriteExt_ClampToInt32(d.x), SpriteExt_ClampToInt32(d.y),
                SpriteExt_ClampToInt32(d.w), SpriteExt_ClampToInt32(d.h),
                SpriteExt_ClampToInt32(source.x), SpriteExt_ClampToInt32(source.y),
                SpriteExt_ClampToInt32(source.w), SpriteExt_ClampToInt32(source.h), m_startAngle,
                m_sweepAngle, static_cast<int32_t>(alpha));
        }
    }
    canvas->m_alpha = saved;
    return 1;
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteClip, CSpriteImage, "clip")

const SpritePropertyEntry CSpriteClip::kPropertyTable[] = {
    {"start-angle", kSpriteKindInt, SpriteAccessor(&CSpriteClip::SetProperty_StartAngle), 0},
    {"sweep-angle", kSpriteKindInt, SpriteAccessor(&CSpriteClip::SetProperty_SweepAngle), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteClip::SetProperty_StartAngle(int64_t value, int apply) {
    // C++ keeps the sign of a remainder, so -90 gives -90 here and then 270 below, while 725 gives
    // 5.
    int64_t angle = value % 360;
    if (angle < 0) angle += 360;
    // An unchanged angle returns 1 without asking for a repaint.
    if (angle == m_startAngle) return 1;
    m_startAngle = static_cast<int32_t>(angle);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteClip::SetProperty_SweepAngle(int64_t value, int apply) {
    // Example: -90 and 359 are kept, while 360, -360 and 1000 all become 360, the whole circle.
    const int64_t angle = (value > -360 && value < 360) ? value : 360;
    if (angle == m_sweepAngle) return 1;
    m_sweepAngle = static_cast<int32_t>(angle);
    if (apply) Invalidate(nullptr);
    return 1;
}
