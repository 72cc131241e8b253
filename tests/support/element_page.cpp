/*
 * Provides a test page of engine sprites, built and driven by hand. The constructor puts the font
 * pool into the shared engine state, creates a root sprite the size of the screen, and makes it
 * the page root. Add and Finish build elements under that root. Press, Release, Tap and Tick
 * deliver input and time through the root, and Calls counts what the recording script host
 * received.
 */
#include "support/element_page.h"

#include "platform/time/clock.h"
#include "sprites/base/base_sprite.h"

namespace testsupport {

ElementPage::ElementPage() {
    // The pool is in the state before the root or any element is created from that state.
    env.state.m_fontPool = &pool;
    root_ = CBaseSprite::Create(&env.state);
    root_->m_rect = env.state.m_screenRect;
    root_->m_flags2 |= kSpritePageRoot;
    root_->m_script = script.host();
    env.state.m_pageRoot = root_;
}

ElementPage::~ElementPage() {
    // The page root is cleared before the sprite is deleted, so the state never points at a freed
    // root.
    env.state.m_pageRoot = nullptr;
    delete root_;
    env.state.m_fontPool = nullptr;
}

CBaseSprite* ElementPage::Add(SpriteFactory factory, const ElementAttributes& attributes,
                              CBaseSprite* parent) {
    CBaseSprite* element = factory(&env.state);
    (parent ? parent : root_)->AddChild(element);
    for (const auto& a : attributes) element->SetProperty(a.first, a.second, 0);
    // The attribute pass ends only after every pair has been set, in vector order.
    element->PropertySettingFinished();
    return element;
}

void ElementPage::Finish(CBaseSprite* element) {
    element->BuildChildrenFinished();
}

void ElementPage::Press(int64_t x, int64_t y) {
    root_->OnMouseDown(x, y);
}

void ElementPage::Release(int64_t x, int64_t y) {
    root_->OnMouseUp(x, y);
}

void ElementPage::Tap(int64_t x, int64_t y) {
    Press(x, y);
    Release(x, y);
}

void ElementPage::Tick(int64_t ms) {
    env.clock.advance(ms);
    // The tick value is read after the clock moves, so the root sees the advanced time.
    root_->OnTick(Sys_GetTickMs());
}

int ElementPage::Calls(const std::string& function) const {
    int count = 0;
    for (const ScriptCall& call : script.calls) count += call.function == function ? 1 : 0;
    return count;
}

}  // namespace testsupport
