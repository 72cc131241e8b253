/*
 * Tests the engine's scriptable component "Vestrel" and its observer classes through the generic
 * component calls: names resolve to ids, arguments travel as _tagDISPPARAMS over _tagVARIANT
 * arrays, and observers are driven by Component_SendMessage codes. A Recorder class logs every
 * message code it receives into g_received, so a test can see what an observer forwards to a
 * component target. RecordingElements logs the calls an element receives, read back with Of(). In
 * these cases a code with 0x8000 added stands for the failed form of the same event.
 */
#include "engine/core/engine_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/engine_observers.h"
#include "engine/core/engine_sence_observer.h"
#include "engine/core/http_task.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "support/engine_env.h"

using testsupport::ElementCall;
using testsupport::EngineEnv;
using testsupport::RecordingElements;

namespace {
// id starts at -1, so a name the component does not know reads back as -1; the lowercase "run"
// check relies on this.
int64_t IdOf(CToy* instance, const WChar* name) {
    int64_t id = -1;
    Component_GetIDsOfNames(instance, name, 1, &id);
    return id;
}

// A component class that records the messages its instances receive.
std::vector<int> g_received;
// RecorderCreate returns g_token's address as the instance handle, so release has nothing to free
// and just answers 1.
int g_token;
void* RecorderCreate(const WChar*) { return &g_token; }
int RecorderRelease(void*) { return 1; }
// Codes are appended in arrival order, so tests can compare whole sequences, such as exactly one
// 107.
int RecorderOnMessage(void*, int code, _tagDISPPARAMS*, _tagVARIANT*) {
    g_received.push_back(code);
    return 1;
}

// RegisterEngineComponent must succeed before "Vestrel" can be created. Recorder is registered
// here as well, so observer tests made from this fixture have a target class.
class EngineComponent : public ::testing::Test {
protected:
    void SetUp() override {
        g_received.clear();
        ASSERT_EQ(RegisterEngineComponent(), 1);
        ASSERT_EQ(Component_Register(u"Recorder", RecorderCreate, RecorderRelease, nullptr,
                                     nullptr, nullptr, RecorderOnMessage, 0, nullptr, nullptr),
                  1);
        ASSERT_EQ(Component_CreateObject(u"Vestrel", nullptr, &vestrel), 1);
    }

    // values is taken by copy, and params points into that copy's storage, so anything the call
    // writes into its arguments lands there. The copy is then kept in last, which lets tests read
    // out-parameters such as ExecuteScript's third value or GetHCanvas's first.
    int Invoke(const WChar* method, std::vector<_tagVARIANT> values, _tagVARIANT* result) {
        _tagDISPPARAMS params{static_cast<int64_t>(values.size()), values.data()};
        int answer = Component_Invoke(vestrel, IdOf(vestrel, method), &params, result);
        last = values;
        return answer;
    }

    EngineEnv env;
    RecordingElements elements;
    CToy* vestrel = nullptr;
    std::vector<_tagVARIANT> last;
};

_tagVARIANT Long(int64_t v) {
    _tagVARIANT value;
    Variant_SetLong(&value, v);
    return value;
}
_tagVARIANT WStr(const WChar* text) {
    _tagVARIANT value;
    Variant_SetWStr(&value, text);
    return value;
}
_tagVARIANT Utf8(const char* text) {
    _tagVARIANT value;
    Variant_SetUtf8(&value, text);
    return value;
}
// Gives a variant with no value, used as a result slot or as an out-parameter to be filled.
_tagVARIANT Empty() {
    _tagVARIANT value;
    Variant_Clear(&value);
    return value;
}
}  // namespace

