// Geometry and layout: SetRect with its invalidation, boxes relative to the
// parent, margins and padding, the container layouts ("grid", "line",
// "fallow", "fallow2") with automatic sizes, the reaction to a new scale,
// and inline styles.
#include <vector>

#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/base/base_sprite.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_screen.h"

namespace {

// The largest right and bottom edges of the element's children.
void ChildrenExtent(const CBaseSprite* element, int64_t* right, int64_t* bottom) {
    *right = 0;
    *bottom = 0;
    for (const CBaseSprite* c = element->m_firstChild; c; c = c->m_nextSibling) {
        const int64_t r = Sprite_Saturate(SpriteWide(c->m_rect.x) + c->m_rect.w);
        const int64_t b = Sprite_Saturate(SpriteWide(c->m_rect.y) + c->m_rect.h);
        if (r > *right) *right = r;
        if (b > *bottom) *bottom = b;
    }
}

// ---- Reading ahead ----

// A scale change reads each element's record in several places far apart
// (rectangle, links, layout records, drawn-extent state, its class's own
// fields), and a parent's new size walks its children before their turn
// comes. On a page larger than the processor's caches each of those reads
// would wait for memory in turn; the records of a list of children, asked
// for together before the first of them is read, arrive side by side.

// The bytes of a record asked for: the element base, which every element
// has (a class's own fields may be fewer than its size suggests, and the
// addresses asked for stay inside the element).
constexpr size_t kScaleReadBytes = sizeof(CBaseSprite);

void PrefetchRecord(const CBaseSprite* element) {
    const char* record = reinterpret_cast<const char*>(element);
    for (size_t at = 0; at < kScaleReadBytes; at += 64) __builtin_prefetch(record + at);
}

void PrefetchChildren(const CBaseSprite* element) {
    for (const CBaseSprite* c = element->m_firstChild; c; c = c->m_nextSibling) PrefetchRecord(c);
}

// Reading a list of children ahead still waits for memory once per child,
// for its link to the next. The lists of the grandchildren are walked here
// side by side, one step of each in turn, so that those waits overlap; the
// lists then read ahead child by child find their links at hand.
void PrefetchGrandchildLinks(const CBaseSprite* element) {
    constexpr int kLanes = 16;
    const CBaseSprite* lanes[kLanes];
    const CBaseSprite* child = element->m_firstChild;
    while (child) {
        int n = 0;
        for (; child && n < kLanes; child = child->m_nextSibling)
            if (child->m_firstChild) lanes[n++] = child->m_firstChild;
        for (bool more = n > 0; more;) {
            more = false;
            for (int i = 0; i < n; ++i) {
                if (!lanes[i]) continue;
                const CBaseSprite* next = lanes[i]->m_nextSibling;
                // The walk's only point is its reads: the compiler must not
                // drop them as unused.
                asm volatile("" : : "r"(next));
                lanes[i] = next;
                more = more || next;
            }
        }
    }
}

// Inline styles that set "css" again are followed this deep.
constexpr int kMaxInlineStyleDepth = 8;

using Wide = SpriteWide;

Wide Max0(Wide v) {
    return v > 0 ? v : 0;
}

void PlaceAt(CBaseSprite* child, Wide x, Wide y) {
    child->SetRect(Sprite_Saturate(x), Sprite_Saturate(y), child->m_rect.w, child->m_rect.h);
}

// ---- Boxes ----

enum : int { kLeft, kTop, kWidth, kHeight, kRight, kBottom };

// A box value in pixels along an axis of the given extent. With an
// accumulator, the 1/512 pixel left over from each conversion of that value
// is kept and added to the next one.
Wide BoxValue(const SpriteBoxRecord* box, int index, int64_t extent) {
    const Wide v = box->values[index];
    const uint8_t unit = box->units[index];
    if (unit == kSpriteBoxPixels || unit == kSpriteBoxAbsent) return v;
    int64_t* acc = box->accumulator;
    if (!acc) {
        if (unit == kSpriteBoxPercent) return extent * v / 51200;
        if (unit == kSpriteBoxScreen) return (box->screenSide * v) >> 16;
        return (box->parentSide * v) >> 16;
    }
    Wide t = acc[index];
    if (unit == kSpriteBoxPercent)
        t += extent * v / 100;
    else if (unit == kSpriteBoxScreen)
        t += (box->screenSide * v) >> 7;
    else
        t += (box->parentSide * v) >> 7;
    acc[index] = static_cast<int64_t>(t & 511);
    return t >> 9;
}

bool Given(const SpriteBoxRecord* box, int index) {
    return box->units[index] != kSpriteBoxAbsent;
}

bool BothPixels(const SpriteBoxRecord* box, int a, int b) {
    return box->units[a] == kSpriteBoxPixels && box->units[b] == kSpriteBoxPixels;
}

// Box numbers beyond a billion pixels mean nothing on any screen; keeping
// them smaller keeps every product of the computation in range.
constexpr double kMaxBoxNumber = 1e9;

// ---- Flowing layouts ----

enum class Flow { kLine, kFallow, kFallow2 };

// Moves the i-th child of the row (from 1) right by i × gap when gap, the
// free width shared into k + 1 parts, is at least minGap.
void SpreadRow(const std::vector<CBaseSprite*>& row, Wide freeWidth, Wide minGap) {
    if (row.empty()) return;
    const Wide gap = freeWidth / static_cast<Wide>(row.size() + 1);
    if (gap < minGap) return;
    Wide i = 1;
    for (CBaseSprite* c : row) {
        PlaceAt(c, c->m_rect.x + i * gap, c->m_rect.y);
        ++i;
    }
}

// Rows of children from left to right and top to bottom. The row height is
// never reset: each new row starts below the tallest child placed so far.
void FlowChildren(CBaseSprite* element, Flow flow) {
    const Wide W = element->m_rect.w;
    const Wide H = element->m_rect.h;
    const bool spreads = flow != Flow::kLine;
    Wide x = 0, y = 0, rowHeight = 0;
    std::vector<CBaseSprite*> row;
    Wide stopWidth = 0;  // the width of the child the layout stopped at
    for (CBaseSprite* c = element->m_firstChild; c;) {
        const Wide cw = c->m_rect.w;
        const Wide ch = c->m_rect.h;
        if (spreads && (cw > W || (flow == Flow::kFallow && ch > H))) {
            stopWidth = cw;
            break;
        }
        const bool fitsAcross = x + cw <= W;
        const bool fitsDown = flow == Flow::kFallow2 || y + ch <= H;
        if (fitsAcross && fitsDown) {
            PlaceAt(c, x, y);
            if (ch > rowHeight) rowHeight = ch;
            x += cw;
            if (spreads) row.push_back(c);
            c = c->m_nextSibling;
            continue;
        }
        if (!fitsDown || c == element->m_firstChild) {
            stopWidth = cw;
            break;
        }
        // A child wider than the element fits on no row: wrapping again and
        // again would only walk down to the bottom edge (or, under rows of
        // no height, never end).
        if (x == 0) break;
        if (spreads) SpreadRow(row, W - x, 1);
        row.clear();
        x = 0;
        y += rowHeight;
    }
    if (spreads) SpreadRow(row, W - (x + stopWidth), 3);
}

// Cells of columns × rows, filled row after row with the children in order.
void GridChildren(CBaseSprite* element) {
    const SpriteLayoutRecord* layout = element->m_layout;
    const int64_t n = element->GetChildCount();
    const Wide columns = layout->columns;
    const Wide rows = layout->rows;
    if (rows < 1 || columns < 1 || n < 1) return;
    const Wide cells = columns * rows < n ? columns * rows : n;
    CBaseSprite* c = element->m_firstChild;
    Wide placed = 0, y = 0;
    for (Wide r = 0; r < rows && placed < cells && c; ++r) {
        Wide x = 0, rowHeight = 0;
        for (Wide col = 0; col < columns && placed < cells && c; ++col) {
            CBaseSprite* next = c->m_nextSibling;
            if (!(c->m_flags & kSpriteFlagVisible)) c->SetVisible(1, 1);
            if (!(c->m_flags & kSpriteFlagEnable)) c->SetEnable(1);
            PlaceAt(c, x, y);
            x += c->m_rect.w;
            if (c->m_rect.h > rowHeight) rowHeight = c->m_rect.h;
            ++placed;
            // A handler may have taken the child out; its old link goes on.
            c = c->m_nextSibling ? c->m_nextSibling : next;
        }
        y += rowHeight;
    }
}

}  // namespace

