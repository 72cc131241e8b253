#include "sprites_ext/carousel/carousel_items.h"

#include "engine/script/script.h"

CBaseSprite* CarouselItems::Get(int64_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return static_cast<CBaseSprite*>(items_.GetAt(index));
}

int64_t CarouselItems::IndexOf(const CBaseSprite* item) const {
    if (!item) return -1;
    return items_.Find(item);
}

bool CarouselItems::Append(CBaseSprite* item) {
    return items_.Add(item) > 0;
}

int64_t CarouselItems::Insert(int64_t index, CBaseSprite* item) {
    if (index < 0) return -1;
    const int64_t at = index > Count() ? Count() : index;
    return items_.InsertAt(at, item) > 0 ? at : -1;
}

int64_t CarouselItems::Remove(const CBaseSprite* item) {
    const int64_t index = IndexOf(item);
    if (index >= 0) items_.RemoveAt(index);
    return index;
}

void CarouselItems::RemoveAt(int64_t index) {
    if (index >= 0 && index < Count()) items_.RemoveAt(index);
}

void CarouselItems::Clear() {
    items_.Truncate(0, 0);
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
