#include "graphics/pixmap/pixmap_man.h"

#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "platform/containers/int_hash.h"

namespace {
constexpr uint64_t kLiveBuckets = 83;

void PurgeOne(uint64_t, void* value, void* user) {
    static_cast<CPixmap*>(value)->Purge(*static_cast<int*>(user));
}
}  // namespace

CPixmapMan::~CPixmapMan() { IntHash_Free(live_); }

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
