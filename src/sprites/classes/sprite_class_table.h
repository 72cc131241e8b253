#pragma once
// The element class table: every element class by tag and class name with
// its factory, 51 rows in a fixed order (the first is "node", the plain
// element), and the lookups scripts and the page loader make through it.
//
// Tag lookups work between BuildSpriteClassTables and FreeSpriteClassTables;
// before and after, they answer null or 0. Tags are case-sensitive.
// Main thread only.
#include <cstdint>

class CBaseSprite;
class CEngineState;

// Makes a new element of a class, handler slots allocated; null on failure.
using SpriteFactory = CBaseSprite* (*)(CEngineState* engine);
// Answers the tag of a class.
using SpriteTagFunction = const char* (*)();
// The page loader's tag registration: enters the tag with its factory.
using SpriteClassRegistrar = int (*)(SpriteTagFunction tag, SpriteFactory factory);

struct SpriteClassTableEntry {
    const char* tag;
    const char* className;  // the class's class-info name
    SpriteFactory factory;
};

constexpr int kSpriteClassCount = 51;

// The row (0-50), or null outside.
const SpriteClassTableEntry* SpriteClassTable_At(int index);

// Registers rows 1-50 in table order with the page loader's tag registry
// ("node" is not registered: the loader makes a plain element for any tag it
// does not know). The registered factories follow later replacements. 1.
int RegisterSpriteClasses(SpriteClassRegistrar registerClass);
// Builds the tag lookup over the 51 rows; 1 (0 when out of memory).
int BuildSpriteClassTables();
// Frees the lookup; 1.
int FreeSpriteClassTables();
// A new element of the tag's class; null for a null or unlisted tag or
// while the lookup is not built.
CBaseSprite* CreateSpriteByTag(const char* tag, CEngineState* engine);
// Whether the element is of the tag's class or derives from it; 0 for a
// null element, an unlisted tag, or while the lookup is not built.
int IsKindOfByTag(CBaseSprite* element, const char* tag);
// The class name of the tag's row, or null.
const char* GetClassNameByTag(const char* tag);

// Installs the factory of a class (by class name), replacing its stand-in;
// the classes of higher layers call it at start-up. 1, or 0 for a class the
// table does not list or a null factory.
int SetSpriteClassFactory(const char* className, SpriteFactory factory);
