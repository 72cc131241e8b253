// fuzz-layer: sprites_ext
// Attribute texts as pages and style sheets hand them to elements: the first
// byte picks a row of the element base's attribute table (or, past the end,
// uses the text up to the first ':' as the name), the second byte the scale
// settings, and the rest is the value. Every conversion must stay inside the
// text, and the element must stay whole enough to read back and destroy.
//
// The list elements take the same attribute too: a list view with items and
// sub-items, and a scroll bar element with its thumb, drawn on a small
// software canvas. A value that begins with "@" names their bar picture (a
// memory file): "@,4,2" is the picture with a head of 4 and a middle of 2.
//
// A first byte of 0x80 to 0xBF builds one of the image tools instead (image
// board, image editor, scratch card, free-hand canvas; bits 0-1) with the
// text as one of its own attributes (bits 2-5: a row of its table: paths,
// "filter", sizes, radii, colours), then draws it on a small software
// canvas, strokes it with the pointer and, for the editor, clips, zooms and
// turns. "file://" paths map to a small inline picture.
//
// Otherwise the same value then goes to a carousel (the second byte picks
// which, the first which of its attributes and its items' attributes), which
// is built with three items, drawn, dragged and ticked.
//
// The same attribute also goes to a grid list, a combo box and a tree with
// their items (the rows' state references take it too, so a value such as
// "color:#FF0000;rect:0,0,9,9" is applied as a list of settings), which are
// laid out, dragged, opened, chosen from, drawn, copied and deleted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/codec/png_codec.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/pixmap/pixmap.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/base/mem.h"
#include "platform/containers/array.h"
#include "platform/files/mem_file.h"
#include "platform/text/base64.h"
#include "platform/text/str.h"
#include "sprites/base/base_sprite.h"
#include "sprites/canvas/sprite_efficient_canvas.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites/image_editor/sprite_image_editor.h"
#include "sprites/imageboard/sprite_image_board.h"
#include "sprites/scratcher/sprite_scratcher.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/combobox/sprite_combobox.h"
#include "sprites_ext/combobox/sprite_combobox_item.h"
#include "sprites_ext/coverflow/sprite_coverflow.h"
#include "sprites_ext/coverflow/sprite_coverflow_item.h"
#include "sprites_ext/gallery/sprite_gallery.h"
#include "sprites_ext/gallery/sprite_gallery_item.h"
#include "sprites_ext/gatefold/sprite_gatefold.h"
#include "sprites_ext/gatefold/sprite_gatefold_item.h"
#include "sprites_ext/globe/sprite_globe.h"
#include "sprites_ext/globe/sprite_globe_item.h"
#include "sprites_ext/grid_list/sprite_list.h"
#include "sprites_ext/list_item/sprite_list_item.h"
#include "sprites_ext/list_item/sprite_sub_item.h"
#include "sprites_ext/listview/sprite_list_view.h"
#include "sprites_ext/scrollbar/sprite_scroll_bar.h"
#include "sprites_ext/tree/sprite_tree.h"
#include "sprites_ext/tree/sprite_tree_item.h"
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v.h"
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v_item.h"

