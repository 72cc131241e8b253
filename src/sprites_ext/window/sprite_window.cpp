// The window: a cleared hole with translucent children while open.
#include "sprites_ext/window/sprite_window.h"

#include "graphics/canvas/canvas.h"
#include "sprites_ext/attribute_values.h"

CSpriteWindow::CSpriteWindow(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
}

// With no canvas it answers 1 and draws nothing; while closed the base sprite draws as usual.
// While open it clears the sprite's rectangle from (0,0), with width and height clamped to int32,
// then draws the base sprite at the low byte of m_bodyAlpha (for example 0x1FF gives 0xFF).
int CSpriteWindow::OnDraw(CCanvas* canvas) {
    if (!canvas) return 1;
    if (!m_open) return CBaseSprite::OnDraw(canvas);
    const int64_t saved = canvas->m_alpha;
    canvas->ClearRect(0, 0, SpriteExt_ClampToInt32(m_rect.w), SpriteExt_ClampToInt32(m_rect.h));
    canvas->m_alpha = m_bodyAlpha & 0xFF;
    CBaseSprite::OnDraw(canvas);
    // The saved alpha is put back so that later drawing on the same canvas is not left at the body
    // alpha.
    canvas->m_alpha = saved;
    return 1;
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteWindow, CBaseSprite, "window")

const SpritePropertyEntry CSpriteWindow::kPropertyTable[] = {
    {"bodyalpha", kSpriteKindInt, SpriteAccessor(&CSpriteWindow::SetProperty_BodyAlpha), 0},
    {"openwindow", kSpriteKindBool, SpriteAccessor(&CSpriteWindow::SetProperty_OpenWindow), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteWindow::SetProperty_BodyAlpha(int64_t value, int apply) {
    return SpriteExt_SetWord(this, &m_bodyAlpha, value, apply);
}

int CSpriteWindow::SetProperty_OpenWindow(int64_t value, int apply) {
    // Any nonzero value opens. Setting the state it already has returns 1 and does not invalidate.
    const uint16_t next = value ? 1 : 0;
    if (next == m_open) return 1;
    m_open = next;
    // Only a real change made with apply set calls Invalidate.
    if (apply) Invalidate(nullptr);
    return 1;
}