// Each method id is its position in the list, 0 through 7. Lookup is case-sensitive, so "run" is
// unknown.
TEST_F(EngineComponent, MethodsAreKnownByNameInTheirOrder) {
    const WChar* names[] = {u"Run",  u"Close",         u"ExecuteLua", u"InvalidateRect",
                            u"SetCurAppName", u"Stop", u"ExecuteScript", u"GetHCanvas"};
    for (int64_t i = 0; i < 8; ++i) EXPECT_EQ(IdOf(vestrel, names[i]), i);
    EXPECT_EQ(IdOf(vestrel, u"run"), -1);
    ComponentInfo info;
    ASSERT_EQ(Component_GetInfoByName(u"Vestrel", &info), 1);
    EXPECT_EQ(info.isStatic, 1);
    EXPECT_EQ(std::u16string(info.desc),
              u"Vestrel State Orchestra, the greatest orchestra of the world");
    EXPECT_EQ(std::u16string(info.version), u"1.0.0");
}

// Run without a start page answers 1 with a long result of 1 but creates no engine. Given a page
// path, it creates and initialises the engine, which also registers the five observer classes.
// Releasing the Vestrel instance destroys the engine again.
TEST_F(EngineComponent, RunInitialisesTheEngineAndReleaseDestroysIt) {
    _tagVARIANT result = Empty();
    EXPECT_EQ(Invoke(u"Run", {}, &result), 1);  // no start page: nothing happens
    EXPECT_EQ(CEngine::PeekInstance(), nullptr);
    EXPECT_EQ(result.type, kVarLong);
    EXPECT_EQ(result.llVal, 1);

    EXPECT_EQ(Invoke(u"Run", {WStr(u"ORBITA:\\framework\\vivozi.xml")}, &result), 1);
    CEngine* engine = CEngine::PeekInstance();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->m_initialised, 1);
    EXPECT_NE(engine->m_messageRing, nullptr);
    // The engine made its observers' classes.
    ComponentInfo info;
    for (const WChar* name : {u"Vestrel_PipeObserver", u"Vestrel_CommObserver",
                              u"Vestrel_RequireObserver", u"Vestrel_SenceObserver",
                              u"Vestrel_AnalyticsObserver"}) {
        EXPECT_EQ(Component_GetInfoByName(name, &info), 1);
    }
    EXPECT_EQ(Component_ReleaseObject(vestrel), 1);
    EXPECT_EQ(CEngine::PeekInstance(), nullptr);
}

// Three values leave the paint flags at 0. Four set the dirty rectangle and only kPaintDirty.
TEST_F(EngineComponent, InvalidateRectNeedsFourValues) {
    CEngine* engine = env.engine();
    _tagVARIANT result = Empty();
    EXPECT_EQ(Invoke(u"InvalidateRect", {Long(1), Long(2), Long(3)}, &result), 1);
    EXPECT_EQ(engine->m_paintFlags, 0u);
    EXPECT_EQ(Invoke(u"InvalidateRect", {Long(1), Long(2), Long(3), Long(4)}, &result), 1);
    EXPECT_EQ(engine->m_dirtyRect, (CanvasRect{1, 2, 3, 4}));
    EXPECT_EQ(engine->m_paintFlags, uint32_t{kPaintDirty});
    // A value of another type counts 0.
    EXPECT_EQ(Invoke(u"InvalidateRect", {Utf8("x"), Long(0), Long(10), Long(10)}, &result), 1);
    EXPECT_EQ(engine->m_dirtyRect, (CanvasRect{0, 0, 10, 10}));
}

// Before any paint, GetHCanvas writes nothing into its argument, so the 77 comes back unchanged
// while the result is still 1.
TEST_F(EngineComponent, GetHCanvasBeforeTheFirstPaintLeavesItsArgument) {
    env.engine();
    _tagVARIANT result = Empty();
    EXPECT_EQ(Invoke(u"GetHCanvas", {Long(77)}, &result), 1);
    EXPECT_EQ(last[0].type, kVarLong);
    EXPECT_EQ(last[0].llVal, 77);
    EXPECT_EQ(result.llVal, 1);
}

