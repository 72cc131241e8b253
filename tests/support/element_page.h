#pragma once
// A scripted page for tests of elements that take input and draw text and
// pictures: the image environment (application root, image cache, fake
// clock; a 300 x 480 screen, so the touch slop is 10), the repository's
// test font in an engine font pool, a recording script host and a page
// root of the screen's size that is the engine's current page.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graphics/font/font_pool.h"
#include "sprites/classes/sprite_class_table.h"
#include "support/fake_sprite_script.h"
#include "support/image_env.h"
#include "support/test_fonts.h"

class CBaseSprite;

namespace testsupport {

using ElementAttributes = std::vector<std::pair<const char*, const char*>>;

class ElementPage {
public:
    ElementPage();
    ~ElementPage();
    ElementPage(const ElementPage&) = delete;
    ElementPage& operator=(const ElementPage&) = delete;

    CBaseSprite* root() const { return root_; }
    CEngineState* state() { return &env.state; }

    // An element made by the factory and built as the page loader builds
    // it: added under parent (the root when null), its attributes set in
    // order, the end of the attribute pass. Its children may follow; Finish
    // ends its build.
    CBaseSprite* Add(SpriteFactory factory, const ElementAttributes& attributes,
                     CBaseSprite* parent = nullptr);
    static void Finish(CBaseSprite* element);

    // Pointer events at page points, through the root.
    void Press(int64_t x, int64_t y);
    void Release(int64_t x, int64_t y);
    void Tap(int64_t x, int64_t y);
    // Advances the clock by ms and ticks the page.
    void Tick(int64_t ms);
    // How many calls reached the script function.
    int Calls(const std::string& function) const;

    ImageEnv env;
    // After the environment, whose shell table it extends.
    ScopedTestFonts fonts;
    CFontPool pool{nullptr};
    FakeSpriteScript script;

private:
    CBaseSprite* root_;
};

}  // namespace testsupport
