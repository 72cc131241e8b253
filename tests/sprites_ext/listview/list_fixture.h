#pragma once
// What the list tests share: the special elements' page (fake clock, a
// recording script host, a software and a GL canvas), list views and items
// built as the page loader builds them, pointer gestures on the fake clock,
// and small pictures for the scroll bar.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/png_codec.h"
#include "platform/base/mem.h"
#include "platform/time/clock.h"
#include "sprites_ext/list_item/sprite_list_item.h"
#include "sprites_ext/list_item/sprite_sub_item.h"
#include "sprites_ext/listview/sprite_list_view.h"
#include "sprites_ext/special_fixture.h"

namespace listtest {

using specialtest::RectText;
using testsupport::ElementAttributes;

// A PNG whose rows (or columns) have the given ARGB colours, one each.
inline std::string StripePng(const std::vector<uint32_t>& colors, int across, bool rows) {
    const int along = static_cast<int>(colors.size());
    const int w = rows ? across : along;
    const int h = rows ? along : across;
    Bitmap* b = Bitmap_CreateWithDepth(w, h, 32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colors[static_cast<size_t>(rows ? y : x)];
            uint8_t* p = b->pixels + y * Bitmap_Stride(b) + x * 4;
            p[0] = static_cast<uint8_t>(c >> 16);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c);
            p[3] = static_cast<uint8_t>(c >> 24);
        }
    }
    b->hasAlpha = 0;
    uint8_t* data = nullptr;
    int64_t size = 0;
    EXPECT_EQ(Png_EncodeMemory(b, &data, &size), 1);
    std::string out(reinterpret_cast<char*>(data), static_cast<size_t>(size));
    Mem_Free(data);
    Bitmap_Destroy(b);
    return out;
}

class ListFixture : public specialtest::SpecialFixture {
protected:
    void SetUp() override {
        SpecialFixture::SetUp();
        Screen(300, 480);
    }
    void TearDown() override {
        CSpriteListView::SetDraggedItem(nullptr);
        SpecialFixture::TearDown();
    }
    // The page's screen (the touch slop is the smaller side / 30).
    void Screen(int64_t w, int64_t h) {
        page.env.state.m_screenRect = CanvasRect{0, 0, w, h};
        page.root()->m_rect = CanvasRect{0, 0, w, h};
    }

    CSpriteListView* MakeList(const std::string& rect, ElementAttributes more = {}) {
        ElementAttributes attributes{{"name", "list"}, {"rect", rect.c_str()}};
        for (const auto& a : more) attributes.push_back(a);
        return static_cast<CSpriteListView*>(Add(CSpriteListView::Create, attributes));
    }
    // An item of the list's width (w) and the given height, built whole.
    CSpriteListItem* AddItem(CBaseSprite* list, int64_t w, int64_t h, ElementAttributes more = {},
                             uint32_t fill = 0) {
        const std::string rect = RectText(0, 0, w, h);
        ElementAttributes attributes{{"rect", rect.c_str()}};
        for (const auto& a : more) attributes.push_back(a);
        auto* item = static_cast<CSpriteListItem*>(Add(CSpriteListItem::Create, attributes, list));
        if (fill) AddFill(fill, RectText(0, 0, w, h), item);
        return item;
    }
    // Items of the heights given, each filled with its colour (when given).
    std::vector<CSpriteListItem*> AddItems(CSpriteListView* list, const std::vector<int64_t>& sizes,
                                           const std::vector<uint32_t>& fills = {}) {
        std::vector<CSpriteListItem*> items;
        const bool horizontal = list->IsHorizontal();
        for (size_t i = 0; i < sizes.size(); ++i) {
            const uint32_t fill = i < fills.size() ? fills[i] : 0;
            CSpriteListItem* item = horizontal ? AddItem(list, sizes[i], list->m_rect.h, {}, fill)
                                               : AddItem(list, list->m_rect.w, sizes[i], {}, fill);
            testsupport::ElementPage::Finish(item);
            items.push_back(item);
        }
        return items;
    }
    static void Finish(CBaseSprite* element) { testsupport::ElementPage::Finish(element); }

    // ---- Gestures on the fake clock ----
    void Down(int64_t x, int64_t y) {
        page.env.clock.advance(16);
        page.root()->OnMouseDown(x, y);
    }
    void Move(int64_t x, int64_t y, int64_t ms = 16) {
        page.env.clock.advance(ms);
        page.root()->OnMouseMove(x, y);
    }
    void Up(int64_t x, int64_t y) {
        page.env.clock.advance(16);
        page.root()->OnMouseUp(x, y);
    }
    // One frame of the page ms later.
    void Frame(int64_t ms = 16) { page.Tick(ms); }
    void SetTouchSpeed(int64_t vertical, int64_t horizontal = 0) {
        page.env.touchSpeed[0] = vertical;
        page.env.touchSpeed[1] = horizontal;
    }

    // The calls that reached a function, each as its values.
    std::vector<std::vector<int64_t>> CallsOf(const std::string& function) const {
        std::vector<std::vector<int64_t>> out;
        for (const auto& call : page.script.calls)
            if (call.function == function) out.push_back(call.values);
        return out;
    }
    // The elements a function was called with, in order.
    std::vector<CBaseSprite*> ElementsOf(const std::string& function) const {
        std::vector<CBaseSprite*> out;
        for (const auto& call : page.script.calls)
            if (call.function == function) out.push_back(call.element);
        return out;
    }
};

}  // namespace listtest