// The second value is a length: 13 keeps only "return 6 * 7 ", so the trailing Lua comment never
// runs. The answer comes back as a UTF-8 string in the third value, which the caller frees with
// Mem_Free.
TEST_F(EngineComponent, ExecuteScriptRunsInTheEnginesOwnHost) {
    env.engine()->Init(nullptr);
    _tagVARIANT result = Empty();
    std::vector<_tagVARIANT> values = {Utf8("return 6 * 7 -- ignored past the length"), Long(13),
                                       Empty()};
    EXPECT_EQ(Invoke(u"ExecuteScript", values, &result), 1);
    EXPECT_EQ(result.type, kVarLong);
    EXPECT_EQ(result.llVal, 1);
    ASSERT_EQ(last[2].type, kVarUtf8);
    EXPECT_STREQ(last[2].szVal, "42");
    Mem_Free(last[2].szVal);

    // With a length of 0 the whole text still runs, as the error containing "boom" shows. A script
    // error gives a result of 0 and puts the message in the third value.
    EXPECT_EQ(Invoke(u"ExecuteScript", {Utf8("error('boom')"), Long(0), Empty()}, &result), 1);
    EXPECT_EQ(result.llVal, 0);
    ASSERT_EQ(last[2].type, kVarUtf8);
    EXPECT_NE(std::string(last[2].szVal).find("boom"), std::string::npos);
    Mem_Free(last[2].szVal);
}

// A plain name is stored in m_appName and gets cache2/<name>/image under the environment root. A
// name with ".." and a backslash creates nothing outside, and a null name clears m_appName.
TEST_F(EngineComponent, SetCurAppNameMakesTheApplicationsCacheFolders) {
    env.engine()->Init(nullptr);
    _tagVARIANT result = Empty();
    EXPECT_EQ(Invoke(u"SetCurAppName", {WStr(u"weather")}, &result), 1);
    EXPECT_STREQ(CEngine::PeekInstance()->m_appName, "weather");
    EXPECT_TRUE(env.exists("cache2/weather/image"));
    // A name that is not a plain folder name gets no folders.
    EXPECT_EQ(Invoke(u"SetCurAppName", {WStr(u"..\\outside")}, &result), 1);
    EXPECT_FALSE(env.exists("outside"));
    EXPECT_EQ(Invoke(u"SetCurAppName", {WStr(nullptr)}, &result), 1);
    EXPECT_EQ(CEngine::PeekInstance()->m_appName, nullptr);
}

// Unlike the component fixture, this one initialises the engine itself and creates one Recorder
// instance as the component target for notifications.
class EngineObservers : public ::testing::Test {
protected:
    void SetUp() override {
        g_received.clear();
        engine = env.engine();
        engine->Init(nullptr);
        ASSERT_EQ(Component_Register(u"Recorder", RecorderCreate, RecorderRelease, nullptr,
                                     nullptr, nullptr, RecorderOnMessage, 0, nullptr, nullptr),
                  1);
        ASSERT_EQ(Component_CreateObject(u"Recorder", nullptr, &recorder), 1);
    }

    // A require observer waiting to notify the recorder with event 107.
    CToy* MakeRequire(RequireNotify* notify) {
        // Method 1 receives the RequireNotify by address plus the observer itself; notify stays in
        // the calling test's frame for the whole test.
        CToy* require = nullptr;
        EXPECT_EQ(Component_CreateObject(u"Vestrel_RequireObserver", nullptr, &require), 1);
        *notify = RequireNotify{kNotifyComponent, recorder, 107};
        _tagVARIANT values[2];
        Variant_SetObject(&values[0], notify);
        Variant_SetObject(&values[1], require);
        _tagDISPPARAMS params{2, values};
        _tagVARIANT result = Empty();
        EXPECT_EQ(Component_Invoke(require, 1, &params, &result), 1);
        return require;
    }

    // Method 2 opens one more file slot and returns its index. A result of -1 means no slot was
    // opened.
    int64_t AddFile(CToy* require) {
        _tagVARIANT result = Empty();
        _tagDISPPARAMS none{0, nullptr};
        Component_Invoke(require, 2, &none, &result);
        return result.llVal;
    }

    EngineEnv env;
    RecordingElements elements;
    CEngine* engine = nullptr;
    CToy* recorder = nullptr;
};

