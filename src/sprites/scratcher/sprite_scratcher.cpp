// The scratch card: cover, brush, scratching and touch handling.
#include "sprites/scratcher/sprite_scratcher.h"

#include <cmath>
#include <memory>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "sprites/base/sprite_move_trail.h"
#include "sprites/image/sprite_image.h"
#include "sprites/services/sprite_scale.h"

namespace {

// The key of the scaled copy that carries the scratches to a new size.
constexpr char kScaledCoverKey[] = "CSpriteScratcherT";
// Flags for the scaled copy RebuildCover makes to carry scratches over a resize.
constexpr int kScaledCoverFlags = kScaleIndependent | kScaleAllowGrow;

int64_t Distance(int64_t a, int64_t b) {
    // The difference is taken in SpriteWide, so two far-apart int64_t values do not overflow
    // before the sign is dropped.
    const SpriteWide d = SpriteWide(a) - b;
    return Sprite_Saturate(d < 0 ? -d : d);
}

}  // namespace

SPRITE_CLASS_DEFINE(CSpriteScratcher, CBaseSprite, "scratcher")

const SpritePropertyEntry CSpriteScratcher::kPropertyTable[] = {
    {"src", kSpriteKindText, SpriteAccessor(&CSpriteScratcher::SetProperty_Src), 0},
    {"color", kSpriteKindColor, SpriteAccessor(&CSpriteScratcher::SetProperty_Color), 0},
    {"strip-radius", kSpriteKindInt, SpriteAccessor(&CSpriteScratcher::SetProperty_StripRadius), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

CSpriteScratcher::CSpriteScratcher(CEngineState* engine) : CBaseSprite(engine) {
    // Enable is set along with visible and frame, so the card receives presses and moves.
    m_flags = kSpriteFlagVisible | kSpriteFlagEnable | kSpriteFlagFrame;
}

// Cover, brush and picture handle are not shared with the source; the flags set below make the
// first GetCover fetch and rebuild them, so scratches already made on the source do not carry
// over.
CSpriteScratcher::CSpriteScratcher(const CSpriteScratcher& source)
    : CBaseSprite(source),
      m_picturePath(source.m_picturePath ? WStr_Dup(source.m_picturePath) : nullptr),
      m_coverColor(source.m_coverColor),
      m_radius(source.m_radius),
      m_radiusUnits(source.m_radiusUnits),
      m_state(source.m_state) {
    if (m_picturePath) m_state |= kScratcherFetchPicture;
    if (source.m_cover) m_state |= kScratcherRebuildCover;
    if (source.m_brush) m_state |= kScratcherRebuildBrush;
}

CSpriteScratcher::~CSpriteScratcher() {
    // The pooled picture goes back to the pool before the path it was fetched by is freed.
    ReleasePicture();
    Mem_Free(m_picturePath);
    delete m_cover;
    Mem_Free(m_brush);
}

int64_t CSpriteScratcher::ScaledRadius(int64_t units) {
    // Rounds half up: 7 units at scale 1.5 give 10.5 + 0.5 = 11.
    return Sprite_Truncate(static_cast<double>(units) * Sprite_GetScale() + 0.5);
}

void CSpriteScratcher::ReleasePicture() {
    CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr;
    if (pool) {
        pool->ReleasePixmap(nullptr, &m_picture);
    } else {
        m_picture.pixmap = nullptr;
        m_picture.entry = nullptr;
    }
}

// ---- Attributes ----

int CSpriteScratcher::SetProperty_Src(const char* text, int) {
    // A null or empty src is refused; a path that fails to resolve is accepted and keeps the
    // current picture.
    if (!text || !text[0]) return 0;
    WChar* path = CSpriteImage::ResolveImagePath(m_picturePath, text, this, 0, 0);
    if (!path) return 1;
    ReleasePicture();
    Mem_Free(m_picturePath);
    m_picturePath = path;
    m_state |= kScratcherFetchPicture;
    Invalidate(nullptr);
    return 1;
}

int CSpriteScratcher::SetProperty_Color(int64_t value, int) {
    // The alpha is forced opaque before comparing, so 0x336699 and 0xFF336699 count as the same
    // colour and cause no rebuild.
    const uint32_t color = static_cast<uint32_t>(value) | 0xFF000000u;
    if (color == m_coverColor) return 1;
    m_coverColor = color;
    m_state |= kScratcherRebuildCover;
    Invalidate(nullptr);
    return 1;
}

int CSpriteScratcher::SetProperty_StripRadius(int64_t value, int) {
    // Compared in unscaled units; the brush is rebuilt only when the scaled radius actually
    // changes.
    if (value == m_radiusUnits) return 1;
    m_radiusUnits = value;
    const int64_t r = ScaledRadius(value);
    if (r != m_radius) {
        m_radius = r;
        m_state |= kScratcherRebuildBrush;
    }
    return 1;
}

void CSpriteScratcher::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    if (w != m_rect.w || h != m_rect.h) m_state |= kScratcherRebuildCover;
    // The scale may have changed since the radius was set, so it is recomputed on every resize.
    const int64_t r = ScaledRadius(m_radiusUnits);
    if (r != m_radius) {
        m_radius = r;
        m_state |= kScratcherRebuildBrush;
    }
    CBaseSprite::SetRect(x, y, w, h);
}

// ---- Cover and brush ----

void CSpriteScratcher::TakePicture() {
    CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr;
    if (!pool) return;
    if (m_picture.pixmap)
        pool->TouchPixmap(&m_picture);
    else
        pool->GetPixmap(m_picturePath, &m_picture);
    CPixmap* picture = m_picture.pixmap;
    // Not there yet (the cache's budget, a download): the next draw asks again.
    if (!picture) return;
    // A loaded picture clears the fetch flag and asks for a cover rebuild, which blends it in
    // while keeping the scratches so far.
    if (picture->GetBitmap() || picture->Load(m_picturePath, m_rect.w, m_rect.h, 0)) {
        m_state &= ~kScratcherFetchPicture;
        m_state |= kScratcherRebuildCover;
    }
}

void CSpriteScratcher::RebuildCover() {
    const int64_t w = m_rect.w, h = m_rect.h;
    // The scratches so far, as the alpha of the old cover at the new size.
    MemPtr<uint8_t> scratches;
    if (const Bitmap* old = m_cover ? m_cover->GetBitmap() : nullptr) {
        // Same size reuses the mask as it is; otherwise the old cover is scaled and its mask kept
        // only if the result is exactly w x h, or the scratches are dropped.
        if (old->width == w && old->height == h) {
            scratches.reset(m_cover->GetAlphaMask());
        } else if (w > 0 && h > 0) {
            std::unique_ptr<CPixmap> scaled(
                m_cover->CreateScaled(kScaledCoverKey, w, h, kScaledCoverFlags));
            const Bitmap* b = scaled ? scaled->GetBitmap() : nullptr;
            if (b && b->width == w && b->height == h) scratches.reset(scaled->GetAlphaMask());
        }
    }
    delete m_cover;
    m_cover = nullptr;
    // A zero or negative size leaves no cover, and nothing is drawn or scratched.
    if (w <= 0 || h <= 0) return;
    auto* cover = new CPixmap(m_engine);
    if (!cover) return;
    if (!cover->Create(w, h)) {
        delete cover;
        return;
    }
    m_cover = cover;
    cover->Fill(m_coverColor, kBitmapFillColor | kBitmapFillAlpha);
    CPixmap* picture = m_picture.pixmap;
    // A picture not loaded yet sets the fetch flag again, so the next GetCover asks for it once
    // more.
    if (picture && picture->GetBitmap())
        cover->Blend(picture);
    else if (m_picturePath)
        m_state |= kScratcherFetchPicture;
    // The lower alpha wins, so scratched places stay scratched.
    if (scratches) cover->SetAlphaMask(0, 0, scratches.get(), w, h, -1);
}

void CSpriteScratcher::RebuildBrush() {
    Mem_Free(m_brush);
    m_brush = nullptr;
    m_brushRadius = 0;
    const int64_t r = m_radius;
    // kMaxBrushRadius bounds the side * side allocation.
    if (r <= 0 || r > kMaxBrushRadius) return;
    const int64_t side = 2 * r;
    auto* brush = static_cast<uint8_t*>(Mem_Calloc(1, static_cast<uint64_t>(side * side)));
    if (!brush) return;
    // Alpha 0 scratches fully: the centre disc does, the rim of a third of
    // the radius fades out, the corners leave the cover as it is.
    const int64_t rim = r / 3;
    for (int64_t i = 0; i < side; ++i) {
        for (int64_t j = 0; j < side; ++j) {
            const double dx = static_cast<double>(j - r), dy = static_cast<double>(i - r);
            // Distances are truncated to whole pixels. With r 9 and rim 3, g below 6 gives 0, g 6,
            // 7, 8 give 0, 85, 170, and g 9 or more gives 255.
            const auto g = static_cast<int64_t>(std::sqrt(dx * dx + dy * dy));
            uint8_t value = 0;
            if (g >= r)
                value = 255;
            else if (g >= r - rim && rim > 0)
                value = static_cast<uint8_t>((g + rim - r) * 255 / rim);
            brush[i * side + j] = value;
        }
    }
    m_brush = brush;
    m_brushRadius = r;
}

CPixmap* CSpriteScratcher::GetCover() {
    // The picture is fetched first, so a cover rebuild in the same call can already blend it.
    if ((m_state & (kScratcherFetchPicture | kScratcherRebuildCover)) && m_picturePath)
        TakePicture();
    if (m_state & kScratcherRebuildCover) {
        m_state &= ~kScratcherRebuildCover;
        RebuildCover();
    }
    if (m_state & kScratcherRebuildBrush) {
        m_state &= ~kScratcherRebuildBrush;
        RebuildBrush();
    }
    return m_cover;
}

int CSpriteScratcher::ScratchAt(int64_t x, int64_t y) {
    if (!m_cover || !m_brush) return 0;
    const int64_t r = m_brushRadius;
    // Points up to r outside the element still count, because part of the brush square still lands
    // on the cover.
    if (x >= m_rect.w + r || x < -r || y < -r || y >= m_rect.h + r) return 0;
    // Through the pixmap: it drops the GL texture, so the next draw uploads
    // the scratched pixels.
    m_cover->SetAlphaMask(x - r, y - r, m_brush, 2 * r, 2 * r, -1);
    Invalidate(nullptr);
    return 1;
}

// ---- Drawing and input ----

int CSpriteScratcher::OnDraw(CCanvas* canvas) {
    // Drawing is where pending fetches and rebuilds happen.
    CPixmap* cover = GetCover();
    Bitmap* bitmap = cover ? cover->GetBitmap() : nullptr;
    if (canvas && bitmap)
        canvas->DrawImage(bitmap, 0, 0, 0, 0, static_cast<int32_t>(bitmap->width),
                          static_cast<int32_t>(bitmap->height), 255);
    return CBaseSprite::OnDraw(canvas);
}

int CSpriteScratcher::OnMouseDown(int64_t x, int64_t y) {
    // A press the base already handled is left to it; one outside the card's rectangle is
    // declined.
    if (CBaseSprite::OnMouseDown(x, y)) return 1;
    if (x < 0 || y < 0 || x >= m_rect.w || y >= m_rect.h) return 0;
    if (!IsTailCapture(this)) SetCapture(this);
    // A press only records its start point; scratching begins with the first move.
    m_lastX = x;
    m_lastY = y;
    m_lastTime = SpriteMoveTrail_Time();
    return 1;
}

void CSpriteScratcher::ScratchTo(int64_t x, int64_t y, uint32_t now) {
    if (x == m_lastX && y == m_lastY) return;
    // A move within the touch slop divided by kMoveSlopDivisor on both axes, and arriving sooner
    // than kMoveIntervalMs, is skipped; the unsigned difference still measures the interval when
    // the millisecond clock wraps.
    if (Distance(x, m_lastX) <= GetTouchSlopX() / kMoveSlopDivisor &&
        Distance(y, m_lastY) <= GetTouchSlopY() / kMoveSlopDivisor &&
        static_cast<uint32_t>(now - m_lastTime) < kMoveIntervalMs)
        return;
    m_lastX = x;
    m_lastY = y;
    m_lastTime = now;
    ScratchAt(x, y);
}

int CSpriteScratcher::OnMouseMove(int64_t x, int64_t y) {
    if (CBaseSprite::OnMouseMove(x, y)) return 1;
    if (!IsTailCapture(this)) return 0;
    // While captured, a move is taken even without a cover or brush, so it goes to no other
    // element.
    if (!m_cover || !m_brush) return 1;
    // A move that took the place of others scratches where they went
    // first, each measured by when it arrived.
    SpriteMoveTrail_Walk(x, y,
                         [this](int64_t px, int64_t py, uint32_t ms) { ScratchTo(px, py, ms); });
    return 1;
}

int CSpriteScratcher::OnMouseUp(int64_t x, int64_t y) {
    if (CBaseSprite::OnMouseUp(x, y)) return 1;
    if (!IsTailCapture(this)) return 0;
    // Lifting only ends the capture; the lift point itself adds no scratch.
    ReleaseCapture(this);
    return 1;
}
