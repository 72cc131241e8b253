#include "sprites_ext/carousel/carousel_image_slot.h"

#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "sprites/image/sprite_image.h"

namespace {

WChar* Dup(const WChar* text) {
    return text ? WStr_Dup(text) : nullptr;
}

// Replaces an owned path.
void Replace(WChar** field, WChar* value) {
    Mem_Free(*field);
    *field = value;
}

}  // namespace

CarouselImageSlot::CarouselImageSlot(const CarouselImageSlot& source)
    : shown_(Dup(source.shown_)), pending_(Dup(source.pending_)), default_(Dup(source.default_)) {}

CarouselImageSlot::~CarouselImageSlot() {
    Mem_Free(shown_);
    Mem_Free(pending_);
    Mem_Free(default_);
}

int CarouselImageSlot::SetSource(const char* text, CBaseSprite* owner, bool againstShown) {
    if (!text || !text[0]) return 0;
    const WChar* current = againstShown ? shown_ : nullptr;
    Replace(&pending_, CSpriteImage::ResolveImagePath(current, text, owner, 0, 1));
    return 1;
}

int CarouselImageSlot::SetDefault(const char* text, CBaseSprite* owner) {
    if (!text || !text[0]) return 0;
    Replace(&default_, CSpriteImage::ResolveImagePath(nullptr, text, owner, 0, 1));
    return 1;
}

void CarouselImageSlot::Show(CEngineState* engine, WChar* path) {
    CPixmapPool* pool = engine ? engine->m_pixmapPool : nullptr;
    // The hold names the cache entry it took, whatever path it came from.
    if (hold_.pixmap && pool) pool->ReleasePixmap(shown_, &hold_);
    Replace(&shown_, path);
}

void CarouselImageSlot::Release(CEngineState* engine) {
    CPixmapPool* pool = engine ? engine->m_pixmapPool : nullptr;
    if (hold_.pixmap && pool) pool->ReleasePixmap(shown_, &hold_);
}

Bitmap* CarouselImageSlot::Prepare(CEngineState* engine) {
    // The default picture stands in while the shown one's file is still
    // missing (a download under way); the shown path waits as the pending
    // one. Used once, so it never comes back over a real picture.
    if (default_ && (!shown_ || !File_Exists(shown_)) && File_Exists(default_)) {
        if (shown_ && !pending_) {
            pending_ = shown_;
            shown_ = nullptr;
        }
        Show(engine, default_);
        default_ = nullptr;
    }
    if (pending_) {
        if (!shown_) {
            Show(engine, pending_);
            pending_ = nullptr;
        } else if (File_Exists(pending_)) {
            Show(engine, pending_);
            pending_ = nullptr;
        }
    }

    CPixmapPool* pool = engine ? engine->m_pixmapPool : nullptr;
    if (!shown_ || !pool) return nullptr;
    if (hold_.pixmap)
        pool->TouchPixmap(&hold_);
    else
        pool->GetPixmap(shown_, &hold_);
    CPixmap* pixmap = hold_.pixmap;
    if (!pixmap) return nullptr;
    if (!pixmap->GetBitmap()) pixmap->Load(shown_, 0, 0, 0);
    return pixmap->GetBitmap();
}
