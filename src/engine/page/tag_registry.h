#pragma once
// The tag registry: which element class the page loader makes for a markup
// tag. Element classes enter their tag and factory at start-up; a tag that
// no class entered builds a plain element.
class CBaseSprite;
class CEngineState;
class CHashTable;

// A class's tag function and factory (engine -> new element with its
// handler slots, or null).
using SpriteTagFn = const char* (*)();
using SpriteFactoryFn = CBaseSprite* (*)(CEngineState* engine);

// The registry (text keys, compared case-sensitively), made on first use;
// null only when memory ran out.
CHashTable* GetTagRegistry();
// Enters the tag the function returns with its factory, replacing an
// earlier factory of the same tag. 1 when the tag had a factory before,
// else 0 (also for a null function, tag or factory).
int RegisterSpriteClass(SpriteTagFn tagName, SpriteFactoryFn factory);
// The factory of a tag, or null.
SpriteFactoryFn LookupSpriteFactory(const char* tag);
// Frees the registry; the next use makes an empty one.
void DestroyTagRegistry();
