#pragma once
// What the item functions of every container module share: the deferred
// deletion of removed items, the adjust call, and the loop that makes many
// items from a template element or a markup file, calling a page function
// after each one.
#include <lua.hpp>

#include <cstdint>

class CBaseSprite;

namespace itemfamily {

// Whether the element is still alive.
bool IsLive(const CBaseSprite* element);
// The element's parent while that is still alive, else null: an item a
// carousel let go keeps its parent link, which may outlive the carousel.
CBaseSprite* LiveParent(const CBaseSprite* element);
// Puts a removed item on the delete list, where the next script tick
// deletes it (once, however often it is queued).
void QueueDelete(CBaseSprite* item);
// QueueDelete of each item in order, for a container letting go of many at
// once.
void QueueDeleteAll(CBaseSprite* const* items, int64_t count);
// A container took the item (again): a deletion still pending for it from
// an earlier removal is withdrawn, or the next tick would delete an item
// the container holds.
void Unqueue(CBaseSprite* item);

// element: the element lays itself out again (element event 5); no class
// test, no result.
int Adjust(lua_State* L);

// How a new item joins its container before it is filled.
enum class Attach {
    kChild,       // appended as a child
    kParentLink,  // its parent link names the container; no child list
    kNone,        // the add step alone places it
};

// One family's load: the item class, where the item is attached and added,
// and what runs after each callback and after the loop.
struct LoadSteps {
    // A new, empty item of the family's item class, or null.
    CBaseSprite* (*make)(CBaseSprite* container);
    Attach attach;
    // Adds the filled item to the container (the class operation); non-zero
    // when it took it. Null: attaching was all.
    int (*add)(CBaseSprite* container, CBaseSprite* item);
    // The add step runs after the callback instead of before it.
    bool addAfterCallback;
    // The item's index in the container, -1 when it holds none such (for
    // the families that add after the callback, which may have added the
    // item itself). May be null.
    int64_t (*indexOf)(CBaseSprite* container, CBaseSprite* item);
    // After each callback (both alive); may be null.
    void (*afterCallback)(CBaseSprite* container, CBaseSprite* item);
    // After the loop (the container alive); may be null.
    void (*finish)(CBaseSprite* container);
};

// container, template or markup path, count [, callback name]: reads
// arguments 2 to 4 (raising argument errors), then, when container is
// non-null, makes the items. Pushes nothing; answers 0 (no results). The
// loop ends when the running call's time is up, with its script error, and
// when the application holds as many elements as it may (kept pages are
// released first), with the error "too many items to load"; the items made
// until then stay.
//
// The callback may change anything: after each call the loop goes on only
// while the container, the item and the template are all still alive, and
// an item the container never took is deleted rather than left behind.
int Load(lua_State* L, CBaseSprite* container, const LoadSteps& steps);

}  // namespace itemfamily
