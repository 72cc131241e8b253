// The element table filled with the element base's own operations.
#include "engine/core/engine_element_ops.h"

#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"
#include "sprites/image/sprite_image.h"
#include "sprites/services/sprite_scale.h"

namespace {
int SpriteEvent(CBaseSprite* element, int message, _tagDISPPARAMS* params) {
    return element->OnSpriteEvent(message, params);
}

int PluginEvent(CBaseSprite* element, int message, _tagDISPPARAMS* params, _tagVARIANT* result) {
    return element->OnPluginEvent(message, params, result);
}

// Codes other than these seven are ignored; x and y go to the chosen handler unchanged.
void Pointer(CBaseSprite* root, int code, int x, int y) {
    switch (code) {
        case 5:
            root->OnMouseDown(x, y);
            break;
        case 6:
            root->OnMouseUp(x, y);
            break;
        case 7:
            root->OnMouseMove(x, y);
            break;
        case 8:
            root->OnMouseLongPress(x, y);
            break;
        case 15:
            root->OnGestureBegin(x, y);
            break;
        case 16:
            root->OnGestureMove(x, y);
            break;
        case 17:
            root->OnGestureEnd(x, y);
            break;
        default:
            break;
    }
}

// The three tests are independent, but the kinds 9, 10 and 11 are distinct, so at most one handler
// runs; any other kind does nothing.
void Key(CBaseSprite* root, int kind, int code) {
    if (kind == 9) root->OnKeyDown(code);
    if (kind == 10) root->OnKeyUp(code);
    if (kind == 11) root->OnKeyLongPress(code);
}

void TouchEvent(CBaseSprite* root, TouchSet* set) {
    root->OnTouchEvent(set);
}

void Gesture(CBaseSprite* root) {
    root->OnGesture();
}

void Tick(CBaseSprite* root, uint32_t now) {
    root->OnTick(now);
}

void ScaleChanged(CBaseSprite* root, int flag) {
    root->OnScaleChanged(flag);
}

// Only the last sprite of the root's capture chain is released; when GetTailCaptureSprite finds
// none, nothing happens.
void ReleaseCapture(CBaseSprite* root) {
    if (CBaseSprite* tail = CBaseSprite::GetTailCaptureSprite(root)) {
        CBaseSprite::ReleaseCapture(tail);
    }
}

void FreeCacheTree(CBaseSprite* element) {
    element->FreeCacheTree();
}

// Reduces the flag bit to 1 or 0, whatever the bit's position in m_flags2.
int IsTransparent(CBaseSprite* element) {
    return (element->m_flags2 & kSpriteTransparent) ? 1 : 0;
}

// Moves the element while keeping its current width and height: the new rectangle passes through
// SetRect, not by writing m_rect directly.
void SetPosition(CBaseSprite* element, int64_t x, int64_t y) {
    element->SetRect(x, y, element->m_rect.w, element->m_rect.h);
}

void MarkPageRoot(CBaseSprite* element) {
    element->m_flags2 |= kSpritePageRoot;
}

// Starts from the element's own m_rect and narrows the copy in place through ClipRectToAncestors;
// this body answers 1 in every case.
int ScreenRect(CBaseSprite* element, CanvasRect* out) {
    *out = element->m_rect;
    element->ClipRectToAncestors(out);
    return 1;
}

CBaseSprite* Root(CBaseSprite* element) {
    return element->GetRoot();
}

// Only an exact pointer match clears the field, so asking about a different observer leaves the
// held one in place.
void ClearTemplateObserver(CBaseSprite* element, CToy* observer) {
    if (element->m_templateObserver == observer) element->m_templateObserver = nullptr;
}

// The array is read as {x, y, w, h}; the converted rectangle's fields are narrowed back to 32 bits
// when written over the input.
void ScreenToDesign(CBaseSprite* element, int32_t rect[4]) {
    CanvasRect design = element->ScreenToDesign(CanvasRect{rect[0], rect[1], rect[2], rect[3]});
    rect[0] = static_cast<int32_t>(design.x);
    rect[1] = static_cast<int32_t>(design.y);
    rect[2] = static_cast<int32_t>(design.w);
    rect[3] = static_cast<int32_t>(design.h);
}

double GlobalScale() {
    return Sprite_GetScale();
}

CScript* PageScript(CBaseSprite* root) {
    return root->GetScriptContext();
}

void Delete(CBaseSprite* element) {
    delete element;
}

// Every line of the base part: its destructor reads fields all over it.
void PrefetchBase(const CBaseSprite* element) {
    // Issues one prefetch per 64-byte step from the object's start; a 200-byte base would get
    // four, at offsets 0, 64, 128 and 192.
    const auto* bytes = reinterpret_cast<const char*>(element);
    for (size_t offset = 0; offset < sizeof(CBaseSprite); offset += 64)
        __builtin_prefetch(bytes + offset);
}

// Only the first child is touched, never its siblings; the live-set slot is prefetched only while
// an engine state exists.
void Prefetch(CBaseSprite* element) {
    PrefetchBase(element);
    const CBaseSprite* child = element->m_firstChild;
    if (!child) return;
    PrefetchBase(child);
    if (const CEngineState* engine = CEngineState::PeekInstance())
        engine->PrefetchLiveSprite(child);
}

void ClearFailureImage() {
    CSpriteImage::SetFailureImage(CEngineState::PeekInstance(), nullptr);
}

// The table is value-initialised first, so any entry not assigned below stays null.
EngineElementOps DefaultOps() {
    EngineElementOps ops{};
    ops.SpriteEvent = SpriteEvent;
    ops.PluginEvent = PluginEvent;
    ops.Pointer = Pointer;
    ops.Key = Key;
    ops.TouchEvent = TouchEvent;
    ops.Gesture = Gesture;
    ops.Tick = Tick;
    ops.ScaleChanged = ScaleChanged;
    ops.ReleaseCapture = ReleaseCapture;
    ops.FreeCacheTree = FreeCacheTree;
    ops.IsTransparent = IsTransparent;
    ops.SetPosition = SetPosition;
    ops.MarkPageRoot = MarkPageRoot;
    ops.ScreenRect = ScreenRect;
    ops.Root = Root;
    ops.ClearTemplateObserver = ClearTemplateObserver;
    ops.ScreenToDesign = ScreenToDesign;
    ops.GlobalScale = GlobalScale;
    ops.PageScript = PageScript;
    ops.Delete = Delete;
    ops.AdvanceDitherPhase = CSpriteImage::AdvanceDitherPhase;
    ops.ClearFailureImage = ClearFailureImage;
    ops.Prefetch = Prefetch;
    return ops;
}

// Filled during static initialisation, so EngineElements_Ops answers the defaults until a table is
// installed.
EngineElementOps g_ops = DefaultOps();
}  // namespace

// Copies the whole table over the shared one; a reference already obtained from EngineElements_Ops
// sees the new entries on its next call.
void EngineElements_SetOps(const EngineElementOps& ops) {
    g_ops = ops;
}

void EngineElements_InstallDefault() {
    g_ops = DefaultOps();
}

const EngineElementOps& EngineElements_Ops() {
    return g_ops;
}
