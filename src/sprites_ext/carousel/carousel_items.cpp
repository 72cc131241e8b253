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

namespace {

size_t HashOf(const CBaseSprite* item) {
    uint64_t x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(item));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<size_t>(x);
}

}  // namespace

bool CarouselItems::Contains(const CBaseSprite* item) const {
    return item && !members_.empty() && members_[SlotOf(item)].item == item;
}

size_t CarouselItems::SlotOf(const CBaseSprite* item) const {
    const size_t mask = members_.size() - 1;
    size_t i = HashOf(item) & mask;
    while (members_[i].item && members_[i].item != item) i = (i + 1) & mask;
    return i;
}

void CarouselItems::GrowMembers() {
    std::vector<Member> old(members_.size() < 8 ? 16 : 2 * members_.size(), Member{nullptr, 0});
    old.swap(members_);
    for (const Member& m : old)
        if (m.item) members_[SlotOf(m.item)] = m;
}

void CarouselItems::Count(const CBaseSprite* item, int64_t delta) {
    if (!item) return;
    if (delta > 0) {
        // At most half the slots taken, so a search ends soon.
        if (2 * (memberCount_ + 1) > static_cast<int64_t>(members_.size())) GrowMembers();
        Member& m = members_[SlotOf(item)];
        if (!m.item) {
            m = Member{item, 0};
            ++memberCount_;
        }
        m.count += delta;
        return;
    }
    if (members_.empty()) return;
    size_t hole = SlotOf(item);
    if (members_[hole].item != item || (members_[hole].count += delta) > 0) return;
    // The slot empties: the members after it that searched past it move
    // back, so that no search stops short of them.
    const size_t mask = members_.size() - 1;
    for (size_t j = (hole + 1) & mask; members_[j].item; j = (j + 1) & mask) {
        const size_t home = HashOf(members_[j].item) & mask;
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (stays) continue;
        members_[hole] = members_[j];
        hole = j;
    }
    members_[hole] = Member{nullptr, 0};
    --memberCount_;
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
    Count(Get(index), -1);
    items_.RemoveAt(index);
}

void CarouselItems::Clear() {
    items_.Truncate(0, 0);
    std::vector<Member>().swap(members_);
    memberCount_ = 0;
}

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

void Carousel_ReserveDeletes(int64_t count) {
    CPtrArray* list = count > 0 ? CScript::GetDeleteList() : nullptr;
    if (list) list->Reserve((list->GetSize() + count) * static_cast<int64_t>(sizeof(void*)));
}