// ---- Rectangle ----

void CBaseSprite::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    const CanvasRect old = m_rect;
    const CanvasRect next{x, y, w, h};
    // The old area and the new one are both repainted.
    m_rect = (w != 0 && h != 0) ? SpriteRect_Union(old, next) : old;
    Invalidate(nullptr);
    m_rect = next;
    if (old.w == w && old.h == h) return;
    LayoutChildrenByBox();
}

void CBaseSprite::AlignByMargin(int64_t top, int64_t right, int64_t bottom, int64_t left) {
    int64_t x = m_rect.x;
    int64_t y = m_rect.y;
    if (top != 0) y = top;
    if (left != 0) x = left;
    // Right and bottom margins measure from the parent's far edges; an
    // element without a parent has none to measure from.
    if (m_parent) {
        if (bottom != 0) y = Sprite_Saturate(Wide(m_parent->m_rect.h) - bottom - m_rect.h);
        if (right != 0) x = Sprite_Saturate(Wide(m_parent->m_rect.w) - right - m_rect.w);
    }
    SetRect(x, y, m_rect.w, m_rect.h);
}

int CBaseSprite::LayoutByBox(int64_t* accumulator) {
    SpriteBoxRecord* box = m_box;
    if (!box) return 0;
    box->accumulator = accumulator;
    // The screen is asked each time: its smaller side changes when the
    // device turns.
    box->screenSide = SpriteScreen_ShortSide();

    int64_t P = 0, Q = 0;
    if (m_parent) {
        P = m_parent->m_rect.w;
        Q = m_parent->m_rect.h;
        if ((P == 0 || Q == 0) && m_parent->GetDepth() == 0) {
            // A page root that has no size yet stands for the screen.
            const SpriteScreenSize screen = SpriteScreen_Reference(m_engine);
            P = screen.width;
            Q = screen.height;
        }
    }
    box->parentSide = P < Q ? P : Q;

    Wide x = 0, w = 0;
    box->parentExtent = P;
    const Wide L = BoxValue(box, kLeft, P);
    const Wide W = BoxValue(box, kWidth, P);
    const Wide R = BoxValue(box, kRight, P);
    const bool hasL = Given(box, kLeft), hasW = Given(box, kWidth), hasR = Given(box, kRight);
    if (hasL && hasR) {
        x = L;
        w = Max0((!hasW || BothPixels(box, kLeft, kRight)) ? P - x - R : W);
    } else if (hasW) {
        w = Max0(W);
        if (hasL)
            x = L;
        else if (hasR)
            x = P - w - R;
        else
            x = (P - w) >> 1;
    }

    Wide y = 0, h = 0;
    box->parentExtent = Q;
    const Wide T = BoxValue(box, kTop, Q);
    const Wide H = BoxValue(box, kHeight, Q);
    const Wide B = BoxValue(box, kBottom, Q);
    const bool hasT = Given(box, kTop), hasH = Given(box, kHeight), hasB = Given(box, kBottom);
    if (hasT && hasB) {
        if (!hasH) {
            y = T;
            h = Max0(Q - T - B);
        } else {
            h = Max0(BothPixels(box, kTop, kBottom) ? Q - T - B : H);
            y = Q - B - h;
        }
    } else if (hasH) {
        h = Max0(H);
        if (hasT)
            y = T;
        else if (hasB)
            y = Q - h - B;
        else
            y = (Q - h) >> 1;
    }

    box->accumulator = nullptr;
    const CanvasRect computed{Sprite_Saturate(x), Sprite_Saturate(y), Sprite_Saturate(w),
                              Sprite_Saturate(h)};
    if (computed == m_rect) return 0;
    SetRect(computed.x, computed.y, computed.w, computed.h);
    m_designRect = computed;
    return 1;
}

