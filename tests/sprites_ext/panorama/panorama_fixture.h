#pragma once
// A panorama built as the page loader builds it, with pages of given
// widths, and the drags, ticks and multi-touch sets the tests drive it
// with on the fake clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "platform/containers/touch_set.h"
#include "platform/time/clock.h"
#include "sprites_ext/page_canvas_fixture.h"
#include "sprites_ext/panorama/sprite_panorama.h"
#include "sprites_ext/panorama_item/sprite_panorama_item.h"

namespace pagertest {

class PanoramaFixture : public PageCanvasFixture {
protected:
    PanoramaFixture(int width = 120, int height = 60) : PageCanvasFixture(width, height) {}

    // A panorama at rect with one page per width (each as high as the
    // panorama), the handlers recorded under their own names.
    CSpritePanorama* Panorama(const std::string& rect, const std::vector<int64_t>& widths,
                              const char* style = "", const char* extraName = nullptr,
                              const char* extraValue = nullptr) {
        rect_ = rect;
        testsupport::ElementAttributes attributes = {
            {"rect", rect_.c_str()}, {"style", style},     {"OnMovePanorama", "Moved"},
            {"OnHead", "Head"},      {"OnTrail", "Trail"}, {"OnJoinItem", "Join"}};
        if (extraName) attributes.push_back({extraName, extraValue});
        auto* panorama = Make<CSpritePanorama>(attributes);
        for (size_t i = 0; i < widths.size(); ++i) {
            const std::string pageRect = "0,0," + std::to_string(widths[i]) + ",10";
            const std::string name = "page" + std::to_string(i);
            CBaseSprite* item =
                page.Add(&CSpritePanoramaItem::Create,
                         {{"rect", pageRect.c_str()}, {"name", name.c_str()}}, panorama);
            testsupport::ElementPage::Finish(item);
        }
        testsupport::ElementPage::Finish(panorama);
        return panorama;
    }
    CSpritePanoramaItem* PageOf(CSpritePanorama* p, int64_t i) {
        return static_cast<CSpritePanoramaItem*>(p->GetItem(i));
    }
    // A sample 20 ms after the previous one.
    void Step(int64_t x, int64_t y) {
        Later(20);
        Move(x, y);
    }
    // Down, then samples along x in steps of dx (after the slop), the
    // pointer staying down.
    void Drag(int64_t x, int64_t y, int64_t dx, int steps) {
        Later(20);
        Down(x, y);
        for (int i = 1; i <= steps; ++i) Step(x + dx * i, y);
    }
    void Tick(int64_t ms = 16) {
        Later(ms);
        page.root()->OnTick(Sys_GetTickMs());
    }
    // The position the last OnMovePanorama reported.
    int64_t LastMove() const {
        const testsupport::ScriptCall* call = LastCall("Moved");
        return call && !call->values.empty() ? call->values[0] : INT64_MIN;
    }
    // A multi-touch set (points in screen coordinates); freed by the caller.
    static TouchSet* Touches(int64_t kind, int64_t changedId,
                             const std::vector<TouchPoint>& points) {
        TouchSet* set = TouchSet_Create(kind, static_cast<int64_t>(points.size()));
        set->reserved = changedId;
        for (size_t i = 0; i < points.size(); ++i)
            TouchSet_SetPoint(set, static_cast<int64_t>(i), points[i].id, points[i].x, points[i].y);
        return set;
    }

private:
    std::string rect_;
};

}  // namespace pagertest
