#pragma once
// The plumbing every element class repeats, written once: its factory, its
// tag, its class-info record chained to its base, and its copy.
//
// In the class body, first:
//     class CSpriteWall : public CBaseSprite {
//         SPRITE_CLASS(CSpriteWall)
//     public:
//         ...
// and in its source file, beside its attribute table:
//     SPRITE_CLASS_DEFINE(CSpriteWall, CBaseSprite, "wall")
//
// The class keeps a constructor taking the engine and a copy constructor
// (Clone copies the whole element; the tree copy fixes up links), and
// defines kPropertyTable, ended by a row with a null name.
#include "sprites/classes/sprite_class_info.h"
#include "sprites/classes/sprite_property.h"

class CBaseSprite;
class CEngineState;

// Finishes a new element: handler slots allocated, or the element deleted
// and null answered when they cannot be or it was not made whole.
CBaseSprite* SpriteClass_Finish(CBaseSprite* element);

#define SPRITE_CLASS(Class)                                \
public:                                                    \
    static CBaseSprite* Create(CEngineState* engine);      \
    static const char* GetTag();                           \
    const char* GetTagName() override;                     \
    const SpriteClassNode* GetClassInfo() override;        \
    CBaseSprite* Clone() override;                         \
    static const SpriteClassInfo kClassInfo;               \
    static const SpriteClassNode kClassNode;               \
    static const SpritePropertyEntry kPropertyTable[];

#define SPRITE_CLASS_DEFINE(Class, Base, tag)                                             \
    CBaseSprite* Class::Create(CEngineState* engine) {                                    \
        return SpriteClass_Finish(new Class(engine));                                     \
    }                                                                                     \
    const char* Class::GetTag() { return tag; }                                           \
    const char* Class::GetTagName() { return GetTag(); }                                  \
    const SpriteClassNode* Class::GetClassInfo() { return &kClassNode; }                  \
    CBaseSprite* Class::Clone() { return new Class(*this); }                              \
    const SpriteClassInfo Class::kClassInfo{#Class, Class::kPropertyTable, &typeid(Class), \
                                            SpriteClass_TicksEveryFrame<Class>()};        \
    const SpriteClassNode Class::kClassNode{&Base::kClassNode, &Class::kClassInfo};

// The same for a class whose copy is a plain element: Clone answers the
// element base's copy (tag "node", none of the class's own state), as for
// the carousels that keep their items outside the tree. Such a class needs
// no copy constructor.
#define SPRITE_CLASS_DEFINE_PLAIN_CLONE(Class, Base, tag)                                 \
    CBaseSprite* Class::Create(CEngineState* engine) {                                    \
        return SpriteClass_Finish(new Class(engine));                                     \
    }                                                                                     \
    const char* Class::GetTag() { return tag; }                                           \
    const char* Class::GetTagName() { return GetTag(); }                                  \
    const SpriteClassNode* Class::GetClassInfo() { return &kClassNode; }                  \
    CBaseSprite* Class::Clone() { return CBaseSprite::Clone(); }                          \
    const SpriteClassInfo Class::kClassInfo{#Class, Class::kPropertyTable, &typeid(Class), \
                                            SpriteClass_TicksEveryFrame<Class>()};        \
    const SpriteClassNode Class::kClassNode{&Base::kClassNode, &Class::kClassInfo};
