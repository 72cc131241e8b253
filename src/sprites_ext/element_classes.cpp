
/*
 * Fills the element class table with the factories of the composite and special element classes,
 * keyed by class name. kClasses pairs each class-name string with that class's static Create
 * function. ElementClasses_Register walks the rows in order and passes each pair to
 * SetSpriteClassFactory. The table is a constant file-local array, so registering changes no state
 * in this file, and the function returns 1 whatever the calls do. To add a class, include its
 * header and add one row here.
 */
#include "sprites/classes/sprite_class_table.h"
#include "sprites_ext/bar_line_chart/sprite_chart1.h"
#include "sprites_ext/blur/sprite_gaussian.h"
#include "sprites_ext/calendar/sprite_calendar.h"
#include "sprites_ext/combobox/sprite_combobox.h"
#include "sprites_ext/combobox/sprite_combobox_item.h"
#include "sprites_ext/coverflow/sprite_coverflow.h"
#include "sprites_ext/coverflow/sprite_coverflow_item.h"
#include "sprites_ext/datepicker/sprite_data_picker.h"
#include "sprites_ext/editbox/sprite_edit_box.h"
#include "sprites_ext/element_classes.h"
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
#include "sprites_ext/lyric/sprite_lyric.h"
#include "sprites_ext/panorama/sprite_panorama.h"
#include "sprites_ext/panorama_item/sprite_panorama_item.h"
#include "sprites_ext/pattern_lock/sprite_maze_lock.h"
#include "sprites_ext/scrollbar/sprite_scroll_bar.h"
#include "sprites_ext/scrolling_bar_chart/sprite_chart1b.h"
#include "sprites_ext/scrolltext/sprite_scroll_text.h"
#include "sprites_ext/sector_clip/sprite_clip.h"
#include "sprites_ext/shadow/sprite_shadow.h"
#include "sprites_ext/status_indicator/sprite_signal_and_battery.h"
#include "sprites_ext/textarea/sprite_text_area.h"
#include "sprites_ext/textedit/sprite_text_edit.h"
#include "sprites_ext/tree/sprite_tree.h"
#include "sprites_ext/tree/sprite_tree_item.h"
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v.h"
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v_item.h"
#include "sprites_ext/video_surface/sprite_surface.h"
#include "sprites_ext/wall/sprite_wall.h"
#include "sprites_ext/window/sprite_window.h"

namespace {

// A row of the registration table: the name key and the factory stored under it.
struct ElementClass {
    const char* className;
    SpriteFactory factory;
};

// Each name is the key passed to SetSpriteClassFactory, so it must match the class name exactly.
// The factory is the class's static Create, held as a SpriteFactory pointer.
const ElementClass kClasses[] = {
    {"CSpriteWall", &CSpriteWall::Create},
    {"CSpriteShadow", &CSpriteShadow::Create},
    {"CSpriteWindow", &CSpriteWindow::Create},
    {"CSpriteGaussian", &CSpriteGaussian::Create},
    {"CSpriteClip", &CSpriteClip::Create},
    {"CSpriteSignalAndBattery", &CSpriteSignalAndBattery::Create},
    {"CSpriteSurface", &CSpriteSurface::Create},
    {"CSpriteMazeLock", &CSpriteMazeLock::Create},
    {"CSpriteChart1", &CSpriteChart1::Create},
    {"CSpriteChart1b", &CSpriteChart1b::Create},
    {"CSpriteListItem", &CSpriteListItem::Create},
    {"CSpriteSubItem", &CSpriteSubItem::Create},
    {"CSpriteListView", &CSpriteListView::Create},
    {"CSpriteScrollBar", &CSpriteScrollBar::Create},
    {"CSpriteCoverflow", &CSpriteCoverflow::Create},
    {"CSpriteCoverflowItem", &CSpriteCoverflowItem::Create},
    {"CSpriteCoverflowV", &CSpriteCoverflowV::Create},
    {"CSpriteCoverflowVItem", &CSpriteCoverflowVItem::Create},
    {"CSpriteGallery", &CSpriteGallery::Create},
    {"CSpriteGalleryItem", &CSpriteGalleryItem::Create},
    {"CSpriteGatefold", &CSpriteGatefold::Create},
    {"CSpriteGatefoldItem", &CSpriteGatefoldItem::Create},
    {"CSpriteGlobe", &CSpriteGlobe::Create},
    {"CSpriteGlobeItem", &CSpriteGlobeItem::Create},
    {"CSpritePanorama", &CSpritePanorama::Create},
    {"CSpritePanoramaItem", &CSpritePanoramaItem::Create},
    {"CSpriteCalendar", &CSpriteCalendar::Create},
    {"CSpriteDataPicker", &CSpriteDataPicker::Create},
    {"CSpriteList", &CSpriteList::Create},
    {"CSpriteComboBox", &CSpriteComboBox::Create},
    {"CSpriteComboBoxItem", &CSpriteComboBoxItem::Create},
    {"CSpriteTree", &CSpriteTree::Create},
    {"CSpriteTreeItem", &CSpriteTreeItem::Create},
    {"CSpriteTextArea", &CSpriteTextArea::Create},
    {"CSpriteEditBox", &CSpriteEditBox::Create},
    {"CSpriteTextEdit", &CSpriteTextEdit::Create},
    {"CSpriteLyric", &CSpriteLyric::Create},
    {"CSpriteScrollText", &CSpriteScrollText::Create},
};

}  // namespace

// No result of SetSpriteClassFactory is checked: every row is handed over and the answer is always
// 1.
int ElementClasses_Register() {
    for (const ElementClass& c : kClasses) SetSpriteClassFactory(c.className, c.factory);
    return 1;
}
