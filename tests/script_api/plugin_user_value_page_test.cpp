// End to end: a page from a local HTTP server gives "HttpPipe" requests a
// user value, and each answer brings that value back to the page's
// OnPluginEvent handler as it was given: plain numbers (small, negative,
// zero, beyond 32 bits) as well as the handles of live objects, for commands
// that succeed and fail and for resources.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "engine/core/builtin_components.h"
#include "engine/core/engine.h"
#include "engine/core/engine_entry.h"
#include "engine/script/script.h"
#include "network/pipe/http_pipe.h"
#include "network/pipe/net_manager.h"
#include "platform/component/component.h"
#include "platform/threads/hook.h"
#include "script_api/binding/binding_modules.h"
#include "sprites/base/base_sprite.h"
#include "support/engine_env.h"
#include "support/http_route_server.h"
#include "support/image_fixtures.h"
#include "support/page_world.h"

namespace {

// Ticks until the condition holds; false after the time-out.
bool TickUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    // The deadline is fixed once from the steady clock. The condition is checked after every tick,
    // so even a time-out of 0 runs one tick and one check before giving up.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        EngineTick();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        // Lets other threads run between ticks instead of spinning one core through the whole
        // wait.
        std::this_thread::yield();
    }
}

// Registers the script library for the test's lifetime. It is declared first in the test, so it is
// unregistered only after everything built after it is gone.
struct LibraryRegistration {
    LibraryRegistration() { ScriptLibrary_Register(); }
    ~LibraryRegistration() { ScriptLibrary_Unregister(); }
};

// The page writes one line per answer: the message, the type of the value
// it carries, the value given with the request and the value that came back.
const char kPageScript[] = R"LUA(
report, given = "", {}
local function text(n) return string.format("%.0f", n) end
function OnPlugin(message, params)
  if type(params) == "table" then return 1 end  -- a notice, not an answer
  local request = message % 0x8000
  report = report .. message .. " " .. paramGetType(params, 0) .. " " ..
           text(given[request] or 0) .. " " .. text(paramGetInteger(params, 0)) .. "\n"
  return 1
end
)LUA";

}  // namespace

