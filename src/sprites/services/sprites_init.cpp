#include "sprites/services/sprites_init.h"

#include "graphics/canvas/canvas_elements.h"
#include "graphics/font/font.h"
#include "sprites/act/sprite_act_ctrl.h"
#include "sprites/base/base_sprite.h"
#include "sprites/image/sprite_image.h"
#include "sprites/label/sprite_label.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_services.h"

namespace {

int OpOnDraw(CBaseSprite* element, CCanvas* canvas) {
    return element ? element->OnDraw(canvas) : 0;
}

int OpDrawThroughProtocol(CBaseSprite* element, CCanvas* canvas) {
    return CBaseSprite::DrawThroughProtocol(element, canvas);
}

void OpDrawPopupOf(CBaseSprite* root, CCanvas* canvas) {
    if (root) root->DrawPopupOf(canvas);
}

int OpIsVisibleInTree(CBaseSprite* element) {
    return element && element->IsVisibleInTree() ? 1 : 0;
}

void OpSetVisibleFlag(CBaseSprite* element, int visible) {
    if (element) element->SetVisible(visible, 0);
}

void OpMoveY(CBaseSprite* element, int64_t dy) {
    if (!element) return;
    element->m_rect.y += dy;
    element->StaleDrawnExtent();
}

void OpCollectByFlags(CBaseSprite* root, uint32_t flags, CPtrArray* list) {
    if (root) root->CollectByFlags(flags, list);
}

// A label that does not clip may draw its text and shadow anywhere.
int LabelOwnExtent(CBaseSprite*, CanvasRect*) {
    return 0;
}

int OpIsVisible(CBaseSprite* element) {
    return element && (element->m_flags & kSpriteFlagVisible) ? 1 : 0;
}

}  // namespace

int Sprites_Init() {
    CanvasElementOps ops{};
    ops.OnDraw = OpOnDraw;
    ops.DrawThroughProtocol = OpDrawThroughProtocol;
    ops.DrawPopupOf = OpDrawPopupOf;
    ops.IsVisibleInTree = OpIsVisibleInTree;
    ops.SetVisibleFlag = OpSetVisibleFlag;
    ops.MoveY = OpMoveY;
    ops.CollectByFlags = OpCollectByFlags;
    ops.IsVisible = OpIsVisible;
    Canvas_SetElementOps(ops);
    // The classes whose own drawing the drawing walk knows, so that it can
    // pass by those that cannot meet the area being painted (a clipping
    // label or image draws inside its rectangle).
    CBaseSprite::SetOwnExtentRule(typeid(CSpriteLabel), LabelOwnExtent);
    CBaseSprite::SetOwnExtentRule(typeid(CSpriteImage), CSpriteImage::DrawnExtentRule);
    Font_SetPageScaleSource(Sprite_GetScale);
    // Page roots tick and end their animation controllers through the
    // service table; the controller lives in this layer, so its entries are
    // filled here and the page runtime's entries stay as they are.
    SpriteServices services = SpriteServices_Get();
    services.destroyActCtrl = SpriteActCtrl_Destroy;
    services.tickActCtrl = SpriteActCtrl_Tick;
    SpriteServices_Set(&services);
    return 1;
}

void Sprites_Exit() {
    Canvas_ResetElementOps();
    Font_SetPageScaleSource(nullptr);
    SpriteServices services = SpriteServices_Get();
    services.destroyActCtrl = nullptr;
    services.tickActCtrl = nullptr;
    SpriteServices_Set(&services);
}