void CBaseSprite::LayoutChildrenByBox() {
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling)
        child->LayoutByBox(nullptr);
}

// ---- Container layouts ----

int CBaseSprite::Layout(int64_t, _tagDISPPARAMS*) {
    const char* type = m_layout ? m_layout->type : nullptr;
    if (type) {
        if (Str_ICmp(type, "grid") == 0)
            GridChildren(this);
        else if (Str_ICmp(type, "line") == 0)
            FlowChildren(this, Flow::kLine);
        else if (Str_ICmp(type, "fallow") == 0)
            FlowChildren(this, Flow::kFallow);
        else if (Str_ICmp(type, "fallow2") == 0)
            FlowChildren(this, Flow::kFallow2);
    }
    // The automatic size follows the children both ways.
    const char* code = GetExtendStyleCode();
    if (code && (code[2] == '3' || code[3] == '3')) {
        int64_t right = 0, bottom = 0;
        ChildrenExtent(this, &right, &bottom);
        const int64_t w = code[2] == '3' ? right : m_rect.w;
        const int64_t h = code[3] == '3' ? bottom : m_rect.h;
        if (w != m_rect.w || h != m_rect.h) SetRect(m_rect.x, m_rect.y, w, h);
    }
    return 1;
}

void CBaseSprite::OnScaleChanged(int flag) {
    PrefetchChildren(this);
    PrefetchGrandchildLinks(this);
    if (m_firstChild) PrefetchChildren(m_firstChild);
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        // A child's new size walks its children: those of the next child
        // are asked for while this one is placed.
        if (child->m_nextSibling) PrefetchChildren(child->m_nextSibling);
        if (!child->m_box) {
            const CanvasRect& d = child->m_designRect;
            child->SetRect(Sprite_ScaleValue(d.x), Sprite_ScaleValue(d.y), Sprite_ScaleValue(d.w),
                           Sprite_ScaleValue(d.h));
            child->m_flags2 |= kSpriteDesignPending;
            child->ApplyExtendStyle();
        }
        child->OnScaleChanged(flag);
    }
    if (flag) OnSpriteEvent(5, nullptr);
}

