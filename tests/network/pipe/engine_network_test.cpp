// End to end: the engine boots with the real network component in place of
// its stand-in, opens a page from a local HTTP server, and shows the picture
// that page names, fetched from the same server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/core/builtin_components.h"
#include "engine/core/engine.h"
#include "engine/core/engine_entry.h"
#include "graphics/gl/gl_state.h"
#include "network/pipe/http_pipe.h"
#include "network/pipe/net_manager.h"
#include "platform/component/component.h"
#include "platform/threads/hook.h"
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
}  // namespace

TEST(EngineNetwork, APageAndItsPictureComeFromALocalServer) {
    testsupport::EngineEnv env(32, 32);
    testsupport::HeadlessGL gl(32, 32);
    ASSERT_TRUE(gl.ok()) << gl.error();
    GLDevice_SetDefaultFramebuffer(gl.framebuffer());
    testsupport::HttpRouteServer server;
    ASSERT_TRUE(server.ok());
    server.Serve("/pic.png", testsupport::EncodeSolidPng(16, 16, 0, 200, 0));
    server.Serve("/page.xml", "<root><body rect=\"0,0,32,32\"><image rect=\"8,8,16,16\" src=\"" +
                                  server.Url("/pic.png") + "\"/></body></root>");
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
    ASSERT_NE(CHttpPipe::PeekInstance(), nullptr);  // the real manager, started by the engine
    Hook_DispatchEvent(kEventNetworkState, 7, 1);   // as the shell reports WLAN
    EngineTick();
    EXPECT_EQ(gl.PixelAt(16, 16) & 0xFFFFFF, 0u);

    CToy* engine = Component_FindObject(u"Vestrel", nullptr);
    ASSERT_NE(engine, nullptr);
    int64_t run = -1;
    ASSERT_EQ(Component_GetIDsOfNames(engine, u"Run", 1, &run), 1);
    std::u16string url = testsupport::Wide(server.Url("/page.xml"));
    _tagVARIANT value;
    Variant_SetWStr(&value, url.c_str());
    _tagDISPPARAMS params{1, &value};
    _tagVARIANT result;
    Variant_Clear(&result);
    Component_Invoke(engine, run, &params, &result);

    EXPECT_TRUE(TickUntil([&] { return (gl.PixelAt(16, 16) & 0xFFFFFF) == 0x00C800u; }));
    EXPECT_EQ(gl.PixelAt(2, 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(server.CountOf("/page.xml"), 1);
    EXPECT_EQ(server.CountOf("/pic.png"), 1);

    EngineStop();
    EXPECT_EQ(CHttpPipe::PeekInstance(), nullptr);
    BuiltinComponents_Reset();
}
