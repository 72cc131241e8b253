// The system module's engine and application functions: switching the current
// mini-application with its design size and task lists, the tick interval,
// page transitions, the default font, image cache limits, the status bar, the
// colour filter, exit and platform information.
#include "engine/core/engine.h"
#include "engine/core/http_task.h"
#include "engine/script/lua_port.h"
#include "graphics/pixmap/pixmap_man.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/port/port_fixed.h"
#include "platform/port/sys_info.h"
#include "platform/text/str.h"
#include "platform/text/utf8_cut.h"
#include "platform/time/clock.h"
#include "platform/time/idle_monitor.h"
#include "script_api/system/system_engine_values.h"
#include "script_api/system/system_tables.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_scale.h"

namespace {

SystemEngineValues g_values;

// The task-list components of StartAPP and of StopAPP: two separate pairs,
// each made on first use and kept while the component system keeps them.
struct TaskListPair {
    CToy* upload = nullptr;
    CToy* download = nullptr;
};
TaskListPair g_startPair;
TaskListPair g_stopPair;

// Information texts are read into this many UTF-16 units.
constexpr int64_t kInfoUnits = 65;
constexpr int64_t kDefaultFontUnits = 32;

CToy* KeptInstance(CToy** slot, const WChar* className) {
    if (*slot && Component_IsLive(*slot)) return *slot;
    *slot = nullptr;
    CToy* made = nullptr;
    if (Component_CreateObject(className, nullptr, &made) && made) *slot = made;
    return *slot;
}

// Invokes the method with one UTF-16 parameter (null: none); false when the
// instance or the method is missing.
bool InvokeWithPath(CToy* instance, const WChar* method, const WChar* path) {
    if (!instance) return false;
    int64_t id = -1;
    if (!Component_GetIDsOfNames(instance, method, 1, &id) || id < 0) return false;
    _tagVARIANT value{};
    Variant_SetWStr(&value, path);
    _tagDISPPARAMS params{1, &value};
    _tagVARIANT result{};
    Component_Invoke(instance, id, &params, &result);
    return true;
}

// An application name names one folder under the module drive: no "..", no
// separator and no drive, so the paths built from it stay inside it.
bool IsApplicationName(const char* name) {
    if (!name || !*name) return false;
    if (Str_Str(name, "..")) return false;
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':') return false;
    return true;
}

// "MODULE:\" + name + suffix in UTF-16; false when it does not fit whole.
bool TaskListPath(const char* name, const char* suffix, WChar* out) {
    char path[kBindingPathUnits * 4];
    if (Str_NFormat(path, sizeof path, "MODULE:\\%s%s", name, suffix) >=
        static_cast<int64_t>(sizeof path) - 1)
        return false;
    return Binding_ToWide(path, out, kBindingPathUnits);
}

float FontScaleFor(float scale) {
    if (scale < 0.6f) return scale * 1.2f;
    if (scale < 0.8f) return scale * 1.15f;
    if (scale > 1.4f) return scale * 1.1f;
    return scale;
}

