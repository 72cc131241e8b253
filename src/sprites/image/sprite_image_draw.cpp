// Drawing the picture: body alpha, the fade-in, the eight styles with
// rotation, reflection and rounded corners, and the nine-piece frames.
#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/app_ledger.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/time/clock.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/image/sprite_image.h"
#include "sprites/services/sprite_scale.h"

namespace {

// Turns added by the shake phases 0-3.
constexpr int64_t kShakeOffsets[4] = {0, 10, 0, 350};

// Narrows a 64-bit coordinate to the 32-bit values the canvas calls take; DrawnExtentRule keeps
// its own placement within 2^30 before it sums, but the drawing calls pass element geometry
// through as it is.
int32_t I32(int64_t v) {
    return static_cast<int32_t>(v);
}

// Design units to pixels, rounded.
int32_t ScaledRound(int64_t value) {
    // The result is truncated after adding 0.5, so positive values round half up: 7 at a scale of
    // 1.5 gives 10.5 + 0.5 = 11. Negative values truncate toward zero instead.
    return static_cast<int32_t>(static_cast<float>(value) * Sprite_GetScale() + 0.5f);
}

// How one picture is drawn at one destination: the first effect that
// applies wins.
struct Effects {
    // The rotation in the canvas's units: m_rotation plus the shake offset of the current phase; 0
    // draws unrotated.
    int64_t angle;
    int32_t reflection;  // reflection alpha, 0 none
    int32_t fade;        // reflection fade length in pixels
    int32_t rx, ry;      // corner radii, 0 none
    // The value UpdateAlphaEffect answers, so a fade in progress lowers it.
    int32_t alpha;       // draw alpha
};

// The picture's source rectangle into (dx, dy, dw, dh), unrotated.
void DrawPlaced(CCanvas* canvas, Bitmap* bitmap, const Effects& fx, const CanvasRect& src,
                int64_t dx, int64_t dy, int64_t dw, int64_t dh) {
    // Reflection wins over rounded corners, and both win over plain drawing; a plain draw copies
    // when the destination matches the source size and stretches otherwise.
    if (fx.reflection)
        canvas->DrawImageVariant(bitmap, I32(dx), I32(dy), I32(dw), I32(dh), I32(src.x), I32(src.y),
                                 I32(src.w), I32(src.h), fx.reflection, fx.fade);
    else if (fx.rx || fx.ry)
        canvas->DrawImageRounded(bitmap, I32(dx), I32(dy), I32(dw), I32(dh), I32(src.x), I32(src.y),
                                 I32(src.w), I32(src.h), fx.rx, fx.ry, fx.alpha);
    else if (dw == src.w && dh == src.h)
        canvas->DrawImage(bitmap, I32(dx), I32(dy), I32(src.x), I32(src.y), I32(src.w), I32(src.h),
                          fx.alpha);
    else
        canvas->StretchImage(bitmap, I32(dx), I32(dy), I32(dw), I32(dh), I32(src.x), I32(src.y),
                             I32(src.w), I32(src.h), fx.alpha);
}

// One piece of a nine-piece frame; empty pieces draw nothing.
void DrawPiece(CCanvas* canvas, Bitmap* bitmap, bool tile, int32_t alpha, int64_t dx, int64_t dy,
               int64_t dw, int64_t dh, int64_t sx, int64_t sy, int64_t sw, int64_t sh) {
    // Checking destination and source sizes here lets DrawNinePieces pass zero-width borders
    // without testing them itself.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    // Tiling repeats the source piece at its own size across the destination; stretching scales it
    // once to fill.
    if (tile)
        canvas->TileImage(bitmap, I32(dx), I32(dy), I32(dw), I32(dh), I32(sx), I32(sy), I32(sw),
                          I32(sh), alpha);
    else
        canvas->StretchImage(bitmap, I32(dx), I32(dy), I32(dw), I32(dh), I32(sx), I32(sy), I32(sw),
                             I32(sh), alpha);
}

}  // namespace

