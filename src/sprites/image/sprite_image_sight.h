#pragma once
// The record of an image in sight mode: zoom limits and the current zoom,
// the sizes sight was set up for, the pan of the zoomed picture inside the
// element, and the gesture in progress. Made zeroed by the "sight"
// attribute; a zoom of 0 means "set up at the next paint".
#include <cstdint>

enum : uint8_t {
    kSightPhaseIdle = 0,
    kSightPhaseOneFinger = 1,
    kSightPhaseTwoFingers = 2,
};

enum : uint8_t {
    kSightGestureNone = 0,
    kSightGestureTapPending = 1,
    kSightGestureHandedOver = 2,  // a drag taken over from a pinch or a pager
    kSightGestureDragging = 3,
    kSightGesturePinching = 4,
};

struct SpriteImageSight {
    double maxZoom;
    double minZoom;
    double zoom;  // 0: not set up
    double fitZoom;
    double tapZoom;  // 0: a double tap does not zoom
    int64_t pictureW, pictureH;  // source size at set-up
    int64_t elementW, elementH;  // element size at set-up
    int64_t panX, panY;
    int64_t zoomedW, zoomedH;  // zoom times the element size
    int64_t lastX, lastY;      // last touch
    int64_t secondX, secondY;  // second touch; after a drag the fling speeds
    uint32_t tapTick;          // the last press, or the release ending a first tap
    uint8_t phase;
    uint8_t gesture;
    uint8_t vector;           // the picture is a vector picture
    uint8_t rerasterPending;  // rasterise the vector picture again at the next tick
    double lastRasterZoom;    // zoom of the last rasterisation
};

// A zeroed record, or null when out of memory.
SpriteImageSight* SpriteImageSight_New();
void SpriteImageSight_Free(SpriteImageSight* sight);
