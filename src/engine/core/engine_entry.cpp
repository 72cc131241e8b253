// The engine's entry points: first-run unpacking, start, the frame step and
// the orderly stop.
#include "engine/core/engine_entry.h"

#include "engine/core/builtin_components.h"
#include "engine/core/engine.h"
#include "engine/core/engine_internal.h"
#include "engine/script/lua_port.h"
#include "graphics/canvas/canvas.h"
#include "graphics/codec/image_codec.h"
#include "graphics/device/gfx_device.h"
#include "platform/base/log.h"
#include "platform/component/component.h"
#include "platform/files/file.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"
#include "platform/port/sys_info.h"
#include "platform/threads/completion_queue.h"
#include "platform/threads/hook.h"
#include "platform/xml/xml_config.h"
#include "platform/zip/mirror_image.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_extract.h"
#include "platform/zip/zip_unpack.h"
#include "sprites/services/sprites_init.h"

namespace {
const WChar kArchive[] = u"ORBITA:\\bin.zip";
const WChar kRootFolder[] = u"ORBITA:\\";
const WChar kFrameworkPackage[] = u"ORBITA:\\framework.dat";
const WChar kFrameworkMount[] = u"ORBITA:\\framework\\";
const WChar kStartPage[] = u"ORBITA:\\framework\\vivozi.xml";
const WChar kConfiguration[] = u"MODULE:\\agentdef.xml";
// The framework package inside the archive; it is written last, so that it
// exists only after everything else was unpacked.
const char kFrameworkEntry[] = "framework.dat";

// The "Vestrel" instance EngineStart made; EngineStop stops it.
CToy* g_engineInstance = nullptr;

void DefaultExit() {
    Sys_Exit();
}
EngineExitHandler g_exitHandler = DefaultExit;

int g_screenDevice = kDeviceModeGL;

// Invokes a method with one UTF-16 text, when the instance knows it.
void InvokeWithText(CToy* instance, const WChar* method, const WChar* text) {
    int64_t id = Engine_MethodId(instance, method);
    if (id < 0) return;
    _tagVARIANT value;
    Variant_SetWStr(&value, text);
    _tagDISPPARAMS params{1, &value};
    _tagVARIANT result;
    Variant_Clear(&result);
    Component_Invoke(instance, id, &params, &result);
}

// Extracts every entry of the archive into the root, the framework package
// last. True only when every entry that holds bytes was written and
// verified, so a damaged or cut archive is kept for another try. The
// launcher runs the same walk dry before it installs an archive.
bool UnpackArchive() {
    unz_file* reader = unz_open(kArchive, 0);
    if (!reader) return false;
    ZipUnpackFailure failure;
    bool complete = Zip_UnpackAll(reader, kRootFolder, kFrameworkEntry, ZipWrite::kWrite, &failure);
    unz_close(reader);
    if (!complete)
        Sys_Log(kLogError, "unpacking bin.zip failed at entry %lld (%s): %s",
                static_cast<long long>(failure.entry), failure.name.c_str(),
                Zip_OutcomeText(failure.outcome));
    return complete;
}

void TruncateArchive() {
    FileHandle* file = File_Open(kArchive, 1);
    if (!file) return;
    File_Seek(file, 0, 0);
    File_Truncate(file);
    File_Close(file);
}

// Hands finished network commands to the network component, oldest first.
// An answer's handler is page code: once the frame's page code has spent its
// budget the answers still in the ring stay there, in their order and with
// their outcome, and are handed over in the next frame.
void DrainCompletions() {
    CompletionQueue* queue = CompletionQueue_Get();
    CompletionRecord record;
    while (!LuaPort_FrameSpent() && CompletionQueue_Pop(queue, &record)) {
        CToy* pipe = Component_FindObject(u"HttpPipe", nullptr);
        if (!pipe) continue;
        int64_t id = Engine_MethodId(pipe, u"OnCompleteCmd");
        if (id < 0) continue;
        _tagVARIANT values[2];
        // The command is an address: it travels whole as a long.
        Variant_SetLong(&values[0], record.value1);
        Variant_SetInt(&values[1], static_cast<int32_t>(record.value2));
        _tagDISPPARAMS params{2, values};
        _tagVARIANT result;
        Variant_Clear(&result);
        Component_Invoke(pipe, id, &params, &result);
    }
}
}  // namespace

void EngineBoot(int, int) {
    // Temporary files of replacements a crash cut short would otherwise stay
    // for good and show in folder listings. Only what the journal of
    // temporary files names goes; this runs before anything of this run
    // replaces a file.
    StdFile_RemoveLeftovers();
    if (!File_Exists(kFrameworkPackage)) {
        if (UnpackArchive()) TruncateArchive();
    }
    EngineStart(kStartPage, nullptr);
}

void EngineStart(const WChar* startPage, const WChar* appName) {
    // The start page's scripts owe nothing to an engine that ran before.
    LuaPort_BeginFrame();
    CEngine::InstallFactory();
    MirrorImage_Install(kFrameworkPackage, nullptr, kFrameworkMount, 1, 8);
    XmlConfig_Load(kConfiguration);
    Component_Init();
    Sprites_Init();
    BuiltinComponents_RegisterAll();
    Component_FinishRegistration();
    g_engineInstance = nullptr;
    if (!Component_CreateObject(u"Vestrel", nullptr, &g_engineInstance)) {
        g_engineInstance = nullptr;
        return;
    }
    if (appName) InvokeWithText(g_engineInstance, u"SetCurAppName", appName);
    InvokeWithText(g_engineInstance, u"Run", startPage);
}

int EngineTick() {
    DrainCompletions();
    // Package rewrites that ended since the last frame: their mounts read
    // the packages again.
    MirrorImage_SettleWriteBacks();
    Hook_DispatchEvent(kEventFrame, 0, 0);
    // The frame is drawn: the page code until the next one has a time budget
    // of its own.
    LuaPort_BeginFrame();
    if (Sys_IsExitRequested()) {
        EngineStop();
        g_exitHandler();
    }
    return 0;
}

void EngineStop() {
    if (g_engineInstance) {
        int64_t id = Engine_MethodId(g_engineInstance, u"Stop");
        if (id >= 0) {
            _tagDISPPARAMS none{0, nullptr};
            _tagVARIANT result;
            Variant_Clear(&result);
            Component_Invoke(g_engineInstance, id, &none, &result);
        }
    }
    Component_Shutdown();
    g_engineInstance = nullptr;
    // The pictures the stopped engine asked the SVG worker for are nobody's
    // now: the worker ends with them, and starts again when asked.
    ImageCodec_StopAside();
    Sprites_Exit();
    XmlConfig_Free();
    // What was written into packages goes into them before the engine ends.
    MirrorImage_FinishWriteBacks();
    MirrorImage_ReleaseAll();
}

EngineExitHandler Engine_SetExitHandler(EngineExitHandler handler) {
    EngineExitHandler previous = g_exitHandler;
    g_exitHandler = handler ? handler : DefaultExit;
    return previous;
}

void Engine_SetScreenDevice(int mode) {
    if (mode == kDeviceModeGL || mode == kDeviceModeSoftware) g_screenDevice = mode;
}

int Engine_GetScreenDevice() { return g_screenDevice; }

GfxDevice* Engine_ScreenDevice() {
    CEngine* engine = CEngine::PeekInstance();
    return engine && engine->m_canvas ? engine->m_canvas->GetDevice() : nullptr;
}
