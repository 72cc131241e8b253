#include "support/frame_watch.h"

#include "platform/port/sys_info.h"
#include "platform/threads/hook.h"
#include "shell/start/launcher.h"

namespace testsupport {

namespace {
constexpr int kEventFrame = 13;
// Before the engine's own handler of the frame event (priority 0) and the
// component system's (1): the frame before is whole.
constexpr int64_t kBeforeTheEngine = 2;
}  // namespace

FrameWatch::FrameWatch(std::function<bool()> condition, int settle, std::string shot)
    : condition_(std::move(condition)), settle_(settle < 1 ? 1 : settle), shot_(std::move(shot)) {
    entry_ = Hook_AddEvent(kBeforeTheEngine, OnEvent, this);
}

FrameWatch::~FrameWatch() {
    if (entry_) Hook_RemoveEvent(entry_);
}

int FrameWatch::OnEvent(void* user, int code, int64_t, int64_t) {
    if (code != kEventFrame) return 0;
    auto* self = static_cast<FrameWatch*>(user);
    ++self->frames_;
    if (self->met_) return 0;
    self->held_ = self->condition_() ? self->held_ + 1 : 0;
    if (self->held_ < self->settle_) return 0;
    self->met_ = true;
    self->metAt_ = self->frames_;
    if (!self->shot_.empty()) Launcher_WriteScreenshot(self->shot_);
    Sys_RequestExit();
    return 0;
}

}  // namespace testsupport
