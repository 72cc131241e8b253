#pragma once
// What the grid list tests share: the lists' page (fake clock, recording
// script host, software and GL canvases, gestures), grid lists and items
// built as the page loader builds them, and the page drawn with the root's
// popup above it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sprites_ext/grid_list/sprite_list.h"
#include "sprites_ext/listview/list_fixture.h"

namespace gridtest {

using specialtest::RectText;
using testsupport::ElementAttributes;

constexpr uint32_t kColors[10] = {0xFFE04040, 0xFF40E040, 0xFF4040E0, 0xFFE0E040, 0xFF40E0E0,
                                  0xFFE040E0, 0xFFA0A0A0, 0xFF806040, 0xFF204080, 0xFFF0F0F0};

class GridFixture : public listtest::ListFixture {
protected:
    void TearDown() override {
        CSpriteList::SetDraggedItem(nullptr);
        ListFixture::TearDown();
    }

    // A grid list (not finished: items follow).
    CSpriteList* MakeGrid(const std::string& rect, ElementAttributes more = {},
                          CBaseSprite* parent = nullptr) {
        ElementAttributes attributes{{"name", "grid"}, {"rect", rect.c_str()}};
        for (const auto& a : more) attributes.push_back(a);
        return static_cast<CSpriteList*>(Add(CSpriteList::Create, attributes, parent));
    }
    // n items of w x h, each filled with its colour, built whole.
    std::vector<CSpriteListItem*> AddGridItems(CBaseSprite* grid, int n, int64_t w, int64_t h,
                                               ElementAttributes more = {}) {
        std::vector<CSpriteListItem*> items;
        for (int i = 0; i < n; ++i) {
            CSpriteListItem* item = AddItem(grid, w, h, more, kColors[i % 10]);
            Finish(item);
            items.push_back(item);
        }
        return items;
    }
    // The page, then the root's popup, on every canvas there is.
    void DrawWithPopup() {
        DrawOn(soft.get());
        page.root()->DrawPopupOf(soft.get());
        if (glCanvas) {
            DrawOn(glCanvas.get());
            page.root()->DrawPopupOf(glCanvas.get());
        }
    }
    static std::vector<int64_t> Order(const CSpriteList* grid,
                                      const std::vector<CSpriteListItem*>& items) {
        std::vector<int64_t> order;
        for (int64_t i = 0; i < grid->GetItemCount(); ++i) {
            CBaseSprite* item = grid->GetItem(i);
            for (size_t k = 0; k < items.size(); ++k)
                if (items[k] == item) order.push_back(static_cast<int64_t>(k));
        }
        return order;
    }
};

}  // namespace gridtest
