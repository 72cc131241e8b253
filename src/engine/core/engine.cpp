// The engine singleton: construction, destruction and the small engine-wide
// settings (levels, effect, application name, default font).
#include "engine/core/engine.h"

#include <new>

#include "engine/analytics/analytics.h"
#include "engine/core/engine_element_ops.h"
#include "engine/core/http_task.h"
#include "engine/input/page_slide.h"
#include "engine/input/touch_round.h"
#include "engine/navigation/navigation.h"
#include "engine/page/page_host.h"
#include "engine/page/tag_registry.h"
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/app_ledger.h"
#include "graphics/face/face_image_pool.h"
#include "graphics/font/font.h"
#include "graphics/font/font_pool.h"
#include "graphics/pixmap/pixmap.h"
#include "graphics/pixmap/pixmap_man.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/base/mem.h"
#include "platform/containers/hash_table.h"
#include "platform/text/str.h"
#include "platform/threads/hook.h"

namespace {
CEngineState* MakeEngine() {
    return new CEngine();
}
}  // namespace

void CEngine::InstallFactory() {
    CEngineState::SetFactory(&MakeEngine);
}

CEngine* CEngine::GetInstance() {
    InstallFactory();
    // Every instance is made by the factory once it is installed; a plain
    // record made before (by a lower layer's own use) is not an engine.
    return dynamic_cast<CEngine*>(CEngineState::GetInstance());
}

CEngine* CEngine::PeekInstance() {
    return dynamic_cast<CEngine*>(CEngineState::PeekInstance());
}

void CEngine::DestroyInstance() {
    CEngineState::DestroyInstance();
}

CEngine::CEngine() {
    Engine_InstallScriptServices();
    // Component instances count for the application they are made for, and
    // so do packages mounted in memory.
    AppLedger_ChargeComponents();
    AppLedger_ChargeMirrorImages();
    // And what page code and work allocate through the engine allocator.
    AppLedger_ChargeAllocations();
    ScriptModulesInit();
    m_navigation = new CNavigation(this);
}

CEngine::~CEngine() {
    // The hooks go first, so that no event reaches a half-destroyed engine.
    Hook_RemoveKey(m_hookKey);
    Hook_RemoveSystem(m_hookSystem);
    Hook_RemoveObject(m_hookObject);
    Hook_RemoveEvent(m_hookEvent);
    m_hookKey = m_hookSystem = m_hookObject = m_hookEvent = nullptr;

    Stop();
    // The page runtime reached this engine through the table Init filled;
    // once the engine is gone, root changes must not reach it any more.
    PageHost_SetServices(nullptr);
    delete m_analytics;
    m_analytics = nullptr;
    delete m_script;
    m_script = nullptr;
    ScriptModulesExit();
    DestroyTagRegistry();
    delete m_pixmapMan;
    m_pixmapMan = nullptr;
    MessageRing* ring = m_messageRing;
    m_messageRing = nullptr;
    MessageRing_Free(ring);
    delete m_httpTask;
    m_httpTask = nullptr;
    delete m_pixmapPool;
    m_pixmapPool = nullptr;
    delete m_canvas;
    m_canvas = nullptr;
    delete m_fontPool;
    m_fontPool = nullptr;
    delete m_faceImages;
    m_faceImages = nullptr;
    delete m_slide;
    m_slide = nullptr;
    delete m_touchRound;
    m_touchRound = nullptr;
    m_appName = static_cast<char*>(Mem_Free(m_appName));
    AppLedger_SetCurrent(nullptr);
}

void Engine_SetRootSprite(CBaseSprite* element) {
    if (CEngine* engine = CEngine::PeekInstance()) engine->SetRootSprite(element);
}

void CEngine::SetRootSprite(CBaseSprite* element) {
    const EngineElementOps& ops = EngineElements_Ops();
    if (m_pageRoot && IsLiveSprite(m_pageRoot) && ops.FreeCacheTree) ops.FreeCacheTree(m_pageRoot);
    if (m_analytics && element != m_pageRoot) {
        CBaseSprite* previous = m_pageRoot && IsLiveSprite(m_pageRoot) ? m_pageRoot : nullptr;
        m_analytics->OnPageLeave(previous);
        m_analytics->OnPageEnter(element, previous);
    }
    m_pageRoot = element;
    if (element) SetRenderMode(ops.IsTransparent ? ops.IsTransparent(element) : 0);
}

void CEngine::SetEffect(int type, const CanvasRect& rect, int includeFloating) {
    m_effectRect = rect;
    m_effectType = type;
    if (type == 0 || !m_canvas) return;
    if (!m_glMode || (m_paintFlags & (kPaintPaused | kPaintSurfaceLost)) == 0) {
        m_canvas->RenderOffscreen(includeFloating);
    }
}

void CEngine::SetColorLevels(uint32_t low, uint32_t high) {
    Pixmap_SetColorLevels(this, low, high);
}

const uint8_t* CEngine::GetLevelLUT(int channel) const {
    return Pixmap_GetLevelLUT(this, channel);
}

void CEngine::SetCurAppName(const char* name) {
    m_appName = static_cast<char*>(Mem_Free(m_appName));
    if (name) m_appName = Str_Dup(name);
    // What pages make from now on counts for this application. A name a
    // page starts (its code runs now) counts against the ceiling of the
    // page's own application: a page gets no new ceiling by naming one.
    if (LuaPort_InPageCode())
        AppLedger_StartFor(m_appName, AppLedger_Acting());
    else
        AppLedger_SetCurrent(m_appName);
    // Its presses, releases and keys keep places charged while it has room.
    m_input.KeepReserve(AppLedger_Current());
    CreateFolders();
    // The old application's records go out as its policy asks; only an
    // application with an analytics configuration keeps (or gets) one.
    if (m_analytics) m_analytics->Flush();
    if (name && AppHasAnalytics(name)) {
        if (!m_analytics) m_analytics = new (std::nothrow) CAnalytics();
        if (m_analytics) m_analytics->SetApp(name);
    } else {
        delete m_analytics;
        m_analytics = nullptr;
    }
}

void CEngine::SetDefaultFontName(const WChar* name) {
    Font_SetBaseName(name);
}
