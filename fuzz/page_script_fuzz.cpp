// fuzz-layer: script_api
// Outside input that page scripts hand to the script library, run in a page
// of a started engine (the element classes, the script library and the
// engine component registered, a page shown through the navigation). The
// first byte picks the path, the rest is its input.
//  0: markup text built into an element by LoadSpriteFromString.
//  1: JSON data filling a template by BindingPlateforJson: the first line
//     is the dataset's name, the rest the data file.
//  2: an archive through the system module's zip functions: step-by-step
//     extraction into a folder, the folder-style search and a single entry.
//  3: a server's reply to a download's address request, handed to the
//     page's reply parser (which reads it as a file, as XML and as JSON)
//     through the engine's ExecuteLua; the address it answers replaces the
//     task's.
// The page survives each call; what a call built is cleared again.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/element_script_bridge.h"
#include "engine/core/engine.h"
#include "engine/core/engine_component.h"
#include "engine/navigation/navigation.h"
#include "engine/page/page_runtime.h"
#include "engine/page/tag_registry.h"
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "engine/script/script_limits.h"
#include "fuzz_root.h"
#include "network/download/download_man.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/files/std_dir.h"
#include "platform/text/str.h"
#include "script_api/binding/binding_modules.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites/services/sprites_init.h"
#include "sprites_ext/element_classes.h"

namespace {

const char kScript[] =
    "function ParseReply(path)\n"
    "  local f = io.open(path, 'rb')\n"
    "  if not f then return '' end\n"
    "  local text = f:read('*a') or ''\n"
    "  f:close()\n"
    "  local t = xmlLoadStringToTable(text)\n"
    "  local j = jsonLoadString(text)\n"
    "  if type(j) == 'table' and type(j.url) == 'string' then return j.url end\n"
    "  if type(t) == 'table' and type(t.url) == 'string' then return t.url end\n"
    "  return string.match(text, 'https?://[%w%./%-_%?=&]+') or ''\n"
    "end\n"
    "function Build(text)\n"
    "  local b = FindChildSprite(GetCurScene(), 'b')\n"
    "  local r = LoadSpriteFromString(b, text)\n"
    "  ClearChildSprite(b)\n"
    "  return r\n"
    "end\n"
    "function Fill(name)\n"
    "  local list = FindChildSprite(GetCurScene(), 'list')\n"
    "  local r = BindingPlateforJson(list, 'ORBITA:\\\\data.json', name)\n"
    "  local n = GetSpriteChildCount and GetSpriteChildCount(list) or 0\n"
    "  return r\n"
    "end\n"
    "function Unzip()\n"
    "  local h = BeginUnzip('ORBITA:\\\\in.zip', 'ORBITA:\\\\out')\n"
    "  local n = 0\n"
    "  if h ~= 0 and h ~= nil then\n"
    "    while GoToUnzipNextFile(h) and n < 8 do\n"
    "      GetUnzipCurFileName(h)\n"
    "      ProcessUnzip(h)\n"
    "      n = n + 1\n"
    "    end\n"
    "    EndUnzip(h)\n"
    "  end\n"
    "  zipOpenDirectory('ORBITA:\\\\in.zip', '*')\n"
    "  zipOpenDirectory('ORBITA:\\\\in.zip', 'a/*.txt')\n"
    "  return n\n"
    "end\n";

const char kPage[] =
    "<root><header><script src='ORBITA:\\home.lua'/></header><body name='home'>"
    "<node name='b'/>"
    "<group name='list'><plate plateurl='ORBITA:\\none.json' platename='node' "
    "name='row$(id)' data='$(title)'/></group></body></root>";

CBaseSprite* g_page = nullptr;

CEngine* Start() {
    fuzzroot::Install("page-script");
    fuzzroot::Write("home.lua", kScript, sizeof kScript - 1);
    fuzzroot::Write("home.xml", kPage, sizeof kPage - 1);
    fuzzroot::Write("cache2/.made", "", 0);
    ScriptLimits limits;
    limits.callTimeMs = 2000;
    ScriptLimits_Set(limits);
    Component_Init();
    RegisterEngineComponent();
    ScriptLibrary_Register();
    CEngine* engine = CEngine::GetInstance();
    if (!engine) __builtin_trap();
    engine->m_screenRect = CanvasRect{0, 0, 480, 800};
    Sprites_Init();
    ScriptHostServices services{};
    services.deleteElement = [](CBaseSprite* element) { delete element; };
    ScriptHost_SetServices(&services);
    ElementScriptBridge_Install();
    PageRuntime_InstallSpriteServices();
    ElementClasses_Register();
    RegisterSpriteClasses(RegisterSpriteClass);
    // The engine component's instance, which the download manager asks to
    // run page functions; it lives as long as the process.
    CToy* component = nullptr;
    if (Component_CreateObject(kEngineComponentName, nullptr, &component) != 1) __builtin_trap();
    if (engine->m_navigation->Navigate(u"ORBITA:\\home.xml", 0, 1) != 1) __builtin_trap();
    CNavigationInfo* current = engine->m_navigation->GetCurrent();
    g_page = current ? current->m_root : nullptr;
    if (!g_page || !g_page->m_script) __builtin_trap();
    return engine;
}

// Calls a global function of the page with one text through the script
// host's budgeted call.
void CallPage(const char* function, const std::string& text) {
    lua_State* L = g_page->m_script->GetState();
    struct Call {
        const char* function;
        const std::string* text;
    } call{function, &text};
    auto run = [](lua_State* state, void* user) {
        auto* c = static_cast<Call*>(user);
        lua_getglobal(state, c->function);
        lua_pushlstring(state, c->text->data(), c->text->size());
        // A script error is an answer too; the call must come back.
        LuaPort_PCall(state, 1, 0);
        lua_settop(state, 0);
    };
    if (!LuaPort_SafeCall(L, run, &call)) __builtin_trap();
}

void AddressReply(const std::string& reply) {
    auto* task = new CDownloadMan::CDownload();
    task->m_parse = Str_Dup("ParseReply");
    task->SetRemote("http://before.test/");
    const int answered = CDownloadMan::GetInstance()->ParseAddressReply(
        task, reinterpret_cast<const uint8_t*>(reply.data()), static_cast<int64_t>(reply.size()));
    if (!task->m_remote) __builtin_trap();
    // An answer is a whole new address; no answer keeps the old one.
    if (answered ? !*task->m_remote : std::strcmp(task->m_remote, "http://before.test/") != 0)
        __builtin_trap();
    delete task;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input is a frame of its own: what one spent is not the next one's.
    LuaPort_BeginFrame();
    if (size < 1 || size > (1 << 16)) return 0;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0:
            CallPage("Build", input);
            break;
        case 1: {
            const size_t line = input.find('\n');
            const std::string name = input.substr(0, line);
            const std::string file = line == std::string::npos ? std::string() : input.substr(line + 1);
            fuzzroot::Write("data.json", file.data(), file.size());
            CallPage("Fill", name);
            break;
        }
        case 2: {
            // Small archives only: what they inflate to is written out.
            if (input.size() > 8192) return 0;
            fuzzroot::Write("in.zip", input.data(), input.size());
            CallPage("Unzip", std::string());
            const std::string out = std::string(fuzzroot::Root()) + "/out";
            std::u16string wide(out.begin(), out.end());
            StdDir_RemoveTree(wide.c_str());
            break;
        }
        default:
            AddressReply(input);
            break;
    }
    ScriptTick();
    return 0;
}
