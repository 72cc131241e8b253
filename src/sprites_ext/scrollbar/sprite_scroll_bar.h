#pragma once
// CSpriteScrollBar (tag "scrollbar"): a stand-alone scroll indicator that
// scripts drive. It places one descendant, the thumb (named by "bar"),
// along its track from three numbers, the position, the size of the whole
// and the size of the visible part ("splider"), and reports a tap before
// the thumb as page-up and one at or after it as page-down. It scrolls
// nothing itself and has nothing to do with the built-in bar of the
// scrolling elements.
//
// The thumb is a descendant the bar does not own: it is checked against the
// live-element set before every use. Main thread only.
#include <cstdint>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

enum : int {
    kScrollBarHandlerOnPageUp = kSpriteBaseHandlerCount,  // 33
    kScrollBarHandlerOnPageDown,                          // 34
    kScrollBarHandlerCount,                               // 35
};

class CSpriteScrollBar : public CBaseSprite {
    SPRITE_CLASS(CSpriteScrollBar)
public:
    // Flags visible, active and enable; vertical; no thumb.
    explicit CSpriteScrollBar(CEngineState* engine);
    // Orientation and the three numbers; the copy looks its thumb up after
    // its own build, by the name of the source's thumb (or the name the
    // source still keeps).
    CSpriteScrollBar(const CSpriteScrollBar& source);
    CSpriteScrollBar& operator=(const CSpriteScrollBar&) = delete;
    ~CSpriteScrollBar() override;

    // ---- Added virtual operations (slots 58 and 59) ----
    // The handler's answer, 0 without one.
    virtual int FirePageUp();
    virtual int FirePageDown();

    // ---- Overrides of the element base ----
    // The children first; then a release before the thumb pages up, any
    // other pages down. 0 without a thumb.
    int OnMouseUp(int64_t x, int64_t y) override;
    // Finds the thumb by its name in the whole subtree, then Adjust.
    int BuildChildrenFinished() override;
    int GetHandlerCount() override;

    // ---- Operations for scripts ----
    // Shows and places the thumb when 0 < page size < max size (and pos is
    // not negative), else hides and disables it. 0 without a thumb, else 1.
    int Adjust();
    int64_t GetPos() const { return m_pos; }
    int64_t GetMaxSize() const { return m_maxSize; }
    int64_t GetSplider() const { return m_pageSize; }
    // The thumb while it is still a live descendant, else null.
    CBaseSprite* Thumb() const;

    // ---- Attributes ----
    int SetProperty_Bar(const char* text, int apply);
    int SetProperty_Style(const char* text, int apply);
    int SetProperty_Pos(int64_t value, int apply);
    int SetProperty_MaxSize(int64_t value, int apply);
    int SetProperty_Splider(int64_t value, int apply);
    int SetProperty_OnPageUp(const char* text, int apply);
    int SetProperty_OnPageDown(const char* text, int apply);

    bool IsVertical() const { return m_orientation != 0; }

    // ---- Fields, in record order ----
    CBaseSprite* m_thumb = nullptr;  // not owned
    int32_t m_orientation = 1;       // 1 vertical, 0 horizontal
    char* m_thumbName = nullptr;     // owned until the thumb is looked up
    int64_t m_pos = 0;
    int64_t m_maxSize = 0;
    int64_t m_pageSize = 0;
};
