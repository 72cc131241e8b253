// End to end: a page fetched from a local HTTP server turns the fetching of
// remote pictures off with SetDownloadImage(0) and on again with 1, and the
// engine's image elements follow it; an image told to fetch anyway
// ("force") does so either way.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/core/builtin_components.h"
#include "engine/core/engine.h"
#include "engine/core/engine_entry.h"
#include "engine/script/script.h"
#include "graphics/gl/gl_state.h"
#include "network/pipe/http_pipe.h"
#include "network/pipe/net_manager.h"
#include "platform/component/component.h"
#include "platform/threads/hook.h"
#include "script_api/binding/binding_modules.h"
#include "sprites/base/base_sprite.h"
#include "support/engine_env.h"
#include "support/gl_context.h"
#include "support/http_route_server.h"
#include "support/image_fixtures.h"

namespace {

// Ticks until the condition holds; false after the time-out.
bool TickUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        EngineTick();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::yield();
    }
}

struct LibraryRegistration {
    LibraryRegistration() { ScriptLibrary_Register(); }
    ~LibraryRegistration() { ScriptLibrary_Unregister(); }
};

}  // namespace

TEST(DownloadImagePage, ZeroStopsRemotePicturesAndOneBringsThemBack) {
    LibraryRegistration library;
    testsupport::EngineEnv env(64, 32);
    testsupport::HeadlessGL gl(64, 32);
    ASSERT_TRUE(gl.ok()) << gl.error();
    GLDevice_SetDefaultFramebuffer(gl.framebuffer());
    testsupport::HttpRouteServer server;
    ASSERT_TRUE(server.ok());
    server.Serve("/normal.png", testsupport::EncodeSolidPng(16, 16, 0, 200, 0));
    server.Serve("/forced.png", testsupport::EncodeSolidPng(16, 16, 0, 0, 200));
    server.Serve("/page.xml",
                 "<root><header><script><![CDATA[SetDownloadImage(0)]]></script></header>"
                 "<body rect=\"0,0,64,32\">"
                 "<image name=\"normal\" rect=\"8,8,16,16\" disp=\"normal\" src=\"" +
                     server.Url("/normal.png") +
                     "\"/>"
                     "<image rect=\"40,8,16,16\" disp=\"force\" src=\"" +
                     server.Url("/forced.png") + "\"/></body></root>");
    ASSERT_EQ(testsupport::RunZipScript(env, R"(
import io
page = b'<root><body rect="0,0,64,32"></body></root>'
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
    ASSERT_EQ(Component_GetIDsOfNames(component, u"Run", 1, &run), 1);
    std::u16string url = testsupport::Wide(server.Url("/page.xml"));
    _tagVARIANT value;
    Variant_SetWStr(&value, url.c_str());
    _tagDISPPARAMS params{1, &value};
    _tagVARIANT result;
    Variant_Clear(&result);
    Component_Invoke(component, run, &params, &result);

    // The forced picture arrives; the normal one, asked for at the same
    // paints and ahead of it, is never requested.
    EXPECT_TRUE(TickUntil([&] { return (gl.PixelAt(48, 16) & 0xFFFFFF) == 0xC80000u; }));
    for (int i = 0; i < 10; ++i) EngineTick();
    EXPECT_EQ(server.CountOf("/forced.png"), 1);
    EXPECT_EQ(server.CountOf("/normal.png"), 0);
    EXPECT_EQ(gl.PixelAt(16, 16) & 0xFFFFFF, 0u);

    // The page turns fetching on again: the next paint of the image asks
    // for its picture.
    CBaseSprite* page = engine->m_pageRoot;
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->m_script, nullptr);
    const char* error = nullptr;
    ASSERT_TRUE(page->m_script->LoadScript(
                    "SetDownloadImage(1)\n"
                    "SetSpriteProperty(FindChildSprite(GetCurScene(), 'normal'), 'visible', 'true')",
                    &error)) << (error ? error : "");
    EXPECT_TRUE(TickUntil([&] { return (gl.PixelAt(16, 16) & 0xFFFFFF) == 0x00C800u; }));
    EXPECT_EQ(server.CountOf("/normal.png"), 1);

    EngineStop();
    BuiltinComponents_Reset();
}
