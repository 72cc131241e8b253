// The script table the engine installs for elements: a booted engine leaves
// no call form empty, so no handler silently finds nothing to call, and the
// handlers reached only through the list forms reach a real page script.
#include "engine/core/element_script_bridge.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/engine.h"
#include "engine/script/script.h"
#include "sprites/act/sprite_act_ctrl.h"
#include "sprites/image/sprite_image.h"
#include "sprites/services/sprite_script.h"
#include "sprites/services/sprites_init.h"
#include "support/engine_env.h"
#include "support/image_env.h"

namespace {

using AnyFunction = void (*)();
static_assert(sizeof(SpriteScriptOps) % sizeof(AnyFunction) == 0,
              "the table holds only function pointers");

TEST(ElementScriptBridge, ABootedEngineFillsEveryCallForm) {
    testsupport::EngineEnv env;
    env.engine()->Init(nullptr);
    const SpriteScriptOps& ops = SpriteScript_Ops();
    constexpr size_t kSlots = sizeof(SpriteScriptOps) / sizeof(AnyFunction);
    AnyFunction slots[kSlots];
    std::memcpy(slots, &ops, sizeof ops);
    for (size_t i = 0; i < kSlots; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
}

}  // namespace

namespace {

// A zoomed picture dragged in sight mode tells the page's OnSightMove
// handler the pan and finger deltas through the real table.
TEST(ElementScriptBridge, OnSightMoveReachesThePageScript) {
    testsupport::ImageEnv env;
    Sprites_Init();
    ElementScriptBridge_Install();
    auto* page = static_cast<CBaseSprite*>(CBaseSprite::Create(&env.state));
    page->m_flags2 |= kSpritePageRoot | kSpriteOwnsActCtrl | kSpriteOwnsScript;
    page->m_rect = CanvasRect{0, 0, 300, 480};
    page->m_actCtrl = new CSpriteActCtrl(page);
    auto* host = new CScript(page);
    page->m_script = host;
    env.state.m_pageRoot = page;
    const char* result = nullptr;
    ASSERT_EQ(host->LoadScript("moves = {}\n"
                               "function moved(e, pdx, pdy, dx, dy)\n"
                               "  moves[#moves + 1] = table.concat({pdx, pdy, dx, dy}, ',')\n"
                               "  return 1\n"
                               "end\n"
                               "function list() return table.concat(moves, ' ') end",
                               &result),
              1);

    env.Put(u"MODULE:\\app\\photo.png", testsupport::ImageEnv::PatternPng(400, 300));
    auto* image = static_cast<CSpriteImage*>(CSpriteImage::Create(&env.state));
    image->m_rect = CanvasRect{50, 100, 200, 150};
    page->AddChild(image);
    image->SetProperty("sight", "true", 0);
    image->SetProperty("src", "file://photo.png", 0);
    image->SetProperty("OnSightMove", "moved", 0);
    CanvasRect source;
    ASSERT_TRUE(image->GetPixmap(&source));
    image->SightLayout(source);
    for (int i = 0; i < 2; ++i) {  // a double tap zooms in
        page->OnMouseDown(150, 175);
        env.clock.advance(50);
        page->OnMouseUp(150, 175);
        env.clock.advance(50);
    }
    page->OnMouseDown(150, 175);
    page->OnMouseMove(140, 175);
    page->OnMouseMove(130, 175);
    page->OnMouseUp(130, 175);
    ASSERT_EQ(host->LoadScript("return list()", &result), 1);
    EXPECT_STREQ(result, "10,0,-10,0 10,0,-10,0");

    env.state.m_pageRoot = nullptr;
    delete page;
    Sprites_Exit();
    SpriteScript_SetOps(nullptr);
}

}  // namespace