namespace {

// A 3 x 12 picture published as a memory file; its name in UTF-8.
std::string BarPicture() {
    Bitmap* b = Bitmap_CreateWithDepth(3, 12, 32);
    Bitmap_Fill(b, 0xFF8090A0, kBitmapFillColor | kBitmapFillAlpha);
    uint8_t* png = nullptr;
    int64_t size = 0;
    Png_EncodeMemory(b, &png, &size);
    Bitmap_Destroy(b);
    const WChar* name = png ? MemFile_Publish(png, size, 0) : nullptr;
    if (!name) {
        Mem_Free(png);
        return "";
    }
    char* utf8 = WStr_ToUtf8Dup(name);
    std::string out = utf8 ? utf8 : "";
    Mem_Free(utf8);
    return out;
}

// The list elements with the attribute, through a layout, motion, ticks,
// input, a paint and a copy.
void ExerciseLists(CEngineState* state, CCanvas* canvas, const std::string& name,
                   const std::string& value, int apply) {
    CBaseSprite* page = CBaseSprite::Create(state);
    page->SetRect(0, 0, 64, 48);
    auto* list = static_cast<CSpriteListView*>(page->AddChild(CSpriteListView::Create(state)));
    list->SetRect(0, 0, 48, 40);
    static const std::string picture = BarPicture();
    list->SetProperty("scrollbar_body", (picture + ",1,2").c_str(), 0);
    list->SetProperty("scrollbar_slider", (picture + ",2,3").c_str(), 0);
    list->SetProperty("scroll", "show", 0);
    CSpriteListItem* item = nullptr;
    for (int i = 0; i < 3; ++i) {
        item = static_cast<CSpriteListItem*>(list->AddChild(CSpriteListItem::Create(state)));
        item->SetRect(0, 0, 48, 18);
        item->AddChild(CBaseSprite::Create(state))->SetRect(2, 2, 20, 10);
        item->AddChild(CSpriteSubItem::Create(state))->SetRect(0, 0, 48, 12);
        item->BuildChildrenFinished();
    }
    list->AddChild(CBaseSprite::Create(state))->SetNameKey("fg");
    list->BuildChildrenFinished();
    auto* bar = static_cast<CSpriteScrollBar*>(page->AddChild(CSpriteScrollBar::Create(state)));
    bar->SetRect(50, 0, 8, 40);
    bar->AddChild(CBaseSprite::Create(state))->SetNameKey("thumb");
    bar->SetProperty("bar", "thumb", 0);

    list->SetProperty(name.c_str(), value.c_str(), apply);
    item->SetProperty(name.c_str(), value.c_str(), apply);
    bar->SetProperty(name.c_str(), value.c_str(), apply);
    bar->BuildChildrenFinished();
    bar->Adjust();
    list->Layout(0, nullptr);
    list->ExpandItem(item, 1);
    list->MoveList(0, -13, kListMoveInvalidate, 0, nullptr, 0);
    const int64_t slider[2] = {4, 9};
    list->MoveList(0, 0, kListMoveRedraw, 1, slider, 0);
    for (uint32_t t = 1; t < 6; ++t) page->OnTick(t * 400);
    page->OnMouseDown(10, 10);
    page->OnMouseMove(10, 30);
    page->OnMouseUp(10, 30);
    page->OnMouseUp(54, 30);
    Device_SetOffset(canvas->GetDevice(), 0, 0);
    canvas->ResetClip();
    CBaseSprite::DrawThroughProtocol(list, canvas);
    CBaseSprite::DrawThroughProtocol(bar, canvas);
    list->SetContentPos(0, -20);
    CBaseSprite::DrawThroughProtocol(list, canvas);
    int64_t first = 0, last = 0;
    list->GetEyeableItem(&first, &last);
    SpritePropertyValue expand = item->GetProperty("expand", 0);
    (void)expand;
    delete CBaseSprite::CloneTree(list, nullptr);
    delete bar->Clone();
    delete page;
}

}  // namespace

