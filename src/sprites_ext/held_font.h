#pragma once
// Font handles held for a scope. The font pool answers handles it does not
// hold for the caller, and any later lookup that trims the pool may let go
// of them; an element that asks for two fonts (its own and a larger one)
// or that puts back the canvas's previous font after its own holds each
// one here, so none is freed while the element still uses it.
#include "graphics/canvas/canvas.h"
#include "graphics/font/font_handle.h"

// One handle kept alive until the end of the scope.
class HeldFont {
public:
    explicit HeldFont(CFontHandle* handle) : handle_(handle) { CFontHandle::Hold(handle_); }
    ~HeldFont() { CFontHandle::Drop(handle_); }
    HeldFont(const HeldFont&) = delete;
    HeldFont& operator=(const HeldFont&) = delete;

    CFontHandle* get() const { return handle_; }

private:
    CFontHandle* handle_;
};

// The canvas's font while the scope draws with others; put back at its end.
class CanvasFontScope {
public:
    explicit CanvasFontScope(CCanvas* canvas) : canvas_(canvas), previous_(canvas->GetFont()) {}
    ~CanvasFontScope() {
        if (previous_.get()) canvas_->SetFont(previous_.get());
    }
    CanvasFontScope(const CanvasFontScope&) = delete;
    CanvasFontScope& operator=(const CanvasFontScope&) = delete;

private:
    CCanvas* canvas_;
    HeldFont previous_;
};
