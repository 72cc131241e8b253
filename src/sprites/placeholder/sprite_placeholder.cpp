/*
 * Builds the placeholder element classes: a fixed table of SpritePlaceholderClass records, each
 * holding a tag, a class name, a class node chained to a base (the element base, the image or
 * label class, or another record), a handler count and a clone switch. Each record is paired with
 * a factory made from one template, and both lookups search that table by class name. A
 * CSpritePlaceholder made by a factory keeps a pointer to its record and answers its tag, class
 * chain, handler count and cloning from it, while attributes go through the element base's table
 * alone.
 */
#include "sprites/placeholder/sprite_placeholder.h"

#include "platform/text/str.h"
#include "sprites/image/sprite_image.h"
#include "sprites/label/sprite_label.h"

// ---- The stand-in classes ----
// Handler counts and base classes as each class declares them.

namespace {

// Most records chain here, so only the element base's kind tests hold for them.
constexpr const SpriteClassNode* kBase = &CBaseSprite::kClassNode;

// The image element is built; the classes that derive from it chain to it.
constexpr const SpriteClassNode* kImageNode = &CSpriteImage::kClassNode;

// Composite and special elements.
const SpritePlaceholderClass kTextArea{
    "textarea", {"CSpriteTextArea", nullptr}, {kBase, &kTextArea.info}, 33, 0};
// Chains to the image node, so a kind test for the image class holds for a clip as well.
const SpritePlaceholderClass kClip{
    "clip", {"CSpriteClip", nullptr}, {kImageNode, &kClip.info}, 35, 0};
// The final 1 marks clonesAsPlain: cloning a coverflow gives a plain element from the base Clone,
// not another placeholder.
const SpritePlaceholderClass kCoverflow{
    "coverflow", {"CSpriteCoverflow", nullptr}, {kBase, &kCoverflow.info}, 33, 1};
const SpritePlaceholderClass kCoverflowItem{
    "coverflow-item", {"CSpriteCoverflowItem", nullptr}, {kBase, &kCoverflowItem.info}, 36, 0};
const SpritePlaceholderClass kCoverflowV{
    "coverflowv", {"CSpriteCoverflowV", nullptr}, {kBase, &kCoverflowV.info}, 33, 1};
const SpritePlaceholderClass kCoverflowVItem{
    "coverflowv-item", {"CSpriteCoverflowVItem", nullptr}, {kBase, &kCoverflowVItem.info}, 36, 0};
// Chains to the text-area record's node, so an edit also passes kind tests for the text-area
// class.
const SpritePlaceholderClass kEditBox{
    "edit", {"CSpriteEditBox", nullptr}, {&kTextArea.node, &kEditBox.info}, 35, 0};
const SpritePlaceholderClass kGallery{
    "gallery", {"CSpriteGallery", nullptr}, {kBase, &kGallery.info}, 34, 0};
const SpritePlaceholderClass kGalleryItem{
    "gallery-item", {"CSpriteGalleryItem", nullptr}, {kBase, &kGalleryItem.info}, 37, 0};
const SpritePlaceholderClass kGatefold{
    "gatefold", {"CSpriteGatefold", nullptr}, {kBase, &kGatefold.info}, 33, 1};
const SpritePlaceholderClass kGatefoldItem{
    "gf-item", {"CSpriteGatefoldItem", nullptr}, {kBase, &kGatefoldItem.info}, 35, 0};
const SpritePlaceholderClass kGaussian{
    "gauss", {"CSpriteGaussian", nullptr}, {kBase, &kGaussian.info}, 33, 0};
const SpritePlaceholderClass kGlobe{
    "globe", {"CSpriteGlobe", nullptr}, {kBase, &kGlobe.info}, 33, 0};
// Chains to the label's node, so a globe item passes label kind tests without running label code.
const SpritePlaceholderClass kGlobeItem{"globe-item",
                                        {"CSpriteGlobeItem", nullptr},
                                        {&CSpriteLabel::kClassNode, &kGlobeItem.info},
                                        36,
                                        0};
const SpritePlaceholderClass kMazeLock{
    "mazelock", {"CSpriteMazeLock", nullptr}, {kBase, &kMazeLock.info}, 34, 0};
const SpritePlaceholderClass kShadow{
    "shadow", {"CSpriteShadow", nullptr}, {kBase, &kShadow.info}, 33, 0};
const SpritePlaceholderClass kSignal{
    "battery-signal", {"CSpriteSignalAndBattery", nullptr}, {kBase, &kSignal.info}, 33, 0};
const SpritePlaceholderClass kSurface{
    "surface", {"CSpriteSurface", nullptr}, {kBase, &kSurface.info}, 33, 0};
const SpritePlaceholderClass kWall{"wall", {"CSpriteWall", nullptr}, {kBase, &kWall.info}, 34, 0};
const SpritePlaceholderClass kWindow{
    "window", {"CSpriteWindow", nullptr}, {kBase, &kWindow.info}, 33, 0};

// Each instantiation binds one record at compile time, so the factory fits SpriteFactory, which
// passes only the engine.
template <const SpritePlaceholderClass* Placeholder>
CBaseSprite* CreatePlaceholder(CEngineState* engine) {
    auto* sprite = new CSpritePlaceholder(engine, Placeholder);
    if (sprite) sprite->AllocHandlerSlots();
    return sprite;
}

struct PlaceholderRow {
    const SpritePlaceholderClass* placeholder;
    SpriteFactory factory;
};

// Pairs a record with the factory instantiated for that same record.
#define ROW(var) \
    { &var, &CreatePlaceholder<&var> }
// clang-format off: one row a line, so a class that lands removes one line.
const PlaceholderRow kRows[] = {
    ROW(kTextArea),
    ROW(kClip),
    ROW(kCoverflow),
    ROW(kCoverflowItem),
    ROW(kCoverflowV),
    ROW(kCoverflowVItem),
    ROW(kEditBox),
    ROW(kGallery),
    ROW(kGalleryItem),
    ROW(kGatefold),
    ROW(kGatefoldItem),
    ROW(kGaussian),
    ROW(kGlobe),
    ROW(kGlobeItem),
    ROW(kMazeLock),
    ROW(kShadow),
    ROW(kSignal),
    ROW(kSurface),
    ROW(kWall),
    ROW(kWindow),
};
// clang-format on
#undef ROW

// Walks the rows in order and compares the full class name, not the tag; the first match wins and
// a null or unlisted name gives null.
const PlaceholderRow* FindRow(const char* className) {
    if (!className) return nullptr;
    for (const PlaceholderRow& row : kRows) {
        if (Str_Cmp(row.placeholder->info.className, className) == 0) return &row;
    }
    return nullptr;
}

}  // namespace

