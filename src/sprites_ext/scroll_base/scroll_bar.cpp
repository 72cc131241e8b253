// The scroll base: its attributes, the bar pictures and the slider geometry.
#include "sprites_ext/scroll_base/scroll_bar.h"

#include "graphics/bitmap/bitmap.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/image/sprite_image.h"
#include "sprites/services/sprite_scale.h"

namespace {

int64_t Clamp(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : value > high ? high : value;
}

// The next comma-separated piece of text (a new copy) and where the text
// goes on after it (null when it ended).
char* NextPiece(const char** cursor) {
    // For "bar.png,4,8" three calls give "bar.png", "4" and "8", and the cursor ends null. A
    // failed allocation answers null but still moves the cursor on.
    const char* start = *cursor;
    const char* comma = Str_Chr(start, ',');
    const int64_t length = comma ? comma - start : Str_Len(start);
    char* piece = static_cast<char*>(Mem_Alloc(length + 1));
    if (piece) {
        Mem_Copy(piece, start, length);
        piece[length] = 0;
    }
    *cursor = comma ? comma + 1 : nullptr;
    return piece;
}

}  // namespace

SPRITE_CLASS_DEFINE(CScrollBar, CBaseSprite, "bar")

const SpritePropertyEntry CScrollBar::kPropertyTable[] = {
    {"scroll", kSpriteKindText, SpriteAccessor(&CScrollBar::SetProperty_Scroll), 0},
    {"scrollbar_body", kSpriteKindText, SpriteAccessor(&CScrollBar::SetProperty_ScrollBarBody), 0},
    {"scrollbar_slider", kSpriteKindText, SpriteAccessor(&CScrollBar::SetProperty_ScrollBarSlider),
     0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

CScrollBar::CScrollBar(CEngineState* engine) : CBaseSprite(engine) {}

// Paths are duplicated so each element frees its own; the picture objects are not copied and stay
// null.
CScrollBar::CScrollBar(const CScrollBar& source)
    : CBaseSprite(source), m_contentX(source.m_contentX), m_contentY(source.m_contentY) {
    for (int i = 0; i < 2; ++i) {
        m_barPaths[i] = source.m_barPaths[i] ? WStr_Dup(source.m_barPaths[i]) : nullptr;
        m_barGeometry[i] = source.m_barGeometry[i];
    }
}

CScrollBar::~CScrollBar() {
    for (int i = 0; i < 2; ++i) {
        delete m_barImages[i];
        m_barImages[i] = nullptr;
        Mem_Free(m_barPaths[i]);
        m_barPaths[i] = nullptr;
    }
}

// ---- Attributes ----

int CScrollBar::SetProperty_Scroll(const char* text, int apply) {
    // The comparisons ignore case, so "Show" also works; null or any other text hides the bar.
    if (text && Str_ICmp(text, "show") == 0) {
        m_scrollMode = kScrollModeShown;
    } else if (text && Str_ICmp(text, "auto") == 0) {
        // An automatic bar that is showing stays showing.
        if (m_scrollMode != kScrollModeAutoShown) m_scrollMode = kScrollModeAutoHidden;
    } else {
        m_scrollMode = kScrollModeHidden;
    }
    if (apply) Invalidate(nullptr);
    return 1;
}

int CScrollBar::SetProperty_ScrollBarBody(const char* text, int apply) {
    return SetBarImage(kBarBody, text, apply);
}

int CScrollBar::SetProperty_ScrollBarSlider(const char* text, int apply) {
    return SetBarImage(kBarSlider, text, apply);
}

int CScrollBar::SetBarImage(int index, const char* value, int apply) {
    // A bad index or a null value is accepted with 1 and changes nothing.
    if (index < 0 || index > 1 || !value) return 1;
    const char* cursor = value;
    MemPtr<char> path(NextPiece(&cursor));
    // Head and middle are split off only while text remains, so "bar.png" alone yields neither.
    MemPtr<char> head(cursor ? NextPiece(&cursor) : nullptr);
    MemPtr<char> middle(cursor ? NextPiece(&cursor) : nullptr);

    // The path resolves against the stored one; a null result leaves the old path and picture in
    // place.
    WChar* resolved =
        path ? CSpriteImage::ResolveImagePath(m_barPaths[index], path.get(), this, 0, 0) : nullptr;
    // The picture object is made once per index and reused on later changes.
    if (resolved && !m_barImages[index]) m_barImages[index] = new CPixmap(m_engine);
    // A path kept without its picture's record would never be drawn: the
    // picture is refused whole.
    if (resolved && !m_barImages[index]) {
        Mem_Free(resolved);
        return 0;
    }
    if (resolved) {
        Mem_Free(m_barPaths[index]);
        m_barPaths[index] = resolved;
        // The old pixels are dropped first, then the new path is loaded with width and height 0,
        // as EnsureBarImage and IsBarShown also load it.
        m_barImages[index]->Unload();
        m_barImages[index]->Load(resolved, 0, 0, 0);
    }
    // The slice lengths count whether or not the picture changed.
    if (head && middle) {
        // Both numbers are needed: "bar.png,4" leaves the slice lengths as they were.
        m_barGeometry[index].head = Str_ToInt(head.get());
        m_barGeometry[index].middle = Str_ToInt(middle.get());
    }
    if (apply) Invalidate(nullptr);
    return 1;
}

// ---- Pictures and slider geometry ----

bool CScrollBar::EnsureBarImage(int index) {
    CPixmap* image = m_barImages[index];
    // False with no picture object or no path. Otherwise pixels are loaded on demand, and a bitmap
    // of zero width or height still counts as missing.
    if (!image || !m_barPaths[index]) return false;
    if (!image->GetBitmap()) image->Load(m_barPaths[index], 0, 0, 0);
    const Bitmap* bitmap = image->GetBitmap();
    return bitmap && bitmap->width > 0 && bitmap->height > 0;
}

int64_t CScrollBar::SliderNaturalAlong() const {
    const Bitmap* b = m_barImages[kBarSlider] ? m_barImages[kBarSlider]->GetBitmap() : nullptr;
    if (!b) return 0;
    return IsHorizontal() ? b->width : b->height;
}

int64_t CScrollBar::SliderNaturalAcross() const {
    const Bitmap* b = m_barImages[kBarSlider] ? m_barImages[kBarSlider]->GetBitmap() : nullptr;
    if (!b) return 0;
    return IsHorizontal() ? b->height : b->width;
}

void CScrollBar::UpdateSlider() {
    const Bitmap* slider = m_barImages[kBarSlider] ? m_barImages[kBarSlider]->GetBitmap() : nullptr;
    if (!slider) return;
    const int64_t extent = AxisExtent();
    const int64_t natural = SliderNaturalAlong();
    const int64_t offset = AxisOffset();
    ScrollBarGeometry& g = m_barGeometry[kBarSlider];

    int64_t track = Sprite_Saturate(SpriteWide(extent) - natural);
    // With extent 200, a natural slider of 20 and content length 600, the track is 180; the
    // proportional length 180 * 200 / 800 = 45 beats 20, so the slider is 45 long and the track
    // shrinks to 155.
    if (track >= 1 && m_contentLength >= 1) {
        const SpriteWide proportional =
            SpriteWide(track) * extent / (SpriteWide(m_contentLength) + extent);
        if (proportional > natural) {
            g.length = Sprite_Saturate(proportional);
            track = Sprite_Saturate(SpriteWide(extent) - g.length);
        } else {
            g.length = natural;
        }
    } else {
        // With no room or no content, the slider keeps its natural length and the track is 0,
        // which IsBarShown reads as nothing to show.
        track = 0;
        g.length = natural;
    }
    m_trackLength = track;
    // A content length of 0 pins the slider at the start and keeps the division below from
    // dividing by zero.
    if (m_contentLength == 0) {
        g.position = 0;
    } else {
        // The offset is negated, so a negative content origin moves the slider forward: -300 in
        // the example above gives 155 * 300 / 600, clamped into 0 to the track. A positive origin
        // clamps to 0.
        const SpriteWide at = SpriteWide(track) * -SpriteWide(offset) / m_contentLength;
        g.position = Clamp(Sprite_Saturate(at), 0, track < 0 ? 0 : track);
    }

    const Bitmap* body = m_barImages[kBarBody] ? m_barImages[kBarBody]->GetBitmap() : nullptr;
    // Once its pixels exist, the body spans the whole axis from 0.
    if (body) {
        m_barGeometry[kBarBody].position = 0;
        m_barGeometry[kBarBody].length = extent;
    }
}

int CScrollBar::IsBarShown() {
    CPixmap* slider = m_barImages[kBarSlider];
    // Only a slider with a path but no pixels is loaded here, and the geometry is recomputed only
    // when the load reports success.
    if (slider && !slider->GetBitmap() && m_barPaths[kBarSlider]) {
        if (slider->Load(m_barPaths[kBarSlider], 0, 0, 0)) UpdateSlider();
    }
    // Both automatic modes count as shown here; only kScrollModeHidden or a track under 1 hides
    // the bar.
    return m_trackLength >= 1 && m_scrollMode != kScrollModeHidden ? 1 : 0;
}
