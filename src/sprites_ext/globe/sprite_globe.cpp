// The globe: life cycle, attributes, the layout step and the drawing.
#include "sprites_ext/globe/sprite_globe.h"

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "platform/text/str.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/carousel/carousel_class.h"
#include "sprites_ext/globe/sprite_globe_item.h"

namespace {

constexpr int64_t kMaxLength = int64_t{1} << 20;
// Thickness of the pressed item's frame.
constexpr int32_t kFrameBar = 3;

// Holds a size within plus or minus 2^20 before it is halved, scaled or narrowed.
int64_t Bounded(int64_t value) {
    return SpriteExt_Clamp(value, -kMaxLength, kMaxLength);
}

}  // namespace

CSpriteGlobe::CSpriteGlobe(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
}

// Copies the base and five globe fields; the current item and the sort buffer are not taken from
// the source.
CSpriteGlobe::CSpriteGlobe(const CSpriteGlobe& source)
    : CBaseSprite(source),
      m_scrollOffset(source.m_scrollOffset),
      m_markOffset(source.m_markOffset),
      m_markColor(source.m_markColor),
      m_finalScale(source.m_finalScale),
      m_style(source.m_style) {}

// A fresh list of the direct children that are globe items, in sibling order; other children are
// skipped.
std::vector<CSpriteGlobeItem*> CSpriteGlobe::Items() const {
    std::vector<CSpriteGlobeItem*> items;
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        if (auto* item = Carousel_As<CSpriteGlobeItem>(child)) items.push_back(item);
    }
    return items;
}

// A linear scan of the direct children, used to test a stored item pointer before calling into it.
bool CSpriteGlobe::IsChild(const CBaseSprite* element) const {
    if (!element) return false;
    for (const CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        if (child == element) return true;
    }
    return false;
}

int64_t CSpriteGlobe::Slop() const {
    return GetTouchSlop();
}

bool CSpriteGlobe::BentText() const {
    return m_engine && m_engine->m_glMode;
}

// Nine tenths of the smaller half side, e.g. 200 by 100 gives min(100, 50) * 0.9 = 45; anything
// under one pixel becomes 0.
double CSpriteGlobe::Radius() const {
    const int64_t cx = Bounded(m_rect.w) / 2;
    const int64_t cy = Bounded(m_rect.h) / 2;
    const double r = 0.9 * static_cast<double>(cx < cy ? cx : cy);
    return r < 1 ? 0 : r;
}

// ---- Layout ----

int CSpriteGlobe::Layout(int64_t, _tagDISPPARAMS*) {
    const std::vector<CSpriteGlobeItem*> items = Items();
    if (items.empty()) return 1;
    // Two spare entries beyond the item count, zeroed on every layout.
    m_sortBuffer.assign(items.size() + 2, Point{0, 0, 0});
    // Kept so that a change of current item made by the style's layout can be reported afterwards.
    CSpriteGlobeItem* previous = m_current;
    switch (m_style) {
        case kGlobeChute:
            LayoutChute();
            break;
        case kGlobeCylinder:
            LayoutCylinder();
            break;
        default:
            LayoutRound();
            break;
    }
    if (m_current != previous) {
        // Lost focus goes to the old item before focus goes to the new one, each only while it is
        // still a child.
        if (IsChild(previous)) previous->FireLostFocus();
        if (m_current && IsChild(m_current)) m_current->FireFocus();
    }
    Invalidate(nullptr);
    return 1;
}

int CSpriteGlobe::BuildChildrenFinished() {
    const int result = CBaseSprite::BuildChildrenFinished();
    // Runs after the base has built the children, so Items sees them; the base's result is
    // returned, not the layout's.
    Layout(0, nullptr);
    return result;
}

void CSpriteGlobe::PlaceItem(CSpriteGlobeItem* item, double cx, double cy, bool clampY) {
    int64_t w = item->m_rect.w;
    int64_t h = item->m_rect.h;
    // Text items are sized from the measured text plus a 4 pixel margin instead of their own
    // rectangle.
    if (item->m_normalFontSize != 0) {
        w = item->m_textWidth + 4;
        h = item->m_textHeight + 4;
    }
    const int64_t width = Bounded(m_rect.w);
    const int64_t height = Bounded(m_rect.h);
    int64_t x = Sprite_Truncate(cx - static_cast<double>(w) / 2);
    int64_t y = Sprite_Truncate(cy - static_cast<double>(h) / 2);
    // The left clamp comes second, so an item wider than the globe sits at x = 0; e.g. width 100,
    // w 40, cx 95 gives x 75, then 60.
    if (x + w > width) x = width - w;
    if (x < 0) x = 0;
    if (clampY) {
        if (y + h > height) y = height - h;
        if (y < 0) y = 0;
    }
    item->SetRect(x, y, w, h);
}

// ---- Drawing ----