// Answers 1 and unions into extent the area the image paints, or 0 when that area cannot be told
// in advance. The switch below must place the picture exactly as DrawPicture does, or the extent
// will not cover what is drawn.
int CSpriteImage::DrawnExtentRule(CBaseSprite* element, CanvasRect* extent) {
    auto* image = static_cast<CSpriteImage*>(element);
    const int64_t W = image->m_rect.w, H = image->m_rect.h;
    // Sight, rotation, shake, reflection, a failed load, a picture still pending, or no shown
    // picture all make the painted area unpredictable.
    if (image->m_sight || image->m_rotation || image->HasState(kImageShake) ||
        image->m_reflection[0] || image->HasState(kImageLoadFailed) || image->m_pendingPath ||
        !image->m_shownPath)
        return 0;
    // A fade still running repaints every frame, so no fixed extent is answered until it is
    // finished.
    if (image->m_fade && !(image->m_fade->word & kImageFadeFinished)) return 0;
    CPixmap* shown = image->m_shownObserver.pixmap;
    const Bitmap* bitmap = shown ? shown->GetBitmap() : nullptr;
    if (!bitmap) return 0;
    // The source rectangle as GetPixmap answers it.
    CanvasRect s{0, 0, bitmap->width, bitmap->height};
    const int16_t* part = image->m_srcRect;
    // src_rect is in percent of the bitmap: a 200x100 bitmap with {10, 20, 50, 50} gives {20, 20,
    // 100, 50}, clipped to the bitmap.
    if (part[0] || part[1] || part[2] || part[3]) {
        s = SpriteRect_Intersect(s, CanvasRect{s.w * part[0] / 100, s.h * part[1] / 100,
                                               s.w * part[2] / 100, s.h * part[3] / 100});
        // Answering 1 with the extent untouched tells the caller the image paints nothing.
        if (SpriteRect_IsEmpty(s)) return 1;  // nothing of the picture is drawn
    }
    const CanvasRect box = image->HasZoomBox()
                               ? CanvasRect{image->m_zoomBox[0], image->m_zoomBox[1],
                                            image->m_zoomBox[2], image->m_zoomBox[3]}
                               : CanvasRect{0, 0, W, H};
    // Negative sizes have no meaningful placement.
    if (box.w < 0 || box.h < 0 || s.w < 0 || s.h < 0) return 0;
    // Page geometry can be anything: far beyond the screen, the sums below
    // are not worth the risk.
    constexpr int64_t kFar = int64_t{1} << 30;
    if (box.x < -kFar || box.x > kFar || box.y < -kFar || box.y > kFar || box.w > kFar ||
        box.h > kFar || W > kFar || H > kFar)
        return 0;
    // Where DrawPicture places the picture for each style.
    CanvasRect placed{};
    const int style = image->GetStyle();
    switch (style) {
        case kImageStyleMaxSize:
        case kImageStyleAutoSize:
        case kImageStyleMinSize: {
            // A picture already the size of the box is placed in the box without scaling.
            if (box.w == s.w && box.h == s.h) {
                placed = box;
                break;
            }
            // Guards the divisions below against zero.
            if (s.w == 0 || s.h == 0) return 0;
            int64_t dw = box.w, dh = box.h;
            // AutoSize stretches to the box. MaxSize takes the smaller ratio so the picture fits
            // inside, and MinSize the larger so it covers; both are clamped to the zoom limits.
            // For a 300x100 box and a 150x100 source, kx = 2 and ky = 1, so MaxSize gives 150x100
            // and MinSize gives 300x200.
            if (style != kImageStyleAutoSize) {
                const double kx = static_cast<double>(box.w) / static_cast<double>(s.w);
                const double ky = static_cast<double>(box.h) / static_cast<double>(s.h);
                double k = style == kImageStyleMaxSize ? (kx < ky ? kx : ky) : (kx > ky ? kx : ky);
                const double low = image->GetMinZoom(), high = image->GetMaxZoom();
                if (k < low) k = low;
                if (k > high) k = high;
                dw = static_cast<int64_t>(static_cast<double>(s.w) * k);
                dh = static_cast<int64_t>(static_cast<double>(s.h) * k);
            }
            if (dw < 0 || dh < 0) return 0;
            // Centres within the box. The arithmetic shift floors odd and negative halves:
            // MinSize's 300x200 in a 300x100 box lands at y = -100 >> 1 = -50.
            placed =
                CanvasRect{(box.w - dw + 2 * box.x) >> 1, (box.h - dh + 2 * box.y) >> 1, dw, dh};
            break;
        }
        case kImageStyleTile:
        case kImageStyleSudokuTile:
            // GL draws whole tiles and leaves the last ones to the clip: a
            // non-clipping image's tiles reach up to a picture past it.
            placed = CanvasRect{0, 0, W + s.w, H + s.h};
            break;
        case kImageStyleSudokuAuto:
            placed = CanvasRect{0, 0, W, H};
            break;
        case kImageStyleCenter:
            placed = box;
            break;
        default:
            // Normal style draws the source at its own size from the origin.
            placed = CanvasRect{0, 0, s.w, s.h};
            break;
    }
    // One pixel around for the rounding of stretched and rounded drawing.
    if (!SpriteRect_IsEmpty(placed))
        placed = CanvasRect{placed.x - 1, placed.y - 1, placed.w + 2, placed.h + 2};
    *extent = SpriteRect_Union(*extent, placed);
    return 1;
}

