// End to end: a first-run archive built from the fixture files boots into a
// temporary root, headless on GL; its first frame is compared with a
// reference picture, a page script's exit request stops the engine after
// that frame's paint, and a second boot finds everything unpacked already.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/engine_entry.h"
#include "graphics/gl/gl_state.h"
#include "platform/files/file.h"
#include "platform/port/sys_info.h"
#include "support/engine_env.h"
#include "support/fake_http_pipe.h"
#include "support/gl_context.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"
#include "support/test_fonts.h"

namespace {
constexpr int kWidth = 96;
constexpr int kHeight = 64;

int g_exits = 0;
void RecordExit() { ++g_exits; }
}  // namespace

TEST(EngineBoot, BootsAnArchiveShowsItsFirstPageAndStopsOnRequest) {
    testsupport::EngineEnv env(kWidth, kHeight);
    testsupport::ScopedTestFonts fonts;
    testsupport::HeadlessGL gl(kWidth, kHeight);
    ASSERT_TRUE(gl.ok()) << gl.error();
    GLDevice_SetDefaultFramebuffer(gl.framebuffer());
    g_exits = 0;
    EngineExitHandler previous = Engine_SetExitHandler(RecordExit);

    const std::string fixtures = std::string(ENGINE_TEST_DATA_DIR) + "/fixtures/engine/boot";
    ASSERT_EQ(testsupport::RunCommand("cd '" + env.path() + "' && python3 '" + fixtures +
                                      "/make_bin_zip.py' '" + fixtures + "'"),
              0);

    EngineBoot(0, 0);
    EXPECT_EQ(testsupport::VirtualFileSize(u"ORBITA:\\bin.zip"), 0);
    ASSERT_NE(CEngine::PeekInstance(), nullptr);
    // The folders the engine keeps exist, the ones beside the module folder
    // included.
    for (const char* folder :
         {"temp", "download", "userdata", "cache2/image", "module/videoexpress"}) {
        EXPECT_TRUE(std::filesystem::is_directory(env.path() + "/" + folder)) << folder;
    }
    EXPECT_EQ(EngineTick(), 0);
    EXPECT_EQ(g_exits, 0);
    std::vector<uint8_t> first = gl.ReadRGBA();
    EXPECT_TRUE(testsupport::MatchesReference("engine/boot_first_frame.png", first.data(), kWidth,
                                              kHeight, kWidth * 4, 8));

    // The next frames change nothing on screen.
    for (int i = 0; i < 3; ++i) EngineTick();
    EXPECT_TRUE(testsupport::ImagesMatch(first.data(), kWidth * 4, gl.ReadRGBA().data(),
                                         kWidth * 4, kWidth, kHeight, 0));

    // The page's tick asks to exit; that frame is still painted (over a
    // screen the test has blanked) before the engine stops.
    env.write("exit.txt", "");
    gl.Bind();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    CEngine::PeekInstance()->RequestFullRepaint();
    EXPECT_EQ(EngineTick(), 0);
    EXPECT_EQ(g_exits, 1);
    EXPECT_EQ(CEngine::PeekInstance(), nullptr);
    EXPECT_TRUE(testsupport::ImagesMatch(first.data(), kWidth * 4, gl.ReadRGBA().data(),
                                         kWidth * 4, kWidth, kHeight, 0));
    Sys_ClearExitRequest();

    // A second boot unpacks nothing: the archive stays empty and a changed
    // unpacked file stays as it is.
    env.write("module/agentdef.xml", "<changed/>");
    EngineBoot(0, 0);
    EXPECT_EQ(testsupport::VirtualFileSize(u"ORBITA:\\bin.zip"), 0);
    EXPECT_EQ(env.read("module/agentdef.xml"), "<changed/>");
    ASSERT_NE(CEngine::PeekInstance(), nullptr);
    EngineStop();
    Engine_SetExitHandler(previous);
}

TEST(EngineBoot, ARemotePictureIsFetchedThroughTheNetworkComponentAndShown) {
    testsupport::EngineEnv env(32, 32);
    testsupport::FakeHttpPipe pipe;  // the network component, answering from the test
    testsupport::HeadlessGL gl(32, 32);
    ASSERT_TRUE(gl.ok()) << gl.error();
    GLDevice_SetDefaultFramebuffer(gl.framebuffer());
    pipe.Serve("http://example.invalid/pic.png", testsupport::EncodeSolidPng(16, 16, 0, 200, 0));
    ASSERT_EQ(testsupport::RunZipScript(env, R"(
import io
page = b'<root><body rect="0,0,32,32"><image rect="8,8,16,16" src="http://example.invalid/pic.png"/></body></root>'
inner = io.BytesIO()
with zipfile.ZipFile(inner, 'w', zipfile.ZIP_STORED) as f:
    f.writestr('vivozi.xml', page)
with zipfile.ZipFile('bin.zip', 'w') as z:
    z.writestr('framework.dat', inner.getvalue())
)"), 0);
    EngineBoot(0, 0);
    EngineTick();  // the first paint finds the picture missing and asks for it
    ASSERT_EQ(pipe.requests().size(), 1u);
    EXPECT_EQ(pipe.requests()[0].kind, "resource");
    EXPECT_EQ(gl.PixelAt(16, 16) & 0xFFFFFF, 0u);
    EngineTick();  // the answer arrives, the page is repainted with it
    EngineTick();
    EXPECT_EQ(gl.PixelAt(16, 16) & 0xFFFFFF, 0x00C800u);  // G 200
    EXPECT_EQ(gl.PixelAt(2, 2) & 0xFFFFFF, 0u);
    EngineStop();
}