// name [, design width, design height]
int StartAPP(lua_State* L) {
    const char* name = Arg_Text(L, 1);
    // A name too long for the task lists' paths names no folder the engine
    // can keep: refused before the application or the design size changes.
    WChar uploads[kBindingPathUnits];
    WChar downloads[kBindingPathUnits];
    if (!IsApplicationName(name) || !TaskListPath(name, "/uploadtask.xml", uploads) ||
        !TaskListPath(name, "/downloadtask.xml", downloads)) {
        Sys_Log(kLogWarning, "StartAPP: refused application name");
        return 0;
    }
    CEngine* engine = CEngine::GetInstance();
    if (Arg_Count(L) >= 3) {
        double width = Arg_Number(L, 2);
        double height = Arg_Number(L, 3);
        if (width > 0 && height > 0) {
            Sprite_SetDesignSize(static_cast<float>(width), static_cast<float>(height));
            float screenW = static_cast<float>(Sys_GetScreenWidth());
            float screenH = static_cast<float>(Sys_GetScreenHeight());
            if (engine && engine->m_cleanBarFlag && Sys_QueryLayoutFlag() == 0)
                screenH += static_cast<float>(engine->m_cleanBarHeight);
            float design = static_cast<float>(width < height ? width : height);
            float scale = (screenW < screenH ? screenW : screenH) / design;
            Sprite_SetScale(scale);
            Sprite_SetFontScale(FontScaleFor(scale));
            Sprite_SetPageScaling(1);
        }
    }
    if (engine) engine->SetCurAppName(name);
    InvokeWithPath(KeptInstance(&g_startPair.upload, u"Upload"), u"LoadAPPUploadMan", uploads);
    InvokeWithPath(KeptInstance(&g_startPair.download, u"Download"), u"LoadAPPDownloadMan",
                   downloads);
    return 0;
}

int StopAPP(lua_State* L) {
    const char* name = Arg_Text(L, 1);
    CEngine* engine = CEngine::GetInstance();
    if (!engine || !engine->m_appName || Str_ICmp(name, engine->m_appName) != 0) return 0;
    engine->SetCurAppName(nullptr);
    InvokeWithPath(KeptInstance(&g_stopPair.upload, u"Upload"), u"LoadAPPUploadMan", nullptr);
    InvokeWithPath(KeptInstance(&g_stopPair.download, u"Download"), u"LoadAPPDownloadMan", nullptr);
    return 0;
}

int GetAppName(lua_State* L) {
    CEngineState* engine = CEngineState::PeekInstance();
    if (engine && engine->m_appName)
        lua_pushstring(L, engine->m_appName);
    else
        lua_pushnil(L);
    return 1;
}

int GetAppStartParamString(lua_State* L) {
    Push_BuiltText(L, Sys_GetAppStartParam());
    return 1;
}

int AppPassiveStart(lua_State* L) {
    CEngineState* engine = CEngineState::PeekInstance();
    lua_pushboolean(L, engine && engine->m_passiveStart);
    return 1;
}

int SetSystemInterval(lua_State* L) {
    int64_t interval = Arg_OptInteger(L, 1, 0);
    if (CEngineState* engine = CEngineState::GetInstance()) {
        engine->m_tickInterval = interval;
        engine->m_nextTick = 0;
    }
    return 0;
}

int SetRefreshInterval(lua_State* L) {
    g_values.refreshInterval = Arg_OptInteger(L, 1, 0);
    g_values.refreshCounter = 0;
    return 0;
}

int GetTickTime(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(Sys_GetTickMs()));
    return 1;
}

// [effect [, x, y, w, h [, include floating]]]
int SetEffect(lua_State* L) {
    int n = Arg_Count(L);
    int64_t effect = Arg_OptInteger(L, 1, 0);
    CanvasRect rect{};
    if (n >= 5) {
        rect.x = Arg_Integer(L, 2);
        rect.y = Arg_Integer(L, 3);
        rect.w = Arg_Integer(L, 4);
        rect.h = Arg_Integer(L, 5);
    }
    int64_t includeFloating = Arg_OptInteger(L, 6, 0);
    if (CEngine* engine = CEngine::GetInstance())
        engine->SetEffect(static_cast<int>(effect), rect, includeFloating != 0);
    return 0;
}

int PageChanged(lua_State*) {
    if (CEngineState* engine = CEngineState::GetInstance()) engine->m_pageChanged = 1;
    return 0;
}

int SetDefaultFontName(lua_State* L) {
    const char* family = Arg_Text(L, 1);
    WChar wide[kDefaultFontUnits];
    // The first 31 units are kept. A name that is not empty converts to
    // one unit at least: none means the conversion had no memory, which is
    // the memory error, the name as it was (never the empty name).
    if (Binding_ToWideCut(family, wide, kDefaultFontUnits) == 0 && *family)
        return LuaPort_MemoryError(L);
    CEngine* engine = CEngine::GetInstance();
    if (!engine) return 0;
    engine->SetDefaultFontName(wide);
    if (engine->m_pageRoot) {
        engine->m_pageRoot->OnFontChanged(nullptr);
        engine->RequestFullRepaint();
    }
    return 0;
}

