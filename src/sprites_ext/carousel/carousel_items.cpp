/*
 * Keeps a carousel's ordered items in a pointer array plus a per-item count map, so Contains is a
 * map lookup and IndexOf scans the array only for members. Every addition and removal goes through
 * Count to keep both in step, so an item listed twice stays a member until both entries go. Also
 * holds index wrapping helpers and queueing of elements on the script's delete list.
 */
#include "sprites_ext/carousel/carousel_items.h"

#include "engine/script/script.h"

CBaseSprite* CarouselItems::Get(int64_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return static_cast<CBaseSprite*>(items_.GetAt(index));
}

int64_t CarouselItems::IndexOf(const CBaseSprite* item) const {
    if (!Contains(item)) return -1;
    return items_.Find(item);
}

bool CarouselItems::Contains(const CBaseSprite* item) const {
    return item && members_.count(item) != 0;
}

// emplace adds a zero count only when absent; an item added twice holds 2, and one removal leaves
// it a member.
void CarouselItems::Count(const CBaseSprite* item, int64_t delta) {
    auto it = members_.emplace(item, 0).first;
    it->second += delta;
    if (it->second <= 0) members_.erase(it);
}

bool CarouselItems::MakeRoom() {
    // Grown by its step alone, a row filled one item at a time would copy
    // itself every sixteen items.
    const int64_t needed = (Count() + 1) * static_cast<int64_t>(sizeof(void*));
    if (needed <= items_.GetCapacity()) return true;
    const int64_t doubled = 2 * items_.GetCapacity();
    return items_.Reserve(doubled > needed ? doubled : needed) != 0;
}

bool CarouselItems::Append(CBaseSprite* item) {
    if (!MakeRoom() || items_.Add(item) <= 0) return false;
    Count(item, 1);
    return true;
}

int64_t CarouselItems::Insert(int64_t index, CBaseSprite* item) {
    if (index < 0) return -1;
    // An index past the end appends; a negative one is refused with -1.
    const int64_t at = index > Count() ? Count() : index;
    if (!MakeRoom() || items_.InsertAt(at, item) <= 0) return -1;
    Count(item, 1);
    return at;
}

int64_t CarouselItems::Remove(const CBaseSprite* item) {
    const int64_t index = IndexOf(item);
    if (index >= 0) RemoveAt(index);
    return index;
}

void CarouselItems::RemoveAt(int64_t index) {
    if (index < 0 || index >= Count()) return;
    // The count is lowered before the entry goes, since Get needs it still in the array.
    Count(Get(index), -1);
    items_.RemoveAt(index);
}

void CarouselItems::Clear() {
    items_.Truncate(0, 0);
    members_.clear();
}

// Corrects one lap only: with n 5, -1 gives 4 and 5 gives 0, but 11 gives 6; Carousel_WrapAll
// handles any value, -7 giving 3.
int64_t Carousel_WrapOnce(int64_t index, int64_t n) {
    if (n <= 0) return 0;
    if (index < 0) return index + n;
    if (index >= n) return index - n;
    return index;
}

int64_t Carousel_WrapAll(int64_t index, int64_t n) {
    if (n <= 0) return 0;
    const int64_t r = index % n;
    return r < 0 ? r + n : r;
}

bool Carousel_QueueDelete(CBaseSprite* element) {
    CPtrArray* list = CScript::GetDeleteList();
    return element && list && list->Add(element) > 0;
}

// Reserves bytes for count more entries so the following queued deletes do not grow the list one
// at a time.
void Carousel_ReserveDeletes(int64_t count) {
    CPtrArray* list = count > 0 ? CScript::GetDeleteList() : nullptr;
    if (list) list->Reserve((list->GetSize() + count) * static_cast<int64_t>(sizeof(void*)));
}
