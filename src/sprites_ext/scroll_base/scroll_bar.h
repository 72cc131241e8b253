#pragma once
// CScrollBar: the common base of the elements whose content is larger than
// their own rectangle and moves inside it (the list view, the text area and
// the edit box built on it, the lyric element). It holds the content offset
// and the scroll range and owns an optional scroll bar drawn from two
// pictures, a body (the track) and a slider, each stretched along the axis
// by three-slice tiling.
//
// The base scrolls nothing itself: subclasses move the offset, keep the
// content length up to date, call UpdateSlider whenever the length, an
// offset set from outside or the element's size changes, and call DrawBar
// from their OnDraw after their content with the origin back at their own
// top-left corner, so the bar stays put while the content moves. The fields
// below are theirs to read and write directly.
//
// The scroll axis is vertical unless the element flag kScrollHorizontal is
// set (subclasses set it from their own direction attribute). "bar" is not a
// registered tag: no markup makes a plain CScrollBar. Main thread only.
#include <cstdint>

#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CPixmap;

// Element flag: the content scrolls along x.
constexpr uint32_t kScrollHorizontal = 0x10000;

// Scroll modes of the bar.
enum : int32_t {
    kScrollModeHidden = 0,
    kScrollModeShown = 1,
    kScrollModeAutoHidden = 2,  // automatic, currently hidden
    kScrollModeAutoShown = 3,   // automatic, currently shown
};

// The two bar pictures.
enum : int { kBarBody = 0, kBarSlider = 1 };

// Where one bar picture goes along the axis and how it is sliced.
struct ScrollBarGeometry {
    int64_t position = 0;  // along the axis, element coordinates
    int64_t length = 0;    // covered along the axis
    int64_t head = 0;      // source length of the head slice
    int64_t middle = 0;    // source length of the repeated middle slice
};

// One slice of a bar picture placed along the axis: source [from, from +
// length) drawn at the given offset from the picture's position.
struct ScrollBarSlice {
    int64_t at;
    int64_t from;
    int64_t length;
};

class CScrollBar : public CBaseSprite {
    SPRITE_CLASS(CScrollBar)
public:
    // Offsets 0, length 0, alpha 255, hidden, no pictures.
    explicit CScrollBar(CEngineState* engine);
    // The copy the subclasses' Clone starts from: the content offsets, both
    // paths and both geometries; no picture objects yet (made and loaded on
    // first use), content length 0, alpha 255, hidden, track 0.
    CScrollBar(const CScrollBar& source);
    CScrollBar& operator=(const CScrollBar&) = delete;
    // Frees both paths and both picture objects.
    ~CScrollBar() override;

    // ---- Operations for subclasses ----
    // Recomputes the track length and the slider's position and length
    // (and the body's, when its picture is loaded); nothing while the slider
    // picture has no pixels.
    void UpdateSlider();
    // Loads a slider picture that is not loaded yet (then UpdateSlider);
    // whether there is a track to show and the mode is not hidden.
    int IsBarShown();
    // Draws the body, then the slider, at the far edge across the axis.
    void DrawBar(CCanvas* canvas);
    // Sets picture index (kBarBody or kBarSlider) from "path[,head,middle]".
    // An unresolved path keeps the old picture; 1.
    int SetBarImage(int index, const char* value, int apply);

    bool IsHorizontal() const { return (m_flags & kScrollHorizontal) != 0; }
    // The element's size and the content offset along the axis.
    int64_t AxisExtent() const { return IsHorizontal() ? m_rect.w : m_rect.h; }
    int64_t AxisOffset() const { return IsHorizontal() ? m_contentX : m_contentY; }
    void SetAxisOffset(int64_t offset) {
        if (IsHorizontal())
            m_contentX = offset;
        else
            m_contentY = offset;
    }
    // The slider's natural size along the axis and across it, 0 while its
    // picture has no pixels.
    int64_t SliderNaturalAlong() const;
    int64_t SliderNaturalAcross() const;

    // The slices of a picture sizeAlong long, sliced by head and middle and
    // stretched over length: the head, the middle pieces and the tail, in
    // drawing order, limited to those meeting [visibleFrom, visibleTo) (both
    // relative to the picture's position). At most capacity written; the
    // count needed is answered.
    static int64_t Slice(int64_t sizeAlong, int64_t head, int64_t middle, int64_t length,
                         int64_t visibleFrom, int64_t visibleTo, ScrollBarSlice* out,
                         int64_t capacity);

    // ---- Attributes ----
    int SetProperty_Scroll(const char* text, int apply);
    int SetProperty_ScrollBarBody(const char* text, int apply);
    int SetProperty_ScrollBarSlider(const char* text, int apply);

    // ---- Fields, in record order ----
    int64_t m_contentX = 0;  // content origin relative to the element's
    int64_t m_contentY = 0;
    int64_t m_contentLength = 0;  // scroll range along the axis (0: content fits)
    int64_t m_barAlpha = 255;
    int32_t m_scrollMode = kScrollModeHidden;
    int64_t m_trackLength = 0;     // distance the slider can travel
    WChar* m_barPaths[2] = {};     // owned
    CPixmap* m_barImages[2] = {};  // owned, not pooled
    ScrollBarGeometry m_barGeometry[2];

private:
    // Loads the picture from its stored path when it has no pixels yet;
    // whether it has pixels now.
    bool EnsureBarImage(int index);
    void DrawBarImage(CCanvas* canvas, int index);
};
