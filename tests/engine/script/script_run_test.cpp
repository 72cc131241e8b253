#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/script/error_watch.h"
#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"
#include "engine/script/script.h"
#include "engine/script/script_fakes.h"
#include "engine/script/script_limits.h"
#include "graphics/core/engine_state.h"
#include "platform/port/sys_info.h"
#include "platform/zip/mirror_image.h"
#include "support/fake_clock.h"
#include "support/vfs_root.h"

using luatest::StartsWith;
using scriptfake::Element;
using scriptfake::TheWorld;

namespace {

// A chunk as the page loader hands it over: a 32-bit length, then the bytes.
std::string Chunk(const std::string& bytes) {
    int32_t length = static_cast<int32_t>(bytes.size());
    return std::string(reinterpret_cast<const char*>(&length), sizeof length) + bytes;
}

class ScriptRun : public scriptfake::HostTest {
protected:
    testsupport::VfsRoot root;
};

TEST_F(ScriptRun, RunFileReadsTheDrivesAndSkipsAByteOrderMark) {
    root.write("a.lua", "\xEF\xBB\xBFvalue = 'a'");
    root.write("module/app/m.lua", "value = 'mapped'");
    root.write("only_bom.lua", "\xEF\xBB\xBF");
    root.write("empty.lua", "");
    CScript host(Element(0));
    EXPECT_EQ(host.RunFile("ORBITA:\\a.lua"), 1);
    EXPECT_EQ(Eval(host, "return value"), "a");
    EXPECT_EQ(host.RunFile("FILE://m.lua"), 1);
    EXPECT_EQ(Eval(host, "return value"), "mapped");
    EXPECT_TRUE(TheWorld().reports.empty());
    // Missing, empty and unnamed files fail without a report of their own.
    EXPECT_EQ(host.RunFile("ORBITA:\\missing.lua"), 0);
    EXPECT_EQ(host.RunFile("ORBITA:\\empty.lua"), 0);
    EXPECT_EQ(host.RunFile(""), 0);
    EXPECT_EQ(host.RunFile(nullptr), 0);
    EXPECT_TRUE(TheWorld().reports.empty());
    // Three bytes are not more than three: the mark stays and cannot load.
    EXPECT_EQ(host.RunFile("ORBITA:\\only_bom.lua"), 0);
    ASSERT_EQ(TheWorld().reports.size(), 1u);
    EXPECT_TRUE(StartsWith(TheWorld().reports[0], "[string \"ORBITA:\\only_bom.lua\"]:1:"));
    // An over-long path is refused, never cut.
    std::string longPath = "ORBITA:\\" + std::string(250, 'x') + ".lua";
    EXPECT_EQ(host.RunFile(longPath.c_str()), 0);
}

// A script file read while page code runs is read a block at a time, and
// the deadline stops the read: the file is there, and the host is told its
// read was stopped, not that it is missing. The next frame reads it.
TEST_F(ScriptRun, AReadTheDeadlineStopsIsToldAsStopped) {
    root.write("big.lua", std::string(size_t{3} << 20, '\n') + "value = 'read'");
    static std::vector<std::string> told;
    told.clear();
    const EngineErrorWatch before =
        EngineErrors_SetWatch([](const char* text) { told.push_back(text); });
    CScript host(Element(0));
    testsupport::FakeClock clock;
    ScriptLimits limits;
    limits.callTimeMs = 5;
    ScriptLimits_Set(limits);
    struct Run {
        CScript* host;
        testsupport::FakeClock* clock;
        int ran;
    } run{&host, &clock, -1};
    LuaPort_BeginFrame();
    // Page code that has spent its budget asks for the file.
    LuaPort_SafeCall(
        host.GetState(),
        [](lua_State*, void* user) {
            auto* r = static_cast<Run*>(user);
            r->clock->advance(100);
            r->ran = r->host->RunFile("ORBITA:\\big.lua");
        },
        &run);
    ScriptLimits_Set(ScriptLimits{});
    LuaPort_BeginFrame();
    EXPECT_EQ(run.ran, 0);
    EXPECT_EQ(told, std::vector<std::string>{"ORBITA:\\big.lua: the read of the script file was "
                                             "stopped: the page's code ran out of time"});
    EXPECT_EQ(host.RunFile("ORBITA:\\big.lua"), 1);
    EXPECT_EQ(Eval(host, "return value"), "read");
    EngineErrors_SetWatch(before);
}

TEST_F(ScriptRun, ErrorsOfScriptTextAreReportedWithTheirTraceback) {
    CScript host(Element(0));
    root.write("bad.lua", "local t = nil\nreturn t.x");
    EXPECT_EQ(host.RunFile("ORBITA:\\bad.lua"), 0);
    std::string chunk = Chunk("\n\nerror('x')");
    EXPECT_EQ(host.RunBuffer(chunk.data(), "@ORBITA:\\page.xml"), 0);
    std::string runtime = Chunk(std::string(11, '\n') + "return nothing + 1");
    EXPECT_EQ(host.RunBuffer(runtime.data(), "@ORBITA:\\page.xml"), 0);
    const char* result = nullptr;
    EXPECT_EQ(host.LoadScript("return +", &result), 0);
    ASSERT_EQ(TheWorld().reports.size(), 4u);
    EXPECT_TRUE(StartsWith(TheWorld().reports[0],
                           "[string \"ORBITA:\\bad.lua\"]:2: attempt to index local 't' (a nil "
                           "value)\r\nstack traceback:\n"));
    EXPECT_TRUE(StartsWith(TheWorld().reports[1],
                           "ORBITA:\\page.xml:3: x \r\nstack traceback:\n\t[C]: in function 'error'"));
    EXPECT_TRUE(StartsWith(TheWorld().reports[2],
                           "ORBITA:\\page.xml:12: attempt to perform arithmetic on global "
                           "'nothing' (a nil value)\r\nstack traceback:"));
    EXPECT_EQ(TheWorld().reports[3], "[string \"LoadScript\"]:1: unexpected symbol near '+'");
    EXPECT_STREQ(result, "[string \"LoadScript\"]:1: unexpected symbol near '+'");
    // A null chunk, or one that starts with a 0 byte, fails quietly.
    std::string zero = Chunk(std::string("\0x", 2));
    EXPECT_EQ(host.RunBuffer(nullptr, "x"), 0);
    EXPECT_EQ(host.RunBuffer(zero.data(), "x"), 0);
    EXPECT_EQ(TheWorld().reports.size(), 4u);
}

TEST_F(ScriptRun, InlineScriptLinesCountFromThePageFile) {
    CScript host(Element(0));
    luatest::SetFirstCDataLine(20);
    std::string runtime = Chunk(std::string(11, '\n') + "return nothing + 1");
    EXPECT_EQ(host.RunBuffer(runtime.data(), "@ORBITA:\\page.xml"), 0);
    luatest::SetFirstCDataLine(1);
    ASSERT_EQ(TheWorld().reports.size(), 1u);
    EXPECT_TRUE(StartsWith(TheWorld().reports[0], "ORBITA:\\page.xml:31: attempt"));
}

TEST_F(ScriptRun, AReportKeepsTheLast1023Bytes) {
    CScript host(Element(0));
    // 5000 bytes of message, "END" 2000 bytes before its end.
    std::string chunk = Chunk("error(string.rep('a', 2997) .. 'END' .. string.rep('a', 2000), 0)");
    EXPECT_EQ(host.RunBuffer(chunk.data(), nullptr), 0);
    ASSERT_EQ(TheWorld().reports.size(), 1u);
    const std::string& report = TheWorld().reports[0];
    EXPECT_EQ(report.size(), 1023u);
    // The error text is the message, a blank, CR LF and the traceback; the
    // report is its tail.
    EXPECT_NE(report.find("stack traceback:"), std::string::npos);
    EXPECT_EQ(report.find("END"), std::string::npos);
}

TEST_F(ScriptRun, PrecompiledChunksRunOnlyWhenTheFrameworkSuppliedThem) {
    std::string bytes = luatest::Precompile("value = 'compiled'");
    root.write("plain.luac", bytes);
    CScript host(Element(0));
    // A downloaded page's inline chunk and a plain file are refused.
    std::string chunk = Chunk(bytes);
    EXPECT_EQ(host.RunBuffer(chunk.data(), "@http.xml"), 0);
    EXPECT_EQ(host.RunFile("ORBITA:\\plain.luac"), 0);
    ASSERT_EQ(TheWorld().reports.size(), 2u);
    EXPECT_EQ(TheWorld().reports[0], "http.xml: precompiled chunk refused");
    EXPECT_EQ(TheWorld().reports[1], "ORBITA:\\plain.luac: precompiled chunk refused");
    EXPECT_EQ(Eval(host, "return value"), "nil");
    // The page loader vouches for a chunk of a framework page.
    EXPECT_EQ(host.RunBuffer(chunk.data(), "@ORBITA:\\framework\\p.xml", 1), 1);
    EXPECT_EQ(Eval(host, "return value"), "compiled");
    // A file of the framework package.
    root.write("bytes/f.luac", luatest::Precompile("value = 'framework'"));
    ASSERT_EQ(testsupport::RunZipScript(root, "with zipfile.ZipFile('framework.dat', 'w') as z:\n"
                                              "    z.writestr('f.luac', open('bytes/f.luac', 'rb').read())\n"),
              0);
    ASSERT_EQ(MirrorImage_Install(kFrameworkPackagePath, nullptr, kFrameworkMountFolder, 5, 0), 1);
    EXPECT_EQ(host.RunFile("ORBITA:\\framework\\f.luac"), 1);
    EXPECT_EQ(Eval(host, "return value"), "framework");
}

TEST_F(ScriptRun, LoadScriptAnswersTheTextFormOfItsResult) {
    CScript host(nullptr);
    const char* result = nullptr;
    EXPECT_EQ(host.LoadScript("return 'hi'", &result), 1);
    EXPECT_STREQ(result, "hi");
    const char* kept = result;
    EXPECT_EQ(host.LoadScript("return 2.5", &result), 1);
    EXPECT_STREQ(result, "2.5");
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(host.LoadScript("return {}", &result), 1);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(host.LoadScript("x = 1", &result), 1);
    EXPECT_EQ(result, nullptr);
    // The answer stays valid however much the script allocates afterwards,
    // until the next LoadScript.
    EXPECT_EQ(host.LoadScript("return string.rep('z', 10)", &result), 1);
    host.CallFunction_Stub("x");
    for (int i = 0; i < 50; ++i) host.SetQueryGlobals(std::string("k=").append(1000, 'v').data());
    lua_gc(host.GetState(), LUA_GCCOLLECT, 0);
    EXPECT_STREQ(result, "zzzzzzzzzz");
}

TEST_F(ScriptRun, QueryGlobalsBecomeTexts) {
    CScript host(Element(0));
    char text[] = "id=7&mode&path=a=b&=empty";
    EXPECT_EQ(host.SetQueryGlobals(text), 1);
    EXPECT_EQ(Eval(host, "return type(id) .. ':' .. id .. ',' .. type(mode) .. ':' .. mode .. ',' .. path"),
              "string:7,string:,a=b");
    EXPECT_EQ(Eval(host, "return _G['']"), "empty");
}

TEST_F(ScriptRun, RemovedElementsAreDeletedAtTheNextTick) {
    TheWorld().alive = {Element(1), Element(2), Element(3)};
    CPtrArray* list = CScript::GetDeleteList();
    ASSERT_EQ(list, CScript::GetDeleteList());
    list->Add(Element(1));
    list->Add(Element(1));  // removed twice: deleted once
    list->Add(Element(9));  // already gone: skipped
    ScriptTick();
    EXPECT_EQ(TheWorld().deleted, std::vector<CBaseSprite*>{Element(1)});
    EXPECT_EQ(list->GetSize(), 0);

    // A timer handler that removes an element: it goes in the second pass of
    // the same tick, never inside the handler.
    CScript host(Element(0));
    lua_register(host.GetState(), "removeElement", [](lua_State* L) -> int {
        CScript::GetDeleteList()->Add(Element(static_cast<int>(lua_tointeger(L, 1))));
        return 0;
    });
    ASSERT_EQ(Eval(host, "function onTimer(id) removeElement(2) gone = #tostring(id) end"), "nil");
    CLTimer::GetInstance()->SetTimer(host.GetState(), 1, 0, "onTimer");
    ScriptTick();
    EXPECT_EQ(TheWorld().deleted, (std::vector<CBaseSprite*>{Element(1), Element(2)}));
    EXPECT_EQ(TheWorld().alive.count(Element(3)), 1u);

    // What is still listed when the modules end is deleted then.
    list = CScript::GetDeleteList();
    list->Add(Element(3));
    ScriptModulesExit();
    EXPECT_EQ(TheWorld().alive.count(Element(3)), 0u);
    ScriptModulesInit();
}

// Queueing through the host lists an element once however often it comes,
// entries added to the list directly included; taking it back withdraws
// every entry; the tick starts the list afresh.
TEST_F(ScriptRun, QueuedOnceAndTakenBackWhole) {
    TheWorld().alive = {Element(1), Element(2), Element(3), Element(4), Element(5)};
    CScript::QueueDelete(Element(1));
    CScript::QueueDelete(Element(2));
    CScript::QueueDelete(Element(1));
    CScript::GetDeleteList()->Add(Element(3));
    CScript::QueueDelete(Element(3));
    CScript::GetDeleteList()->Add(Element(2));
    CScript::Unqueue(Element(2));
    CScript::QueueDelete(Element(4));
    CScript::Unqueue(Element(4));
    CScript::QueueDelete(Element(4));
    CScript::Unqueue(Element(5));  // never queued
    CScript::QueueDelete(nullptr);
    ScriptTick();
    EXPECT_EQ(TheWorld().deleted,
              (std::vector<CBaseSprite*>{Element(1), Element(3), Element(4)}));
    EXPECT_EQ(TheWorld().alive.count(Element(2)), 1u);
    // An element at an address the last tick deleted is a new one.
    TheWorld().alive.insert(Element(1));
    CScript::QueueDelete(Element(1));
    ScriptTick();
    EXPECT_EQ(TheWorld().deleted,
              (std::vector<CBaseSprite*>{Element(1), Element(3), Element(4), Element(1)}));
}

// A clear of a large container: thousands queued, some taken back (a few
// queued again), some listed twice, some gone before the tick. The tick
// deletes each live one once, in the order first queued; a few queued
// after it (the index now far larger than what it holds) and queued again
// at addresses it deleted are new entries each time.
TEST_F(ScriptRun, ALargeQueueIsDeletedOnceEachInQueueOrder) {
    constexpr int kCount = 3000;
    static char tokens[kCount];
    auto token = [](int i) { return reinterpret_cast<CBaseSprite*>(&tokens[i]); };
    // The hint ahead of a deletion names live elements only (the element
    // layer reads what it is handed).
    static int hinted, hintedDead;
    hinted = hintedDead = 0;
    ScriptHostServices services{scriptfake::DeleteElement,
                                scriptfake::IsAlive,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                [](CBaseSprite* element) {
                                    ++hinted;
                                    if (!TheWorld().alive.count(element)) ++hintedDead;
                                }};
    ScriptHost_SetServices(&services);
    std::vector<CBaseSprite*> want;
    for (int i = 0; i < kCount; ++i) {
        if (i % 11 != 5) TheWorld().alive.insert(token(i));  // every 11th gone already
        CScript::QueueDelete(token(i));
    }
    for (int i = 0; i < kCount; i += 3) CScript::Unqueue(token(i));
    for (int i = 0; i < kCount; i += 7) CScript::QueueDelete(token(i));  // again, or twice
    CScript::GetDeleteList()->Add(token(1));                             // listed directly twice
    for (int i = 0; i < kCount; ++i) {
        if (i % 3 != 0 && i % 11 != 5) want.push_back(token(i));
    }
    for (int i = 0; i < kCount; i += 7) {
        if (i % 3 == 0 && i % 11 != 5) want.push_back(token(i));
    }
    ScriptTick();
    EXPECT_EQ(TheWorld().deleted, want);
    EXPECT_EQ(CScript::GetDeleteList()->GetSize(), 0);
    EXPECT_GT(hinted, 0);
    EXPECT_EQ(hintedDead, 0);

    for (int round = 0; round < 3; ++round) {
        TheWorld().deleted.clear();
        for (int i = 1; i <= 3; ++i) {
            TheWorld().alive.insert(token(i));
            CScript::QueueDelete(token(i));
        }
        CScript::Unqueue(token(2));
        CScript::QueueDelete(token(3));
        ScriptTick();
        EXPECT_EQ(TheWorld().deleted, (std::vector<CBaseSprite*>{token(1), token(3)}))
            << "round " << round;
        EXPECT_EQ(TheWorld().alive.count(token(2)), 1u);
    }
}

// A batch queues as one call per element would: nulls skipped, elements
// listed already (or twice in the batch) kept where they first came, and
// every one of them can be taken back afterwards.
TEST_F(ScriptRun, ABatchQueuesAsOneCallPerElement) {
    constexpr int kCount = 2000;
    static char tokens[kCount];
    auto token = [](int i) { return reinterpret_cast<CBaseSprite*>(&tokens[i]); };
    for (int i = 0; i < kCount; ++i) TheWorld().alive.insert(token(i));
    CScript::QueueDelete(token(500));
    std::vector<CBaseSprite*> batch;
    for (int i = 0; i < kCount; ++i) {
        batch.push_back(token(i));
        if (i % 13 == 0) batch.push_back(nullptr);
        if (i % 17 == 0) batch.push_back(token(i / 2));
    }
    CScript::QueueDeleteAll(batch.data(), static_cast<int64_t>(batch.size()));
    for (int i = 1; i < kCount; i += 4) CScript::Unqueue(token(i));
    std::vector<CBaseSprite*> want{token(500)};
    for (int i = 0; i < kCount; ++i) {
        if (i % 4 != 1 && i != 500) want.push_back(token(i));
    }
    ScriptTick();
    EXPECT_EQ(TheWorld().deleted, want);
}

TEST_F(ScriptRun, WithoutAServiceTheEngineStatesLiveSetDecides) {
    ScriptHostServices services{
        scriptfake::DeleteElement, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    ScriptHost_SetServices(&services);
    CEngineState* engine = CEngineState::GetInstance();
    ASSERT_NE(engine, nullptr);
    engine->AddLiveSprite(Element(5));
    CScript::GetDeleteList()->Add(Element(5));
    CScript::GetDeleteList()->Add(Element(6));  // never alive
    ScriptTick();
    EXPECT_EQ(TheWorld().deleted, std::vector<CBaseSprite*>{Element(5)});
    CEngineState::DestroyInstance();
}

}  // namespace