int CSpriteImage::OnDraw(CCanvas* canvas) {
    // With no canvas nothing is drawn, yet the draw still counts as done.
    if (!canvas) return 1;
    // A body alpha stands in for the canvas alpha over this subtree; 255
    // thus undoes an ancestor's.
    const int64_t saved = canvas->m_alpha;
    // A body alpha of 0 leaves the inherited canvas alpha in place.
    if (GetBodyAlpha()) canvas->m_alpha = GetBodyAlpha();
    // Drawing loads the picture: where the image draws changes with it.
    CanvasRect before{}, after{};
    // GetPixmap can load or swap the picture. Measuring the extent before and after it shows
    // whether the cached drawn extent went stale.
    const int knownBefore = DrawnExtentRule(this, &before);
    // A picture (or its texture) refused for room is drawn again once the
    // room it wanted is there: nothing else may ask for this element's draw.
    const AppRefusals refusals = AppLedger_Refusals();
    CanvasRect source;
    CPixmap* pixmap = GetPixmap(&source);
    const int knownAfter = DrawnExtentRule(this, &after);
    if (knownBefore != knownAfter || before.x != after.x || before.y != after.y ||
        before.w != after.w || before.h != after.h)
        StaleDrawnExtent();
    if (pixmap) DrawPicture(canvas, pixmap, source);
    const AppRefusals met = AppLedger_Refusals();
    // A change in the refusal count during drawing marks room as wanted. Its byte total is used,
    // or 1 when that is 0, so that "wanted" never reads as 0.
    const uint64_t wanted = met.count != refusals.count ? (met.bytes ? met.bytes : 1) : 0;
    if (wanted != m_roomWanted) {
        m_roomWanted = wanted;
        // Wanting room marks the element active. UpdateOwnTicks is called on each change,
        // including the change back to 0.
        if (wanted) m_flags |= kSpriteFlagActive;
        UpdateOwnTicks();
    }
    CBaseSprite::OnDraw(canvas);
    // Restored only after the base drawing, so the body alpha also covers what the base draws.
    canvas->m_alpha = saved;
    return 1;
}

// Answers the draw alpha. With a fade record it ramps from a/4 up to a over the stored duration.
// With a = 200 and a duration of 400, an elapsed time of 100 gives 50 + 150 * 100 / 400 = 87.
int64_t CSpriteImage::UpdateAlphaEffect() {
    const int64_t a = GetAlpha();
    if (!m_fade) return a;
    // The default picture stands in while waiting; it never fades.
    if (m_shownPath && m_defaultPath && WStr_ICmp(m_shownPath, m_defaultPath) == 0) return a;
    const uint32_t now = Sys_GetTickMs();
    if (!(m_fade->word & kImageFadeStarted)) {
        m_fade->start = now;
        m_fade->word = kImageFadeStarted | kImageFadeMs;
    }
    // Once finished, no further invalidation is requested, so repainting for the fade stops.
    if (m_fade->word & kImageFadeFinished) return a;
    const int64_t duration = (m_fade->word & kImageFadeDurationMask) ? (m_fade->word & kImageFadeDurationMask) : kImageFadeMs;
    // The unsigned subtraction keeps the elapsed time right across a wrap of the millisecond tick.
    const int64_t e = static_cast<uint32_t>(now - m_fade->start);
    int64_t v = a;
    if (e < duration)
        v = a / 4 + (a - a / 4) * e / duration;
    else
        m_fade->word |= kImageFadeFinished;
    // The current fade alpha is kept in the word beside the flags.
    m_fade->word = (m_fade->word & ~kImageFadeAlphaMask) |
                   (static_cast<uint32_t>(v & 0xFF) << kImageFadeAlphaShift);
    Invalidate(nullptr);  // the fade paints on until it is done
    return v;
}

