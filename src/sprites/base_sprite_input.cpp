// Input: keys, pointer events, multi-touch, swipes, the per-frame tick and
// the pointer capture. The element base answers here with its own script
// handler only; routing through the children, focus, capture chains and key
// navigation replace these bodies with the full rules.
#include "sprites/base_sprite.h"

int CBaseSprite::OnKeyDown(int64_t) {
    return 0;
}

int CBaseSprite::OnKeyUp(int64_t) {
    return 0;
}

int CBaseSprite::OnKeyLongPress(int64_t) {
    return 0;
}

int CBaseSprite::OnMouseDown(int64_t x, int64_t y) {
    return CallHandlerPoint(kHandlerOnMouseDown, x, y, 0) ? 1 : 0;
}

int CBaseSprite::OnMouseUp(int64_t x, int64_t y) {
    return CallHandlerPoint(kHandlerOnMouseUp, x, y, 0) ? 1 : 0;
}

int CBaseSprite::OnMouseMove(int64_t x, int64_t y) {
    return CallHandlerPoint(kHandlerOnMouseMove, x, y, 0) ? 1 : 0;
}

int CBaseSprite::OnMouseLongPress(int64_t x, int64_t y) {
    return CallHandlerPoint(kHandlerOnMouseLongPress, x, y, 0) ? 1 : 0;
}

int CBaseSprite::OnTouchEvent(const TouchSet*) {
    return 0;
}

int CBaseSprite::OnGesture() {
    return 0;
}

void CBaseSprite::OnTick(uint32_t) {
    CallHandlerSprite(kHandlerOnTick, 1);
}

void CBaseSprite::OnCaptureLost(CBaseSprite*) {}

int CBaseSprite::TakeOverDrag(int64_t, int64_t) {
    return 0;
}

void CBaseSprite::BuildKeyList() {}
