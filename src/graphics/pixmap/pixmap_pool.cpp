#include "graphics/pixmap/pixmap_pool.h"

#include <atomic>

#include "graphics/bitmap/bitmap.h"
#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "platform/port/sys_info.h"
#include "platform/text/md5.h"
#include "platform/text/str.h"
#include "platform/threads/lock.h"
#include "platform/time/clock.h"

namespace {

constexpr WChar kDataImagePrefix[] = u"data:image/";
constexpr int64_t kDataImagePrefixUnits = 11;
// A digest key: 32 hexadecimal digits.
constexpr int64_t kDigestKeyBytes = 32;

Mutex* PoolLock() { return Sys_GetMutex(3); }

// Tick a is later than tick b, across the 32-bit wrap.
bool After(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// A picture being made aside, or whose failure is kept until its file
// changes, stays while a holder names it: evicted, it would be asked for
// anew (a drawing done again, a failure met again) as soon as its holder is
// drawn. It holds no pixels, or the few it had before.
bool HeldAside(const PixmapPoolEntry* entry) {
    const CPixmap* pixmap = entry->pixmap;
    return entry->observers > 0 && pixmap &&
           (pixmap->IsKept() || pixmap->IsDrawing() || pixmap->AwaitsFile());
}

struct Candidate {
    PixmapPoolEntry* entry;
    uint32_t age;
};

// Listing identities are unique across pools and clears, so an observer's
// stale links from a cleared or destroyed pool never count.
uint64_t NewListing() {
    static std::atomic<uint64_t> next{0};
    return ++next;
}

}  // namespace

CPixmapPool::CPixmapPool(CEngineState* engine)
    : limit(80),
      keep(50),
      deadline(0),
      budget(kIdleBudget),
      engine_(engine),
      entries_(CHashTable::kKeyText, nullptr),
      listing_(NewListing()) {
    Sys_GetFontPoolLimits(&limit, &keep);
    key_[0] = 0;
}

CPixmapPool::~CPixmapPool() { Clear(); }

bool CPixmapPool::MakeKey(const WChar* path, const char* suffix) {
    Mem_Set(key_, 0, sizeof key_);
    int64_t units = WStr_Len(path);
    int64_t room = kMaxKeyBytes - (suffix ? Str_Len(suffix) : 0);
    if (room < kDigestKeyBytes) return false;
    int64_t bytes = WStr_NCmp(path, kDataImagePrefix, kDataImagePrefixUnits) == 0
                        ? -1
                        : WStr_ToUtf8Buf(path, units, nullptr, 0);
    if (bytes < 0 || bytes > room) {
        // Inline images and paths too long for the key are keyed by the
        // digest of the whole address: cutting it would let two pictures
        // share a key. The path itself is opened whole.
        Md5Context md5;
        Md5_Init(&md5);
        for (int64_t i = 0; i < units; ++i) {
            unsigned char pair[2] = {static_cast<unsigned char>(path[i]),
                                     static_cast<unsigned char>(path[i] >> 8)};
            Md5_Update(&md5, pair, 2);
        }
        unsigned char digest[16];
        Md5_Final(digest, &md5);
        Str_HexEncode(digest, 16, key_);
    } else {
        WStr_ToUtf8Buf(path, units, key_, bytes);
        key_[bytes] = 0;
    }
    if (suffix) {
        if (Str_Len(key_) + Str_Len(suffix) > kMaxKeyBytes) return false;
        Str_Cat(key_, suffix);
    }
    return true;
}

PixmapPoolEntry* CPixmapPool::Lookup() const {
    return static_cast<PixmapPoolEntry*>(entries_.Lookup(key_));
}

bool CPixmapPool::IsEntry(const PixmapPoolEntry* entry) const {
    return entry && live_.count(entry) != 0;
}

PixmapPoolEntry* CPixmapPool::AddEntry(CPixmap* pixmap, uint32_t now) {
    auto* entry = static_cast<PixmapPoolEntry*>(Mem_Calloc(1, sizeof(PixmapPoolEntry)));
    if (!entry) return nullptr;
    entry->pixmap = pixmap;
    entry->useCount = 1;
    entry->lastUse = now;
    entry->key = static_cast<const char*>(entries_.SetAtGetKey(key_, entry));
    if (!entry->key) {
        Mem_Free(entry);
        return nullptr;
    }
    live_.insert(entry);
    return entry;
}

void CPixmapPool::RemoveEntry(PixmapPoolEntry* entry) {
    // The key text belongs to the table: remove by a copy of it.
    char key[kMaxKeyBytes + 1];
    Str_NCpy(key, entry->key, kMaxKeyBytes);
    entries_.RemoveKey(key);
    live_.erase(entry);
    // Nobody may keep pointing at what goes now.
    while (CPixmapObserver* observer = entry->holders) {
        Unlist(observer);
        if (observer->entry != entry) continue;  // a holder giving it back right now
        observer->entry = nullptr;
        observer->pixmap = nullptr;
    }
    delete entry->pixmap;
    Mem_Free(entry);
}

void CPixmapPool::DropUse(PixmapPoolEntry* entry) {
    if (entry->useCount <= 1)
        RemoveEntry(entry);
    else
        --entry->useCount;
}

void CPixmapPool::Attach(CPixmapObserver* observer, PixmapPoolEntry* entry) {
    if (!observer) return;
    observer->entry = entry;
    observer->pixmap = entry->pixmap;
    List(observer, entry);
}

bool CPixmapPool::IsListed(const CPixmapObserver* observer) const {
    return observer->listedIn_ == listing_;
}

void CPixmapPool::List(CPixmapObserver* observer, PixmapPoolEntry* entry) {
    if (IsListed(observer)) {
        if (observer->listedEntry_ == entry) return;
        Unlist(observer);
    }
    observer->listedIn_ = listing_;
    observer->listedEntry_ = entry;
    observer->prevHolder_ = nullptr;
    observer->nextHolder_ = entry->holders;
    if (entry->holders) entry->holders->prevHolder_ = observer;
    entry->holders = observer;
    ++entry->observers;
    ++observerCount_;
}

void CPixmapPool::Unlist(CPixmapObserver* observer) {
    if (!IsListed(observer)) return;
    PixmapPoolEntry* entry = observer->listedEntry_;
    if (observer->prevHolder_)
        observer->prevHolder_->nextHolder_ = observer->nextHolder_;
    else
        entry->holders = observer->nextHolder_;
    if (observer->nextHolder_) observer->nextHolder_->prevHolder_ = observer->prevHolder_;
    --entry->observers;
    --observerCount_;
    observer->prevHolder_ = observer->nextHolder_ = nullptr;
    observer->listedEntry_ = nullptr;
    observer->listedIn_ = 0;
}

bool CPixmapPool::PastDeadline(uint32_t now) const {
    return deadline == 0 || !After(static_cast<uint32_t>(deadline), now);
}

bool CPixmapPool::TakeWindowPlace(uint32_t now) {
    int64_t left = budget--;
    if (left <= 0 && PastDeadline(now)) {
        if (engine_) engine_->RequestFullRepaint();
        return false;
    }
    return true;
}

bool CPixmapPool::AdmitOpen(CPixmapObserver* observer) {
    if (!observer) return false;
    CLock hold(PoolLock());
    if (IsEntry(observer->entry) && observer->entry->windowTaken) {
        observer->entry->windowTaken = false;
        return true;
    }
    return TakeWindowPlace(Sys_GetTickMs());
}

void CPixmapPool::Evict(uint32_t now) {
    int64_t n = entries_.GetCount() - keep;
    if (n <= 0) return;
    auto* kept = static_cast<Candidate*>(Mem_Calloc(static_cast<uint64_t>(n), sizeof(Candidate)));
    if (!kept) return;
    int64_t count = 0;

    // Holds that observers account for (each entry counts its listed ones);
    // the others are holders the pool cannot empty, so their entries stay.
    CHashTable::Iteration it;
    bool painting = deadline != 0;
    uint32_t paintStart = static_cast<uint32_t>(deadline) - kPaintWindowMs;

    // The n oldest, ascending; among equal ages the one met later first.
    CHashTable::FirstEntry(&it, &entries_);
    while (auto* entry = static_cast<PixmapPoolEntry*>(CHashTable::NextEntry(&it, nullptr))) {
        if (entry->useCount > entry->observers) continue;
        if (painting && !After(paintStart, entry->lastUse)) continue;  // drawn this paint
        if (HeldAside(entry)) continue;
        uint32_t age = After(entry->lastUse, now) ? 1 : entry->lastUse;
        int64_t at = 0;
        while (at < count && kept[at].age < age) ++at;
        if (at >= n) continue;
        int64_t last = count < n ? count : n - 1;
        for (int64_t k = last; k > at; --k) kept[k] = kept[k - 1];
        kept[at] = {entry, age};
        if (count < n) ++count;
    }
    for (int64_t i = 0; i < count; ++i) RemoveEntry(kept[i].entry);
    Mem_Free(kept);
}

namespace {

uint64_t EntryBytes(const PixmapPoolEntry* entry) {
    const Bitmap* bitmap = entry->pixmap ? entry->pixmap->GetBitmap() : nullptr;
    if (!bitmap || bitmap->height <= 0) return 0;
    return static_cast<uint64_t>(Bitmap_Stride(bitmap)) * static_cast<uint64_t>(bitmap->height);
}

}  // namespace

uint64_t CPixmapPool::Bytes() const {
    uint64_t bytes = 0;
    CHashTable::Iteration it;
    CHashTable::FirstEntry(&it, const_cast<CHashTable*>(&entries_));
    while (auto* entry = static_cast<PixmapPoolEntry*>(CHashTable::NextEntry(&it, nullptr)))
        bytes += EntryBytes(entry);
    return bytes;
}

void CPixmapPool::EvictBytes(uint32_t now) {
    uint64_t bytes = Bytes();
    const bool painting = deadline != 0;
    const uint32_t paintStart = static_cast<uint32_t>(deadline) - kPaintWindowMs;
    // The entries are few (the count limit bounds them), so each round looks
    // for the oldest one that may go among all of them.
    while (bytes > byteLimit) {
        PixmapPoolEntry* oldest = nullptr;
        uint32_t oldestAge = 0;
        CHashTable::Iteration it;
        CHashTable::FirstEntry(&it, &entries_);
        while (auto* entry = static_cast<PixmapPoolEntry*>(CHashTable::NextEntry(&it, nullptr))) {
            if (entry->useCount > entry->observers || EntryBytes(entry) == 0) continue;
            if (painting && !After(paintStart, entry->lastUse)) continue;  // drawn this paint
            const uint32_t age = After(entry->lastUse, now) ? 1 : entry->lastUse;
            if (!oldest || age < oldestAge) {
                oldest = entry;
                oldestAge = age;
            }
        }
        if (!oldest) return;
        bytes -= EntryBytes(oldest);
        RemoveEntry(oldest);
    }
}

CPixmap* CPixmapPool::GetPixmap(const WChar* path, CPixmapObserver* observer) {
    if (!path || !path[0]) return nullptr;
    CLock hold(PoolLock());
    if (!MakeKey(path, nullptr)) return nullptr;
    uint32_t now = Sys_GetTickMs();
    PixmapPoolEntry* entry = Lookup();
    if (entry) {
        ++entry->useCount;
        entry->lastUse = now;
    } else {
        if (!TakeWindowPlace(now)) return nullptr;
        if (entries_.GetCount() >= limit) Evict(now);
        EvictBytes(now);
        auto* pixmap = new CPixmap(engine_);
        if (!pixmap) return nullptr;
        // Eviction wrote nothing into key_, so it still names this path.
        entry = AddEntry(pixmap, now);
        if (!entry) {
            delete pixmap;
            return nullptr;
        }
        entry->windowTaken = true;
    }
    Attach(observer, entry);
    return entry->pixmap;
}

CPixmap* CPixmapPool::FindPixmap(const WChar* path) {
    if (!path || !path[0]) return nullptr;
    CLock hold(PoolLock());
    if (!MakeKey(path, nullptr)) return nullptr;
    PixmapPoolEntry* entry = Lookup();
    return entry ? entry->pixmap : nullptr;
}

void CPixmapPool::TouchPixmap(CPixmapObserver* observer) {
    if (!observer || !observer->entry) return;
    CLock hold(PoolLock());
    if (IsEntry(observer->entry)) observer->entry->lastUse = Sys_GetTickMs();
}

int CPixmapPool::ReleasePixmap(const WChar* path, CPixmapObserver* observer) {
    CLock hold(PoolLock());
    PixmapPoolEntry* entry = nullptr;
    if (observer) {
        // What this holder holds; an observer emptied by eviction holds nothing.
        if (IsEntry(observer->entry)) entry = observer->entry;
    } else if (path && path[0] && MakeKey(path, nullptr)) {
        entry = Lookup();
    }
    if (entry) {
        if (observer) observer->entry = nullptr;  // its own use goes now, not twice
        DropUse(entry);
    }
    DetachObserver(observer);
    return entry ? 1 : 0;
}

void CPixmapPool::DetachObserver(CPixmapObserver* observer) {
    if (!observer) return;
    CLock hold(PoolLock());
    Unlist(observer);
    observer->pixmap = nullptr;
    observer->entry = nullptr;
}

void CPixmapPool::LeaveCached(CPixmapObserver* observer) {
    if (!observer) return;
    CLock hold(PoolLock());
    if (IsEntry(observer->entry) && observer->entry->useCount > 0) --observer->entry->useCount;
    DetachObserver(observer);
}

void CPixmapPool::MoveObserver(CPixmapObserver* from, CPixmapObserver* to) {
    if (!from || !to || from == to) return;
    CLock hold(PoolLock());
    PixmapPoolEntry* entry = IsEntry(from->entry) ? from->entry : nullptr;
    if (to->entry) ReleasePixmap(nullptr, to);
    DetachObserver(from);
    if (entry) Attach(to, entry);
}

CPixmap* CPixmapPool::GetResized(const WChar* path, int64_t width, int64_t height, int flags,
                                 CPixmapObserver* observer) {
    if (!path || !path[0] || !observer || !observer->pixmap) return nullptr;
    CPixmap* plain = observer->pixmap;
    if (!plain->GetBitmap() || plain->IsDerived()) return nullptr;
    CLock hold(PoolLock());
    if (!MakeKey(path, kResizeSuffix) || Lookup()) return nullptr;
    CPixmap* scaled = plain->CreateScaled(key_, width, height, flags);
    if (!scaled) return nullptr;
    PixmapPoolEntry* entry = AddEntry(scaled, Sys_GetTickMs());
    if (!entry) {
        delete scaled;
        return nullptr;
    }
    // The observer moves to the copy and gives back its own use of the plain
    // picture, whatever key that was stored under.
    PixmapPoolEntry* old = observer->entry;
    observer->entry = entry;
    observer->pixmap = scaled;
    List(observer, entry);
    if (IsEntry(old)) DropUse(old);
    return scaled;
}

void CPixmapPool::Clear() {
    CHashTable::Iteration it;
    CHashTable::FirstEntry(&it, &entries_);
    while (auto* entry = static_cast<PixmapPoolEntry*>(CHashTable::NextEntry(&it, nullptr))) {
        delete entry->pixmap;
        Mem_Free(entry);
    }
    entries_.RemoveAll();
    live_.clear();
    // Every observer's listing goes with the old identity; the observers
    // themselves are not touched (they may be gone already).
    listing_ = NewListing();
    observerCount_ = 0;
}

void CPixmapPool::BeginPaint(uint32_t startTick) {
    deadline = static_cast<uint32_t>(startTick + kPaintWindowMs);
    if (deadline == 0) deadline = 1;  // 0 means "no paint"
    budget = 1;
}

void CPixmapPool::EndPaint() {
    deadline = 0;
    budget = kIdleBudget;
}
