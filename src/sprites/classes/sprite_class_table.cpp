/*
 * Holds the 51 element classes as fixed rows of tag, class name and factory, and serves tag
 * lookups, kind tests and page-loader registration from them. Rows without a factory get a
 * placeholder factory for their class name, and SetSpriteClassFactory can later overwrite any
 * row's factory. Tag lookups go through a text-keyed hash table from tag to row, built by
 * BuildSpriteClassTables and dropped by FreeSpriteClassTables. The loader receives per-row
 * template functions that read the row at each call, so factories installed after registration
 * still take effect.
 */
#include "sprites/classes/sprite_class_table.h"

#include <utility>

#include "platform/containers/hash_table.h"
#include "platform/text/str.h"
#include "sprites/animate/sprite_animate.h"
#include "sprites/base/base_sprite.h"
#include "sprites/button/sprite_button.h"
#include "sprites/canvas/sprite_efficient_canvas.h"
#include "sprites/group/sprite_group.h"
#include "sprites/image/sprite_image.h"
#include "sprites/image_editor/sprite_image_editor.h"
#include "sprites/imageboard/sprite_image_board.h"
#include "sprites/label/sprite_label.h"
#include "sprites/placeholder/sprite_placeholder.h"
#include "sprites/scratcher/sprite_scratcher.h"

namespace {

// Rows without a factory take their class's stand-in on first use.
SpriteClassTableEntry g_table[kSpriteClassCount + 1] = {
    {"node", "CBaseSprite", &CBaseSprite::Create},
    {"animate", "CSpriteAnimate", &CSpriteAnimate::Create},
    {"animate-frame", "CSpriteAnimateFrame", &CSpriteAnimateFrame::Create},
    {"button", "CSpriteButton", &CSpriteButton::Create},
    {"calendar", "CSpriteCalendar", nullptr},
    {"chart1", "CSpriteChart1", nullptr},
    {"chart1b", "CSpriteChart1b", nullptr},
    {"checkbox", "CSpriteCheckbox", &CSpriteCheckbox::Create},
    {"clip", "CSpriteClip", nullptr},
    {"combobox", "CSpriteComboBox", nullptr},
    {"combobox-item", "CSpriteComboBoxItem", nullptr},
    {"coverflow", "CSpriteCoverflow", nullptr},
    {"coverflow-item", "CSpriteCoverflowItem", nullptr},
    {"datepicker", "CSpriteDataPicker", nullptr},
    {"edit", "CSpriteEditBox", nullptr},
    {"canvas", "CSpriteEfficientCanvas", &CSpriteEfficientCanvas::Create},
    {"gallery", "CSpriteGallery", nullptr},
    {"gallery-item", "CSpriteGalleryItem", nullptr},
    {"gatefold", "CSpriteGatefold", nullptr},
    {"gf-item", "CSpriteGatefoldItem", nullptr},
    {"gauss", "CSpriteGaussian", nullptr},
    {"globe", "CSpriteGlobe", nullptr},
    {"globe-item", "CSpriteGlobeItem", nullptr},
    {"group", "CSpriteGroup", &CSpriteGroup::Create},
    {"image", "CSpriteImage", &CSpriteImage::Create},
    {"imageboard", "CSpriteImageBoard", &CSpriteImageBoard::Create},
    {"image-editor", "CSpriteImageEditor", &CSpriteImageEditor::Create},
    {"label", "CSpriteLabel", &CSpriteLabel::Create},
    {"list", "CSpriteList", nullptr},
    {"list-item", "CSpriteListItem", nullptr},
    {"listview", "CSpriteListView", nullptr},
    {"lyric", "CSpriteLyric", nullptr},
    {"mazelock", "CSpriteMazeLock", nullptr},
    {"panorama", "CSpritePanorama", nullptr},
    {"panoramaitem", "CSpritePanoramaItem", nullptr},
    {"radio", "CSpriteRadio", &CSpriteRadio::Create},
    {"scratcher", "CSpriteScratcher", &CSpriteScratcher::Create},
    {"scrollbar", "CSpriteScrollBar", nullptr},
    {"scrolltext", "CSpriteScrollText", nullptr},
    {"shadow", "CSpriteShadow", nullptr},
    {"battery-signal", "CSpriteSignalAndBattery", nullptr},
    {"sub-item", "CSpriteSubItem", nullptr},
    {"surface", "CSpriteSurface", nullptr},
    {"textarea", "CSpriteTextArea", nullptr},
    {"textedit", "CSpriteTextEdit", nullptr},
    {"tree", "CSpriteTree", nullptr},
    {"treeitem", "CSpriteTreeItem", nullptr},
    {"wall", "CSpriteWall", nullptr},
    {"window", "CSpriteWindow", nullptr},
    {"coverflowv", "CSpriteCoverflowV", nullptr},
    {"coverflowv-item", "CSpriteCoverflowVItem", nullptr},
    {nullptr, nullptr, nullptr},
};

// Tag text -> row.
CHashTable* g_lookup = nullptr;

void FillStandIns() {
    static bool filled = false;
    if (filled) return;
    filled = true;
    for (int i = 0; i < kSpriteClassCount; ++i) {
        if (!g_table[i].factory)
            g_table[i].factory = SpritePlaceholder_Factory(g_table[i].className);
    }
}

// Null before BuildSpriteClassTables, after FreeSpriteClassTables, or for a null tag; the hash
// table stores row addresses, which are cast back here.
const SpriteClassTableEntry* Lookup(const char* tag) {
    if (!g_lookup || !tag) return nullptr;
    return static_cast<const SpriteClassTableEntry*>(g_lookup->Lookup(tag));
}

// One tag function and one factory per row, so the page loader can keep
// them; the factory reads the row each time, so a later replacement holds.
template <int N>
const char* RowTag() {
    return g_table[N].tag;
}

template <int N>
CBaseSprite* RowFactory(CEngineState* engine) {
    // A row left without a factory answers null instead of calling through a null pointer.
    SpriteFactory factory = g_table[N].factory;
    return factory ? factory(engine) : nullptr;
}

// The fold calls registerClass once per index in ascending order and ignores its answers, so the
// result is always 1.
template <int... N>
int RegisterRows(SpriteClassRegistrar registerClass, std::integer_sequence<int, N...>) {
    // Rows 1 to 50; "node" is left to the loader's fallback.
    ((void)registerClass(&RowTag<N + 1>, &RowFactory<N + 1>), ...);
    return 1;
}

}  // namespace