int IsUserKeyScheme(lua_State* L) {
    g_values.userKeyScheme = Arg_Integer(L, 1) != 0;
    return 0;
}

int SetPixmpPoolSize(lua_State* L) {
    int64_t threshold = Arg_OptInteger(L, 1, 80);
    int64_t kept = Arg_OptInteger(L, 2, 50);
    CEngineState* engine = CEngineState::GetInstance();
    if (engine && engine->m_pixmapPool) {
        engine->m_pixmapPool->limit = threshold;
        engine->m_pixmapPool->keep = kept;
    }
    return 0;
}

int SetSupportCleanBar(lua_State* L) {
    int64_t flag = Arg_OptInteger(L, 1, 0);
    int64_t height = Arg_OptInteger(L, 2, 0);
    if (CEngineState* engine = CEngineState::GetInstance()) {
        engine->m_cleanBarFlag = static_cast<int32_t>(flag);
        engine->m_cleanBarHeight =
            static_cast<int32_t>(Sprite_Truncate(static_cast<double>(height) * Sprite_GetScale()));
    }
    return 0;
}

// The setting lives on the engine's resource fetcher, which image elements
// ask before they fetch a missing remote picture.
int SetDownloadImage(lua_State* L) {
    const int64_t value = Arg_Integer(L, 1);
    CEngine* engine = CEngine::PeekInstance();
    if (engine && engine->m_httpTask) engine->m_httpTask->m_downloadImages = value != 0 ? 1 : 0;
    return 0;
}

// Up to nine channel values, three colours 0xRRGGBB (missing values 0).
int ChangeSkin(lua_State* L) {
    uint32_t colours[3] = {0, 0, 0};
    for (int i = 0; i < 9; ++i) {
        uint32_t channel = static_cast<uint32_t>(Arg_OptInteger(L, i + 1, 0)) & 0xFF;
        colours[i / 3] |= channel << (16 - 8 * (i % 3));
    }
    CEngineState* engine = CEngineState::GetInstance();
    if (!engine) return 0;
    if (engine->m_pixmapMan) engine->m_pixmapMan->ChangeSkin(colours[0], colours[1], colours[2]);
    engine->RequestFullRepaint();
    return 0;
}

int Exit(lua_State*) {
    Sys_RequestExit();
    return 0;
}

// [level,] text: nothing is logged (page texts never reach the log).
int WriteLogs(lua_State* L) {
    if (Arg_Count(L) >= 2) {
        Arg_Integer(L, 1);
        Arg_Text(L, 2);
    }
    return 0;
}

int DoTest(lua_State*) {
    return 0;
}

int InstallApp(lua_State* L) {
    WChar path[kBindingPathUnits];
    Binding_ToWide(Arg_Text(L, 1), path, kBindingPathUnits);
    lua_pushinteger(L, Sys_InstallApp(path));
    return 1;
}

// seconds; or x, seconds, y (started only when x is 0)
int MonitorStart(lua_State* L) {
    if (Arg_Count(L) == 3) {
        int64_t first = Arg_Integer(L, 1);
        int64_t seconds = Arg_Integer(L, 2);
        lua_pushinteger(L, first == 0 ? IdleTimer_Start(seconds) : 0);
        return 1;
    }
    lua_pushinteger(L, IdleTimer_Start(Arg_Integer(L, 1)));
    return 1;
}

int MonitorStop(lua_State* L) {
    if (Arg_Count(L) == 2 && Arg_Integer(L, 1) != 0) return 0;
    IdleTimer_Stop();
    return 0;
}

