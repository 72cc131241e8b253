#include "engine/core/engine_entry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "engine/core/builtin_components.h"
#include "engine/core/engine.h"
#include "engine/core/engine_element_ops.h"
#include "graphics/gl/gl_state.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/files/file.h"
#include "platform/port/sys_info.h"
#include "platform/threads/completion_queue.h"
#include "support/engine_env.h"
#include "support/fake_page.h"
#include "support/gl_context.h"

using testsupport::EngineEnv;
using testsupport::FakePage;
using testsupport::RecordingElements;

namespace {
// A first-run archive: the framework package (itself a zip of stored
// entries), the configuration and one more file.
const char kArchiveScript[] = R"(
import io
inner = io.BytesIO()
with zipfile.ZipFile(inner, 'w', zipfile.ZIP_STORED) as f:
    f.writestr('vivozi.xml', b'<root><body/></root>')
with zipfile.ZipFile('bin.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('module/', b'')
    z.writestr('module/agentdef.xml', b'<agent/>')
    z.writestr('framework.dat', inner.getvalue(), compress_type=zipfile.ZIP_STORED)
    z.writestr('readme.txt', b'first run' * 50)
)";

std::vector<int64_t> g_exits;
void RecordExit() { g_exits.push_back(1); }

class EngineEntry : public ::testing::Test {
protected:
    void SetUp() override {
        g_exits.clear();
        previousExit = Engine_SetExitHandler(RecordExit);
    }
    void TearDown() override {
        EngineStop();
        Engine_SetExitHandler(previousExit);
        BuiltinComponents_Reset();
    }

    EngineEnv env{32, 16};
    EngineExitHandler previousExit = nullptr;
};
}  // namespace

TEST_F(EngineEntry, FirstBootUnpacksAndEmptiesTheArchiveTheSecondDoesNot) {
    ASSERT_EQ(testsupport::RunZipScript(env, kArchiveScript), 0);
    EngineBoot(0, 0);
    EXPECT_TRUE(env.exists("framework.dat"));
    std::string readme;
    for (int i = 0; i < 50; ++i) readme += "first run";
    EXPECT_EQ(env.read("readme.txt"), readme);
    EXPECT_EQ(env.read("module/agentdef.xml"), "<agent/>");
    EXPECT_EQ(testsupport::VirtualFileSize(u"ORBITA:\\bin.zip"), 0);
    // The framework package is mounted and the engine runs.
    EXPECT_EQ(testsupport::VirtualFileSize(u"ORBITA:\\framework\\vivozi.xml"), 20);
    ASSERT_NE(CEngine::PeekInstance(), nullptr);
    EXPECT_EQ(CEngine::PeekInstance()->m_initialised, 1);
    EngineStop();
    EXPECT_EQ(CEngine::PeekInstance(), nullptr);

    env.write("readme.txt", "changed since");
    EngineBoot(0, 0);
    EXPECT_EQ(env.read("readme.txt"), "changed since");
}

