#pragma once
// Stand-ins for the element classes of the class table whose own code is not
// part of the element base yet: the basic elements (image, button, label,
// group, ...) and the composite and special elements (lists, carousels,
// pickers, text elements, charts, ...). Each stand-in is a plain element
// that answers its class's tag, class-info chain (so kind tests by class
// name already hold) and number of handler ids, so pages that use the tags
// build, keep their handler names and draw their children.
//
// TEMPORARY: each stand-in goes when its class arrives. A class of this
// layer replaces its row's factory in the class table and its entry here; a
// class of a higher layer adds its factory to ElementClasses_Register
// (sprites_ext/element_classes.cpp), which every host calls at start-up.
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_table.h"

struct SpritePlaceholderClass {
    const char* tag;       // null for a base class that has no tag of its own
    SpriteClassInfo info;  // the class name; no attribute table
    SpriteClassNode node;  // chained to the base class's node
    int handlerCount;
    int clonesAsPlain;  // the class keeps the element base's Clone
};

class CSpritePlaceholder : public CBaseSprite {
public:
    CSpritePlaceholder(CEngineState* engine, const SpritePlaceholderClass* placeholder);
    CSpritePlaceholder(const CSpritePlaceholder& source) = default;

    const char* GetTagName() override;
    const SpriteClassNode* GetClassInfo() override;
    // A copy of the same class, or a plain element for the classes that
    // keep the base Clone.
    CBaseSprite* Clone() override;
    int GetHandlerCount() override;
    // A stand-in is a plain element: only the element base's attributes
    // reach it. The tables of the built classes it chains to (for kind
    // tests) would run their setters on an object that is not one of them.
    int SetProperty(const char* name, const char* value, int apply) override;
    SpritePropertyValue GetProperty(const char* name, int flag) override;

    const SpritePlaceholderClass* GetPlaceholderClass() const { return m_placeholder; }

private:
    const SpritePlaceholderClass* m_placeholder;
};

// The stand-in factory of a class name, or null when it has none.
SpriteFactory SpritePlaceholder_Factory(const char* className);
// The stand-in class record of a class name, or null.
const SpritePlaceholderClass* SpritePlaceholder_Find(const char* className);
