#pragma once
// CSpriteGlobe (tag "globe"): text labels (CSpriteGlobeItem children) in one
// of three moving layouts chosen by "style":
// - "round": a tag cloud on a sphere filling 90 % of the smaller half-side;
//   a drag turns the sphere; items are drawn back to front, their colour
//   and font size blended from front to back values by depth.
// - "chute": a vertical stream; items enter at one edge as the stream
//   moves, slide along a curved track in random lanes and leave at the
//   other edge.
// - "cylinder": a vertical drum; the items are stacked in a loop, the one
//   on the middle line is current, and ruler marks scroll along both sides;
//   in GL mode the device bends the text over a half cylinder.
// A press on an item (round, chute) frames it in the mark colour and fires
// its events; after a drag the globe keeps turning with inertia; Play starts
// an endless automatic motion. The items stay tree children. Main thread
// only.
#include <cstdint>
#include <vector>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CSpriteGlobeItem;

enum : int { kGlobeRound = 0, kGlobeChute = 1, kGlobeCylinder = 2 };
enum : int { kGlobeStill = 0, kGlobeInertia = 1, kGlobeAutomatic = 2 };

class CSpriteGlobe : public CBaseSprite {
    SPRITE_CLASS(CSpriteGlobe)
public:
    // The points of a new sphere whose items are all new, in this order
    // (unit vectors; further items get random points).
    static constexpr int kSeedPoints = 20;
    // A release this long after the last move leaves the globe still.
    static constexpr uint32_t kStillMs = 70;

    struct Point {
        double x, y, z;
    };

    // Flags visible, active, enable and frame; round, still.
    explicit CSpriteGlobe(CEngineState* engine);
    // Style, final scale, mark colour and both offsets.
    CSpriteGlobe(const CSpriteGlobe& source);
    CSpriteGlobe& operator=(const CSpriteGlobe&) = delete;
    ~CSpriteGlobe() override = default;

    // ---- Overrides of the element base ----
    // The pressed item's frame (round, chute) or the bent text and the
    // ruler (cylinder), with the children.
    int OnDraw(CCanvas* canvas) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // Inertia or automatic motion; no base tick.
    void OnTick(uint32_t now) override;
    // The style's layout, then the focus events of a new current item.
    int Layout(int64_t message, _tagDISPPARAMS* params) override;
    // The base, then Layout.
    int BuildChildrenFinished() override;

    // ---- Motion (sprite_globe_motion.cpp) ----
    // Starts the automatic motion; a zero component keeps the stored one.
    void Play(double vx, double vy);
    // Round: 1. Chute and cylinder: whether the move was mostly vertical.
    int Move(double dx, double dy);
    void MoveRound(double dx, double dy);
    void MoveChute(double dx, double dy);
    void MoveCylinder(double dx, double dy);

    // ---- Layouts (sprite_globe_layout.cpp) ----
    void LayoutRound();
    void LayoutChute();
    void LayoutCylinder();

    // ---- Attributes ----
    int SetProperty_FinalScale(int64_t value, int apply);
    int SetProperty_Style(const char* text, int apply);
    int SetProperty_MarkColor(int64_t value, int apply);

    // The radius of the sphere (0 when the globe is too small for one).
    double Radius() const;
    // Whether element is still one of the children (compared by address,
    // never read).
    bool IsChild(const CBaseSprite* element) const;
    CSpriteGlobeItem* Current() const { return m_current; }

    // ---- Fields ----
    std::vector<Point> m_sortBuffer;
    int64_t m_pressX = 0, m_pressY = 0;
    int64_t m_lastX = 0, m_lastY = 0;
    double m_vx = 0, m_vy = 0;  // px/s
    uint32_t m_lastTime = 0;
    uint8_t m_moved = 0;
    uint8_t m_motion = kGlobeStill;
    CSpriteGlobeItem* m_current = nullptr;
    int32_t m_scrollOffset = 0;
    int32_t m_markOffset = 0;
    uint32_t m_markColor = 0;
    uint16_t m_finalScale = 0;  // percent, 0..100
    uint8_t m_style = kGlobeRound;

private:
    // The children that are globe items, in child order.
    std::vector<CSpriteGlobeItem*> Items() const;
    // The screen's touch slop (min(screen side) / 30).
    int64_t Slop() const;
    // Whether the cylinder's text is bent by the device (GL mode).
    bool BentText() const;
    // The rectangle an item takes at its place, clamped into the globe.
    void PlaceItem(CSpriteGlobeItem* item, double cx, double cy, bool clampY);
    void DrawRuler(CCanvas* canvas);
};