// A message whose code is a slot index marks that file done. Slot 7 was never opened and is
// ignored. Only when all three slots (here done in the order 2, 0, 1) have finished does the
// recorder get 107, and then the group releases itself.
TEST_F(EngineObservers, RequireGroupNotifiesOnceAfterTheLastFile) {
    RequireNotify notify;
    CToy* require = MakeRequire(&notify);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AddFile(require), i);
    Component_SendMessage(require, 2, nullptr, nullptr);
    Component_SendMessage(require, 0, nullptr, nullptr);
    Component_SendMessage(require, 7, nullptr, nullptr);  // no such slot
    EXPECT_TRUE(g_received.empty());
    Component_SendMessage(require, 1, nullptr, nullptr);
    EXPECT_EQ(g_received, std::vector<int>{107});
    // The group let itself go: later messages reach nobody.
    EXPECT_EQ(Component_SendMessage(require, 1, nullptr, nullptr), 0);
    EXPECT_EQ(g_received.size(), 1u);
}

// 0x8000 plus a slot index reports that file as failed. The recorder gets 107 + 0x8000 at once,
// without waiting for slot 0, and the group is gone afterwards.
TEST_F(EngineObservers, RequireGroupReportsAFailureAtOnce) {
    RequireNotify notify;
    CToy* require = MakeRequire(&notify);
    AddFile(require);
    AddFile(require);
    Component_SendMessage(require, 0x8000 + 1, nullptr, nullptr);
    EXPECT_EQ(g_received, std::vector<int>{107 + 0x8000});
    EXPECT_EQ(Component_SendMessage(require, 0, nullptr, nullptr), 0);
    EXPECT_EQ(g_received.size(), 1u);
}

// Indexes run 0 to 31; the thirty-third request answers -1.
TEST_F(EngineObservers, RequireGroupHoldsThirtyTwoFiles) {
    RequireNotify notify;
    CToy* require = MakeRequire(&notify);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(AddFile(require), i);
    EXPECT_EQ(AddFile(require), -1);
    Component_ReleaseObject(require);
}

// With kNotifySprite the target is an element, and the event reaches it as a SpriteEvent carrying
// 40 only while the engine lists it as live. After the first message is dropped, a second message
// for the same slot is still delivered. This group was given only the notify value, with a null
// result slot.
TEST_F(EngineObservers, RequireGroupCanNotifyAnElementWhileItLives) {
    CBaseSprite* element = RecordingElements::Element(3);
    CToy* require = nullptr;
    ASSERT_EQ(Component_CreateObject(u"Vestrel_RequireObserver", nullptr, &require), 1);
    RequireNotify notify{kNotifySprite, element, 40};
    _tagVARIANT value;
    Variant_SetObject(&value, &notify);
    _tagDISPPARAMS params{1, &value};
    Component_Invoke(require, 1, &params, nullptr);
    AddFile(require);
    Component_SendMessage(require, 0, nullptr, nullptr);
    EXPECT_TRUE(elements.Of("SpriteEvent").empty());  // not a live element
    engine->AddLiveSprite(element);
    Component_SendMessage(require, 0, nullptr, nullptr);
    ASSERT_EQ(elements.Of("SpriteEvent").size(), 1u);
    EXPECT_EQ(elements.Of("SpriteEvent")[0].values, std::vector<int64_t>{40});
    engine->RemoveLiveSprite(element);
    Component_ReleaseObject(require);
}

