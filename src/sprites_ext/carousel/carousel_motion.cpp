/*
 * Reads the finger's speed on an axis from the image services, or 0 when that hook is unset.
 */
#include "sprites_ext/carousel/carousel_motion.h"

#include "sprites/image/sprite_image_services.h"

int64_t Carousel_TouchSpeed(int axis) {
    const SpriteImageServices& services = SpriteImage_Services();
    return services.touchSpeed ? services.touchSpeed(axis) : 0;
}