int CBaseSprite::BuildChildrenFinished() {
    // A script that takes over the end of the build also takes over the size.
    if (GetHandlerName(kHandlerBuildChildrenFinished) && GetScriptContext())
        return CallHandlerSprite(kHandlerBuildChildrenFinished, 1);
    const char* code = GetExtendStyleCode();
    if (code && (code[2] == '3' || code[3] == '3')) {
        int64_t right = 0, bottom = 0;
        ChildrenExtent(this, &right, &bottom);
        // After a build the element only grows to its children.
        int64_t w = m_rect.w;
        int64_t h = m_rect.h;
        if (code[2] == '3' && right > w) w = right;
        if (code[3] == '3' && bottom > h) h = bottom;
        if (w != m_rect.w || h != m_rect.h) SetRect(m_rect.x, m_rect.y, w, h);
    }
    if (m_css) OnSpriteEvent(5, nullptr);
    return 1;
}

// ---- Layout attributes ----

int CBaseSprite::SetProperty_Box(const char* text, int) {
    if (!text || !text[0]) return 1;
    SpriteBoxRecord* box = m_box ? m_box : SpriteBox_New();
    if (!box) return 0;
    m_box = box;
    for (int i = 0; i < 6; ++i) {
        box->values[i] = 0;
        box->units[i] = kSpriteBoxAbsent;
    }
    box->accumulator = nullptr;

    const char* token = text;
    for (int i = 0; i < 6 && token; ++i) {
        const char* comma = Str_Chr(token, ',');
        const char* end = comma ? comma : token + Str_Len(token);
        bool digits = false;
        for (const char* p = token; p < end; ++p) digits = digits || (*p >= '0' && *p <= '9');
        if (digits) {
            const char* rest = token;
            const double number = Str_ToD(token, &rest);
            if (!rest || rest < token || rest > end) rest = end;
            uint8_t unit = kSpriteBoxPixels;
            if (rest < end && *rest == '%')
                unit = kSpriteBoxPercent;
            else if (end - rest >= 2 && Str_NICmp(rest, "ce", 2) == 0)
                unit = kSpriteBoxScreen;
            else if (end - rest >= 2 && Str_NCmp(rest, "cp", 2) == 0)
                unit = kSpriteBoxParent;
            box->units[i] = unit;
            double bounded = number;
            if (!(bounded == bounded)) bounded = 0;
            if (bounded > kMaxBoxNumber) bounded = kMaxBoxNumber;
            if (bounded < -kMaxBoxNumber) bounded = -kMaxBoxNumber;
            box->values[i] = Sprite_Truncate(unit == kSpriteBoxPixels ? bounded : bounded * 512.0);
        }
        token = comma ? comma + 1 : nullptr;
    }
    LayoutByBox(nullptr);
    return 1;
}

