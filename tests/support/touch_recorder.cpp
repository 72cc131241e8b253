/*
 * Registers one system hook and one object hook with this object as their user data. The
 * destructor removes both, so the object must not be copied or moved while they are registered.
 */
#include "support/touch_recorder.h"

#include "platform/threads/hook.h"

namespace testsupport {

namespace {
constexpr int64_t kMostPoints = 10;
}  // namespace

TouchRecorder::TouchRecorder() {
    pointer_ = Hook_AddSystem(0, [](void* user, int code, int64_t a, int64_t) {
        // The low 16 bits hold x and the high 16 bits hold y: 0x00C80064 gives x 100 and y 200.
        auto v = static_cast<uint32_t>(a);
        static_cast<TouchRecorder*>(user)->pointers.push_back({code, v & 0xFFFF, v >> 16});
        // Returning 1 is what stops the hook list at this entry.
        return 1;
    }, this);
    object_ = Hook_AddObject(0, [](void* user, int, int64_t a, int64_t) {
        auto* set = reinterpret_cast<TouchSet*>(a);
        TouchRecord r{set->kind, {}};
        // At most kMostPoints points are copied, even when count is larger.
        for (int64_t i = 0; i < set->count && i < kMostPoints; ++i) r.points.push_back(set->Points()[i]);
        static_cast<TouchRecorder*>(user)->records.push_back(r);
        return 1;
    }, this);
}

TouchRecorder::~TouchRecorder() {
    Hook_RemoveSystem(pointer_);
    Hook_RemoveObject(object_);
}

void TouchRecorder::clear() {
    pointers.clear();
    records.clear();
}

}  // namespace testsupport
