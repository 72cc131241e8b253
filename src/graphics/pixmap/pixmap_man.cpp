/*
 * Keeps the set of every live pixmap, keyed by its address, and a circular doubly linked ring of
 * pixmaps whose files are watched. Add creates the set on first use, and PurgeAll and ChangeSkin
 * reach every pixmap through it. Await puts a pixmap last in the ring, just before nextLook_, and
 * LookAgain visits it from nextLook_ a few per frame. The destructor empties the ring before it
 * frees the set.
 */
#include "graphics/pixmap/pixmap_man.h"

#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "platform/containers/int_hash.h"
#include "platform/time/clock.h"

namespace {
constexpr uint64_t kLiveBuckets = 83;

void PurgeOne(uint64_t, void* value, void* user) {
    static_cast<CPixmap*>(value)->Purge(*static_cast<int*>(user));
}
}  // namespace

CPixmapMan::~CPixmapMan() {
    while (nextLook_) Leave(nextLook_);
    IntHash_Free(live_);
}

int CPixmapMan::Add(CPixmap* pixmap) {
    if (!pixmap) return 0;
    if (!live_) {
        MemNoCharge own;  // the engine's table, whichever page drew first
        live_ = IntHash_Create(kLiveBuckets);
    }
    if (!live_) return 0;
    IntHash_Set(live_, reinterpret_cast<uintptr_t>(pixmap), pixmap);
    return 1;
}

void CPixmapMan::Remove(CPixmap* pixmap) {
    if (live_ && pixmap) IntHash_Set(live_, reinterpret_cast<uintptr_t>(pixmap), nullptr);
}

void CPixmapMan::PurgeAll(int texturesOnly) {
    if (live_) IntHash_ForEach(live_, PurgeOne, &texturesOnly);
}

void CPixmapMan::ChangeSkin(uint32_t filter, uint32_t low, uint32_t high) {
    if (engine_) {
        engine_->m_colorizeValue = filter;
        Pixmap_SetColorLevels(engine_, low, high);
    }
    PurgeAll(0);
}

int64_t CPixmapMan::Count() const { return live_ ? static_cast<int64_t>(live_->entryCount) : 0; }

void CPixmapMan::Await(CPixmap* pixmap) {
    // A non-null waitNext_ marks membership: a pixmap already in the ring is not added twice.
    if (!pixmap || pixmap->waitNext_) return;
    pixmap->lookedAt_ = Sys_GetTickMs();
    if (!nextLook_) {
        pixmap->waitPrev_ = pixmap->waitNext_ = pixmap;
        nextLook_ = pixmap;
    } else {
        // Just behind the next one to be looked at: the last of the round.
        pixmap->waitNext_ = nextLook_;
        pixmap->waitPrev_ = nextLook_->waitPrev_;
        pixmap->waitPrev_->waitNext_ = pixmap;
        nextLook_->waitPrev_ = pixmap;
    }
    ++awaiting_;
}

void CPixmapMan::Leave(CPixmap* pixmap) {
    if (!pixmap || !pixmap->waitNext_) return;
    // A pixmap linked to itself is the only member.
    if (pixmap->waitNext_ == pixmap) {
        nextLook_ = nullptr;
    } else {
        if (nextLook_ == pixmap) nextLook_ = pixmap->waitNext_;
        pixmap->waitPrev_->waitNext_ = pixmap->waitNext_;
        pixmap->waitNext_->waitPrev_ = pixmap->waitPrev_;
    }
    pixmap->waitPrev_ = pixmap->waitNext_ = nullptr;
    --awaiting_;
}

int CPixmapMan::LookAgain() {
    const uint32_t now = Sys_GetTickMs();
    int changed = 0;
    for (int looks = 0; nextLook_ && looks < kLooksPerFrame; ++looks) {
        CPixmap* pixmap = nextLook_;
        // Every other one was looked at more lately.
        if (static_cast<int32_t>(now - pixmap->lookedAt_) < static_cast<int32_t>(kLookIntervalMs))
            break;
        // Once nextLook_ has moved on, a pixmap that stays in the ring sits just behind it: last,
        // with the newest look.
        nextLook_ = pixmap->waitNext_;
        pixmap->lookedAt_ = now;
        if (!pixmap->WaitsForFile()) {
            Leave(pixmap);
        } else if (pixmap->FileChanged(pixmap->GetPath())) {
            // Read at the next paint, as a picture asked for the first time.
            pixmap->ForgetFailure();
            Leave(pixmap);
            ++changed;
        }
    }
    return changed;
}