namespace {

// "data:image/png;base64," and a 6 x 5 picture.
const std::string& InlinePicture() {
    static const std::string picture = [] {
        Bitmap* b = Bitmap_CreateWithDepth(6, 5, 32);
        Bitmap_Fill(b, 0xFF4080C0, kBitmapFillColor | kBitmapFillAlpha);
        uint8_t* png = nullptr;
        int64_t size = 0;
        Png_EncodeMemory(b, &png, &size);
        Bitmap_Destroy(b);
        char* text = Base64_Encode(png, size);
        std::string out = std::string("data:image/png;base64,") + (text ? text : "");
        Mem_Free(text);
        Mem_Free(png);
        return out;
    }();
    return picture;
}

// Every "file://" path is the inline picture.
int MapToPicture(const WChar* path, WChar* out, int64_t capacity) {
    if (WStr_NICmp(path, u"file://", 7) != 0) return 0;
    const std::string& picture = InlinePicture();
    if (static_cast<int64_t>(picture.size()) >= capacity) return 0;
    for (size_t i = 0; i <= picture.size(); ++i)
        out[i] = i < picture.size() ? static_cast<WChar>(picture[i]) : 0;
    return 1;
}

const SpritePropertyEntry* const kToolTables[] = {
    CSpriteImageBoard::kPropertyTable,
    CSpriteImageEditor::kPropertyTable,
    CSpriteScratcher::kPropertyTable,
    CSpriteEfficientCanvas::kPropertyTable,
};

void RunImageTool(CEngineState* state, uint8_t selector, uint8_t flags, const std::string& value) {
    static CCanvas* canvas = [state] {
        auto* c = new CCanvas(state);
        c->Create(32, 24, kDeviceModeSoftware);
        return c;
    }();
    if (!state->m_pixmapPool) state->m_pixmapPool = new CPixmapPool(state);
    state->m_screenRect = CanvasRect{0, 0, 32, 24};
    Pixmap_SetPathMapper(MapToPicture);
    const int tool = selector & 3;
    const SpritePropertyEntry* table = kToolTables[tool];
    int rows = 0;
    while (table[rows].name) ++rows;
    const char* name = table[((selector >> 2) & 0xF) % rows].name;
    const int apply = (flags & 2) ? 1 : 0;
    Sprite_SetScale(1.0f + static_cast<float>(flags >> 2) / 16.0f);

    CBaseSprite* page = CBaseSprite::Create(state);
    page->SetRect(0, 0, 32, 24);
    CBaseSprite* element = nullptr;
    switch (tool) {
        case 0: {
            element = page->AddChild(CSpriteImageBoard::Create(state));
            for (int i = 0; table[i].name; ++i) element->SetProperty(table[i].name, "file://p", 0);
            break;
        }
        case 1:
            element = page->AddChild(CSpriteImageEditor::Create(state));
            element->SetProperty("src", InlinePicture().c_str(), 0);
            break;
        case 2:
            element = page->AddChild(CSpriteScratcher::Create(state));
            element->SetProperty("color", "#808080", 0);
            element->SetProperty("strip-radius", "5", 0);
            element->SetProperty("src", InlinePicture().c_str(), 0);
            break;
        default:
            element = page->AddChild(CSpriteEfficientCanvas::Create(state));
            element->SetProperty("brush-diameter", "6", 0);
            break;
    }
    element->SetRect(4, 3, 20, 16);
    element->SetProperty(name, value.c_str(), apply);
    element->PropertySettingFinished();
    page->OnDraw(canvas);

    auto* editor = tool == 1 ? static_cast<CSpriteImageEditor*>(element) : nullptr;
    if (editor) editor->StartClip();
    page->OnMouseDown(14, 11);
    page->OnMouseMove(2, 2);
    page->OnTick(1000);
    page->OnMouseMove(30, 22);
    page->OnMouseUp(30, 22);
    if (editor) {
        editor->Zoom(2.0);
        editor->Rotate(90);
        page->OnDraw(canvas);
        editor->EndClip();
        editor->Zoom(0.5);
    }
    page->OnDraw(canvas);
    delete element->Clone();
    delete page;
    state->m_pixmapPool->Clear();
    Pixmap_SetPathMapper(nullptr);
    Sprite_ResetScale();
}

}  // namespace

namespace {

// The carousels with their item classes.
struct Carousel {
    SpriteFactory make;
    SpriteFactory item;
};
const Carousel kCarousels[] = {
    {&CSpriteCoverflow::Create, &CSpriteCoverflowItem::Create},
    {&CSpriteCoverflowV::Create, &CSpriteCoverflowVItem::Create},
    {&CSpriteGallery::Create, &CSpriteGalleryItem::Create},
    {&CSpriteGatefold::Create, &CSpriteGatefoldItem::Create},
    {&CSpriteGlobe::Create, &CSpriteGlobeItem::Create},
};
// Sizes, angles, modes and styles of the carousels, and their items' own.
const char* const kCarouselTags[] = {
    "normal-size",   "focus-size",  "middle-size", "rotate",      "focus-indent",
    "normal-indent", "scaling",     "limit",       "single-step", "mid-ear",
    "ext-ear",       "spacing",     "moon",        "style",       "mode",
    "sort",          "final-scale", "mark-color",  "foreground",  "text-color",
};
const char* const kItemTags[] = {"src",        "dftsrc", "text", "normal",           "middle",
                                 "focus",      "name",   "rect", "normal-font-size", "normal-color",
                                 "final-color"};

void RunCarousel(CEngineState* state, uint8_t which, uint8_t tag, const std::string& value) {
    static CCanvas* canvas = [state] {
        auto* c = new CCanvas(state);
        c->Create(64, 48, kDeviceModeSoftware);
        return c;
    }();
    const Carousel& kind = kCarousels[which % (sizeof(kCarousels) / sizeof(kCarousels[0]))];
    const char* name = kCarouselTags[tag % (sizeof(kCarouselTags) / sizeof(kCarouselTags[0]))];
    CBaseSprite* parent = CBaseSprite::Create(state);
    parent->SetRect(0, 0, 320, 480);
    CBaseSprite* carousel = parent->AddChild(kind.make(state));
    carousel->SetProperty("rect", "0,0,60,40", 0);
    carousel->SetProperty("focus-size", "20,24", 0);
    carousel->SetProperty("normal-size", "12,16", 0);
    carousel->SetProperty(name, value.c_str(), 0);
    carousel->PropertySettingFinished();
    for (int i = 0; i < 3; ++i) {
        CBaseSprite* item = carousel->AddChild(kind.item(state));
        const size_t rows = sizeof(kItemTags) / sizeof(kItemTags[0]);
        item->SetProperty("text", "ab", 0);
        item->SetProperty(kItemTags[(tag + i) % rows], value.c_str(), 0);
        item->PropertySettingFinished();
        item->BuildChildrenFinished();
    }
    carousel->BuildChildrenFinished();
    carousel->SetProperty(name, value.c_str(), 1);
    CBaseSprite::DrawThroughProtocol(carousel, canvas);
    // A drag across, a tick, a key, and the row drawn moved.
    carousel->OnMouseDown(30, 20);
    carousel->OnMouseMove(45, 25);
    carousel->OnMouseMove(5, 35);
    CBaseSprite::DrawThroughProtocol(carousel, canvas);
    carousel->OnMouseUp(5, 35);
    carousel->OnTick(2000);
    carousel->OnTick(2400);
    carousel->OnKeyUp(8);
    carousel->OnKeyUp(10);
    CBaseSprite::DrawThroughProtocol(carousel, canvas);
    delete parent;
}

}  // namespace