// BindSprite has id 0 and declares one object-typed parameter with direction 1. A bound live page
// receives message 106 as a PluginEvent; binding a long instead leaves later messages undelivered.
TEST_F(EngineObservers, CommObserverBindsAPageGivenAsAHandle) {
    CToy* comm = nullptr;
    ASSERT_EQ(Component_CreateObject(u"Vestrel_CommObserver", nullptr, &comm), 1);
    int64_t bind = IdOf(comm, u"BindSprite");
    ASSERT_EQ(bind, 0);
    // The declared parameter is a handle, so a script's plugin call passes
    // its element handle as one.
    _tagDISPPARAMS* types = nullptr;
    _tagDISPPARAMS* directions = nullptr;
    _tagVARIANT result = Empty();
    ASSERT_EQ(Component_GetParamTypes(comm, bind, &types, &directions, &result), 1);
    ASSERT_EQ(types->count, 1);
    EXPECT_EQ(types->values[0].type, kVarObject);
    ASSERT_EQ(directions->count, 1);
    EXPECT_EQ(directions->values[0].llVal, 1);

    CBaseSprite* page = RecordingElements::Element(5);
    engine->AddLiveSprite(page);
    _tagVARIANT value;
    Variant_SetObject(&value, page);
    _tagDISPPARAMS params{1, &value};
    EXPECT_EQ(Component_Invoke(comm, bind, &params, &result), 1);
    EXPECT_EQ(Component_SendMessage(comm, 106, nullptr, nullptr), 1);
    ASSERT_EQ(elements.Of("PluginEvent").size(), 1u);
    EXPECT_EQ(elements.Of("PluginEvent")[0].element, page);
    EXPECT_EQ(elements.Of("PluginEvent")[0].values, std::vector<int64_t>{106});
    // Any other type unbinds.
    Variant_SetLong(&value, 5);
    Component_Invoke(comm, bind, &params, &result);
    Component_SendMessage(comm, 106, nullptr, nullptr);
    EXPECT_EQ(elements.Of("PluginEvent").size(), 1u);
    engine->RemoveLiveSprite(page);
    Component_ReleaseObject(comm);
}

// Delivery needs the element live both when it is bound and when the message arrives. Each case
// ends by removing the element from the live set, so the next case starts with nothing live.
TEST_F(EngineObservers, CommObserverReachesOnlyALiveElement) {
    CToy* comm = nullptr;
    ASSERT_EQ(Component_CreateObject(u"Vestrel_CommObserver", nullptr, &comm), 1);
    int64_t bind = IdOf(comm, u"BindSprite");
    CBaseSprite* element = RecordingElements::Element(6);
    struct Case {
        const char* name;
        CBaseSprite* bound;
        bool liveAtBind, liveAtMessage, delivered;
    } cases[] = {
        {"alive throughout", element, true, true, true},
        {"an address that names no element", reinterpret_cast<CBaseSprite*>(4096), false, false,
         false},
        {"an element gone after it was bound", element, true, false, false},
        {"an element not yet alive when bound", element, false, true, false},
    };
    for (const Case& c : cases) {
        elements.calls.clear();
        if (c.liveAtBind) engine->AddLiveSprite(c.bound);
        _tagVARIANT value;
        Variant_SetObject(&value, c.bound);
        _tagDISPPARAMS params{1, &value};
        _tagVARIANT result = Empty();
        EXPECT_EQ(Component_Invoke(comm, bind, &params, &result), 1) << c.name;
        if (c.liveAtMessage)
            engine->AddLiveSprite(c.bound);
        else
            engine->RemoveLiveSprite(c.bound);
        EXPECT_EQ(Component_SendMessage(comm, 300, nullptr, nullptr), 1) << c.name;
        EXPECT_EQ(elements.Of("PluginEvent").size(), c.delivered ? 1u : 0u) << c.name;
        engine->RemoveLiveSprite(c.bound);
    }
    Component_ReleaseObject(comm);
}

