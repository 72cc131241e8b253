// The image element's life: construction, copies, destruction, its class
// and the operations shared by its other files.
#include "sprites/image/sprite_image.h"

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/act/sprite_act.h"
#include "sprites/act/sprite_act_ctrl.h"
#include "sprites/image/sprite_image_services.h"
#include "sprites/image/sprite_image_sight.h"

namespace {

SpriteImageServices g_services{};

// Whether the engine draws through a GL screen canvas at this moment.
bool DrawsThroughGL(const CEngineState* engine) {
    if (!engine || !engine->m_canvas) return false;
    const GfxDevice* device = engine->m_canvas->GetDevice();
    return device && device->mode == kDeviceModeGL;
}

char* DupText(const char* text) {
    return text ? Str_Dup(text) : nullptr;
}

WChar* DupWText(const WChar* text) {
    return text ? WStr_Dup(text) : nullptr;
}

SpriteImageFade* DupFade(const SpriteImageFade* fade) {
    if (!fade) return nullptr;
    auto* copy = static_cast<SpriteImageFade*>(Mem_Alloc(sizeof(SpriteImageFade)));
    if (copy) *copy = *fade;
    return copy;
}

}  // namespace

void SpriteImage_SetServices(const SpriteImageServices* services) {
    g_services = services ? *services : SpriteImageServices{};
}

const SpriteImageServices& SpriteImage_Services() {
    return g_services;
}

SpriteImageSight* SpriteImageSight_New() {
    return static_cast<SpriteImageSight*>(Mem_Calloc(1, sizeof(SpriteImageSight)));
}

void SpriteImageSight_Free(SpriteImageSight* sight) {
    Mem_Free(sight);
}

// ---- Construction ----

CSpriteImage::CSpriteImage(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagFrame;
    // Scaled copies spare the software path from scaling large pictures at
    // every paint; a GL canvas scales them for free.
    if (!DrawsThroughGL(engine)) m_imageState |= kImagePreScale;
}

CSpriteImage::CSpriteImage(const CSpriteImage& source)
    : CBaseSprite(source),
      m_rotation(source.m_rotation),
      m_shownPath(DupWText(source.m_shownPath)),
      m_pendingPath(DupWText(source.m_pendingPath)),
      m_srcText(DupText(source.m_srcText)),
      m_defaultPath(DupWText(source.m_defaultPath)),
      m_sudoku{source.m_sudoku[0], source.m_sudoku[1], source.m_sudoku[2], source.m_sudoku[3]},
      m_srcRect{source.m_srcRect[0], source.m_srcRect[1], source.m_srcRect[2],
                source.m_srcRect[3]},
      m_imageState(source.m_imageState),
      m_fade(DupFade(source.m_fade)),
      m_corner{source.m_corner[0], source.m_corner[1]},
      m_reflection{source.m_reflection[0], source.m_reflection[1]},
      m_sight(source.m_sight ? SpriteImageSight_New() : nullptr),
      m_releaseOnDestroy(source.m_releaseOnDestroy),
      m_shownIsVector(IsVectorPath(m_shownPath)) {
    UpdateOwnTicks();
}

CSpriteImage::~CSpriteImage() {
    CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr;
    if (pool) {
        if (m_releaseOnDestroy) {
            pool->ReleasePixmap(nullptr, &m_shownObserver);
            pool->ReleasePixmap(nullptr, &m_pendingObserver);
        } else {
            // The pictures stay cached for the next page that shows them,
            // until the cache evicts them.
            pool->LeaveCached(&m_shownObserver);
            pool->LeaveCached(&m_pendingObserver);
        }
    }
    Mem_Free(m_shownPath);
    Mem_Free(m_pendingPath);
    Mem_Free(m_srcText);
    Mem_Free(m_defaultPath);
    Mem_Free(m_fade);
    SpriteImageSight_Free(m_sight);
}

const SpriteClassNode* CSpriteImage::GetClassInfoStatic() {
    return &kClassNode;
}

int CSpriteImage::GetHandlerCount() {
    return kSpriteImageHandlerCount;
}

void CSpriteImage::DrawContent(CCanvas*) {}

void CSpriteImage::OnPixmapChanged() {}

double CSpriteImage::GetMaxZoom() {
    return 10.0;
}

double CSpriteImage::GetMinZoom() {
    return 0.01;
}

int CSpriteImage::CallOnDbClick() {
    return CallHandlerSprite(kHandlerOnDbClick, 0);
}

// ---- Shared steps ----

void CSpriteImage::ReleasePicture(CPixmapObserver* observer) {
    CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr;
    // The observer knows the entry it holds, whatever key that was taken
    // under (a vector picture's sized key, a scaled copy's "?resize" key).
    if (pool) {
        pool->ReleasePixmap(nullptr, observer);
    } else {
        observer->pixmap = nullptr;
        observer->entry = nullptr;
    }
}

CSpriteAct* CSpriteImage::LiveFlingAct() {
    if (!m_flingAct) return nullptr;
    CSpriteActCtrl* ctrl = GetActCtrl();
    if (!ctrl || ctrl->Find(m_flingAct) != m_flingAct) m_flingAct = nullptr;
    return m_flingAct;
}

void CSpriteImage::StopFling() {
    if (CSpriteAct* act = LiveFlingAct()) act->End(1);
    m_flingAct = nullptr;
}
