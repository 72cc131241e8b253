#pragma once
// OpenGL ES 1.1 without a display: an EGL display on Mesa's surfaceless
// platform and an ES 1.x context made current without a surface. The
// launcher renders into its own framebuffer object, so no surface is needed.
#include <string>

class HeadlessContext {
public:
    HeadlessContext() = default;
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    // Makes the context current, remembering what was current before; false
    // with a reason when no surfaceless ES 1.x context can be had.
    bool Create(std::string* error);
    // Puts back what was current before and destroys the context. The
    // display stays initialised: other contexts of the process may use it.
    void Destroy();

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    void* previousDisplay_ = nullptr;
    void* previousContext_ = nullptr;
    void* previousDraw_ = nullptr;
    void* previousRead_ = nullptr;
};
