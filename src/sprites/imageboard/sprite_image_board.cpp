// The image board: its nine pictures and the tiled drawing.
#include "sprites/imageboard/sprite_image_board.h"

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/services/sprite_scale.h"

namespace {

constexpr char kFileScheme[] = "file://";
constexpr int64_t kFileSchemeBytes = 7;
// Room for a mapped application path, terminator included.
constexpr int64_t kMappedUnits = 1024;

// The part of the element the device may still draw into, in the element's
// own coordinates (right and bottom exclusive).
struct VisibleArea {
    SpriteWide x0, y0, x1, y1;
};

bool AreaOf(CCanvas* canvas, VisibleArea* area) {
    const GfxDevice* device = canvas->GetDevice();
    int64_t cx = 0, cy = 0, cw = 0, ch = 0, ox = 0, oy = 0;
    if (!Device_GetClipRect(device, &cx, &cy, &cw, &ch) || !Device_GetOffset(device, &ox, &oy))
        return false;
    *area = VisibleArea{SpriteWide(cx) - ox, SpriteWide(cy) - oy, SpriteWide(cx) + cw - ox,
                        SpriteWide(cy) + ch - oy};
    return cw > 0 && ch > 0;
}

bool Overlaps(const VisibleArea& area, SpriteWide x, SpriteWide y, SpriteWide w, SpriteWide h) {
    return x < area.x1 && x + w > area.x0 && y < area.y1 && y + h > area.y0;
}

// Draws (a part of) a piece at its top-left corner; only pieces that reach
// into the visible area, so their coordinates fit the canvas's.
void DrawAt(CCanvas* canvas, const VisibleArea& area, Bitmap* bitmap, SpriteWide x, SpriteWide y,
            SpriteWide w, SpriteWide h) {
    if (w <= 0 || h <= 0 || !Overlaps(area, x, y, w, h)) return;
    canvas->DrawImage(bitmap, static_cast<int32_t>(x), static_cast<int32_t>(y), 0, 0,
                      static_cast<int32_t>(w), static_cast<int32_t>(h), 255);
}

// One row of a repeated piece from left: whole pictures at steps of step
// while they end before right - step, then one more cropped to end at
// right and to height limit. Pictures keep their own size, so the columns
// before the visible area are skipped by arithmetic, never walked.
void DrawRow(CCanvas* canvas, const VisibleArea& area, Bitmap* bitmap, SpriteWide left,
             SpriteWide y, SpriteWide step, SpriteWide right, SpriteWide limit) {
    if (!bitmap || step < 1) return;
    const SpriteWide pw = bitmap->width, ph = bitmap->height;
    if (y >= area.y1 || y + ph <= area.y0) return;
    const SpriteWide end = right - step;
    const SpriteWide whole = end > left ? (end - left + step - 1) / step : 0;
    SpriteWide first = area.x0 - pw - left;
    first = first > 0 ? first / step : 0;
    for (SpriteWide j = first; j < whole; ++j) {
        const SpriteWide x = left + j * step;
        if (x >= area.x1) return;
        DrawAt(canvas, area, bitmap, x, y, pw, ph);
    }
    const SpriteWide x = left + whole * step;
    const SpriteWide w = right - x < pw ? right - x : pw;
    DrawAt(canvas, area, bitmap, x, y, w, limit < ph ? limit : ph);
}

}  // namespace

SPRITE_CLASS_DEFINE(CSpriteImageBoard, CBaseSprite, "imageboard")

