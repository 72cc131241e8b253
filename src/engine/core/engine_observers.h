#pragma once
// The engine's observer components: the network manager's completions reach
// the engine through them.
//   "Vestrel_PipeObserver"    finishes image fetches and fetched pages;
//   "Vestrel_CommObserver"    forwards messages to a bound page's
//                             OnPluginEvent (method 0 "BindSprite");
//   "Vestrel_RequireObserver" waits for a group of up to 32 files (methods by
//                             fixed id: 1 set up, 2 add a file);
//   "Vestrel_SenceObserver"   finishes a page or template-data fetch (fixed
//                             ids: 1 set up, 2 detach);
//   "Vestrel_AnalyticsObserver" receives the analytics reports' answers.
#include <cstdint>

#include "platform/base/base_class.h"

class CBaseSprite;
class CToy;

// How a finished require group reports: kind '6' sends the target instance
// a component message, kind '-' calls the target element's OnSpriteEvent.
constexpr int64_t kNotifyComponent = '6';
constexpr int64_t kNotifySprite = '-';

// The notify record handed to the require observer's set-up (copied there).
struct RequireNotify {
    int64_t kind;
    void* target;  // a CToy (kind '6') or an element (kind '-')
    int64_t eventId;
};

constexpr int kRequireSlots = 32;

// The bound page of a "Vestrel_CommObserver" instance.
class CCommObserver : public BaseClass {
public:
    CBaseSprite* m_sprite = nullptr;
};

// Registers the five observer classes in order; 1 when all registered.
int RegisterEngineObservers();