int BackgroundApp(lua_State*) {
    Sys_BackgroundApp();
    return 0;
}

int GetUserAgent(lua_State* L) {
    WChar text[kPlatformStringBytes] = {};
    Sys_GetPlatformString(text, kPlatformStringBytes);
    text[kPlatformStringBytes - 1] = 0;
    // Converted on the stack: no copy the page's ceiling could refuse.
    char utf8[3 * kPlatformStringBytes + 1] = {};
    WStr_ToUtf8Buf(text, WStr_Len(text), utf8, sizeof utf8 - 1);
    char agent[kPlatformStringBytes];
    Utf8_CopyCut(agent, kPlatformStringBytes, utf8);
    lua_pushstring(L, agent);
    return 1;
}

int GetPlatformVersion(lua_State* L) {
    const char* version = Sys_GetPlatformVersion();
    lua_pushstring(L, version ? version : "");
    return 1;
}

void PushDecimal(lua_State* L, int64_t value) {
    char text[24];
    Str_NFormat(text, sizeof text, "%lld", static_cast<long long>(value));
    lua_pushstring(L, text);
}

int GetMachineInfo(lua_State* L) {
    int64_t kind = Arg_Integer(L, 1);
    switch (kind) {
        case 1:
        case 8:
        case 9: {
            int64_t value = 0;
            Sys_GetInfo(static_cast<int>(kind), &value, 1);
            PushDecimal(L, value);
            return 1;
        }
        case 2: {
            int64_t values[2] = {0, 0};
            Sys_GetInfo(2, values, 2);
            PushDecimal(L, values[0]);
            PushDecimal(L, values[1]);
            return 2;
        }
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 10: {
            WChar text[kInfoUnits] = {};
            if (!Sys_GetInfo(static_cast<int>(kind), text, kInfoUnits)) text[0] = 0;
            Push_WText(L, text);
            return 1;
        }
        default:
            lua_pushstring(L, "");
            return 1;
    }
}

}  // namespace

SystemEngineValues& System_EngineValues() {
    return g_values;
}

void System_ResetEngineValues() {
    g_values = SystemEngineValues{};
    g_startPair = TaskListPair{};
    g_stopPair = TaskListPair{};
}

const ScriptConstant kSystemLogLevelConstants[] = {
    {1, "ELogLevel_Debug"}, {2, "ELogLevel_Trace"},         {4, "ELogLevel_Warning"},
    {8, "ELogLevel_Error"}, {256, "ELogLevel_Performance"}, {0, nullptr},
};

const ScriptFunction kSystemEngineFunctions[] = {
    {"StartAPP", StartAPP},
    {"StopAPP", StopAPP},
    {"GetAppName", GetAppName},
    {"GetAppStartParamString", GetAppStartParamString},
    {"AppPassiveStart", AppPassiveStart},
    {"SetSystemInterval", SetSystemInterval},
    {"SetRefreshInterval", SetRefreshInterval},
    {"GetTickTime", GetTickTime},
    {"SetEffect", SetEffect},
    {"PageChanged", PageChanged},
    {"SetDefaultFontName", SetDefaultFontName},
    {"IsUserKeyScheme", IsUserKeyScheme},
    {"SetPixmpPoolSize", SetPixmpPoolSize},
    {"SetSupportCleanBar", SetSupportCleanBar},
    {"SetDownloadImage", SetDownloadImage},
    {"ChangeSkin", ChangeSkin},
    {"Exit", Exit},
    {"WriteLogs", WriteLogs},
    {"DoTest", DoTest},
    {"InstallApp", InstallApp},
    {"MonitorStart", MonitorStart},
    {"MonitorStop", MonitorStop},
    {"BackgroundApp", BackgroundApp},
    {"GetUserAgent", GetUserAgent},
    {"GetPlatformVersion", GetPlatformVersion},
    {"GetMachineInfo", GetMachineInfo},
    {nullptr, nullptr},
};