const SpritePropertyEntry CSpriteImageBoard::kPropertyTable[] = {
    {"top-left", kSpriteKindText, SpriteAccessor(&CSpriteImageBoard::SetProperty_TopLeft), 0},
    {"top-central", kSpriteKindText, SpriteAccessor(&CSpriteImageBoard::SetProperty_TopCentral), 0},
    {"top-right", kSpriteKindText, SpriteAccessor(&CSpriteImageBoard::SetProperty_TopRight), 0},
    {"central-left", kSpriteKindText, SpriteAccessor(&CSpriteImageBoard::SetProperty_CentralLeft),
     0},
    {"central-central", kSpriteKindText,
     SpriteAccessor(&CSpriteImageBoard::SetProperty_CentralCentral), 0},
    {"central-right", kSpriteKindText, SpriteAccessor(&CSpriteImageBoard::SetProperty_CentralRight),
     0},
    {"bottom-left", kSpriteKindText, SpriteAccessor(&CSpriteImageBoard::SetProperty_BottomLeft), 0},
    {"bottom-central", kSpriteKindText,
     SpriteAccessor(&CSpriteImageBoard::SetProperty_BottomCentral), 0},
    {"bottom-right", kSpriteKindText, SpriteAccessor(&CSpriteImageBoard::SetProperty_BottomRight),
     0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

CSpriteImageBoard::CSpriteImageBoard(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible;
}

CSpriteImageBoard::CSpriteImageBoard(const CSpriteImageBoard& source) : CBaseSprite(source) {
    // Pictures are never shared: each board deletes its own.
    for (int i = 0; i < kPieceCount; ++i)
        if (source.m_paths[i]) LoadPiece(i, WStr_Dup(source.m_paths[i]));
}

CSpriteImageBoard::~CSpriteImageBoard() {
    for (int i = 0; i < kPieceCount; ++i) {
        delete m_pieces[i];
        Mem_Free(m_paths[i]);
    }
}

// ---- Pieces ----

void CSpriteImageBoard::LoadPiece(int piece, WChar* path) {
    delete m_pieces[piece];
    m_pieces[piece] = nullptr;
    Mem_Free(m_paths[piece]);
    m_paths[piece] = path;
    if (!path) return;
    m_pieces[piece] = new CPixmap(m_engine);
    if (m_pieces[piece]) m_pieces[piece]->Load(path, 0, 0, 0);
}

int CSpriteImageBoard::SetPiece(int piece, const char* text) {
    if (piece < 0 || piece >= kPieceCount) return 0;
    if (!text || Str_NICmp(text, kFileScheme, kFileSchemeBytes) != 0) return 1;
    MemPtr<WChar> wide(Str_Utf8ToWDup(text));
    PixmapPathMapper mapper = Pixmap_GetPathMapper();
    WChar mapped[kMappedUnits];
    if (!wide || !mapper || !mapper(wide.get(), mapped, kMappedUnits)) return 0;
    WChar* path = WStr_Dup(mapped);
    if (!path) return 0;
    LoadPiece(piece, path);
    return 1;
}

Bitmap* CSpriteImageBoard::ReadyBitmap(int piece) {
    CPixmap* pixmap = m_pieces[piece];
    if (!pixmap) return nullptr;
    // A picture that was read once and lost its pixels to the engine (a
    // pause or a colour filter change) is read again from its file.
    if (!pixmap->GetBitmap() && pixmap->GetPath() && !pixmap->IsFailed())
        pixmap->Load(nullptr, 0, 0, 0);
    return pixmap->GetBitmap();
}

int CSpriteImageBoard::SetProperty_TopLeft(const char* text, int) {
    return SetPiece(kTopLeft, text);
}
int CSpriteImageBoard::SetProperty_TopCentral(const char* text, int) {
    return SetPiece(kTopCentral, text);
}
int CSpriteImageBoard::SetProperty_TopRight(const char* text, int) {
    return SetPiece(kTopRight, text);
}
int CSpriteImageBoard::SetProperty_CentralLeft(const char* text, int) {
    return SetPiece(kCentralLeft, text);
}
int CSpriteImageBoard::SetProperty_CentralCentral(const char* text, int) {
    return SetPiece(kCentralCentral, text);
}
int CSpriteImageBoard::SetProperty_CentralRight(const char* text, int) {
    return SetPiece(kCentralRight, text);
}
int CSpriteImageBoard::SetProperty_BottomLeft(const char* text, int) {
    return SetPiece(kBottomLeft, text);
}
int CSpriteImageBoard::SetProperty_BottomCentral(const char* text, int) {
    return SetPiece(kBottomCentral, text);
}
int CSpriteImageBoard::SetProperty_BottomRight(const char* text, int) {
    return SetPiece(kBottomRight, text);
}

// ---- Build and drawing ----

int CSpriteImageBoard::PropertySettingFinished() {
    if (!m_pieces[kCentralCentral]) return 0;
    return CBaseSprite::PropertySettingFinished();
}

int CSpriteImageBoard::OnDraw(CCanvas* canvas) {
    if (canvas) DrawPieces(canvas);
    return CBaseSprite::OnDraw(canvas);
}

void CSpriteImageBoard::DrawPieces(CCanvas* canvas) {
    Bitmap* centre = ReadyBitmap(kCentralCentral);
    if (!centre) return;
    const SpriteWide cw = centre->width, ch = centre->height;
    // A centre without area would repeat without end.
    if (cw < 1 || ch < 1) return;
    VisibleArea area;
    if (!AreaOf(canvas, &area)) return;
    Bitmap* bitmaps[kPieceCount];
    for (int i = 0; i < kPieceCount; ++i) bitmaps[i] = ReadyBitmap(i);
    auto width = [&](int i) -> SpriteWide { return bitmaps[i] ? bitmaps[i]->width : 0; };
    auto height = [&](int i) -> SpriteWide { return bitmaps[i] ? bitmaps[i]->height : 0; };
    auto corner = [&](int i, SpriteWide x, SpriteWide y) {
        if (bitmaps[i]) DrawAt(canvas, area, bitmaps[i], x, y, width(i), height(i));
    };
    const SpriteWide T = height(kTopCentral), B = height(kBottomCentral);
    const SpriteWide L = width(kCentralLeft), R = width(kCentralRight);
    const SpriteWide W = m_rect.w, H = m_rect.h;

    if (T > 0) {
        if (L > 0) corner(kTopLeft, 0, 0);
        DrawRow(canvas, area, bitmaps[kTopCentral], L, 0, cw, W - R, T);
        if (R > 0) corner(kTopRight, W - R, 0);
    }
    // Middle rows come in whole centre heights, so the last may reach below
    // H - B; the rows above the visible area are skipped by arithmetic.
    const SpriteWide rows = H - B > T ? (H - B - T + ch - 1) / ch : 0;
    SpriteWide tallest = ch;
    if (height(kCentralLeft) > tallest) tallest = height(kCentralLeft);
    if (height(kCentralRight) > tallest) tallest = height(kCentralRight);
    SpriteWide first = area.y0 - tallest - T;
    first = first > 0 ? first / ch : 0;
    for (SpriteWide k = first; k < rows; ++k) {
        const SpriteWide y = T + k * ch;
        if (y >= area.y1) break;
        if (L != 0) corner(kCentralLeft, 0, y);
        DrawRow(canvas, area, centre, L, y, cw, W - R, ch);
        if (R != 0) corner(kCentralRight, W - R, y);
    }
    const SpriteWide y = T + rows * ch;
    if (B > 0) {
        if (L > 0) corner(kBottomLeft, 0, y);
        DrawRow(canvas, area, bitmaps[kBottomCentral], L, y, cw, W - R, B);
        if (R > 0) corner(kBottomRight, W - R, y);
    }
}
