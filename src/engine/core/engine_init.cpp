// The engine's life cycle: Init (once), Run, Close and Stop, and the drive
// folders the engine works in.
#include <cstring>

#include "engine/analytics/analytics.h"
#include "engine/core/element_script_bridge.h"
#include "engine/core/engine.h"
#include "engine/core/engine_element_ops.h"
#include "engine/core/engine_observers.h"
#include "engine/core/http_task.h"
#include "engine/input/page_slide.h"
#include "engine/input/touch_round.h"
#include "engine/navigation/navigation.h"
#include "engine/page/module_path.h"
#include "engine/page/page_host.h"
#include "engine/page/page_runtime.h"
#include "engine/page/tag_registry.h"
#include "graphics/core/app_ledger.h"
#include "graphics/face/face_image_pool.h"
#include "graphics/font/font_pool.h"
#include "graphics/pixmap/pixmap.h"
#include "graphics/pixmap/pixmap_man.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/base/mem.h"
#include "platform/files/dir.h"
#include "platform/port/sys_info.h"
#include "platform/text/str.h"
#include "platform/threads/hook.h"
#include "platform/time/clock.h"
#include "sprites/classes/sprite_class_table.h"

namespace {
// Elements the stop takes from the set of live elements at a time.
constexpr int64_t kStopBatch = 256;

// Folders the engine keeps, made when missing ("temp" is made on every start,
// which for an existing folder is the same thing). The folders beside the
// module folder are named through their own drives: paths that climb out of a
// drive with ".." are refused by the file layer.
const WChar* const kEngineFolders[] = {
    u"CACHE:\\",  u"CACHE:\\image\\",        u"ORBITA:\\temp\\", u"MODULE:\\",
    u"DOWNLOAD:\\", u"MODULE:\\videoexpress\\", u"USERDATA:\\",
};

// Application names come from scripts; one that is not a single plain folder
// name gets no folders of its own.
bool IsPlainFolderName(const char* name) {
    if (!name || !*name) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') return false;
    }
    return true;
}

// The periodic frame timer the engine asks for; the platform has none, so
// frames come only from EngineTick and this never runs.
void FrameTimerCallback(void*) {
    if (CEngine* engine = CEngine::PeekInstance()) {
        engine->Tick();
        engine->Paint();
    }
}
}  // namespace

void CEngine::CreateFolders() {
    for (const WChar* folder : kEngineFolders) Dir_Create(folder);
    if (!IsPlainFolderName(m_appName)) return;
    MemPtr<WChar> name(Str_Utf8ToWDup(m_appName));
    if (!name) return;
    int64_t nameLength = WStr_Len(name.get());
    const WChar prefix[] = u"CACHE:\\";
    const WChar suffix[] = u"\\image";
    int64_t prefixLength = sizeof(prefix) / sizeof(WChar) - 1;
    int64_t suffixLength = sizeof(suffix) / sizeof(WChar) - 1;
    MemPtr<WChar> path(static_cast<WChar*>(
        Mem_Alloc(static_cast<uint64_t>(prefixLength + nameLength + suffixLength + 1) * 2)));
    if (!path) return;
    WStr_Cpy(path.get(), prefix);
    WStr_Cat(path.get(), name.get());
    Dir_Create(path.get());
    WStr_Cat(path.get(), suffix);
    Dir_Create(path.get());
}

int CEngine::Init(const WChar*) {
    if (m_initialised) return 1;
    // What the engine makes for itself (pools, its own components) counts
    // for no application.
    AppLedgerScope engineOwn(kAppReleased);
    RegisterEngineObservers();
    CreateFolders();

    if (!m_pixmapMan) m_pixmapMan = new CPixmapMan(this);
    if (!m_pixmapPool) m_pixmapPool = new CPixmapPool(this);
    if (!m_fontPool) m_fontPool = new CFontPool(this);
    if (!m_faceImages) {
        m_faceImages = new CFaceImagePool(this);
        if (m_faceImages) m_faceImages->Load();
    }

    m_screenRect = CanvasRect{0, 0, Sys_GetScreenWidth(), Sys_GetScreenHeight()};

    if (!m_messageRing) m_messageRing = MessageRing_Create(kMessageRingCapacity);
    if (!m_touchRound) m_touchRound = new CTouchRound(this);
    if (!m_httpTask) {
        m_httpTask = new CHttpTask(this);
        if (m_httpTask) m_httpTask->Init();
    }

    Engine_InstallElementServices();
    m_hookKey = Hook_AddKey(0, Engine_KeyHook, this);
    m_hookSystem = Hook_AddSystem(0, Engine_PointerHook, this);
    m_hookObject = Hook_AddObject(0, Engine_MultiTouchHook, this);
    m_hookEvent = Hook_AddEvent(0, Engine_EventHook, this);

    // Elements and the page runtime meet their scripts, the navigation and
    // this engine through tables filled here.
    ElementScriptBridge_Install();
    PageRuntime_InstallSpriteServices();
    PageHostServices pageHost{};
    pageHost.setRootSprite = Engine_SetRootSprite;
    PageHost_SetServices(&pageHost);
    Pixmap_SetPathMapper(MapModulePath);
    RegisterSpriteClasses(RegisterSpriteClass);

    Timer_Create(16, FrameTimerCallback);
    m_initialised = 1;
    return 1;
}

int CEngine::Run(const WChar* startPage) {
    Init(startPage);
    // The input of the application starting keeps its reserve from before
    // its first page takes anything.
    m_input.KeepReserve(AppLedger_Current());
    if (!startPage || !m_navigation) return 0;
    return m_navigation->Navigate(startPage, 1, 1);
}

int CEngine::Close(const WChar* url) {
    return m_navigation && url ? m_navigation->RemoveUrl(url) : 0;
}

int CEngine::Stop() {
    if (m_analytics) m_analytics->Flush();
    // Input that waited for a page goes with the pages.
    m_input.Clear();
    CNavigation* navigation = m_navigation;
    m_navigation = nullptr;
    delete navigation;
    delete m_touchRound;
    m_touchRound = nullptr;
    const EngineElementOps& ops = EngineElements_Ops();
    if (ops.ClearFailureImage) ops.ClearFailureImage();
    if (m_liveSprites && m_liveSprites->GetCount() > 0) {
        m_stopping = 1;
        // The set is walked a batch at a time, from its last slot down: the
        // deletions close their gaps by moving members to lower slots, which
        // the walk still reads, so one walk meets nearly every element and
        // the stop takes a time linear in what is live. Deleting an element
        // takes it and its children out of the set: a member of the batch
        // gone with an earlier one's tree is passed over. What a walk missed
        // (or what was made meanwhile) waits for the next one.
        const void* batch[kStopBatch];
        while (m_liveSprites->GetCount() > 0) {
            uint64_t cursor = m_liveSprites->Slots();
            for (int64_t n; (n = m_liveSprites->Take(&cursor, batch, kStopBatch)) > 0;) {
                for (int64_t i = 0; i < n; ++i) {
                    if (!m_liveSprites->Contains(batch[i])) continue;
                    auto* element = static_cast<CBaseSprite*>(const_cast<void*>(batch[i]));
                    if (ops.Delete) ops.Delete(element);
                    // An element that did not leave the set by itself is
                    // dropped from it, so the walks always end.
                    RemoveLiveSprite(element);
                }
            }
        }
        m_stopping = 0;
    }
    m_pageRoot = nullptr;
    if (m_pixmapPool) m_pixmapPool->Clear();
    return 1;
}