// Code 102 and its failed form 102 + 0x8000 both finish a record made by CHttpTask::MakeRecord. A
// full repaint is requested only when the record's root is still the engine's page root. For 104
// the observer leaves the record alone, so the test frees it itself.
TEST_F(EngineObservers, PipeObserverFinishesImageFetches) {
    CToy* pipe = nullptr;
    ASSERT_EQ(Component_CreateObject(u"Vestrel_PipeObserver", nullptr, &pipe), 1);
    CBaseSprite* shown = RecordingElements::Element(1);
    CBaseSprite* gone = RecordingElements::Element(2);
    engine->m_pageRoot = shown;
    struct Case {
        int code;
        CBaseSprite* root;
        bool repaint;
    };
    const Case cases[] = {
        {102, shown, true},
        {102 + 0x8000, shown, true},
        {102 + 0x8000, gone, false},
        {104, shown, false},  // not the fetcher's event: the record stays the caller's
    };
    for (const Case& c : cases) {
        engine->m_paintFlags = 0;
        ImageFetch* record = CHttpTask::MakeRecord(u"CACHE:\\image\\a.png", c.root);
        _tagVARIANT value;
        Variant_SetObject(&value, record);
        _tagDISPPARAMS params{1, &value};
        EXPECT_EQ(Component_SendMessage(pipe, c.code, &params, nullptr), 1);
        EXPECT_EQ((engine->m_paintFlags & kPaintFullRepaint) != 0, c.repaint) << c.code;
        if (c.code == 104) CHttpTask::FreeRecord(record);
    }
    Component_ReleaseObject(pipe);
}

// A freed record, a block from Mem_Alloc and a bare number are all ignored under every code. Each
// answers 1 but requests no repaint.
TEST_F(EngineObservers, PipeObserverTakesOnlyTheFetchersOwnRecords) {
    CToy* pipe = nullptr;
    ASSERT_EQ(Component_CreateObject(u"Vestrel_PipeObserver", nullptr, &pipe), 1);
    engine->m_pageRoot = RecordingElements::Element(1);
    // Anything that reaches the observer could name any address: a record
    // already finished, a block of the engine's own, a number.
    ImageFetch* finished = CHttpTask::MakeRecord(u"CACHE:\\image\\a.png", engine->m_pageRoot);
    CHttpTask::FreeRecord(finished);
    void* other = Mem_Alloc(64);
    void* addresses[] = {finished, other, reinterpret_cast<void*>(0x123456789)};
    for (void* address : addresses) {
        for (int code : {102, 102 + 0x8000, 105}) {
            engine->m_paintFlags = 0;
            _tagVARIANT value;
            Variant_SetObject(&value, address);
            _tagDISPPARAMS params{1, &value};
            EXPECT_EQ(Component_SendMessage(pipe, code, &params, nullptr), 1);
            EXPECT_EQ(engine->m_paintFlags & kPaintFullRepaint, 0u) << code;
        }
    }
    Mem_Free(other);  // still the caller's: the observer neither read nor freed it
    Component_ReleaseObject(pipe);
}

// Method 1 needs four values: a URL, a key, the element and the observer itself; with only two it
// answers 0. The failed form of 108 sends the element a SpriteEvent carrying 27 and one
// ClearTemplateObserver call, after which the observer releases itself.
TEST_F(EngineObservers, SenceObserverReportsAFailedTemplateToItsElement) {
    CToy* sence = nullptr;
    ASSERT_EQ(Component_CreateObject(u"Vestrel_SenceObserver", nullptr, &sence), 1);
    CBaseSprite* element = RecordingElements::Element(4);
    _tagVARIANT values[4];
    Variant_SetUtf8(&values[0], "http://example.invalid/data.json");
    Variant_SetUtf8(&values[1], "items");
    _tagDISPPARAMS tooFew{2, values};
    _tagVARIANT result = Empty();
    EXPECT_EQ(Component_Invoke(sence, 1, &tooFew, &result), 0);
    Variant_SetObject(&values[2], element);
    Variant_SetObject(&values[3], sence);
    _tagDISPPARAMS params{4, values};
    EXPECT_EQ(Component_Invoke(sence, 1, &params, &result), 1);
    EXPECT_EQ(Component_SendMessage(sence, 108 + 0x8000, nullptr, nullptr), 1);
    ASSERT_EQ(elements.Of("SpriteEvent").size(), 1u);
    EXPECT_EQ(elements.Of("SpriteEvent")[0].values, std::vector<int64_t>{27});
    EXPECT_EQ(elements.Of("ClearTemplateObserver").size(), 1u);
    // It released itself.
    EXPECT_EQ(Component_FindObject(u"Vestrel_SenceObserver", nullptr), nullptr);
}
