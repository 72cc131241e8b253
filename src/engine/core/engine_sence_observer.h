#pragma once
// "Vestrel_SenceObserver": finishes the fetch of a page file, of a page's
// header files, or of a template's data. The page loader makes one per fetch
// and sets it up (method 1: local path text, loader text, target element,
// own instance); it releases itself once the fetch is finished.
#include "platform/base/base_class.h"

class CBaseSprite;
class CToy;

// Event ids: the page file arrived, its header files arrived, template data
// arrived (each + 0x8000 when the fetch failed).
constexpr int kSencePageEvent = 106;
constexpr int kSenceHeaderEvent = 107;
constexpr int kSenceTemplateEvent = 108;

struct SenceState : public BaseClass {
    char* path = nullptr;     // local path of the page or data file (UTF-8 copy)
    char* data = nullptr;     // the loader's text, handed back (UTF-8 copy)
    CToy* self = nullptr;     // released when the fetch is finished
    CBaseSprite* target = nullptr;
    ~SenceState() override;
};

int RegisterSenceObserver();
