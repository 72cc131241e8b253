#pragma once
// What image elements need of the engine above them: the resource fetcher
// that downloads missing remote pictures and answers thumbnail references,
// its image-download setting, the finger speed that starts a sight-mode
// fling, and how long the page code that asks for a picture's size may
// wait for it.
// The engine fills the table at start-up (tests install stand-ins).
// Entries left null fetch nothing, answer no thumbnail, download images
// (the setting's start value 1), report no speed and wait for nothing.
#include <cstdint>

#include "platform/text/wstr.h"

class CBaseSprite;

struct SpriteImageServices {
    // CHttpTask::FetchImage: asks for the picture at the address to be
    // stored at the local path; the answer of the fetcher.
    int (*fetchImage)(CBaseSprite* element, const char* address, const WChar* localPath,
                      int64_t value);
    // CHttpTask::FetchThumbnail: the thumbnail's local path as a new UTF-8
    // text (Mem_Free'd by the caller; empty when none), or null.
    char* (*fetchThumbnail)(CBaseSprite* element, const char* text);
    // The fetcher's image-download setting (script SetDownloadImage).
    int (*downloadImages)();
    // CEngine::GetTouchSpeed: axis 1 x, 0 y.
    int64_t (*touchSpeed)(int axis);
    // The pause between the steps of the "animate-to" animation, which
    // blocks the main thread; null: a real sleep (tests pass the time on
    // their clock instead).
    void (*pause)(int64_t ms);
    // Whether a getter that waits for a picture drawn aside waits no
    // longer: the running page code keeps the share of its call's budget it
    // goes on with. Null: it does not wait.
    bool (*waitSpent)();
};

// Installs the table (copied); null installs the empty table.
void SpriteImage_SetServices(const SpriteImageServices* services);
const SpriteImageServices& SpriteImage_Services();
