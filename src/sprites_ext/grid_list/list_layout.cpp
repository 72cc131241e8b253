// The grid list's layouts: "grid" (the default), the flows "line",
// "fallow" (rows spread across the width, the page count kept) and
// "fallow2" (no height limit); every layout starts at the start item and
// hides what it did not place.
#include <vector>

#include "graphics/core/engine_state.h"
#include "platform/text/str.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/grid_list/sprite_list.h"

namespace {

enum FlowKind { kFlowLine = 0, kFlowFallow = 1, kFlowFallow2 = 2 };

int64_t Add(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) + b);
}

// Moves the j-th item of the row (from 1) right by j x share. A share
// below 0 (a row already as wide as the list, or wider once its trailing
// gap counts) spreads nothing: moving items left would push the first one
// out of the list and the others over each other.
void SpreadRow(const std::vector<CBaseSprite*>& row, SpriteWide freeWidth) {
    if (row.empty()) return;
    const SpriteWide share = freeWidth / static_cast<SpriteWide>(row.size() + 1);
    if (share <= 0) return;
    SpriteWide j = 1;
    for (CBaseSprite* item : row) {
        item->SetRect(Sprite_Saturate(item->m_rect.x + j * share), item->m_rect.y, item->m_rect.w,
                      item->m_rect.h);
        ++j;
    }
}

}  // namespace

void CSpriteList::Place(CBaseSprite* item, int64_t x, int64_t y) {
    item->SetRect(x, y, item->m_rect.w, item->m_rect.h);
    if (!(item->m_flags & kSpriteFlagVisible)) item->SetVisible(1, 1);
    if (!(item->m_flags & kSpriteFlagEnable)) item->SetEnable(1);
}

void CSpriteList::HideOutside(int64_t first, int64_t last) {
    CEngineState* engine = m_engine;
    for (int64_t i = 0; i < m_items.GetSize(); ++i) {
        if (i >= first && i <= last) continue;
        auto* item = static_cast<CBaseSprite*>(m_items.GetAt(i));
        item->SetVisible(0, 1);
        if (engine && !engine->IsLiveSprite(this)) return;
        item->SetEnable(0);
        if (engine && !engine->IsLiveSprite(this)) return;
    }
}

void CSpriteList::LayoutGrid(int64_t first, int64_t* last) {
    const SpriteWide page = SpriteWide(m_col) * m_line;
    CEngineState* engine = m_engine;
    int64_t index = first;
    int64_t y = 0;
    for (int64_t r = 0; r < m_line; ++r) {
        int64_t x = 0, rowHeight = 0;
        bool any = false;
        for (int64_t c = 0; c < m_col; ++c) {
            // Handlers of the items may change the array: it is read anew.
            CBaseSprite* item = GetItem(index);
            if (!item || SpriteWide(index) - first >= page) break;
            Place(item, x, y);
            if (engine && !engine->IsLiveSprite(this)) return;
            x = Add(Add(x, item->m_rect.w), m_gapX);
            if (item->m_rect.h > rowHeight) rowHeight = item->m_rect.h;
            *last = index++;
            any = true;
        }
        if (!any) break;
        y = Add(Add(y, rowHeight), m_gapY);
    }
}

void CSpriteList::LayoutFlow(int64_t first, int kind, int64_t* last) {
    const int64_t W = m_rect.w;
    const int64_t H = m_rect.h;
    const bool spreads = kind != kFlowLine;
    CEngineState* engine = m_engine;
    int64_t x = 0, y = 0, rowHeight = 0;
    int64_t placed = 0;
    std::vector<CBaseSprite*> row;
    // The right edge the last row is spread against when an item stopped
    // the layout; the running x when every item was placed.
    SpriteWide lastRight = -1;
    for (int64_t i = first; i < m_items.GetSize();) {
        CBaseSprite* item = GetItem(i);
        if (!item) break;
        const int64_t w = item->m_rect.w;
        const int64_t h = item->m_rect.h;
        if (spreads && (w > W || (kind == kFlowFallow && h > H))) {
            lastRight = SpriteWide(x) + w;
            break;
        }
        if (kind != kFlowFallow2 && SpriteWide(y) + h > H) {
            if (kind == kFlowFallow && placed > 0)
                m_pageCount = placed > INT16_MAX ? INT16_MAX : static_cast<int16_t>(placed);
            lastRight = SpriteWide(x) + w;
            break;
        }
        if (SpriteWide(x) + w > W) {
            // An item wider than the list fits on no row: starting row after
            // row for it would never end under rows without height.
            if (x == 0) {
                lastRight = SpriteWide(x) + w;
                break;
            }
            if (spreads) SpreadRow(row, SpriteWide(W) + m_gapX - x);
            if (engine && !engine->IsLiveSprite(this)) return;
            row.clear();
            x = 0;
            y = Add(Add(y, rowHeight), m_gapY);
            continue;
        }
        Place(item, x, y);
        if (engine && !engine->IsLiveSprite(this)) return;
        if (h > rowHeight) rowHeight = h;
        x = Add(Add(x, w), m_gapX);
        row.push_back(item);
        *last = i;
        ++placed;
        ++i;
    }
    if (!spreads) return;
    SpreadRow(row, SpriteWide(W) - (lastRight >= 0 ? lastRight : SpriteWide(x)));
}

int CSpriteList::Layout(int64_t, _tagDISPPARAMS*) {
    if (m_noAdjust) return 1;
    const int64_t count = m_items.GetSize();
    int64_t first = m_start < 0 ? 0 : m_start;
    if (first > count) first = count;
    int64_t last = first - 1;
    const char* type = m_layout ? m_layout->type : nullptr;
    CEngineState* engine = m_engine;
    if (!type || !type[0] || Str_ICmp(type, "grid") == 0)
        LayoutGrid(first, &last);
    else if (Str_ICmp(type, "line") == 0)
        LayoutFlow(first, kFlowLine, &last);
    else if (Str_ICmp(type, "fallow") == 0)
        LayoutFlow(first, kFlowFallow, &last);
    else if (Str_ICmp(type, "fallow2") == 0)
        LayoutFlow(first, kFlowFallow2, &last);
    if (engine && !engine->IsLiveSprite(this)) return 1;
    HideOutside(first, last);
    if (engine && !engine->IsLiveSprite(this)) return 1;

    // The automatic size follows the children, never below the list's own.
    const char* code = GetExtendStyleCode();
    if (code && (code[2] == '3' || code[3] == '3')) {
        int64_t w = m_rect.w, h = m_rect.h;
        for (const CBaseSprite* c = m_firstChild; c; c = c->m_nextSibling) {
            const int64_t right = Add(c->m_rect.x, c->m_rect.w);
            const int64_t bottom = Add(c->m_rect.y, c->m_rect.h);
            if (code[2] == '3' && right > w) w = right;
            if (code[3] == '3' && bottom > h) h = bottom;
        }
        if (w != m_rect.w || h != m_rect.h) SetRect(m_rect.x, m_rect.y, w, h);
    }
    Invalidate(nullptr);
    return 1;
}
