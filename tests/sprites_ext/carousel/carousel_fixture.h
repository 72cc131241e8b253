#pragma once
// Shared set-up of the carousel tests: a scripted page on a 300 x 480
// screen (touch slop 10) with the fake clock, a recording script host and
// the image cache, and fingers that press, move and release through the page
// root as the engine routes them, the clock moving between events.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sprites/base/base_sprite.h"
#include "support/element_page.h"

namespace carouseltest {

using testsupport::ElementAttributes;

class CarouselFixture : public ::testing::Test {
protected:
    // An element built as the page loader builds it, with children made by
    // the child factory (one per attribute list), then the end of its build.
    CBaseSprite* Build(SpriteFactory factory, const ElementAttributes& attributes,
                       SpriteFactory childFactory = nullptr,
                       const std::vector<ElementAttributes>& children = {}) {
        CBaseSprite* element = page.Add(factory, attributes);
        for (const ElementAttributes& child : children) {
            CBaseSprite* c = page.Add(childFactory, child, element);
            testsupport::ElementPage::Finish(c);
        }
        testsupport::ElementPage::Finish(element);
        return element;
    }
    // n children named "i0", "i1", ... with the given extra attributes.
    static std::vector<ElementAttributes> Named(int n, const ElementAttributes& extra = {}) {
        static std::vector<std::string> names;
        while (static_cast<int>(names.size()) < n)
            names.push_back("i" + std::to_string(names.size()));
        std::vector<ElementAttributes> out;
        for (int i = 0; i < n; ++i) {
            ElementAttributes a{{"name", names[i].c_str()}};
            a.insert(a.end(), extra.begin(), extra.end());
            out.push_back(a);
        }
        return out;
    }

    // ---- The finger, at page points ----
    void Press(int64_t x, int64_t y) { page.Press(x, y); }
    void Release(int64_t x, int64_t y) { page.Release(x, y); }
    int Move(int64_t x, int64_t y, int64_t ms = 16) {
        page.env.clock.advance(ms);
        return page.root()->OnMouseMove(x, y);
    }
    // A press at (x0, y0), then moves in equal steps to (x1, y1).
    void Drag(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int steps = 4, int64_t ms = 16) {
        Press(x0, y0);
        for (int i = 1; i <= steps; ++i)
            Move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, ms);
    }
    void Tick(int64_t ms = 16) { page.Tick(ms); }
    // Ticks until done() holds, at most limit ticks of ms each; whether it
    // held.
    template <class Done>
    bool TickUntil(Done done, int limit = 500, int64_t ms = 16) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Tick(ms);
        }
        return done();
    }
    // The calls of one script function, with the element each was for.
    std::vector<CBaseSprite*> CallsOf(const std::string& function) const {
        std::vector<CBaseSprite*> out;
        for (const testsupport::ScriptCall& call : page.script.calls)
            if (call.function == function) out.push_back(call.element);
        return out;
    }
    void SetTouchSpeed(int64_t x, int64_t y) {
        page.env.touchSpeed[1] = x;
        page.env.touchSpeed[0] = y;
    }

    testsupport::ElementPage page;
};

}  // namespace carouseltest
