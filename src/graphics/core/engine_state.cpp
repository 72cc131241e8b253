/*
 * Keeps the process-wide engine state record and its dirty-rectangle bookkeeping. GetInstance
 * makes the record lazily through the installed factory, so SetFactory must run before the first
 * GetInstance if the record made is to be the factory's. DestroyInstance and the record's
 * destructor both clear the shared pointer. InvalidateRect grows m_dirtyRect with overflow-held
 * arithmetic and raises kPaintDirty. The live-element set answers whether an element pointer is
 * still live, and SetRenderMode passes the transparency option on to the canvas device.
 */
#include "graphics/core/engine_state.h"

#include <cstdint>

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"

namespace {
// Cleared by that record's destructor, so PeekInstance does not answer a deleted record.
CEngineState* g_instance = nullptr;
CEngineState::Factory g_factory = nullptr;

bool IsEmpty(const CanvasRect& r) {
    return r.w == 0 || r.h == 0;
}

// Sums and differences held at the 64-bit limits: a page may give any
// coordinates, and the union must not wrap into a small or negative area.
int64_t SaturatedAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // The sum can only leave the range in b's direction: a positive b passes INT64_MAX, and a
    // negative one passes INT64_MIN.
    return b > 0 ? INT64_MAX : INT64_MIN;
}

int64_t SaturatedSub(int64_t a, int64_t b) {
    int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? INT64_MAX : INT64_MIN;
}

// Union of two rectangles: the smaller left and top, and the larger far edges. For example,
// {0,0,10,10} with {20,5,10,10} gives {0,0,30,15}.
CanvasRect BoundingBox(const CanvasRect& a, const CanvasRect& b) {
    int64_t left = a.x < b.x ? a.x : b.x;
    int64_t top = a.y < b.y ? a.y : b.y;
    int64_t aRight = SaturatedAdd(a.x, a.w), bRight = SaturatedAdd(b.x, b.w);
    int64_t aBottom = SaturatedAdd(a.y, a.h), bBottom = SaturatedAdd(b.y, b.h);
    int64_t right = aRight > bRight ? aRight : bRight;
    int64_t bottom = aBottom > bBottom ? aBottom : bBottom;
    return CanvasRect{left, top, SaturatedSub(right, left), SaturatedSub(bottom, top)};
}
}  // namespace

CEngineState::CEngineState() {
    m_liveSprites = new CPtrSet();
}

CEngineState::~CEngineState() {
    delete m_liveSprites;
    m_liveSprites = nullptr;
    // A record deleted directly, not through DestroyInstance, still stops being the shared
    // instance.
    if (g_instance == this) g_instance = nullptr;
}

CEngineState* CEngineState::GetInstance() {
    // If the factory answers null, g_instance stays null, and the next call tries again.
    if (!g_instance) g_instance = g_factory ? g_factory() : new CEngineState();
    return g_instance;
}

CEngineState* CEngineState::PeekInstance() {
    return g_instance;
}

void CEngineState::DestroyInstance() {
    CEngineState* instance = g_instance;
    // Cleared before the delete, so the destructor's own check finds nothing to clear.
    g_instance = nullptr;
    delete instance;
}

CEngineState::Factory CEngineState::SetFactory(Factory factory) {
    Factory previous = g_factory;
    g_factory = factory;
    return previous;
}

void CEngineState::InvalidateRect(const CanvasRect& r) {
    // On an empty dirty rectangle, a width of 0 with a height of 5 replaces it. On a non-empty
    // one, the same rectangle is dropped, although the flag is still raised. Only both sizes being
    // zero means the whole screen.
    if (r.w != 0 || r.h != 0) {
        if (IsEmpty(m_dirtyRect)) {
            m_dirtyRect = r;
        } else if (r.w != 0 && r.h != 0) {
            m_dirtyRect = BoundingBox(m_dirtyRect, r);
        }
    } else {
        // Whole-screen invalidation joins m_screenRect, or takes it when nothing is dirty yet.
        m_dirtyRect = IsEmpty(m_dirtyRect) ? m_screenRect : BoundingBox(m_dirtyRect, m_screenRect);
    }
    m_paintFlags |= kPaintDirty;
}

void CEngineState::RequestFullRepaint() {
    m_paintFlags |= kPaintDirty | kPaintFullRepaint;
}

int CEngineState::AddLiveSprite(const CBaseSprite* sprite) {
    if (!m_liveSprites || !sprite) return 0;
    return m_liveSprites->Add(sprite);
}

int CEngineState::RemoveLiveSprite(const CBaseSprite* sprite) {
    if (!m_liveSprites || !sprite) return 0;
    return m_liveSprites->Remove(sprite);
}

bool CEngineState::IsLiveSprite(const CBaseSprite* sprite) const {
    return m_liveSprites && m_liveSprites->Contains(sprite);
}

void CEngineState::PrefetchLiveSprite(const CBaseSprite* sprite) const {
    if (m_liveSprites) m_liveSprites->Prefetch(sprite);
}

void CEngineState::SetRenderMode(int transparent) {
    if (!m_canvas || !m_canvas->GetDevice()) return;
    GfxDevice* device = m_canvas->GetDevice();
    // Both sides are reduced to true or false, so a request of 2 when the stored option is 1
    // changes nothing.
    if ((Device_GetOption(device) != 0) == (transparent != 0)) return;
    if (Device_SetOption(device, transparent ? 1 : 0)) RequestFullRepaint();
}
