#pragma once
// The page slide record: a script names another page's root and a direction,
// then the user drags the current page sideways to reveal or pull in the
// other one; on release the slide completes the change of page or springs
// back, at most 30 pixels per frame. The engine's slide operations live in
// page_slide.cpp (CEngine::SetCurSceneForAnimate and the ones after it).
#include <cstdint>

#include "platform/base/base_class.h"

class CBaseSprite;

// Directions: 1 and 2 follow drags to the right, 3 and 4 to the left. With
// 1 the other page enters from the left edge, with 3 from the right edge;
// with 2 and 4 it stays in place underneath while the current page moves.
enum : int32_t {
    kSlideEnterFromLeft = 1,
    kSlideUncoverRight = 2,
    kSlideEnterFromRight = 3,
    kSlideUncoverLeft = 4,
};

// The speed (GetTouchSpeed units) beyond which a release completes the slide
// whatever the distance.
constexpr int kSlideFlingSpeed = 200;
// The most pixels one frame of the release animation moves.
constexpr int64_t kSlideStep = 30;

struct SlideRecord : public BaseClass {
    CBaseSprite* element = nullptr;  // root of the other page
    int32_t direction = 0;
    int32_t value1 = 0;  // the caller's two values, kept but not used
    int32_t value2 = 0;
    int32_t start = 0;      // x where the drag starts
    int32_t offset = 0;     // current horizontal displacement
    int64_t remaining = 0;  // pixels still to travel after release
    int32_t active = 0;     // 1 once the finger was lifted
    int32_t finishing = 0;  // 1 when the release completes the change of page
};
