// JSON tree access, building and release.
#include "platform/json/json.h"

#include <climits>

#include "platform/base/arena.h"
#include "platform/base/mem.h"
#include "platform/json/json_internal.h"
#include "platform/text/str.h"

int32_t JsonInternal_ClampInt(double value) {
    if (value != value) return 0;
    if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

void JsonInternal_Link(JsonItem* parent, JsonItem* last, JsonItem* child) {
    child->previous = last;
    if (last)
        last->next = child;
    else
        parent->child = child;
}

namespace {

// The arena of a parsed tree starts at its root item.
void FreeArenaRoot(JsonItem* root) {
    if (root->type & kJsonHeapKey) Mem_Free(root->key);
    Arena_Free(reinterpret_cast<Arena*>(root));
}

// Frees item, the siblings after it and everything below them without
// recursion: a child list is spliced in front of the following siblings, so
// the walk stays flat however deep the tree is.
void Json_FreeItems(JsonItem* item) {
    while (item) {
        JsonItem* next = item->next;
        if (item->type & kJsonArenaRoot) {
            FreeArenaRoot(item);
        } else if (!(item->type & kJsonInArena)) {
            if (JsonItem* child = item->child) {
                JsonItem* last = child;
                while (last->next) last = last->next;
                last->next = next;
                next = child;
            }
            Mem_Free(item->string);
            Mem_Free(item->key);
            Mem_Free(item);
        }
        item = next;
    }
}

JsonItem* NewItem(uint32_t type) {
    auto* item = static_cast<JsonItem*>(Mem_Calloc(1, sizeof(JsonItem)));
    if (item) item->type = type;
    return item;
}

// A heap copy of an item inside a parsed tree, with its children, so the
// parsed tree keeps its own links. Null when memory runs out. Depth is bounded
// by the parser, so the recursion is too.
JsonItem* CopyToHeap(const JsonItem* from, int depth) {
    if (depth > kJsonMaxDepth) return nullptr;
    JsonItem* copy = NewItem(from->type & kJsonTypeMask);
    if (!copy) return nullptr;
    copy->integer = from->integer;
    copy->number = from->number;
    bool ok = true;
    if (from->string && !(copy->string = Str_Dup(from->string))) ok = false;
    if (from->key && !(copy->key = Str_Dup(from->key))) ok = false;
    JsonItem* last = nullptr;
    for (const JsonItem* c = from->child; ok && c; c = c->next) {
        JsonItem* child = CopyToHeap(c, depth + 1);
        if (!child) {
            ok = false;
            break;
        }
        JsonInternal_Link(copy, last, child);
        last = child;
    }
    if (!ok) {
        Json_FreeItems(copy);
        return nullptr;
    }
    return copy;
}

}  // namespace

JsonItem* Json_Parse(const char* text) {
    return Json_ParseArena(text);
}

void Json_Delete(JsonItem* item) {
    if (!item) return;
    if (item->type & kJsonArenaRoot) {
        FreeArenaRoot(item);
        return;
    }
    if (item->type & kJsonInArena) return;  // its arena owns it
    Json_FreeItems(item);
}

int Json_GetType(const JsonItem* item) {
    return item ? static_cast<int>(item->type & kJsonTypeMask) : 0;
}

JsonItem* Json_GetObjectItem(const JsonItem* object, const char* key) {
    if (!object || !key) return nullptr;
    for (JsonItem* c = object->child; c; c = c->next)
        if (c->key && Str_ICmp(c->key, key) == 0) return c;
    return nullptr;
}

int Json_GetArraySize(const JsonItem* item) {
    if (!item) return 0;
    int count = 0;
    for (const JsonItem* c = item->child; c; c = c->next) ++count;
    return count;
}

JsonItem* Json_GetArrayItem(const JsonItem* item, int index) {
    if (!item) return nullptr;
    JsonItem* c = item->child;
    while (c && index > 0) {
        c = c->next;
        --index;
    }
    return c;
}

const char* Json_GetString(const JsonItem* item) {
    return item ? item->string : nullptr;
}
int Json_GetInt(const JsonItem* item) {
    return item ? item->integer : 0;
}
int64_t Json_GetLong(const JsonItem* item) {
    return item ? item->integer : 0;
}
double Json_GetDouble(const JsonItem* item) {
    return item ? item->number : 0.0;
}

int Json_ForEach(JsonItem* item, JsonVisitor visitor, void* user) {
    if (!visitor) return 0;
    if (!item) return 1;
    bool object = (item->type & kJsonTypeMask) == kJsonObject;
    int index = 0;
    for (JsonItem* c = item->child; c; c = c->next, ++index)
        if (!visitor(object ? c->key : nullptr, index, c, user)) return 0;
    return 1;
}

JsonItem* Json_CreateObject() {
    return NewItem(kJsonObject);
}

JsonItem* Json_CreateNumber(double value) {
    JsonItem* item = NewItem(kJsonNumber);
    if (item) {
        item->number = value;
        item->integer = JsonInternal_ClampInt(value);
    }
    return item;
}

JsonItem* Json_CreateString(const char* text) {
    if (!text) return nullptr;
    JsonItem* item = NewItem(kJsonString);
    if (!item) return nullptr;
    if (!(item->string = Str_Dup(text))) {
        Mem_Free(item);
        return nullptr;
    }
    return item;
}

int Json_AddItemToObject(JsonItem* object, const char* key, JsonItem* item) {
    if (!object || !key || !item || item == object) return 0;
    // A parsed tree frees only what its arena holds, so it cannot take a
    // heap item.
    if (object->type & kJsonInArena) return 0;
    char* keyCopy = Str_Dup(key);
    if (!keyCopy) return 0;
    if ((item->type & kJsonInArena) && !(item->type & kJsonArenaRoot)) {
        // Still linked inside its parsed tree: take a copy instead.
        JsonItem* copy = CopyToHeap(item, 0);
        if (!copy) {
            Mem_Free(keyCopy);
            return 0;
        }
        item = copy;
    }
    if (item->type & kJsonArenaRoot) {
        if (item->type & kJsonHeapKey) Mem_Free(item->key);  // an arena key stays in the arena
        item->type |= kJsonHeapKey;
    } else {
        Mem_Free(item->key);
    }
    item->key = keyCopy;
    // Adding a member again moves it to the end instead of looping the list.
    for (JsonItem* c = object->child; c; c = c->next) {
        if (c != item) continue;
        if (c->previous)
            c->previous->next = c->next;
        else
            object->child = c->next;
        if (c->next) c->next->previous = c->previous;
        break;
    }
    item->next = nullptr;
    if (!object->child) {
        item->previous = nullptr;
        object->child = item;
    } else {
        JsonItem* last = object->child;
        while (last->next) last = last->next;
        last->next = item;
        item->previous = last;
    }
    return 1;
}