// The text attributes below let the old text go only once the copy is made:
// a copy refused answers 0 with the element as it was.

int CBaseSprite::SetProperty_ExtendStyle(const char* text, int) {
    char* copy = text ? Str_Dup(text) : nullptr;
    if (text && !copy) return 0;
    Mem_Free(m_extendStyle);
    m_extendStyle = copy;
    ApplyExtendStyle();
    return 1;
}

int CBaseSprite::SetProperty_Type(const char* text, int) {
    SpriteLayoutRecord* layout = EnsureLayout();
    if (!layout) return 0;
    char* copy = text ? Str_Dup(text) : nullptr;
    if (text && !copy) return 0;
    Mem_Free(layout->type);
    layout->type = copy;
    Layout(0, nullptr);
    return 1;
}

int CBaseSprite::SetProperty_Css(const char* text, int) {
    if (!EnsureLayout()) return 0;
    char* copy = text ? Str_Dup(text) : nullptr;
    if (text && !copy) return 0;
    Mem_Free(m_css);
    m_css = copy;
    ParseInlineStyle(m_css);
    Layout(0, nullptr);
    return 1;
}

int CBaseSprite::SetProperty_GridCol(int64_t value, int) {
    SpriteLayoutRecord* layout = EnsureLayout();
    if (!layout) return 0;
    layout->columns = value;
    return 1;
}

int CBaseSprite::SetProperty_GridLine(int64_t value, int) {
    SpriteLayoutRecord* layout = EnsureLayout();
    if (!layout) return 0;
    layout->rows = value;
    return 1;
}

int CBaseSprite::SetProperty_Margin(int64_t top, int64_t right, int64_t bottom, int64_t left, int) {
    SpriteLayoutRecord* layout = EnsureLayout();
    if (!layout) return 0;
    // A left margin wins over a right one, a top margin over a bottom one.
    layout->margins[0] = top;
    layout->margins[1] = left == 0 ? right : 0;
    layout->margins[2] = top == 0 ? bottom : 0;
    layout->margins[3] = left;
    m_flags2 |= kSpriteMarginsPending;
    RescaleMargins();
    const int64_t* m = layout->margins;
    AlignByMargin(m[0], m[1], m[2], m[3]);
    return 1;
}

int CBaseSprite::SetProperty_Padding(int64_t top, int64_t right, int64_t bottom, int64_t left,
                                     int apply) {
    SpriteLayoutRecord* layout = EnsureLayout();
    if (!layout) return 0;
    layout->paddings[0] = top;
    layout->paddings[1] = left == 0 ? right : 0;
    layout->paddings[2] = top == 0 ? bottom : 0;
    layout->paddings[3] = left;
    if (!apply) return 1;
    const CanvasRect r = DesignToScreen(m_rect);
    SetRect(r.x, r.y, r.w, r.h);
    // Children placed against this element's edges follow its new padding.
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        SpriteLayoutRecord* own = child->EnsureLayout();
        if (!own) continue;
        const int64_t* p = own->paddings;
        child->SetProperty_Padding(p[0], p[1], p[2], p[3], 1);
    }
    return 1;
}

void CBaseSprite::ParseInlineStyle(const char* text) {
    if (!text || !text[0]) return;
    // A style may name "css" again; page text must not nest it without end.
    static int depth = 0;
    if (depth >= kMaxInlineStyleDepth) return;
    MemPtr<char> copy(Str_Dup(text));
    if (!copy) return;
    struct Nesting {
        Nesting() { ++depth; }
        ~Nesting() { --depth; }
    } nesting;
    char* cursor = copy.get();
    while (*cursor) {
        // The name runs to the next ':', the value from there to the next ';'.
        char* name = cursor;
        char* colon = name;
        while (*colon && *colon != ':') ++colon;
        if (!*colon) {
            SetProperty(name, "", 0);
            break;
        }
        *colon = 0;
        char* value = colon + 1;
        char* end = value;
        while (*end && *end != ';') ++end;
        const bool last = *end == 0;
        *end = 0;
        SetProperty(name, value, 0);
        if (last) break;
        cursor = end + 1;
    }
}
