#pragma once
// What an element class says about itself: its name and its attribute table
// (SpriteClassInfo), chained to its base class (SpriteClassNode). Attribute
// lookups and kind tests walk the chain from the most derived class up.
//
// Every class keeps one static node. Nodes of subclasses point at the node
// of their direct base; the node of CBaseSprite has no parent. Nodes and
// tables are constant data, so the chain needs no initialisation order.
#include <cstdint>

struct SpritePropertyEntry;

struct SpriteClassInfo {
    const char* className;             // the class's own name, e.g. "CSpriteImage"
    const SpritePropertyEntry* table;  // ends at a row with a null name or accessor
};

struct SpriteClassNode {
    const SpriteClassNode* parent;  // the direct base class's node, null for the root
    const SpriteClassInfo* info;
};

// 1 when the node or one of its ancestors carries exactly that class name
// (case-sensitive), else 0; 0 for a null node or name.
int SpriteClass_IsKindOf(const SpriteClassNode* node, const char* className);
