#pragma once
// The font an element draws its text in: the settings of its own font record
// and its ancestors', looked up in the engine's font pool.
//
// TEMPORARY: the element base's own inherited-font lookup replaces this once
// it arrives; the text elements then call it instead.
class CBaseSprite;
class CFontHandle;

// The pooled font for the element, or null without an engine or font pool.
// Without a font record up the tree: the base family at the default size,
// style 0. With one: size, family and style from the nearest records that
// give them (defaults 12 pixels, the base family, plain), and the auto flag
// of the nearest record.
CFontHandle* SpriteText_InheritedFont(CBaseSprite* element);
