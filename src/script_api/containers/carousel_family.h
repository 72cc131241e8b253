#pragma once
// The item family of the carousels (gallery, gatefold and the two cover
// flows): their items live in the carousel's item row, linked to it by
// their parent pointer only. One template serves the four; a traits class
// names the container and item classes and their operations:
//
//   struct Traits {
//       using Box = ...; using Item = ...;
//       static const char* BoxName(); static const char* ItemName();
//       static int64_t Count(Box*); static CBaseSprite* Get(Box*, int64_t);
//       static int Add(Box*, CBaseSprite*); static int Insert(Box*, int64_t, CBaseSprite*);
//       static int Remove(Box*, CBaseSprite*); static int RemoveAll(Box*, int queue);
//       static int SetCur(Box*, int64_t); static int64_t GetCur(Box*);
//       static int64_t IndexOf(Box*, CBaseSprite*);
//   };
//
// Every call takes the container already read from argument 1 and tested
// (null when it is not of the class) and reads its other arguments itself.
#include <lua.hpp>

#include "script_api/binding/binding.h"
#include "script_api/binding/binding_elements.h"
#include "script_api/containers/item_family.h"
#include "sprites/base/base_sprite.h"

namespace itemfamily {

template <class Traits>
struct CarouselFamily {
    using Box = typename Traits::Box;
    using Item = typename Traits::Item;

    static Box* AsBox(CBaseSprite* e) { return Binding_As<Box>(e, Traits::BoxName()); }
    static Item* AsItem(CBaseSprite* e) { return Binding_As<Item>(e, Traits::ItemName()); }

    static int PushInteger(lua_State* L, int64_t value) {
        lua_pushinteger(L, static_cast<lua_Integer>(value));
        return 1;
    }

    // An item the row took is no longer to be deleted.
    static int Taken(CBaseSprite* item, int result) {
        if (result) Unqueue(item);
        return result;
    }

    static int Count(lua_State* L, Box* box) {
        return PushInteger(L, box ? Traits::Count(box) : 0);
    }

    static int Get(lua_State* L, Box* box) {
        int64_t index = Arg_Integer(L, 2);
        Push_Handle(L, box ? Traits::Get(box, index) : nullptr);
        return 1;
    }

    static int Add(lua_State* L, Box* box) {
        Item* item = AsItem(Arg_Element(L, 2));
        return PushInteger(L, Taken(item, box && item ? Traits::Add(box, item) : 0));
    }

    static int Insert(lua_State* L, Box* box) {
        int64_t index = Arg_Integer(L, 2);
        Item* item = AsItem(Arg_Element(L, 3));
        return PushInteger(L, Taken(item, box && item ? Traits::Insert(box, index, item) : 0));
    }

    // container, item [, free = true]: queued only when the row held it.
    static int Remove(lua_State* L, Box* box) {
        Item* item = AsItem(Arg_Element(L, 2));
        bool free = Arg_OptFlag(L, 3, true);
        int result = box && item ? Traits::Remove(box, item) : 0;
        // The row let go of it: its parent link would only go stale.
        if (result && item->m_parent == box) item->SetParent(nullptr);
        if (result && free) QueueDelete(item);
        return PushInteger(L, result);
    }

    // container [, free = true]
    static int RemoveAll(lua_State* L, Box* box) {
        bool free = Arg_OptFlag(L, 2, true);
        return PushInteger(L, box ? Traits::RemoveAll(box, free ? 1 : 0) : 0);
    }

    static CBaseSprite* MakeItem(CBaseSprite* container) {
        return Item::Create(container->GetEngine());
    }
    static int AddLoaded(CBaseSprite* container, CBaseSprite* item) {
        return Traits::Add(static_cast<Box*>(container), item);
    }
    static int64_t IndexOfLoaded(CBaseSprite* container, CBaseSprite* item) {
        return Traits::IndexOf(static_cast<Box*>(container), item);
    }

    // The item is linked before it is built; the callback runs before the
    // container takes it.
    static int Load(lua_State* L, Box* box) {
        static const LoadSteps steps = {
            MakeItem, Attach::kParentLink, AddLoaded, true, IndexOfLoaded, nullptr, nullptr,
        };
        return itemfamily::Load(L, box, steps);
    }

    static int SetCur(lua_State* L, Box* box) {
        int64_t index = Arg_Integer(L, 2);
        if (box) Traits::SetCur(box, index);
        return 0;
    }

    static int GetCur(lua_State* L, Box* box) {
        return PushInteger(L, box ? Traits::GetCur(box) : 0);
    }

    // The item's index in the container its parent link names; -1 when
    // either is of another class. *matched: the item was of this family's
    // item class.
    static int64_t IndexOfItem(CBaseSprite* e, bool* matched) {
        Item* item = AsItem(e);
        *matched = item != nullptr;
        Box* box = item ? AsBox(LiveParent(item)) : nullptr;
        return box ? Traits::IndexOf(box, item) : -1;
    }

    // A family call as a script function, for a module serving this
    // container class alone.
    template <int (*Call)(lua_State*, Box*)>
    static int On(lua_State* L) {
        return Call(L, AsBox(Arg_Element(L, 1)));
    }

    // item -> its index, -1 when it is not of this family.
    static int ItemIndex(lua_State* L) {
        bool matched = false;
        return PushInteger(L, IndexOfItem(Arg_Element(L, 1), &matched));
    }
};

}  // namespace itemfamily
