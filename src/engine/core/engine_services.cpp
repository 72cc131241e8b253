// What the element layer asks of the engine: the recogniser's straight
// strokes for the swipe handlers, and the resource fetcher and finger speed
// for image elements. Installed when the engine starts.
#include "engine/core/engine.h"
#include "engine/core/http_task.h"
#include "engine/input/touch_round.h"
#include "engine/script/lua_port.h"
#include "engine/script/script_limits.h"
#include "sprites/base/sprite_gestures.h"
#include "sprites/image/sprite_image_services.h"

namespace {
CEngine* Engine() {
    return CEngine::PeekInstance();
}

int64_t StraightSwipes(CEngineState* state, SpriteSwipe* out, int64_t capacity) {
    auto* engine = dynamic_cast<CEngine*>(state);
    if (!engine || !engine->m_touchRound || !out) return -1;
    const CTouchBaseline* baseline = engine->m_touchRound->GetStraightSwipes();
    if (!baseline) return -1;
    int64_t count = engine->m_touchRound->BaselineCount();
    if (count > capacity) count = capacity;
    for (int64_t i = 0; i < count; ++i) {
        out[i] = SpriteSwipe{baseline->m_start[i].x, baseline->m_start[i].y, baseline->m_end[i].x,
                             baseline->m_end[i].y};
    }
    return count;
}

int FetchImage(CBaseSprite* element, const char* address, const WChar* localPath, int64_t value) {
    CEngine* engine = Engine();
    if (!engine || !engine->m_httpTask) return -1;
    return engine->m_httpTask->FetchImage(element, address, localPath, value);
}

char* FetchThumbnail(CBaseSprite* element, const char* text) {
    CEngine* engine = Engine();
    if (!engine || !engine->m_httpTask) return nullptr;
    return engine->m_httpTask->FetchThumbnail(element, text);
}

int DownloadImages() {
    CEngine* engine = Engine();
    return engine && engine->m_httpTask ? engine->m_httpTask->m_downloadImages : 1;
}

int64_t TouchSpeed(int axis) {
    CEngine* engine = Engine();
    return engine ? engine->GetTouchSpeed(axis) : 0;
}

// A getter waits for a picture drawn aside only while the running page code
// has more than half of its call's budget left: the rest is the handler's
// to go on with, however many pictures it asks about.
bool WaitSpent() {
    const int64_t left = LuaPort_BudgetLeftMs();
    return left >= 0 && left <= static_cast<int64_t>(ScriptLimits_Get().callTimeMs / 2);
}
}  // namespace

void Engine_InstallElementServices() {
    SpriteGestures_SetSwipeSource(StraightSwipes);
    SpriteImageServices services{};
    services.fetchImage = FetchImage;
    services.fetchThumbnail = FetchThumbnail;
    services.downloadImages = DownloadImages;
    services.touchSpeed = TouchSpeed;
    services.waitSpent = WaitSpent;
    SpriteImage_SetServices(&services);
}