// Requests 1 to 6 fetch /data, each with a different user value. Request 7 fetches /gone, which
// the server drops. Request 8 fetches a PNG as a resource. Each answer's report line must hand
// back the value given with its request.
TEST(PluginUserValuePage, AnswersBringBackTheValueEachRequestWasGiven) {
    LibraryRegistration library;
    testsupport::EngineEnv env(32, 32);
    testsupport::HttpRouteServer server;
    ASSERT_TRUE(server.ok());
    server.Serve("/data", "some data");
    // Answering /gone with kDrop makes request 7 fail, so its answer is expected under message 7 +
    // 0x8000 below.
    server.On("/gone", [](const testsupport::HttpRouteServer::Request&, int) {
        return std::string(testsupport::HttpRouteServer::kDrop);
    });
    server.Serve("/pic.png", testsupport::EncodeSolidPng(4, 4, 0, 200, 0));
    // The CDATA keeps the Lua text from being read as markup. OnPluginEvent routes every answer to
    // OnPlugin in the page script.
    server.Serve("/page.xml", std::string("<root><header><script><![CDATA[") + kPageScript +
                                  "]]></script></header><body rect=\"0,0,32,32\" "
                                  "OnPluginEvent=\"OnPlugin\"></body></root>");
    ASSERT_EQ(testsupport::RunZipScript(env, R"(
import io
page = b'<root><body rect="0,0,32,32"></body></root>'
inner = io.BytesIO()
with zipfile.ZipFile(inner, 'w', zipfile.ZIP_STORED) as f:
    f.writestr('vivozi.xml', page)
with zipfile.ZipFile('bin.zip', 'w') as z:
    z.writestr('framework.dat', inner.getvalue())
)"), 0);

    Network_Install();
    EngineBoot(0, 0);
    Hook_DispatchEvent(kEventNetworkState, 7, 1);  // as the shell reports WLAN
    EngineTick();
    CEngine* engine = CEngine::PeekInstance();
    ASSERT_NE(engine, nullptr);
    CToy* component = Component_FindObject(u"Vestrel", nullptr);
    ASSERT_NE(component, nullptr);
    int64_t run = -1;
    // Run takes a single argument: the page URL as a wide string, passed through a one-element
    // parameter list.
    ASSERT_EQ(Component_GetIDsOfNames(component, u"Run", 1, &run), 1);
    std::u16string url = testsupport::Wide(server.Url("/page.xml"));
    _tagVARIANT value;
    Variant_SetWStr(&value, url.c_str());
    _tagDISPPARAMS params{1, &value};
    _tagVARIANT result;
    Variant_Clear(&result);
    Component_Invoke(component, run, &params, &result);
    // The page script sets report to an empty string when it runs. The wait ends once the page
    // root exists and report reads that way.
    ASSERT_TRUE(TickUntil([&] {
        return engine->m_pageRoot &&
               testsupport::PageWorld::Global(engine->m_pageRoot, "report") == "";
    }));

    CBaseSprite* page = engine->m_pageRoot;
    const std::string data = server.Url("/data"), gone = server.Url("/gone"),
                      pic = server.Url("/pic.png");
    // given[id] is filled before each request is sent, so OnPlugin can find the value by message %
    // 0x8000. The user values are 7, -5, 0 and 2^40 + 3 = 1099511627779, which is beyond 32 bits,
    // plus two live handles: the scene and the observer.
    const std::string requests = R"LUA(
local pipe, observer = pluginCreate("HttpPipe"), pluginGetObserver()
local function command(id, address, user)
  given[id] = user
  return pluginInvoke(pipe, "AppendCommand", 0, address, "", "CACHE:\\answer" .. id .. ".txt",
                      observer, id, user, 0)
end
for id, user in pairs{[1] = 7, [2] = -5, [3] = 0, [4] = 2^40 + 3, [5] = GetCurScene(),
                      [6] = observer} do
  assert(command(id, ")LUA" + data + R"LUA(", user) == 1)
end
assert(command(7, ")LUA" + gone + R"LUA(", 11) == 1)
given[8] = -21
assert(pluginInvoke(pipe, "AppendResource", ")LUA" + pic +
                    R"LUA(", "CACHE:\\pic.png", 1, observer, 8, -21) >= 1)
)LUA";
    const char* error = nullptr;
    ASSERT_TRUE(page->m_script->LoadScript(requests.c_str(), &error)) << (error ? error : "");

    std::map<int, std::string> answers;  // message -> "type given returned"
    // The whole report is parsed again on every tick, and the map is cleared first so no line is
    // counted twice. The wait ends at eight answers.
    ASSERT_TRUE(TickUntil([&] {
        std::istringstream lines(testsupport::PageWorld::Global(page, "report"));
        std::string line;
        answers.clear();
        while (std::getline(lines, line)) {
            size_t space = line.find(' ');
            answers[std::stoi(line.substr(0, space))] = line.substr(space + 1);
        }
        return answers.size() >= 8;
    })) << testsupport::PageWorld::Global(page, "report");

    EXPECT_EQ(answers.size(), 8u) << testsupport::PageWorld::Global(page, "report");
    const int kFailed = 0x8000;
    // The dropped request answers with the failed bit set. For example, 7 + 0x8000 = 32775, and
    // OnPlugin strips the bit to look up given[7] = 11.
    for (int message : {1, 2, 3, 4, 5, 6, 7 + kFailed, 8}) {
        ASSERT_EQ(answers.count(message), 1u)
            << "no answer " << message << " in " << testsupport::PageWorld::Global(page, "report");
        std::istringstream fields(answers[message]);
        std::string type, given, returned;
        fields >> type >> given >> returned;
        // Numbers and object handles alike come back with parameter type 6.
        EXPECT_EQ(type, "6") << message;
        EXPECT_EQ(returned, given) << message;
    }
    EXPECT_EQ(answers[2], "6 -5 -5");
    // Because text() formats with %.0f, 2^40 + 3 prints in full as 1099511627779 rather than in
    // exponent form.
    EXPECT_EQ(answers[4], "6 1099511627779 1099511627779");
    EXPECT_EQ(answers[7 + kFailed], "6 11 11");
    EXPECT_EQ(answers[8], "6 -21 -21");

    // The engine is stopped before the built-in components are reset.
    EngineStop();
    BuiltinComponents_Reset();
}
