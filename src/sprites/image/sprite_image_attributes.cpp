// The image's attribute table, its setters and getters.
#include "graphics/canvas/canvas.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/image/sprite_image.h"
#include "sprites/image/sprite_image_services.h"
#include "sprites/image/sprite_image_sight.h"
#include "sprites/label/sprite_text.h"

namespace {

const char* const kStyleNames[kImageStyleCount] = {
    "normal", "maxsize", "autosize", "minsize", "tile", "center", "sudoku-auto", "sudoku-tile",
};

bool IsEmpty(const char* text) {
    return !text || !text[0];
}

bool IsKeptFailure(const CPixmap* pixmap) {
    return pixmap && pixmap->KeepsFailure();
}

// A getter's wait without a budget to wait within: none.
bool StopAtOnce() {
    return true;
}

// Stores four values as 16-bit ones; whether any changed.
bool StoreShorts(int16_t* field, const int64_t* values, int count) {
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<int16_t>(values[i]);
        if (field[i] != v) changed = true;
        field[i] = v;
    }
    return changed;
}

}  // namespace

SPRITE_CLASS_DEFINE(CSpriteImage, CBaseSprite, "image")

const SpritePropertyEntry CSpriteImage::kPropertyTable[] = {
    {"src", kSpriteKindText, SpriteAccessor(&CSpriteImage::SetProperty_Src), 0},
    {"dftsrc", kSpriteKindText, SpriteAccessor(&CSpriteImage::SetProperty_Dftsrc), 0},
    {"style", kSpriteKindText, SpriteAccessor(&CSpriteImage::SetProperty_Style), 0},
    {"alpha", kSpriteKindInt, SpriteAccessor(&CSpriteImage::SetProperty_Alpha), 0},
    {"bodyalpha", kSpriteKindInt, SpriteAccessor(&CSpriteImage::SetProperty_BodyAlpha), 0},
    {"rotate", kSpriteKindInt, SpriteAccessor(&CSpriteImage::SetProperty_Rotate), 0},
    {"sudoku", kSpriteKindRect, SpriteAccessor(&CSpriteImage::SetProperty_Sudoku), 0},
    {"src_rect", kSpriteKindRect, SpriteAccessor(&CSpriteImage::SetProperty_SrcRect), 0},
    {"animate-to", kSpriteKindRect, SpriteAccessor(&CSpriteImage::SetProperty_AnimateTo), 0},
    {"disp", kSpriteKindText, SpriteAccessor(&CSpriteImage::SetProperty_Disp), 0},
    {"alphaeffect", kSpriteKindBool, SpriteAccessor(&CSpriteImage::SetProperty_AlphaEffect), 0},
    {"dithereffect", kSpriteKindBool, SpriteAccessor(&CSpriteImage::SetProperty_DitherEffect), 0},
    {"inverteffect", kSpriteKindPointRaw, SpriteAccessor(&CSpriteImage::SetProperty_InvertEffect),
     0},
    {"corner", kSpriteKindPointRaw, SpriteAccessor(&CSpriteImage::SetProperty_Corner), 0},
    {"sight", kSpriteKindBool, SpriteAccessor(&CSpriteImage::SetProperty_Sight), 0},
    {"sightoption", kSpriteKindText, SpriteAccessor(&CSpriteImage::SetProperty_SightOption), 0},
    {"res_auto", kSpriteKindBool, SpriteAccessor(&CSpriteImage::SetProperty_ResAuto), 0},
    {"OnSightMove", kSpriteKindText, SpriteAccessor(&CSpriteImage::SetProperty_OnSightMove), 0},
    {"OnDbClick", kSpriteKindText, SpriteAccessor(&CSpriteImage::SetProperty_OnDbClick), 0},
    {"src", kSpriteKindText, SpriteAccessor(&CSpriteImage::GetProperty_Src), 1},
    {"style", kSpriteKindText, SpriteAccessor(&CSpriteImage::GetProperty_Style), 1},
    {"src_size", kSpriteKindSize, SpriteAccessor(&CSpriteImage::GetProperty_SrcSize), 1},
    {"rotate", kSpriteKindInt, SpriteAccessor(&CSpriteImage::GetProperty_Rotate), 1},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

// ---- Pictures ----

int CSpriteImage::SetProperty_Src(const char* text, int) {
    if (IsEmpty(text)) return 0;
    // The element keeps the page's text: charged to its application.
    if (!SpriteText_ReplaceUtf8(this, &m_srcText, text)) return 0;
    // The picture on its way is not wanted any more; one that failed, kept
    // so until its file changes, is asked for once more when it is named
    // again.
    if (IsKeptFailure(m_pendingObserver.pixmap)) m_pendingObserver.pixmap->Unload();
    ReleasePicture(&m_pendingObserver);
    Mem_Free(m_pendingPath);
    m_pendingPath = nullptr;
    SetState(kImageLoadFailed, false);
    m_pendingPath = ResolveImagePath(m_shownPath, text, this, GetDisp() == kImageDispForce, 0);
    // Set again to what it shows (or to nothing that resolves): a failure
    // kept of the shown picture is asked for once more.
    if (!m_pendingPath && IsKeptFailure(m_shownObserver.pixmap)) m_shownObserver.pixmap->Unload();
    if (m_fade) *m_fade = SpriteImageFade{0, 0};
    // The fling works on the sight record: it ends before the record goes.
    SightClean(1);
    return 1;
}

int CSpriteImage::SetProperty_Dftsrc(const char* text, int) {
    if (IsEmpty(text)) return 0;
    Mem_Free(m_defaultPath);
    m_defaultPath = ResolveImagePath(m_shownPath, text, this, 0, 1);
    return 1;
}

int CSpriteImage::SetProperty_Style(const char* text, int apply) {
    if (!text) return 0;
    int style = -1;
    for (int i = 0; i < kImageStyleCount; ++i) {
        if (Str_ICmp(text, kStyleNames[i]) == 0) style = i;
    }
    if (style < 0) return 0;
    m_imageState = (m_imageState & ~kImageStyleMask) |
                   (static_cast<uint32_t>(style) << kImageStyleShift);
    if (apply) {
        // A vector picture is rasterised for its style: it is read again.
        if (!m_sight && m_shownObserver.pixmap && IsVectorPath(m_shownPath))
            ReleasePicture(&m_shownObserver);
        Invalidate(nullptr);
    }
    return 1;
}

int CSpriteImage::SetProperty_Disp(const char* text, int) {
    if (!text) return 0;
    int disp;
    if (Str_ICmp(text, "force") == 0)
        disp = kImageDispForce;
    else if (Str_ICmp(text, "normal") == 0)
        disp = kImageDispNormal;
    else
        return 0;
    m_imageState = (m_imageState & ~kImageDispMask) |
                   (static_cast<uint32_t>(disp) << kImageDispShift);
    return 1;
}

int CSpriteImage::SetProperty_ResAuto(int64_t value, int) {
    m_releaseOnDestroy = value != 0;
    return 1;
}

// ---- Drawing settings ----

int CSpriteImage::SetProperty_Alpha(int64_t value, int apply) {
    const int64_t alpha = value < 0 ? 0 : (value > 255 ? 255 : value);
    const bool changed = alpha != GetAlpha();
    m_imageState = (m_imageState & ~kImageAlphaMask) | static_cast<uint32_t>(alpha);
    if (changed && apply) Invalidate(nullptr);
    return 1;
}

int CSpriteImage::SetProperty_BodyAlpha(int64_t value, int apply) {
    const auto alpha = static_cast<uint32_t>(value) & 0xFF;
    const bool changed = static_cast<int>(alpha) != GetBodyAlpha();
    m_imageState = (m_imageState & ~kImageBodyAlphaMask) | (alpha << kImageBodyAlphaShift);
    if (changed && apply) Invalidate(nullptr);
    return 1;
}

int CSpriteImage::SetProperty_Rotate(int64_t value, int apply) {
    const bool changed = value != m_rotation;
    m_rotation = value;
    if (changed && apply) Invalidate(nullptr);
    return 1;
}

int CSpriteImage::SetProperty_Sudoku(const int64_t* values, int apply) {
    if (!values) return 0;
    if (StoreShorts(m_sudoku, values, 4) && apply) Invalidate(nullptr);
    return 1;
}

int CSpriteImage::SetProperty_SrcRect(const int64_t* values, int apply) {
    if (!values) return 0;
    if (StoreShorts(m_srcRect, values, 4) && apply) Invalidate(nullptr);
    return 1;
}

int CSpriteImage::SetProperty_InvertEffect(const int64_t* values, int apply) {
    if (!values) return 0;
    StoreShorts(m_reflection, values, 2);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteImage::SetProperty_Corner(const int64_t* values, int apply) {
    if (!values) return 0;
    StoreShorts(m_corner, values, 2);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteImage::SetProperty_AlphaEffect(int64_t value, int) {
    if (value) {
        if (!m_fade) m_fade = static_cast<SpriteImageFade*>(Mem_Calloc(1, sizeof(SpriteImageFade)));
        return m_fade ? 1 : 0;
    }
    Mem_Free(m_fade);
    m_fade = nullptr;
    return 1;
}

int CSpriteImage::SetProperty_DitherEffect(int64_t value, int) {
    SetState(kImageShake, value != 0);
    if (value) m_flags |= kSpriteFlagActive;
    return 1;
}

// ---- Handlers ----

int CSpriteImage::SetProperty_OnSightMove(const char* text, int) {
    return SetHandlerName(kHandlerOnSightMove, text);
}

int CSpriteImage::SetProperty_OnDbClick(const char* text, int) {
    return SetHandlerName(kHandlerOnDbClick, text);
}

// ---- Getters ----

char* CSpriteImage::GetProperty_Src(int) {
    return m_srcText ? Str_Dup(m_srcText) : nullptr;
}

char* CSpriteImage::GetProperty_Style(int) {
    const int style = GetStyle();
    return Str_Dup(style < kImageStyleCount ? kStyleNames[style] : kStyleNames[0]);
}

void CSpriteImage::GetProperty_SrcSize(int, int64_t* width, int64_t* height) {
    CanvasRect source{};
    // A vector picture shown without its drawing at hand (the picture cache
    // let it go, or the drawing is still to come) whose document was
    // measured answers from that measure, kept apart from its pixels:
    // nothing is read, drawn or asked for.
    const CPixmap* held = m_shownObserver.pixmap;
    if (!m_pendingPath && m_shownPath && m_shownIsVector &&
        (!held || (!held->GetBitmap() && !held->IsFailed()))) {
        int64_t w = 0, h = 0, mode = 0, frameW = 0, frameH = 0;
        LoadSize(true, &w, &h, &mode);
        if (CPixmap::KnownSize(m_shownPath, w, h, mode, &frameW, &frameH)) {
            const bool shown = SourceOf(frameW, frameH, &source);
            *width = shown ? source.w : 0;
            *height = shown ? source.h : 0;
            return;
        }
    }
    CPixmap* drawn = GetPixmap(&source);
    // A picture drawn aside answers as one drawn at once would: the picture
    // on its way (a new source, or the shown one at a new size), else the
    // shown one not drawn yet. Its size is known from its document, or its
    // document is measured while the call keeps the share of its budget
    // that the handler goes on with; after that it answers 0x0.
    CPixmap* aside = m_pendingObserver.pixmap;
    const WChar* path = m_pendingPath ? m_pendingPath : m_shownPath;
    if (!aside || !aside->IsDrawing()) {
        aside = drawn ? nullptr : m_shownObserver.pixmap;
        path = m_shownPath;
    }
    if (aside && aside->IsDrawing()) {
        int64_t w = 0, h = 0, mode = 0, frameW = 0, frameH = 0;
        LoadSize(IsVectorPath(path), &w, &h, &mode);
        const SpriteImageServices& services = SpriteImage_Services();
        if (aside->AsideSize(w, h, mode, services.waitSpent ? services.waitSpent : StopAtOnce,
                             &frameW, &frameH)) {
            const bool shown = SourceOf(frameW, frameH, &source);
            *width = shown ? source.w : 0;
            *height = shown ? source.h : 0;
            return;
        }
        // What became of it meanwhile (a failure shows the failure picture).
        drawn = GetPixmap(&source);
    }
    *width = drawn ? source.w : 0;
    *height = drawn ? source.h : 0;
}

int64_t CSpriteImage::GetProperty_Rotate(int) {
    return m_rotation;
}
