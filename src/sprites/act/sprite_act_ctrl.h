#pragma once
// CSpriteActCtrl: the animations of one page. The page loader makes one for
// every page root, which owns it; the page root's OnTick steps it once per
// frame. The controller owns its animations: ended ones are destroyed at the
// next tick, the rest with the controller.
//
// Animations are visited in the table's order (7 buckets keyed by address).
// Script handles are animation addresses; Find answers only animations this
// controller holds, so a forged or stale handle finds nothing.
// Main thread only.
#include <cstdint>

#include "platform/base/base_class.h"

class CBaseSprite;
class CSpriteAct;
struct IntHash;

class CSpriteActCtrl : public BaseClass {
public:
    explicit CSpriteActCtrl(CBaseSprite* page);
    // Destroys every animation (no notifications).
    ~CSpriteActCtrl() override;
    CSpriteActCtrl(const CSpriteActCtrl&) = delete;
    CSpriteActCtrl& operator=(const CSpriteActCtrl&) = delete;

    // Takes the animation over. 1, or 0 for null or out of memory (the
    // animation is then destroyed, so the caller never owns it twice).
    int Add(CSpriteAct* act);
    // The animation of that address, or null.
    CSpriteAct* Find(const void* handle) const;
    // Steps every animation, then destroys the ended ones. A second tick
    // with the same clock value, or one reached from inside an animation's
    // callbacks, does nothing.
    void Tick(uint32_t now);
    void PauseAll();
    // Every paused animation runs again from now.
    void ResumeAll();
    void EndAll(int64_t flag);

    int64_t Count() const;
    CBaseSprite* GetPage() const { return m_page; }

private:
    // The animations in table order, as a new block of count entries (null
    // when there are none or memory ran out).
    CSpriteAct** Snapshot(int64_t* count) const;
    // Calls visit on every animation listed at this moment.
    void ForEachListed(void (*visit)(CSpriteAct*, uint32_t, int64_t), uint32_t now, int64_t flag);

    CBaseSprite* m_page;
    IntHash* m_acts;  // address -> animation
    int m_busy = 0;  // walks in progress
    bool m_ticked = false;
    uint32_t m_lastTick = 0;
};

// The element base's service entries that tick and end a page's controller.
void SpriteActCtrl_Tick(CSpriteActCtrl* controller, uint32_t now);
void SpriteActCtrl_Destroy(CSpriteActCtrl* controller);