void CSpriteImage::DrawPicture(CCanvas* canvas, CPixmap* pixmap, const CanvasRect& source) {
    Bitmap* bitmap = pixmap->GetBitmap();
    if (!bitmap) return;
    Effects fx{};
    fx.alpha = static_cast<int32_t>(UpdateAlphaEffect());
    fx.angle = m_rotation;
    // The shake phase bits select one of four offsets added to the rotation.
    if (HasState(kImageShake))
        fx.angle += kShakeOffsets[(m_imageState & kImageShakePhaseMask) >> kImageShakePhaseShift];
    // Rounded corners need both radii: a product of 0 leaves rx and ry at 0, so DrawPlaced does
    // not round.
    if (m_corner[0] * m_corner[1] != 0) {
        fx.rx = ScaledRound(m_corner[0]);
        fx.ry = ScaledRound(m_corner[1]);
    }
    fx.reflection = m_reflection[0];
    fx.fade = ScaledRound(m_reflection[1]);
    const int64_t W = m_rect.w, H = m_rect.h;
    const CanvasRect box = HasZoomBox()
                               ? CanvasRect{m_zoomBox[0], m_zoomBox[1], m_zoomBox[2], m_zoomBox[3]}
                               : CanvasRect{0, 0, W, H};
    // A sight view is drawn entirely by DrawSight; styles, rotation and reflection do not apply.
    if (m_sight) {
        DrawSight(canvas, bitmap, source, fx.alpha, fx.rx, fx.ry);
        return;
    }
    const CanvasRect& s = source;
    const int style = GetStyle();
    switch (style) {
        case kImageStyleMaxSize:
        case kImageStyleAutoSize:
        case kImageStyleMinSize: {
            if (box.w == s.w && box.h == s.h) {
                // At equal size a rotated picture is drawn into the box with mode 0.
                if (fx.angle)
                    canvas->DrawImageRotated(bitmap, I32(box.x), I32(box.y), I32(box.w),
                                             I32(box.h), I32(fx.angle), 0, fx.alpha);
                else
                    DrawPlaced(canvas, bitmap, fx, s, box.x, box.y, s.w, s.h);
                break;
            }
            // A rotated picture passes the style to the canvas, which does the fitting; the
            // scaling below covers only unrotated drawing.
            if (fx.angle) {
                canvas->DrawImageRotated(bitmap, I32(box.x), I32(box.y), I32(box.w), I32(box.h),
                                         I32(fx.angle), static_cast<uint32_t>(style), fx.alpha);
                break;
            }
            int64_t dw = box.w, dh = box.h;
            if (style != kImageStyleAutoSize) {
                const double kx = static_cast<double>(box.w) / static_cast<double>(s.w);
                const double ky = static_cast<double>(box.h) / static_cast<double>(s.h);
                double k = style == kImageStyleMaxSize ? (kx < ky ? kx : ky) : (kx > ky ? kx : ky);
                const double low = GetMinZoom(), high = GetMaxZoom();
                if (k < low) k = low;
                if (k > high) k = high;
                dw = static_cast<int64_t>(static_cast<double>(s.w) * k);
                dh = static_cast<int64_t>(static_cast<double>(s.h) * k);
            }
            DrawPlaced(canvas, bitmap, fx, s, (box.w - dw + 2 * box.x) >> 1,
                       (box.h - dh + 2 * box.y) >> 1, dw, dh);
            break;
        }
        case kImageStyleTile:
            // Tiling fills the whole element from its origin and ignores the zoom box.
            canvas->TileImage(bitmap, 0, 0, I32(W), I32(H), I32(s.x), I32(s.y), I32(s.w), I32(s.h),
                              fx.alpha);
            break;
        case kImageStyleCenter: {
            // Along each axis, a picture larger than the box is cropped to its middle, and a
            // smaller one is offset to the middle. A part width of 160 in a box width of 100 crops
            // from x + 30; in a box width of 200 it draws at dx + 20.
            CanvasRect part = s;
            int64_t dx = box.x, dy = box.y;
            if (box.w < part.w) {
                part.x += (part.w - box.w) >> 1;
                part.w = box.w;
            } else {
                dx += (box.w - part.w) >> 1;
            }
            if (box.h < part.h) {
                part.y += (part.h - box.h) >> 1;
                part.h = box.h;
            } else {
                dy += (box.h - part.h) >> 1;
            }
            if (part.w > 0 && part.h > 0) DrawPlaced(canvas, bitmap, fx, part, dx, dy, part.w, part.h);
            break;
        }
        case kImageStyleSudokuAuto:
        case kImageStyleSudokuTile:
            // Both sudoku styles share one routine; it reads the style again to choose tiling.
            DrawNinePieces(canvas, bitmap, s, fx.alpha);
            break;
        default:  // normal
            if (fx.angle)
                canvas->DrawImageRotated(bitmap, 0, 0, I32(W), I32(H), I32(fx.angle), 0, fx.alpha);
            else
                DrawPlaced(canvas, bitmap, fx, s, 0, 0, s.w, s.h);
            break;
    }
}