namespace {

// The grid list, the combo box and the tree with the attribute on the
// element and on its items.
void ExerciseGridComboTree(CEngineState* state, CCanvas* canvas, const std::string& name,
                           const std::string& value, int apply) {
    CBaseSprite* page = CBaseSprite::Create(state);
    page->SetRect(0, 0, 64, 48);

    auto* grid = static_cast<CSpriteList*>(page->AddChild(CSpriteList::Create(state)));
    grid->SetRect(2, 2, 60, 40);
    grid->SetProperty("col", "3", 0);
    grid->SetProperty("line", "2", 0);
    grid->SetProperty("drop-trigger", "100", 0);
    grid->SetProperty(name.c_str(), value.c_str(), 0);
    for (int i = 0; i < 7; ++i) {
        CBaseSprite* item = grid->AddChild(CSpriteListItem::Create(state));
        item->SetRect(0, 0, 14 + i, 12);
        item->SetProperty("drag", i == 3 ? "false" : "true", 0);
        item->SetProperty(name.c_str(), value.c_str(), 0);
        item->BuildChildrenFinished();
    }
    grid->BuildChildrenFinished();
    grid->SetProperty(name.c_str(), value.c_str(), apply);
    grid->Layout(0, nullptr);
    grid->OnKeyUp(8);
    grid->OnKeyUp(10);
    page->OnMouseDown(10, 10);
    page->OnTick(1000);
    page->OnTick(1700);
    page->OnMouseMove(30, 28);
    page->OnTick(1800);
    page->OnTick(1950);
    CBaseSprite::DrawThroughProtocol(grid, canvas);
    page->DrawPopupOf(canvas);
    page->OnMouseUp(30, 28);
    page->OnTick(2100);
    CBaseSprite::DrawThroughProtocol(grid, canvas);
    page->DrawPopupOf(canvas);
    page->OnTick(2500);
    delete CBaseSprite::CloneTree(grid, nullptr);

    auto* combo = static_cast<CSpriteComboBox*>(page->AddChild(CSpriteComboBox::Create(state)));
    combo->SetProperty("rect", "4,4,40,10", 0);
    combo->SetProperty("dragdown-rc", "0,0,40,30", 0);
    combo->SetProperty(name.c_str(), value.c_str(), 0);
    for (int i = 0; i < 4; ++i) {
        CBaseSprite* row = combo->AddChild(CSpriteComboBoxItem::Create(state));
        row->SetRect(0, 0, 40, 10);
        row->SetProperty("text", "ab", 0);
        row->SetProperty(i == 0 ? "normal" : i == 1 ? "sel" : "disp", value.c_str(), 0);
        row->SetProperty(name.c_str(), value.c_str(), 0);
        row->AddChild(CBaseSprite::Create(state))->SetNameKey(value.c_str());
        row->BuildChildrenFinished();
    }
    combo->BuildChildrenFinished();
    combo->SetProperty(name.c_str(), value.c_str(), apply);
    page->OnMouseDown(8, 8);
    page->OnMouseUp(8, 8);
    page->OnMouseDown(8, 26);
    page->OnMouseMove(8, 20);
    page->OnMouseUp(8, 20);
    CBaseSprite::DrawThroughProtocol(combo, canvas);
    page->DrawPopupOf(canvas);
    page->OnMouseDown(8, 30);
    page->OnMouseUp(8, 30);
    page->OnMouseDown(60, 46);
    page->OnMouseUp(60, 46);
    combo->UpdateListRect();
    delete CBaseSprite::CloneTree(combo, nullptr);

    auto* tree = static_cast<CSpriteTree*>(page->AddChild(CSpriteTree::Create(state)));
    tree->SetRect(0, 0, 50, 40);
    tree->SetProperty("offset", "6,4", 0);
    tree->SetProperty("leading-width", "2", 0);
    tree->SetProperty(name.c_str(), value.c_str(), 0);
    CBaseSprite* parent = tree;
    for (int depth = 0; depth < 3; ++depth) {
        CBaseSprite* first = nullptr;
        for (int i = 0; i < 2; ++i) {
            CBaseSprite* item = parent->AddChild(CSpriteTreeItem::Create(state));
            item->SetRect(0, 0, 16, 8);
            item->SetProperty("expand", "true", 0);
            item->SetProperty("autoselect", "true", 0);
            item->SetProperty(i == 0 ? "sel" : "open", value.c_str(), 0);
            item->SetProperty(name.c_str(), value.c_str(), 0);
            item->AddChild(CBaseSprite::Create(state))->SetNameKey(value.c_str());
            item->BuildChildrenFinished();
            if (!first) first = item;
        }
        parent = first;
    }
    tree->BuildChildrenFinished();
    tree->SetProperty(name.c_str(), value.c_str(), apply);
    for (const char* direction : {"horizontal", "vertical", "normal"}) {
        tree->SetProperty("direction", direction, 1);
        tree->Layout(0, nullptr);
        CBaseSprite::DrawThroughProtocol(tree, canvas);
    }
    page->OnMouseDown(5, 5);
    page->OnMouseMove(30, 30);
    page->OnMouseMove(-20, -20);
    page->OnMouseUp(-20, -20);
    page->OnMouseDown(4, 4);
    page->OnMouseUp(4, 4);
    CPtrArray selected(128);
    tree->GetSelectedItems(&selected);
    tree->GetSelectedItem();
    delete CBaseSprite::CloneTree(tree, nullptr);
    delete page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static CEngineState state;
    if ((data[0] & 0xC0) == 0x80) {
        RunImageTool(&state, data[0], data[1],
                     std::string(reinterpret_cast<const char*>(data + 2), size - 2));
        return 0;
    }
    int rows = 0;
    while (CBaseSprite::kPropertyTable[rows].name) ++rows;
    std::string value(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string name;
    if (data[0] < rows) {
        name = CBaseSprite::kPropertyTable[data[0]].name;
    } else {
        const size_t colon = value.find(':');
        name = value.substr(0, colon);
        value = colon == std::string::npos ? "" : value.substr(colon + 1);
    }
    Sprite_SetPageScaling(data[1] & 1);
    Sprite_SetScale(1.0f + static_cast<float>(data[1] >> 1) / 32.0f);

    CBaseSprite* parent = CBaseSprite::Create(&state);
    parent->SetRect(0, 0, 320, 480);
    CBaseSprite* e = parent->AddChild(CBaseSprite::Create(&state));
    // Children for the container layouts and boxes to work on.
    e->AddChild(CBaseSprite::Create(&state))->SetRect(0, 0, 40, 30);
    e->AddChild(CBaseSprite::Create(&state))->SetRect(5, 5, 200, 0);
    e->SetProperty(name.c_str(), value.c_str(), data[1] & 2);
    e->SetProperty("css", value.c_str(), 0);
    e->m_firstChild->SetProperty("box", value.c_str(), 0);
    parent->OnScaleChanged(1);
    e->SetVisible(!(e->m_flags & kSpriteFlagVisible), 1);
    e->OnTick(1000);
    SpritePropertyValue rect = e->GetProperty("rect", 0);
    Mem_Free(rect.Utf8());
    SpritePropertyValue own = e->GetProperty("name", 0);
    Mem_Free(own.Utf8());
    CBaseSprite* copy = e->Clone();
    delete copy;
    delete parent;

    static CCanvas* canvas = [] {
        auto* c = new CCanvas(&state);
        c->Create(64, 48, kDeviceModeSoftware);
        return c;
    }();
    state.m_screenRect = CanvasRect{0, 0, 300, 480};
    if (!value.empty() && value[0] == '@') {
        static const std::string picture = BarPicture();
        value = picture + value.substr(1);
    }
    ExerciseLists(&state, canvas, name, value, data[1] & 2);
    RunCarousel(&state, data[1], data[0], value);
    ExerciseGridComboTree(&state, canvas, name, value, data[1] & 2);
    Sprite_ResetScale();
    return 0;
}