const SpriteClassTableEntry* SpriteClassTable_At(int index) {
    if (index < 0 || index >= kSpriteClassCount) return nullptr;
    FillStandIns();
    return &g_table[index];
}

int RegisterSpriteClasses(SpriteClassRegistrar registerClass) {
    FillStandIns();
    if (!registerClass) return 1;
    return RegisterRows(registerClass, std::make_integer_sequence<int, kSpriteClassCount - 1>());
}

// A second call keeps the existing lookup; each row's tag maps to that row's address.
int BuildSpriteClassTables() {
    FillStandIns();
    if (g_lookup) return 1;
    g_lookup = CHashTable::Create(CHashTable::kKeyText, nullptr);
    if (!g_lookup) return 0;
    for (int i = 0; i < kSpriteClassCount; ++i) g_lookup->SetAt(g_table[i].tag, &g_table[i]);
    return 1;
}

// Deleting a null lookup does nothing, and because the pointer is null again, a later build makes
// a fresh lookup.
int FreeSpriteClassTables() {
    delete g_lookup;
    g_lookup = nullptr;
    return 1;
}

// Each call makes a new element through the row's current factory.
CBaseSprite* CreateSpriteByTag(const char* tag, CEngineState* engine) {
    const SpriteClassTableEntry* entry = Lookup(tag);
    return entry && entry->factory ? entry->factory(engine) : nullptr;
}

// Compares by the row's class name through the element's own kind test, so the tag of a base class
// answers 1 for elements whose class chain carries that class name.
int IsKindOfByTag(CBaseSprite* element, const char* tag) {
    const SpriteClassTableEntry* entry = Lookup(tag);
    if (!element || !entry) return 0;
    return element->IsKindOf(entry->className);
}

const char* GetClassNameByTag(const char* tag) {
    const SpriteClassTableEntry* entry = Lookup(tag);
    return entry ? entry->className : nullptr;
}

int SetSpriteClassFactory(const char* className, SpriteFactory factory) {
    if (!className || !factory) return 0;
    FillStandIns();
    for (int i = 0; i < kSpriteClassCount; ++i) {
        if (Str_Cmp(g_table[i].className, className) == 0) {
            g_table[i].factory = factory;
            return 1;
        }
    }
    return 0;
}