CSpritePlaceholder::CSpritePlaceholder(CEngineState* engine,
                                       const SpritePlaceholderClass* placeholder)
    : CBaseSprite(engine), m_placeholder(placeholder) {}

const char* CSpritePlaceholder::GetTagName() {
    // A record with a null tag answers the element base's tag.
    return m_placeholder->tag ? m_placeholder->tag : CBaseSprite::GetTagName();
}

const SpriteClassNode* CSpritePlaceholder::GetClassInfo() {
    // The node lives in the static record, so the pointer stays valid as long as the program runs.
    return &m_placeholder->node;
}

CBaseSprite* CSpritePlaceholder::Clone() {
    if (m_placeholder->clonesAsPlain) return CBaseSprite::Clone();
    // The defaulted copy shares the same record pointer, so the copy answers the same class.
    return new CSpritePlaceholder(*this);
}

int CSpritePlaceholder::SetProperty(const char* name, const char* value, int apply) {
    // Lookup starts at the base node, never at the record's chain, even where that chain passes
    // through the image or label class.
    return SetPropertyFrom(&CBaseSprite::kClassNode, name, value, apply);
}

SpritePropertyValue CSpritePlaceholder::GetProperty(const char* name, int flag) {
    return GetPropertyFrom(&CBaseSprite::kClassNode, name, flag);
}

int CSpritePlaceholder::GetHandlerCount() {
    return m_placeholder->handlerCount;
}

SpriteFactory SpritePlaceholder_Factory(const char* className) {
    const PlaceholderRow* row = FindRow(className);
    return row ? row->factory : nullptr;
}

const SpritePlaceholderClass* SpritePlaceholder_Find(const char* className) {
    const PlaceholderRow* row = FindRow(className);
    return row ? row->placeholder : nullptr;
}