int CSpriteGlobe::OnDraw(CCanvas* canvas) {
    GfxDevice* device = canvas->GetDevice();
    // The cylinder style draws no frame; the transform is set only around the base draw and reset
    // with zeros before the ruler is drawn.
    if (m_style == kGlobeCylinder) {
        int64_t ox = 0, oy = 0;
        Device_GetOffset(device, &ox, &oy);
        // GL text drawn in between is bent over a half cylinder.
        Device_SetTransformParams(device, ox, oy, m_rect.w, m_rect.h,
                                  static_cast<float>(m_finalScale) / 100.0f);
        CBaseSprite::OnDraw(canvas);
        Device_SetTransformParams(device, 0, 0, 0, 0, 0.0f);
        DrawRuler(canvas);
        return 1;
    }
    if (m_current && IsChild(m_current)) {
        const CanvasRect& r = m_current->m_rect;
        // The frame reaches out an eighth of the width and a sixteenth of the height on each side,
        // e.g. 80 by 32 gives 10 and 2, so a 100 by 36 frame of 3 pixel bars.
        const int64_t ex = r.w / 8;
        const int64_t ey = r.h / 16;
        const int32_t x = SpriteExt_ClampToInt32(r.x - ex);
        const int32_t y = SpriteExt_ClampToInt32(r.y - ey);
        const int32_t w = SpriteExt_ClampToInt32(r.w + 2 * ex);
        const int32_t h = SpriteExt_ClampToInt32(r.h + 2 * ey);
        canvas->FillRect(x, y, kFrameBar, h, m_markColor);
        canvas->FillRect(x + w - kFrameBar, y, kFrameBar, h, m_markColor);
        canvas->FillRect(x, y, w, kFrameBar, m_markColor);
        canvas->FillRect(x, y + h - kFrameBar, w, kFrameBar, m_markColor);
    }
    return CBaseSprite::OnDraw(canvas);
}

void CSpriteGlobe::DrawRuler(CCanvas* canvas) {
    const int64_t w = Bounded(m_rect.w);
    const int64_t h = Bounded(m_rect.h);
    const int64_t h2 = h / 2;
    if (h2 < 1) return;
    // Tick thickness is h / 130 rounded, at least 2; e.g. h 520 gives 4, a tick step of 20 and a
    // period of 200.
    int64_t th = Sprite_Truncate(static_cast<double>(h) / 2.6 / 50 + 0.5);
    if (th < 2) th = 2;
    const int64_t p = 5 * th;
    const int64_t period = 50 * th;
    // The offset is reduced into [0, period) and stored back, so scrolling in either direction
    // never lets it grow.
    int64_t mark = m_markOffset % period;
    if (mark < 0) mark += period;
    m_markOffset = static_cast<int32_t>(mark);
    // Inward shift per tick step away from the middle, growing as final-scale drops below 100; at
    // least 1.
    int64_t indentStep = Sprite_Truncate(static_cast<double>(p) *
                                             (static_cast<double>(100 - m_finalScale) * w / 800.0) /
                                             static_cast<double>(h2) +
                                         0.5);
    if (indentStep < 1) indentStep = 1;
    const int64_t length = w / 20;
    // The first e puts y above the top; ticks continue until y reaches the height, every tenth
    // tick twice as long and every fifth half again as long.
    for (int64_t e = -(h2 + mark) / p - 1;; ++e) {
        const int64_t y = h2 + mark + p * e;
        if (y >= h) break;
        const int64_t distance = y > h2 ? y - h2 : h2 - y;
        const int64_t indent = (distance + p / 2) / p * indentStep;
        int64_t len = length;
        if (e % 10 == 0)
            len = 2 * length;
        else if (e % 5 == 0)
            len = length * 3 / 2;
        // Each tick is drawn twice, mirrored between the left and right sides.
        canvas->FillRect(static_cast<int32_t>(indent), static_cast<int32_t>(y),
                         static_cast<int32_t>(len), static_cast<int32_t>(th), m_markColor);
        canvas->FillRect(static_cast<int32_t>(w - indent - len), static_cast<int32_t>(y),
                         static_cast<int32_t>(len), static_cast<int32_t>(th), m_markColor);
    }
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteGlobe, CBaseSprite, "globe")

const SpritePropertyEntry CSpriteGlobe::kPropertyTable[] = {
    {"final-scale", kSpriteKindInt, SpriteAccessor(&CSpriteGlobe::SetProperty_FinalScale), 0},
    {"style", kSpriteKindText, SpriteAccessor(&CSpriteGlobe::SetProperty_Style), 0},
    {"mark-color", kSpriteKindColor, SpriteAccessor(&CSpriteGlobe::SetProperty_MarkColor), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteGlobe::SetProperty_FinalScale(int64_t value, int) {
    // Values outside 0..100 are clamped.
    m_finalScale = static_cast<uint16_t>(SpriteExt_Clamp(value, 0, 100));
    return 1;
}

int CSpriteGlobe::SetProperty_Style(const char* text, int) {
    // A null or unrecognised name leaves the style unchanged.
    if (!text) return 1;
    if (Str_Cmp(text, "round") == 0)
        m_style = kGlobeRound;
    else if (Str_Cmp(text, "chute") == 0)
        m_style = kGlobeChute;
    else if (Str_Cmp(text, "cylinder") == 0)
        m_style = kGlobeCylinder;
    return 1;
}

int CSpriteGlobe::SetProperty_MarkColor(int64_t value, int) {
    m_markColor = static_cast<uint32_t>(value);
    return 1;
}
