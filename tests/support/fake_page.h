#pragma once
// A stand-in element tree for canvas and transition tests, installed as the
// canvas's element table for the life of the object (one at a time). Each
// fake element fills its rectangle with its colour through the canvas, then
// draws its children inside it, moving the device origin as real elements
// do; the page root draws itself the same way. Calls are logged.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/canvas/canvas_elements.h"

class CBaseSprite;

namespace testsupport {

struct FakeSprite {
    int64_t x = 0, y = 0, w = 0, h = 0;
    uint32_t color = 0;  // ARGB fill; 0 fills nothing
    uint32_t flags = kSpriteFlagVisible;
    FakeSprite* parent = nullptr;
    std::vector<FakeSprite*> children;
};

class FakePage {
public:
    FakePage(int64_t width, int64_t height, uint32_t color);
    ~FakePage();
    FakePage(const FakePage&) = delete;
    FakePage& operator=(const FakePage&) = delete;

    FakeSprite* root() { return root_; }
    CBaseSprite* rootHandle() { return Handle(root_); }
    // A child of parent, or with a null parent the root of another page.
    FakeSprite* Add(FakeSprite* parent, int64_t x, int64_t y, int64_t w, int64_t h, uint32_t color,
                    uint32_t flags = kSpriteFlagVisible);
    static CBaseSprite* Handle(FakeSprite* sprite) {
        return reinterpret_cast<CBaseSprite*>(sprite);
    }
    static FakeSprite* Of(CBaseSprite* sprite) { return reinterpret_cast<FakeSprite*>(sprite); }

    // A colour the popup fills the whole page with when drawn (0: none).
    uint32_t popupColor = 0;
    // Elements in the order their content was drawn, and popup draws.
    std::vector<FakeSprite*> drawn;
    int popupDraws = 0;

private:
    std::vector<std::unique_ptr<FakeSprite>> sprites_;
    FakeSprite* root_;
};

}  // namespace testsupport
