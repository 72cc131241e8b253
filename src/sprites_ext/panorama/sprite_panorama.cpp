// The panorama: life cycle, attributes, the page list, the layout along the
// axis, positions of pages in laps and going to a page.
#include "sprites_ext/panorama/sprite_panorama.h"

#include "engine/page/module_path.h"
#include "engine/script/script.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_screen.h"
#include "sprites_ext/panorama_item/sprite_panorama_item.h"

// Registers the class under CBaseSprite with the "panorama" tag; the property table below maps
// each attribute name to its setter, ending at the null entry.
SPRITE_CLASS_DEFINE(CSpritePanorama, CBaseSprite, "panorama")

const SpritePropertyEntry CSpritePanorama::kPropertyTable[] = {
    {"background", kSpriteKindText, SpriteAccessor(&CSpritePanorama::SetProperty_Background), 0},
    {"sort", kSpriteKindText, SpriteAccessor(&CSpritePanorama::SetProperty_Sort), 0},
    {"foreground", kSpriteKindText, SpriteAccessor(&CSpritePanorama::SetProperty_Foreground), 0},
    {"navigation_auto", kSpriteKindBool,
     SpriteAccessor(&CSpritePanorama::SetProperty_NavigationAuto), 0},
    {"style", kSpriteKindText, SpriteAccessor(&CSpritePanorama::SetProperty_Style), 0},
    {"alpha", kSpriteKindInt, SpriteAccessor(&CSpritePanorama::SetProperty_Alpha), 0},
    {"pos", kSpriteKindText, SpriteAccessor(&CSpritePanorama::SetProperty_Pos), 0},
    {"OnMovePanorama", kSpriteKindText,
     SpriteAccessor(&CSpritePanorama::SetProperty_OnMovePanorama), 0},
    {"OnTrail", kSpriteKindText, SpriteAccessor(&CSpritePanorama::SetProperty_OnTrail), 0},
    {"OnHead", kSpriteKindText, SpriteAccessor(&CSpritePanorama::SetProperty_OnHead), 0},
    {"OnJoinItem", kSpriteKindText, SpriteAccessor(&CSpritePanorama::SetProperty_OnJoinItem), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

namespace {

// Layout makes only children of this class pages; any other child that is not the named foreground
// is left out of the page list.
constexpr const char* kPageClass = "CSpritePanoramaItem";

}  // namespace

CSpritePanorama::CSpritePanorama(CEngineState* engine) : CBaseSprite(engine) {
    // No layout or position is set here: m_laidOutPages starts at -1 and m_pagesMoved at true, so
    // the first page added lays everything out.
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
}

// Only settings are copied; position, laps, pages, foreground, background picture and drag
// snapshot keep their defaults, so the copy shows its first page until it gets children and a
// layout.
CSpritePanorama::CSpritePanorama(const CSpritePanorama& source)
    : CBaseSprite(source),
      m_style(source.m_style),
      m_dragAlpha(source.m_dragAlpha),
      m_dragEnabled(source.m_dragEnabled),
      m_foregroundName(source.m_foregroundName),
      m_axis(source.m_axis) {
    // Both the design values and the pixels are copied, so the copy is not scaled again against
    // the current screen.
    for (int i = 0; i < 2; ++i) {
        m_posDesign[i] = source.m_posDesign[i];
        m_pos[i] = source.m_pos[i];
    }
    // Both buffers are kPathUnits long.
    WStr_Cpy(m_backgroundPath, source.m_backgroundPath);
}

CSpritePanorama::~CSpritePanorama() {
    // The background goes back to the pixmap pool first, then the owned snapshot is freed; pages
    // and the foreground are children and are not touched here.
    ReleaseBackground();
    FreeDragSnapshot();
}

int CSpritePanorama::GetHandlerCount() {
    // The base handlers plus the four panorama events (move, trail, head, join).
    return kPanoramaHandlerCount;
}

// ---- Attributes ----

int CSpritePanorama::SetProperty_Background(const char* text, int apply) {
    // The previous picture goes back to the pool before the path changes.
    ReleaseBackground();
    // The path is emptied before mapping, and again if mapping fails, so the old path never
    // survives a failed set.
    m_backgroundPath[0] = 0;
    // A path that does not map inside the application (or does not fit)
    // leaves no background.
    if (!MapModulePathUtf8(text, m_backgroundPath, kPathUnits)) m_backgroundPath[0] = 0;
    // Without apply, no repaint is asked for here.
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpritePanorama::SetProperty_Sort(const char* text, int apply) {
    // Only "horizontal", in any case, gives axis 1; null or any other text gives vertical,
    // although a panorama with no attribute keeps the default of 1.
    m_axis = text && Str_ICmp(text, "horizontal") == 0 ? 1 : 0;
    if (apply) {
        // Every page's place along the axis and its cross size depend on the axis, so all pages
        // are placed again.
        Relayout();
        Invalidate(nullptr);
    }
    return 1;
}

int CSpritePanorama::SetProperty_Foreground(const char* text, int) {
    // Null or empty text clears the name, so IsForeground then matches nothing; a foreground
    // already found stays until the next Layout scans the children.
    m_foregroundName.Set(text && text[0] ? text : nullptr, 0);
    return 1;
}

int CSpritePanorama::SetProperty_NavigationAuto(int64_t value, int) {
    // Any nonzero value enables dragging.
    m_dragEnabled = value ? 1 : 0;
    return 1;
}

int CSpritePanorama::SetProperty_Style(const char* text, int) {
    // Null and unknown names both give the bounded style; the names are matched
    // case-insensitively.
    if (!text)
        m_style = kPanoramaBounded;
    else if (Str_ICmp(text, "circle") == 0)
        m_style = kPanoramaCircle;
    else if (Str_ICmp(text, "forward") == 0)
        m_style = kPanoramaForward;
    else if (Str_ICmp(text, "backward") == 0)
        m_style = kPanoramaBackward;
    else
        m_style = kPanoramaBounded;
    return 1;
}

int CSpritePanorama::SetProperty_Alpha(int64_t value, int apply) {
    // Only the low byte is kept: 300 gives 44 and -1 gives 255.
    m_dragAlpha = static_cast<uint8_t>(value & 0xFF);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpritePanorama::SetProperty_Pos(const char* text, int apply) {
    int64_t values[2] = {0, 0};
    SpriteProperty_ScanInts(text, values, 2);
    const SpriteScreenSize screen = SpriteScreen_Reference(m_engine);
    // The design size scales the values; a design extent of 0 or less takes the value as pixels
    // unchanged.
    const double designW = Sprite_GetDesignWidth(), designH = Sprite_GetDesignHeight();
    for (int i = 0; i < 2; ++i) m_posDesign[i] = values[i];
    // Design units into pixels by the screen against the design size.
    m_pos[0] = designW > 0 ? Sprite_Truncate(values[0] * (screen.width / designW)) : values[0];
    m_pos[1] = designH > 0 ? Sprite_Truncate(values[1] * (screen.height / designH)) : values[1];
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpritePanorama::SetProperty_OnMovePanorama(const char* text, int) {
    // The four handler setters return what SetHandlerName returns.
    return SetHandlerName(kHandlerOnMovePanorama, text);
}

int CSpritePanorama::SetProperty_OnTrail(const char* text, int) {
    return SetHandlerName(kHandlerOnTrail, text);
}

int CSpritePanorama::SetProperty_OnHead(const char* text, int) {
    return SetHandlerName(kHandlerOnHead, text);
}

int CSpritePanorama::SetProperty_OnJoinItem(const char* text, int) {
    return SetHandlerName(kHandlerOnJoinItem, text);
}

// ---- The page list ----

int64_t CSpritePanorama::ExtentOf(const CBaseSprite* page) const {
    if (!page) return 0;
    // A null page has extent 0, which PositionOf relies on when the index equals the page count.
    return Horizontal() ? page->m_rect.w : page->m_rect.h;
}

CBaseSprite* CSpritePanorama::PageAt(int64_t index) const {
    // Out-of-range indices, the page count included, give null rather than failing.
    if (index < 0 || index >= m_pages.Count()) return nullptr;
    return static_cast<CBaseSprite*>(m_pages.Get(index));
}

CBaseSprite* CSpritePanorama::GetItem(int64_t index) const {
    return PageAt(index);
}

int64_t CSpritePanorama::GetItemIndex(CBaseSprite* page) const {
    return page ? m_pages.IndexOf(page) : -1;
}

bool CSpritePanorama::IsForeground(const CBaseSprite* element) const {
    // Both the element and the panorama must have a name; the match compares the text with its
    // hash.
    if (!element || !element->m_name || !m_foregroundName.text) return false;
    return m_foregroundName.Equals(element->m_name->text, element->m_name->hash);
}

void CSpritePanorama::PrunePages() {
    const auto gone = [this](const CBaseSprite* element) {
        // An element counts as gone when the engine no longer knows it or its parent is now
        // another sprite.
        if (m_engine && !m_engine->IsLiveSprite(element)) return true;
        return element->m_parent != this;
    };
    if (m_foreground && gone(m_foreground)) m_foreground = nullptr;
    bool changed = false;
    // Walking from the end keeps the indices of pages not yet checked valid after RemoveAt.
    for (int64_t i = m_pages.Count() - 1; i >= 0; --i) {
        if (!gone(static_cast<CBaseSprite*>(m_pages.Get(i)))) continue;
        m_pages.RemoveAt(i);
        changed = true;
    }
    if (changed) Relayout();
}

int CSpritePanorama::AddItem(CBaseSprite* page, int relayout) {
    if (!page) return 0;
    // Linking the page runs no page code: nothing but this call changes
    // the panorama meanwhile.
    const bool wasOwn = m_ownChange;
    // The flag is saved and restored rather than cleared, so a call made while another own change
    // runs leaves the outer one in force.
    m_ownChange = true;
    // The foreground is a child too: the panorama places, draws and
    // destroys it like its pages.
    AddChild(page);
    if (IsForeground(page)) {
        m_foreground = page;
    } else if (!m_pages.Contains(page)) {
        m_pages.Append(page);
    }
    if (relayout) {
        // The fast path places only the last page at the running extent; for the foreground or a
        // duplicate the count did not grow, so it is not taken.
        if (CanPlaceLastAlone()) {
            PlacePage(m_pages.Count() - 1);
            m_laidOutPages = m_pages.Count();
            // The fast path stays open only while every placed page is a panorama item.
            m_laidOutTracked = m_laidOutTracked && CSpritePanoramaItem::AsPanoramaItem(page);
        } else {
            Relayout();
        }
        Invalidate(nullptr);
    }
    m_ownChange = wasOwn;
    return 1;
}

int CSpritePanorama::InsertItem(int64_t index, CBaseSprite* page) {
    if (!page) return 0;
    if (IsForeground(page)) {
        // The foreground is never in the page list; it is only made a child if it is not one yet.
        if (page->m_parent != this) AddChild(page);
        m_foreground = page;
        Invalidate(nullptr);
        return 1;
    }
    // Pruning first makes the index count only live pages still owned here.
    PrunePages();
    const int64_t count = m_pages.Count();
    if (index < 0) index = 0;
    if (index > count) index = count;
    const int64_t existing = m_pages.IndexOf(page);
    if (existing >= 0) {
        m_pages.RemoveAt(existing);
        // Taking the page out moves later pages down one: with pages A B C D, moving B to index 3
        // leaves A C D, index 2, and gives A C B D.
        if (existing < index) --index;
    }
    // The same place among the children: before the page now at that
    // index, or after the last page.
    CBaseSprite* before = PageAt(index);
    if (before) {
        int64_t position = 0;
        // The page itself is skipped in the count because it is taken out of the children before
        // the insertion.
        for (CBaseSprite* c = m_firstChild; c && c != before; c = c->m_nextSibling) {
            if (c != page) ++position;
        }
        if (page->m_parent == this) RemoveChild(page);
        InsertChildAt(position, page);
    } else {
        // No page at the index: the page goes after all children.
        AddChild(page);
    }
    m_pages.Insert(index, page);
    Relayout();
    Invalidate(nullptr);
    return 1;
}

int CSpritePanorama::RemoveItem(CBaseSprite* page) {
    if (!page) return 0;
    bool found = false;
    if (page == m_foreground) {
        m_foreground = nullptr;
        found = true;
    } else {
        // Only one entry is removed, the last one matching.
        for (int64_t i = m_pages.Count() - 1; i >= 0; --i) {
            if (m_pages.Get(i) != page) continue;
            m_pages.RemoveAt(i);
            found = true;
            break;
        }
    }
    // A page not in the list or foreground is left a child and 0 is returned.
    if (!found) return 0;
    // The page is unlinked but not destroyed; the caller keeps it.
    if (page->m_parent == this) RemoveChild(page);
    Relayout();
    Invalidate(nullptr);
    return 1;
}

int CSpritePanorama::ClearItem(int queueDelete, int spareForeground) {
    PrunePages();
    CPtrArray* deleteList = queueDelete ? CScript::GetDeleteList() : nullptr;
    const int64_t count = m_pages.Count();
    // Room is reserved before adding for every page plus the foreground.
    if (deleteList)
        deleteList->Reserve((deleteList->GetSize() + count + 1) *
                            static_cast<int64_t>(sizeof(void*)));
    // Unlinking runs no page code, so its order does not show: first to
    // last, each page is near the head of the child list and found without
    // a walk. They are queued last to first.
    for (int64_t i = 0; i < count; ++i) {
        CBaseSprite* page = m_pages.Get(i);
        if (page->m_parent == this) RemoveChild(page);
    }
    // Used only for the foreground, which is queued after the pages.
    const auto unlink = [&](CBaseSprite* element) {
        if (element->m_parent == this) RemoveChild(element);
        if (deleteList) deleteList->Add(element);
    };
    if (deleteList)
        for (int64_t i = count - 1; i >= 0; --i) deleteList->Add(m_pages.Get(i));
    // A spared foreground stays a child and stays m_foreground.
    if (!spareForeground && m_foreground) {
        unlink(m_foreground);
        m_foreground = nullptr;
    }
    m_pages.Clear();
    // With no pages this sets the total extent to 0, so PositionOf then gives 0.
    Relayout();
    Invalidate(nullptr);
    return 1;
}

// ---- Layout ----

void CSpritePanorama::PlacePage(int64_t i) {
    // Saving and restoring lets Relayout call this for each page while keeping an outer own change
    // in force.
    const bool wasOwn = m_ownChange;
    m_ownChange = true;
    const int64_t half = Viewport() / 2;
    // The index must be valid: the page is read without a null check.
    CBaseSprite* page = PageAt(i);
    CanvasRect r = page->m_rect;
    // A page with no width or height is measured by its content instead.
    if (r.w == 0 || r.h == 0) r = page->GetBoundRect();
    if (Horizontal()) {
        // Example: with V 400 a page 150 wide gets 200, one 600 wide keeps 600; the height is
        // always the panorama's.
        page->SetRect(m_totalExtent, r.y, r.w > half ? r.w : half, m_rect.h);
    } else {
        page->SetRect(r.x, m_totalExtent, m_rect.w, r.h > half ? r.h : half);
    }
    // The extent is read after SetRect, so the running total advances by the page's new size.
    m_totalExtent = Sprite_Saturate(SpriteWide(m_totalExtent) + ExtentOf(page));
    m_ownChange = wasOwn;
}

void CSpritePanorama::Relayout() {
    m_totalExtent = 0;
    bool tracked = true;
    for (int64_t i = 0; i < m_pages.Count(); ++i) {
        PlacePage(i);
        tracked = tracked && CSpritePanoramaItem::AsPanoramaItem(PageAt(i));
    }
    m_laidOutPages = m_pages.Count();
    // The size, axis and count recorded here are what CanPlaceLastAlone compares against later.
    m_laidOutTracked = tracked;
    m_laidOutRect = m_rect;
    m_laidOutAxis = m_axis;
    m_pagesMoved = false;
}

bool CSpritePanorama::CanPlaceLastAlone() const {
    if (m_pagesMoved || !m_laidOutTracked || m_laidOutPages != m_pages.Count() - 1) return false;
    if (m_laidOutAxis != m_axis || m_laidOutRect.w != m_rect.w || m_laidOutRect.h != m_rect.h)
        return false;
    // A page laid out to no width or height is measured by its content
    // again at each layout, which may have changed unseen.
    const int64_t half = Viewport() / 2;
    const int64_t across = Horizontal() ? m_rect.h : m_rect.w;
    // Example: a viewport of 1 gives half 0, so pages are laid out afresh each time.
    return half > 0 && across > 0;
}

void CSpritePanorama::NotePageChanged() {
    // Set only for changes made outside the panorama's own operations.
    if (!m_ownChange) m_pagesMoved = true;
}

int CSpritePanorama::FilterInvalidate(CanvasRect*, CBaseSprite* child) {
    // Only invalidations naming the panorama itself count; those from other children do not.
    if (child == this && !m_ownChange) m_pagesMoved = true;
    return 1;
}

int CSpritePanorama::Layout(int64_t, _tagDISPPARAMS*) {
    // The page list is rebuilt in child order, so pages added as children by any means are picked
    // up.
    m_pages.Clear();
    m_foreground = nullptr;
    for (CBaseSprite* c = m_firstChild; c; c = c->m_nextSibling) {
        if (IsForeground(c))
            m_foreground = c;
        else if (c->IsKindOf(kPageClass))
            m_pages.Append(c);
    }
    const int64_t before = m_totalExtent;
    Relayout();
    // At lap 0, page 0 the position stays 0 whatever the extent, so nothing needs moving.
    if (m_totalExtent != before && (m_laps != 0 || m_curPage != 0)) {
        // The current page stays in view.
        m_snapRemainder[Axis()] = 0;
        m_position[Axis()] = PositionOf(m_laps, m_curPage);
        FireMove();
    }
    return 1;
}

int CSpritePanorama::BuildChildrenFinished() {
    // Pages are collected and placed before the base finishes the build.
    Layout(0, nullptr);
    return CBaseSprite::BuildChildrenFinished();
}

int CSpritePanorama::LayoutByBox(int64_t* accumulator) {
    // If the base layout fails, nothing is placed again and 0 is returned.
    if (!CBaseSprite::LayoutByBox(accumulator)) return 0;
    Relayout();
    // Both axes' remainders are cleared, as the axis may have changed.
    m_snapRemainder[0] = m_snapRemainder[1] = 0;
    m_position[Axis()] = PositionOf(m_laps, m_curPage);
    return 1;
}

// ---- Positions ----

int64_t CSpritePanorama::PositionOf(int64_t lap, int64_t index, int64_t* next) const {
    if (next) *next = 0;
    // No extent means every page starts at 0.
    if (m_totalExtent < 1) return 0;
    const int64_t count = m_pages.Count();
    if (index > count) index = count;
    // Example: pages 300, 200, 500 (total 1000), lap 1, index 2: -1000 - 300 - 200 = -1500, and
    // next is -2000; index 3 gives next equal to the position.
    SpriteWide position = -SpriteWide(m_totalExtent) * lap;
    for (int64_t i = 0; i < index; ++i) position -= ExtentOf(PageAt(i));
    if (next) *next = Sprite_Saturate(position - ExtentOf(PageAt(index)));
    return Sprite_Saturate(position);
}

void CSpritePanorama::GetCurItem(int64_t* lapsOut, int64_t* indexOut) const {
    int64_t laps = 0, index = -1;
    const int64_t total = m_totalExtent;
    const int64_t count = m_pages.Count();
    if (total >= 1 && count > 0) {
        const int64_t P = Position(), V = Viewport();
        // laps is the lap whose start lies at or before -P: P -2500 with total 1000 gives 2, P 500
        // gives -1, P 1001 gives -2.
        if (P < 0)
            laps = (-P) / total;
        else if (P > 0)
            laps = -((P - 1) / total) - 1;
        SpriteWide b = SpriteWide(total) * laps;
        // A lap always moves on by the pages' own extents; a walk that
        // would not advance, or would run past a few laps, ends.
        for (int round = 0; round < 4 && index < 0; ++round) {
            const SpriteWide lapStart = b;
            for (int64_t i = 0; i < count && index < 0; ++i) {
                const int64_t e = ExtentOf(PageAt(i));
                const SpriteWide end = b + e;
                bool chosen;
                // A page starting in view is chosen when at least half of V shows; one ending in
                // view when more than half shows; otherwise only if it covers the whole view.
                if (-P <= b && b < SpriteWide(V) - P) {
                    const SpriteWide visibleEnd = end < SpriteWide(V) - P ? end : SpriteWide(V) - P;
                    chosen = visibleEnd - b >= V / 2;
                } else if (-P < end && end <= SpriteWide(V) - P) {
                    // Example: pages 300, 200, 500, V 400, P -250 shows 250 to 650; page 0 shows
                    // 50, too little, and page 1 shows 200 of 400, so index 1 is chosen.
                    chosen = end + P > V / 2;
                } else {
                    chosen = b < -P && end > SpriteWide(V) - P;
                }
                if (chosen)
                    index = i;
                else
                    b = end;
            }
            if (index >= 0) break;
            // The walk ends when a lap did not advance (all extents zero) or the next lap starts
            // past the view; at most four laps are tried.
            if (b == lapStart || b >= SpriteWide(V) - P) break;
            ++laps;
        }
        // With no page chosen the lap is reported as 0 and the index as -1.
        if (index < 0) laps = 0;
    }
    if (lapsOut) *lapsOut = laps;
    if (indexOut) *indexOut = index;
}

void CSpritePanorama::FireMove() {
    // The handler gets the position along the axis.
    CallHandlerInt(kHandlerOnMovePanorama, Position(), 0);
}

int CSpritePanorama::SetCurItem(int64_t index, int animate) {
    PrunePages();
    const int64_t n = m_pages.Count();
    // Refused with no pages or while m_touched is nonzero.
    if (n == 0 || m_touched) return 0;
    int64_t laps = 0, current = -1;
    GetCurItem(&laps, &current);
    // The current page and lap are taken from what is actually in view before moving.
    if (current >= 0) {
        m_laps = laps;
        m_curPage = current;
    }
    // The C++ remainder keeps the sign: with 5 pages, 7 gives 2 but -1 stays -1 and is refused.
    index %= n;
    // A negative index names no page.
    if (index < 0 || index == m_curPage) return 0;
    const int a = Axis();
    if (!animate) {
        m_curPage = index;
        m_snapRemainder[a] = 0;
        m_position[a] = PositionOf(m_laps, index);
    } else {
        int64_t length = ExtentOf(PageAt(index));
        // A page with no extent animates over a whole viewport.
        if (length == 0) length = Viewport();
        const int64_t cur = m_curPage;
        const int64_t plain = index > cur ? index - cur : cur - index;
        // Wrapping is taken when the way round is shorter: 5 pages from 4 to 0 is 4 plain against
        // 1 round, so it moves forward into the next lap.
        const bool wrap = m_style != kPanoramaBounded && n - plain < plain;
        const bool forward = wrap ? index < cur : index > cur;
        const auto sum = [this](int64_t from, int64_t to) {
            SpriteWide s = 0;
            for (int64_t i = from; i < to; ++i) s += ExtentOf(PageAt(i));
            return s;
        };
        SpriteWide position = m_position[a];
        if (forward) {
            if (wrap) {
                ++m_laps;
                position -= sum(cur, n) + sum(0, index);
                // m_lastSelected is the neighbour of the target on the side it comes from,
                // wrapping at the list's ends.
                m_lastSelected = index == 0 ? n - 1 : index - 1;
            } else {
                position -= sum(cur, index);
                m_lastSelected = index - 1;
            }
            // The position is set one page length short of the target and that length goes into
            // the remainder, which the tick then moves through.
            m_position[a] = Sprite_Saturate(position + length);
            m_snapRemainder[a] -= length;
        } else {
            if (wrap) {
                --m_laps;
                position += sum(0, cur) + sum(index, n);
            } else {
                position += sum(index, cur);
            }
            m_lastSelected = index + 1 == n ? 0 : index + 1;
            m_position[a] = Sprite_Saturate(position - length);
            m_snapRemainder[a] += length;
        }
    }
    m_curPage = index;
    // Repaint and the move event follow for both the jump and the animated move.
    Invalidate(nullptr);
    FireMove();
    return 1;
}
