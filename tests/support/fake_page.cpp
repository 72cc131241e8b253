/*
 * Implements the canvas element table over plain FakeSprite trees, so canvas code can draw, hide,
 * move and collect elements. The constructor installs the table and makes its page the one g_page
 * logs draws to, and the destructor removes both. Handles are FakeSprite addresses cast to
 * CBaseSprite, so every handle the table receives must come from FakePage::Handle.
 */
#include "support/fake_page.h"

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "platform/containers/array.h"

namespace testsupport {

namespace {
FakePage* g_page = nullptr;

int Protocol(CBaseSprite* handle, CCanvas* canvas);

int OnDraw(CBaseSprite* handle, CCanvas* canvas) {
    FakeSprite* sprite = FakePage::Of(handle);
    // A root has no parent and goes through Protocol so its offset and visibility apply; other
    // elements fill at the current origin without shifting it.
    if (!sprite->parent) return Protocol(handle, canvas);  // a page root draws itself
    if (sprite->color) {
        canvas->FillRect(0, 0, static_cast<int32_t>(sprite->w), static_cast<int32_t>(sprite->h),
                         sprite->color);
    }
    if (g_page) g_page->drawn.push_back(sprite);
    for (FakeSprite* child : sprite->children) Protocol(FakePage::Handle(child), canvas);
    return 1;
}

int Protocol(CBaseSprite* handle, CCanvas* canvas) {
    FakeSprite* sprite = FakePage::Of(handle);
    // An invisible element returns 0 and skips its whole subtree.
    if (!(sprite->flags & kSpriteFlagVisible)) return 0;
    GfxDevice* device = canvas->GetDevice();
    int64_t ox = 0, oy = 0;
    Device_GetOffset(device, &ox, &oy);
    // Offsets add up down the tree: from a zero start, a child at (5,5) under a parent at (10,20)
    // fills at device offset (15,25). The old offset is restored on the way out.
    Device_SetOffset(device, ox + sprite->x, oy + sprite->y);
    if (sprite->color) {
        canvas->FillRect(0, 0, static_cast<int32_t>(sprite->w), static_cast<int32_t>(sprite->h),
                         sprite->color);
    }
    if (g_page) g_page->drawn.push_back(sprite);
    for (FakeSprite* child : sprite->children) Protocol(FakePage::Handle(child), canvas);
    Device_SetOffset(device, ox, oy);
    return 1;
}

void DrawPopupOf(CBaseSprite*, CCanvas* canvas) {
    if (!g_page) return;
    ++g_page->popupDraws;
    if (g_page->popupColor) {
        canvas->FillRect(0, 0, static_cast<int32_t>(canvas->GetWidth()),
                         static_cast<int32_t>(canvas->GetHeight()), g_page->popupColor);
    }
}

int IsVisibleInTree(CBaseSprite* handle) {
    // Any element with the flag cleared on the way up to the root hides everything below it.
    for (FakeSprite* s = FakePage::Of(handle); s; s = s->parent) {
        if (!(s->flags & kSpriteFlagVisible)) return 0;
    }
    return 1;
}

void SetVisibleFlag(CBaseSprite* handle, int visible) {
    FakeSprite* s = FakePage::Of(handle);
    s->flags = visible ? (s->flags | kSpriteFlagVisible) : (s->flags & ~kSpriteFlagVisible);
}

int IsVisible(CBaseSprite* handle) {
    return (FakePage::Of(handle)->flags & kSpriteFlagVisible) != 0;
}

void MoveY(CBaseSprite* handle, int64_t dy) {
    FakePage::Of(handle)->y += dy;
}

void Collect(FakeSprite* sprite, uint32_t flags, CPtrArray* list) {
    for (FakeSprite* child : sprite->children) {
        // Visits descendants depth first, parent before children, never the starting element; a
        // match needs every requested bit, so flags 0 matches all.
        if ((child->flags & flags) == flags) list->Add(FakePage::Handle(child));
        Collect(child, flags, list);
    }
}

void CollectByFlags(CBaseSprite* root, uint32_t flags, CPtrArray* list) {
    Collect(FakePage::Of(root), flags, list);
}
}  // namespace

FakePage::FakePage(int64_t width, int64_t height, uint32_t color) {
    // Elements are owned by sprites_, so their addresses stay valid for the page's life.
    sprites_.push_back(std::make_unique<FakeSprite>());
    root_ = sprites_.back().get();
    root_->w = width;
    root_->h = height;
    root_->color = color;
    g_page = this;
    CanvasElementOps ops{};
    ops.OnDraw = OnDraw;
    ops.DrawThroughProtocol = Protocol;
    ops.DrawPopupOf = DrawPopupOf;
    ops.IsVisibleInTree = IsVisibleInTree;
    ops.SetVisibleFlag = SetVisibleFlag;
    ops.MoveY = MoveY;
    ops.CollectByFlags = CollectByFlags;
    ops.IsVisible = IsVisible;
    Canvas_SetElementOps(ops);
}

FakePage::~FakePage() {
    Canvas_ResetElementOps();
    g_page = nullptr;
}

FakeSprite* FakePage::Add(FakeSprite* parent, int64_t x, int64_t y, int64_t w, int64_t h,
                          uint32_t color, uint32_t flags) {
    sprites_.push_back(std::make_unique<FakeSprite>());
    FakeSprite* s = sprites_.back().get();
    s->x = x;
    s->y = y;
    s->w = w;
    s->h = h;
    s->color = color;
    s->flags = flags;
    s->parent = parent;
    // Without a parent the element is the root of a page of its own.
    if (parent) parent->children.push_back(s);
    return s;
}

}  // namespace testsupport
