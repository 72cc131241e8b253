#pragma once
// The engine singleton's state record: what the canvas, the image cache,
// the elements and the page runtime read and change while the engine runs.
// The engine object itself (CEngine, engine layer) derives from this record
// and adds what the engine does with it (init, tick, paint, messages, stop).
//
// Layers below the engine reach the one instance through
// CEngineState::GetInstance. The engine layer installs a factory before the
// first use, so that the instance made is the full engine and
// CEngine::GetInstance hands out the same object; without a factory (lower
// layers' tests) a plain state record is made.
//
// Objects of upper layers appear as opaque pointers; their owners make and
// free them. Main thread only, except where the engine layer says otherwise.
#include <cstdint>

#include "graphics/canvas/canvas_rect.h"
#include "platform/base/base_class.h"
#include "platform/containers/ptr_set.h"

class CAnalytics;
class CBaseSprite;
class CCanvas;
class CFaceImagePool;
class CFontPool;
class CHttpTask;
class CNavigation;
class CPixmapMan;
class CPixmapPool;
class CScript;
class CTouchRound;
struct HookEntry;
struct MessageRing;
struct SlideRecord;

// Paint flags.
enum : uint32_t {
    kPaintDirty = 1,
    kPaintPaused = 2,
    kPaintFullRepaint = 4,
    kPaintSurfaceLost = 8,
};

class CEngineState : public BaseClass {
public:
    // Makes a new instance; installed by the engine layer.
    using Factory = CEngineState* (*)();

    // Every field zero or none, except the key-navigation mode (1); the
    // live-element set is made here.
    CEngineState();
    // Frees the live-element set. Everything else the fields point to,
    // the canvas included, is freed by the engine before this runs.
    ~CEngineState() override;
    CEngineState(const CEngineState&) = delete;
    CEngineState& operator=(const CEngineState&) = delete;

    // ---- The singleton ----
    // The instance, made on first call through the factory (or as a plain
    // record without one); null only when memory ran out.
    static CEngineState* GetInstance();
    // The instance when it exists, else null; never makes one.
    static CEngineState* PeekInstance();
    // Deletes the instance; the next GetInstance makes a new one.
    static void DestroyInstance();
    // Installs the factory (null: plain records) and answers the previous
    // one. An instance that exists already is not replaced.
    static Factory SetFactory(Factory factory);

    // ---- Dirty rectangle and paint flags ----
    // Grows the dirty rectangle by r and sets the dirty flag. A rectangle
    // with both a width and a height joins the dirty rectangle (bounding
    // box), or becomes it when that is empty; one with only a width or only
    // a height becomes the dirty rectangle only when that is empty; one
    // with neither stands for the whole screen.
    void InvalidateRect(const CanvasRect& r);
    // Paint flags |= dirty and full repaint.
    void RequestFullRepaint();

    // ---- Live-element set: every element from constructor to destructor ----
    // 1 added, 0 already present or out of memory (or no set).
    int AddLiveSprite(const CBaseSprite* sprite);
    // 1 removed, 0 absent.
    int RemoveLiveSprite(const CBaseSprite* sprite);
    // Whether the pointer still names a live element.
    bool IsLiveSprite(const CBaseSprite* sprite) const;
    // A hint that IsLiveSprite(sprite) comes soon: starts bringing in what
    // it reads. Nothing else changes.
    void PrefetchLiveSprite(const CBaseSprite* sprite) const;

    // ---- Render mode ----
    // Sets the screen device's transparent-surface option when it differs
    // (both taken as true or false) and asks for a full repaint when the
    // device reports a change. Without a canvas nothing happens.
    void SetRenderMode(int transparent);

    // ---- Fields, in record order ----
    CAnalytics* m_analytics = nullptr;     // current application's analytics, or none
    MessageRing* m_messageRing = nullptr;  // engine message ring
    CHttpTask* m_httpTask = nullptr;       // resource fetcher
    CCanvas* m_canvas = nullptr;           // screen canvas, made at the first paint
    CPixmapMan* m_pixmapMan = nullptr;     // live images
    CPixmapPool* m_pixmapPool = nullptr;   // image cache
    CNavigation* m_navigation = nullptr;   // page history
    CPtrSet* m_liveSprites = nullptr;      // the element addresses (owned)
    int32_t m_glMode = 0;                  // 1 when the canvas device works in GL ES mode
    int32_t m_stopping = 0;                // 1 while the engine deletes the remaining elements
    int32_t m_initialised = 0;
    uint32_t m_colorizeValue = 0;  // image loader's colour filter, ARGB
    uint32_t m_lowLevels = 0;      // their R, G, B bytes bound the level tables
    uint32_t m_highLevels = 0;
    uint8_t m_levelTables[3][256] = {};  // R, G, B
    CBaseSprite* m_pageRoot = nullptr;   // current root element, or none
    CFontPool* m_fontPool = nullptr;
    CFaceImagePool* m_faceImages = nullptr;
    CBaseSprite* m_immediateSprite = nullptr;  // the element DrawSpriteNow is drawing, or none
    void* m_immediateValue = nullptr;  // the value drawn with it (a capture bitmap), or null
    HookEntry* m_hookKey = nullptr;    // the engine's entries in the four hook lists
    HookEntry* m_hookSystem = nullptr;
    HookEntry* m_hookObject = nullptr;
    HookEntry* m_hookEvent = nullptr;
    char* m_appName = nullptr;     // UTF-8 copy of the current application's name, or null
    int32_t m_keyNavMode = 1;      // 1 at construction
    int32_t m_cleanBarFlag = 0;    // a status bar is shown
    int32_t m_cleanBarHeight = 0;  // its height in pixels
    uint32_t m_paintFlags = 0;     // kPaint* bits
    CanvasRect m_dirtyRect;        // empty when its width or height is 0
    CanvasRect m_screenRect;       // x, y always 0
    // The global scale before the last change of the screen size that
    // changed it (0 until then): text elements keep line heights in
    // pixels and rescale them by the current scale over this one.
    float m_previousScale = 0.0f;
    int64_t m_frameCounter = 0;
    int64_t m_keySequencePos = 0;
    int64_t m_tickInterval = 0;  // stored for scripts; every frame ticks
    int64_t m_nextTick = 0;
    uint8_t m_outline = 0;      // every paint outlines the repainted rectangle
    CanvasRect m_effectRect;    // page transition rectangle for the next present
    int32_t m_effectType = 0;   // page transition type for the next present
    int32_t m_pageChanged = 0;  // set by the page change, cleared by the canvas
    int32_t m_passiveStart = 0;
    int64_t m_pointerDownX = 0;
    int64_t m_pointerDownY = 0;
    CScript* m_script = nullptr;  // engine-level script host, made on first use
    int64_t m_touchX[5] = {};     // last pointer positions (a ring)
    int64_t m_touchY[5] = {};
    uint32_t m_touchTime[5] = {};  // their clock values in milliseconds
    int64_t m_touchCount = 0;
    CTouchRound* m_touchRound = nullptr;  // gesture recogniser
    SlideRecord* m_slide = nullptr;       // page slide in progress, or none
};
