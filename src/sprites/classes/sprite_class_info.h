#pragma once
// What an element class says about itself: its name and its attribute table
// (SpriteClassInfo), chained to its base class (SpriteClassNode). Attribute
// lookups and kind tests walk the chain from the most derived class up.
//
// Every class keeps one static node. Nodes of subclasses point at the node
// of their direct base; the node of CBaseSprite has no parent. Nodes and
// tables are constant data, so the chain needs no initialisation order.
#include <cstdint>
#include <type_traits>
#include <typeinfo>

struct SpritePropertyEntry;

struct SpriteClassInfo {
    const char* className;             // the class's own name, e.g. "CSpriteImage"
    const SpritePropertyEntry* table;  // ends at a row with a null name or accessor
    // The class itself, so an element can tell whether its own type is the
    // one this record describes (a subclass without a record of its own
    // answers the record of its nearest described base); null: unknown.
    const std::type_info* type = nullptr;
    // Whether the class's per-frame work (its OnTick) needs every frame:
    // false when it is the element base's own, or a base's that asks for
    // frames only while it has something to do.
    bool ticksEveryFrame = true;
};

// What SpriteClassInfo::ticksEveryFrame says of class T: whether the class
// that declares T's OnTick is one whose elements ask for frames themselves
// (T::TickOnRequestClass names the nearest such class).
template <class Owner>
Owner* SpriteClass_TickOwner(void (Owner::*)(uint32_t));
template <class T>
constexpr bool SpriteClass_TicksEveryFrame() {
    using Owner = std::remove_pointer_t<decltype(SpriteClass_TickOwner(&T::OnTick))>;
    return !std::is_same<Owner, typename T::TickOnRequestClass>::value;
}

struct SpriteClassNode {
    const SpriteClassNode* parent;  // the direct base class's node, null for the root
    const SpriteClassInfo* info;
};

// 1 when the node or one of its ancestors carries exactly that class name
// (case-sensitive), else 0; 0 for a null node or name.
int SpriteClass_IsKindOf(const SpriteClassNode* node, const char* className);
