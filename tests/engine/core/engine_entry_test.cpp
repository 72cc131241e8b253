#include "engine/core/engine_entry.h"

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/builtin_components.h"
#include "engine/core/engine.h"
#include "engine/core/engine_element_ops.h"
#include "graphics/gl/gl_state.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/files/file.h"
#include "platform/files/std_file.h"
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

namespace {
// A first-run archive whose start page writes files named like the engine's
// temporary files ("name~<hex>.<hex>"), as any page may.
const char kShapedNamesArchive[] = R"(
import io
page = rb'<root><header><script src="ORBITA:\framework\page.lua"></script></header><body/></root>'
script = rb"""
for _, name in ipairs({[[ORBITA:\notes~ff.1]], [[ORBITA:\thumb~1a2b3c4d.0]], [[MODULE:\kv~ff.3]]}) do
  local f = assert(io.open(name, "w"))
  f:write("the page's own")
  f:close()
end
"""
inner = io.BytesIO()
with zipfile.ZipFile(inner, 'w', zipfile.ZIP_STORED) as f:
    f.writestr('vivozi.xml', page)
    f.writestr('page.lua', script)
with zipfile.ZipFile('bin.zip', 'w') as z:
    z.writestr('framework.dat', inner.getvalue())
)";

// Every folder this program opens passes through here on its way to the C
// library, so a test can see which folders the start read.
std::atomic<bool> g_watchFolders{false};
std::mutex g_folderLock;
std::vector<std::string> g_foldersRead;

std::string Hex(long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", value);
    return text;
}

// A child that begins replacing two files of the root through the engine's
// own replacement and is killed before either is renamed: the paths of its
// two temporary files.
std::vector<std::string> KilledWriter(const EngineEnv& env, pid_t* process) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string said;
        for (const char* name : {"notes~ff.1", "userdata/list.dat"}) {
            static StdReplace replaces[2];
            StdReplace* replace = &replaces[said.empty() ? 0 : 1];
            std::u16string target = testsupport::Wide(env.file(name));
            FILE* out = StdFile_BeginReplace(replace, target.c_str(), true);
            if (!out || StdFile_Write(out, "half", 4) != 4 || fflush(out) != 0) _exit(1);
            said.append(replace->temporary, std::strlen(replace->temporary) + 1);
        }
        ssize_t put = write(fds[1], said.data(), said.size());
        (void)put;
        for (;;) pause();
    }
    close(fds[1]);
    std::string heard;
    char block[512];
    for (ssize_t n; (n = read(fds[0], block, sizeof block)) > 0;) {
        heard.append(block, static_cast<size_t>(n));
        if (std::count(heard.begin(), heard.end(), '\0') == 2) break;
    }
    close(fds[0]);
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    *process = child;
    std::vector<std::string> paths;
    for (size_t at = 0; at < heard.size();) {
        size_t end = heard.find('\0', at);
        if (end == std::string::npos) break;
        paths.push_back(heard.substr(at, end - at));
        at = end + 1;
    }
    return paths;
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}
}  // namespace

extern "C" DIR* opendir(const char* name) {
    using Open = DIR* (*)(const char*);
    static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "opendir"));
    if (g_watchFolders) {
        std::lock_guard<std::mutex> hold(g_folderLock);
        g_foldersRead.emplace_back(name);
    }
    return real ? real(name) : nullptr;
}

// Pages make files of any name, the engine's temporary files' shape
// included: those survive a restart. The start removes only the temporary
// files that a run which ended mid-way noted in its journal (and only while
// each is still the file it noted), and reads no folder of the application
// root but the journals'.
TEST_F(EngineEntry, StartRemovesOnlyTheTemporaryFilesAnEndedRunLeft) {
    ASSERT_EQ(testsupport::RunZipScript(env, kShapedNamesArchive), 0);
    EngineBoot(0, 0);
    ASSERT_NE(CEngine::PeekInstance(), nullptr);
    EngineTick();
    const std::vector<std::string> pageFiles = {"notes~ff.1", "thumb~1a2b3c4d.0", "module/kv~ff.3"};
    for (const std::string& name : pageFiles) ASSERT_EQ(env.read(name), "the page's own") << name;
    EngineStop();

    pid_t writer = 0;
    const std::vector<std::string> temporaries = KilledWriter(env, &writer);
    ASSERT_EQ(temporaries.size(), 2u);
    for (const std::string& path : temporaries) ASSERT_TRUE(Exists(path)) << path;
    // The second one's name was taken over since by a file of a page's own
    // (made beside it and renamed over it, so it is another file).
    {
        std::ofstream mine(temporaries[1] + ".new", std::ios::binary);
        mine << "the page's own";
    }
    ASSERT_EQ(std::rename((temporaries[1] + ".new").c_str(), temporaries[1].c_str()), 0);
    // More names of that shape, with the dead writer's id and this process's.
    std::vector<std::string> shaped = pageFiles;
    for (const std::string& name :
         {"userdata/list.dat~" + Hex(writer) + ".1", "cache2/page.bin~" + Hex(getpid()) + ".2a",
          "userdata/deep/er/x~" + Hex(writer) + ".ff"}) {
        env.write(name, "the page's own");
        shaped.push_back(name);
    }

    {
        std::lock_guard<std::mutex> hold(g_folderLock);
        g_foldersRead.clear();
    }
    g_watchFolders = true;
    EngineBoot(0, 0);
    g_watchFolders = false;
    ASSERT_NE(CEngine::PeekInstance(), nullptr);

    EXPECT_FALSE(Exists(temporaries[0]));
    EXPECT_EQ(env.read("notes~ff.1"), "the page's own");  // the file it was to replace
    std::ifstream taken(temporaries[1], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "the page's own");
    for (const std::string& name : shaped) EXPECT_EQ(env.read(name), "the page's own") << name;
    EXPECT_FALSE(env.exists("module/tempfiles/" + Hex(writer)));  // its journal went too
    std::lock_guard<std::mutex> hold(g_folderLock);
    const std::string journals = env.path() + "/module/tempfiles/";
    EXPECT_EQ(std::count(g_foldersRead.begin(), g_foldersRead.end(), journals), 1);
    for (const std::string& folder : g_foldersRead) {
        if (folder.compare(0, env.path().size(), env.path()) != 0) continue;
        EXPECT_EQ(folder, journals) << "read at start";
    }
}