// Borders L, T, R and B are used unscaled, as pixels in both the source and the element. Corners
// keep their size, edges and the centre fill what remains.
void CSpriteImage::DrawNinePieces(CCanvas* canvas, Bitmap* bitmap, const CanvasRect& s,
                                  int alpha) {
    const bool tile = GetStyle() == kImageStyleSudokuTile;
    const int64_t W = m_rect.w, H = m_rect.h;
    if (W <= 0 || H <= 0) return;
    const int64_t L = m_sudoku[0], T = m_sudoku[1], R = m_sudoku[2], B = m_sudoku[3];
    // Borders that leave no middle in the picture, or that do not fit the
    // element, make no frame: the whole picture fills the element instead.
    const bool fits = L >= 0 && T >= 0 && R >= 0 && B >= 0 && s.x + L < s.x + s.w - R &&
                      s.y + T < s.y + s.h - B && L + R <= W && T + B <= H;
    if (!fits) {
        DrawPiece(canvas, bitmap, tile, alpha, 0, 0, W, H, s.x, s.y, s.w, s.h);
        return;
    }
    const int64_t mw = s.w - L - R, mh = s.h - T - B;  // middle of the source
    const int64_t dw = W - L - R, dh = H - T - B;       // middle of the element
    auto top = [&] { DrawPiece(canvas, bitmap, tile, alpha, L, 0, dw, T, s.x + L, s.y, mw, T); };
    auto left = [&] { DrawPiece(canvas, bitmap, tile, alpha, 0, T, L, dh, s.x, s.y + T, L, mh); };
    auto right = [&] {
        DrawPiece(canvas, bitmap, tile, alpha, W - R, T, R, dh, s.x + s.w - R, s.y + T, R, mh);
    };
    auto bottom = [&] {
        DrawPiece(canvas, bitmap, tile, alpha, L, H - B, dw, B, s.x + L, s.y + s.h - B, mw, B);
    };
    auto centre = [&] {
        DrawPiece(canvas, bitmap, tile, alpha, L, T, dw, dh, s.x + L, s.y + T, mw, mh);
    };
    // The pieces do not overlap inside the element. Tiles can reach past their piece, as noted in
    // DrawnExtentRule, so in tile mode the centre goes first and the edges and corners paint over
    // any spill.
    if (tile) {
        centre();
        top();
        left();
        right();
        bottom();
    } else {
        top();
        left();
        right();
        bottom();
        centre();
    }
    // Corners at their natural size.
    auto corner = [&](int64_t dx, int64_t dy, int64_t sx, int64_t sy, int64_t w, int64_t h) {
        if (w > 0 && h > 0)
            canvas->DrawImage(bitmap, I32(dx), I32(dy), I32(sx), I32(sy), I32(w), I32(h), alpha);
    };
    corner(0, 0, s.x, s.y, L, T);
    corner(W - R, 0, s.x + s.w - R, s.y, R, T);
    corner(0, H - B, s.x, s.y + s.h - B, L, B);
    corner(W - R, H - B, s.x + s.w - R, s.y + s.h - B, R, B);
}
