#pragma once
// The picture of a carousel item (cover flow and gatefold items): the path
// being shown, a pending path from "src" and a default path from "dftsrc",
// both waiting for their files, and the item's hold on the picture in the
// engine's image cache.
//
// A pending path replaces the shown one at the next draw once its file
// exists (at once while nothing is shown). A default picture stands in only
// while the shown picture's file is not there yet; the path it stands in for
// stays pending, and the default path is used up when it is taken, so later
// frames neither read it again nor flip between the two pictures.
#include <cstdint>

#include "graphics/pixmap/pixmap_pool.h"
#include "platform/text/wstr.h"

class CBaseSprite;
class CEngineState;
struct Bitmap;

class CarouselImageSlot {
public:
    CarouselImageSlot() = default;
    // Copies the three paths; the hold is not copied (the copy asks the
    // cache itself).
    CarouselImageSlot(const CarouselImageSlot& source);
    CarouselImageSlot& operator=(const CarouselImageSlot&) = delete;
    // Frees the paths. The owner gives the picture back first (Release):
    // the slot does not know the engine.
    ~CarouselImageSlot();

    // "src": an empty text is not taken (0). Else the pending path becomes
    // the resolved reference (a remote picture may be queued for download);
    // resolved against the shown path, a reference to the shown picture
    // leaves nothing pending. 1.
    int SetSource(const char* text, CBaseSprite* owner, bool againstShown = true);
    // "dftsrc": likewise into the default path; 1, or 0 for an empty text.
    int SetDefault(const char* text, CBaseSprite* owner);

    // The steps before a draw: the default and pending paths adopted as
    // their files allow, the picture taken from the cache (or its use
    // renewed) and loaded when it has no pixels. The bitmap to draw, or
    // null when there is none.
    Bitmap* Prepare(CEngineState* engine);
    // Gives the picture back to the cache when the slot holds one.
    void Release(CEngineState* engine);

    const WChar* ShownPath() const { return shown_; }
    const WChar* PendingPath() const { return pending_; }
    const WChar* DefaultPath() const { return default_; }
    const CPixmapObserver& Hold() const { return hold_; }

private:
    // Makes path the shown path (the old picture given back first).
    void Show(CEngineState* engine, WChar* path);

    WChar* shown_ = nullptr;    // owned
    WChar* pending_ = nullptr;  // owned
    WChar* default_ = nullptr;  // owned
    CPixmapObserver hold_;
};