TEST_F(EngineEntry, AnArchiveThatCannotBeUnpackedWholeIsKeptForTheNextStart) {
    ASSERT_EQ(testsupport::RunZipScript(env, R"(
with zipfile.ZipFile('good.zip', 'w') as z:
    z.writestr('x', b'x')
write('bin.zip', build([entry('framework.dat', open('good.zip', 'rb').read()),
                        entry('broken.txt', b'some bytes', 8, crc=1)]))
)"), 0);
    int64_t size = testsupport::VirtualFileSize(u"ORBITA:\\bin.zip");
    ASSERT_GT(size, 0);
    EngineBoot(0, 0);
    EXPECT_FALSE(env.exists("framework.dat"));  // so the next start tries again
    EXPECT_FALSE(env.exists("broken.txt"));
    EXPECT_EQ(testsupport::VirtualFileSize(u"ORBITA:\\bin.zip"), size);
    EngineStop();

    ASSERT_EQ(testsupport::RunZipScript(env, kArchiveScript), 0);
    EngineBoot(0, 0);
    EXPECT_TRUE(env.exists("framework.dat"));
    EXPECT_EQ(testsupport::VirtualFileSize(u"ORBITA:\\bin.zip"), 0);
}

TEST_F(EngineEntry, WithTheFrameworkPresentTheArchiveIsLeftAlone) {
    ASSERT_EQ(testsupport::RunZipScript(env, kArchiveScript), 0);
    env.write("framework.dat", "already here");
    int64_t size = testsupport::VirtualFileSize(u"ORBITA:\\bin.zip");
    EngineBoot(0, 0);
    EXPECT_EQ(testsupport::VirtualFileSize(u"ORBITA:\\bin.zip"), size);
    EXPECT_FALSE(env.exists("readme.txt"));
    EXPECT_EQ(env.read("framework.dat"), "already here");
}

TEST_F(EngineEntry, BuiltInComponentsRegisterInOrderWithTheirStoredState) {
    env.write("module/comrepository.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><Root><ComponentList>"
              "<Component name=\"DES\" module=\"DES\" enable=\"0\" version=\"1.0.0\" desc=\"\"/>"
              "</ComponentList></Root>");
    EngineStart(u"ORBITA:\\nowhere.xml", nullptr);
    const char16_t* expected[] = {
        u"LogoScanner", u"Vestrel",  u"mediaplayer", u"HttpPipe",   u"CodecJpeg",
        u"WebBrowser",  u"SvgPlugin", u"GifPlugin",  u"DES",        u"MapView",
        u"VoiceInput",  u"BarcodeScanner", u"UmsAgent", u"Bestpay", u"AppManager",
        // Then the engine's observers, registered when the engine started.
        u"Vestrel_PipeObserver", u"Vestrel_CommObserver", u"Vestrel_RequireObserver",
        u"Vestrel_SenceObserver", u"Vestrel_AnalyticsObserver"};
    ASSERT_EQ(Component_GetCount(), static_cast<int64_t>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        ComponentInfo info;
        ASSERT_EQ(Component_GetInfoByIndex(static_cast<int64_t>(i), &info), 1);
        EXPECT_EQ(std::u16string(info.name), expected[i]);
        bool des = std::u16string(info.name) == u"DES";
        EXPECT_EQ(info.state, des ? kComponentDisabled : kComponentEnabled) << i;
    }
    ComponentInfo jpeg;
    Component_GetInfoByName(u"CodecJpeg", &jpeg);
    EXPECT_EQ(jpeg.isStatic, 1);
}

namespace {
// An "HttpPipe" that records the finished commands handed to it.
std::vector<std::pair<int64_t, int64_t>> g_completed;
int g_pipeToken;
int OnCompleteCmd(void*, _tagDISPPARAMS* params, _tagVARIANT*) {
    g_completed.emplace_back(Params_GetLong(params, 0), Params_GetInt(params, 1));
    return 1;
}
int AppendResource(void*, _tagDISPPARAMS*, _tagVARIANT* result) {
    if (result) Variant_SetLong(result, 1);
    return 1;
}
const ComponentMethod kPipeMethods[] = {
    {u"AppendResource", AppendResource, nullptr},
    {u"OnCompleteCmd", OnCompleteCmd, nullptr},
    {nullptr, nullptr, nullptr},
};
int PipeIds(void* h, const WChar* names, int64_t count, int64_t* ids) {
    return MethodTable_GetIDsOfNames(kPipeMethods, 3, h, names, count, ids);
}
int PipeInvoke(void* h, int64_t id, _tagDISPPARAMS* params, _tagVARIANT* result) {
    return MethodTable_Invoke(kPipeMethods, 3, h, id, params, result);
}
int RegisterRecordingPipe() {
    return Component_Register(
        u"HttpPipe", [](const WChar*) -> void* { return &g_pipeToken; },
        [](void*) { return 1; }, PipeIds, nullptr, PipeInvoke, nullptr, kMoldStatic, nullptr,
        u"1.0.0");
}
}  // namespace

TEST_F(EngineEntry, TheFrameStepHandsFinishedCommandsToTheNetworkComponent) {
    g_completed.clear();
    ASSERT_EQ(BuiltinComponents_SetRegistrar(u"HttpPipe", RegisterRecordingPipe), 1);
    EXPECT_EQ(BuiltinComponents_SetRegistrar(u"NoSuchClass", RegisterRecordingPipe), 0);
    EngineStart(u"ORBITA:\\nowhere.xml", nullptr);
    ASSERT_NE(Component_FindObject(u"HttpPipe", nullptr), nullptr);  // the fetcher's
    static int command;
    ASSERT_EQ(CompletionQueue_Post(&command, 0), 1);
    ASSERT_EQ(CompletionQueue_Post(&command + 1, 0), 1);
    EXPECT_EQ(EngineTick(), 0);
    ASSERT_EQ(g_completed.size(), 2u);
    EXPECT_EQ(g_completed[0].first, reinterpret_cast<int64_t>(&command));
    EXPECT_EQ(g_completed[1].first, reinterpret_cast<int64_t>(&command + 1));
    EXPECT_TRUE(g_exits.empty());
}

TEST_F(EngineEntry, AnExitRequestedDuringTheFrameStopsAfterItsPaint) {
    testsupport::HeadlessGL gl(32, 16);
    ASSERT_TRUE(gl.ok()) << gl.error();
    GLDevice_SetDefaultFramebuffer(gl.framebuffer());
    RecordingElements elements;
    EngineElementOps ops = EngineElements_Ops();
    ops.Tick = [](CBaseSprite*, uint32_t) { Sys_RequestExit(); };  // a handler asks to exit
    EngineElements_SetOps(ops);

    EngineStart(u"ORBITA:\\nowhere.xml", nullptr);
    FakePage page(32, 16, 0xFF2040C0);  // after the start, which installs the real elements
    CEngine* engine = CEngine::PeekInstance();
    ASSERT_NE(engine, nullptr);
    engine->m_pageRoot = page.rootHandle();
    engine->InvalidateRect(CanvasRect{});
    EXPECT_EQ(EngineTick(), 0);
    EXPECT_EQ(page.drawn.size(), 1u);  // that frame was painted
    EXPECT_EQ(g_exits.size(), 1u);     // then the engine stopped
    EXPECT_EQ(CEngine::PeekInstance(), nullptr);
    EXPECT_EQ(Component_GetCount(), 0);
    uint32_t pixel = gl.PixelAt(5, 5);
    EXPECT_EQ(pixel & 0xFFFFFF, 0xC04020u);  // R 0x20, G 0x40, B 0xC0 in byte order
    Sys_ClearExitRequest();
}

// A run that ended while replacing files leaves their temporary files
// ("name~<process>.<count>"); the next start removes them, wherever they lie
// under the application root, but keeps those of a process still running and
// files that merely look alike.
TEST_F(EngineEntry, StartRemovesTheTemporaryFilesOfAnEarlierRun) {
    ASSERT_EQ(testsupport::RunZipScript(env, kArchiveScript), 0);
    pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);  // an id no process has now
    auto hex = [](long long v) {
        char b[32];
        std::snprintf(b, sizeof b, "%llx", v);
        return std::string(b);
    };
    const std::string dead = hex(child), own = hex(getpid()), live = hex(getppid());
    const std::vector<std::string> gone = {
        "settings.xml~" + dead + ".1", "cache2/page.bin~" + own + ".2a",
        "userdata/deep/er/list.dat~" + dead + ".ff", "module/~" + own + ".3"};
    const std::vector<std::string> kept = {
        "notes~draft.txt", "backup.xml~" + live + ".1", "photo~12.png.bak", "a~.1",
        "userdata/x~" + dead + ".", "userdata/y~1234567890.1"};
    for (const std::string& name : gone) env.write(name, "left over");
    for (const std::string& name : kept) env.write(name, "kept");
    EngineBoot(0, 0);
    ASSERT_NE(CEngine::PeekInstance(), nullptr);
    for (const std::string& name : gone) EXPECT_FALSE(env.exists(name)) << name;
    for (const std::string& name : kept) EXPECT_EQ(env.read(name), "kept") << name;
}
