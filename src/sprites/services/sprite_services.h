#pragma once
// What elements need of the page runtime besides scripts: the page's style
// sheet and animation controller, which a page root owns and ends, and the
// navigation's question whether a root is one of its pages. Those objects
// belong to layers or parts built around the element base, so their owners
// fill this table at start-up. Entries left null do nothing and answer 0.
#include <cstddef>
#include <cstdint>

class CBaseSprite;
class CssAnalyzer;
class CSpriteActCtrl;
struct WorkMeter;

struct SpriteServices {
    // A page root that owns its style sheet ends it.
    void (*destroyStyleSheet)(CssAnalyzer* sheet);
    // Applies the page's style sheet to the element again (its class
    // changed while the page runs); 1 when applied.
    int (*applyStyleSheet)(CssAnalyzer* sheet, CBaseSprite* element);
    // A page root that owns its animation controller ends it (with its
    // animations).
    void (*destroyActCtrl)(CSpriteActCtrl* controller);
    // Non-zero when the navigation's per-page table has an entry for root.
    int (*isNavigationPage)(CBaseSprite* root);
    // Advances the page's property animations to now (clock milliseconds);
    // a second call with the same time advances nothing.
    void (*tickActCtrl)(CSpriteActCtrl* controller, uint32_t now);
    // An element whose texts were charged to a page (kSpriteCharged) gives
    // the charge back as it goes.
    void (*dropCharge)(const CBaseSprite* element);
    // A page root (kSpritePageRoot) is being deleted: whatever holds it (the
    // history, the page shown, a page slide) lets it go first.
    void (*pageRootGoes)(CBaseSprite* root);
    // Setters that go over a page's text meter themselves with this: told
    // about the units of work done since (about a byte compared), it answers
    // true once the running page code must stop (outside page code, or left
    // null: never).
    bool (*workSpent)(size_t units);
};

// Installs the table (copied); null installs the empty table.
void SpriteServices_Set(const SpriteServices* services);
const SpriteServices& SpriteServices_Get();
// workSpent as a meter for lower layers' long work over a page's text
// (platform/base/work_meter.h): told the units done, it stops the work once
// the running page code must stop. Reads the table at each step, so it
// follows the table installed.
const WorkMeter* SpriteServices_WorkMeter();
