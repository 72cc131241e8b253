/*
 * Tests the component registry: classes registered by name with create, release, method and
 * message callbacks, instances made and found by class and nickname, and shared handles for static
 * classes. It also covers per-instance charging, method lookup and calls through a row table, and
 * messages, sent at once on the owner thread or queued from other threads until the frame event.
 * Enabled states kept in the repository file of the module folder are checked last. The test
 * callbacks write what they saw into g_seen, which each test creates before Component_Init and
 * deletes after Component_Shutdown, and each handle carries a serial so message records name the
 * instance that received them.
 */
#include "platform/component/component.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/threads/hook.h"
#include "support/vfs_root.h"

namespace {

// What the test components saw; one record for the whole process, reset per test.
struct Seen {
    // Bumped by Create and Release; a static class's shared handle adds one create however many
    // instances use it.
    int creates = 0;
    int releases = 0;
    std::vector<std::string> messages;  // "<nickname-less handle tag>:<message>"
    std::vector<std::string> lastTexts; // UTF-8 copies of text arguments of the last message
    // The variant type of every argument of the last message, text or not.
    std::vector<int32_t> lastTypes;
    // Where the last text argument lived, so a test can tell that the receiver read a copy and not
    // the sender's buffer.
    const void* lastTextPointer = nullptr;
    // What OnMessage returns, which Component_SendMessage passes back to the sender.
    int answer = 1;
    std::atomic<bool> onOwner{true};
};
// Made in SetUp and deleted in TearDown; a callback running outside a test's span would
// dereference null.
Seen* g_seen = nullptr;

// A handle is a small heap record naming the instance, so messages can say
// who received them.
struct Handle {
    int serial;
};
// Never reset, so serials keep growing over the whole run; tests compare them through their tag,
// not as fixed numbers.
int g_serial = 0;

// Ignores the name argument and gives each call a fresh serial.
void* Create(const WChar*) {
    ++g_seen->creates;
    auto* h = static_cast<Handle*>(Mem_Alloc(sizeof(Handle)));
    h->serial = ++g_serial;
    return h;
}

// Frees the handle with the allocator that made it and answers 1.
int Release(void* handle) {
    ++g_seen->releases;
    Mem_Free(handle);
    return 1;
}

// Records serial:message, then the type of each argument and the UTF-8 reading of those that have
// one; params may be null.
int OnMessage(void* handle, int message, _tagDISPPARAMS* params, _tagVARIANT* result) {
    g_seen->messages.push_back(std::to_string(static_cast<Handle*>(handle)->serial) + ":" +
                               std::to_string(message));
    g_seen->lastTexts.clear();
    g_seen->lastTypes.clear();
    for (int64_t i = 0; params && i < params->count; ++i) {
        g_seen->lastTypes.push_back(params->values[i].type);
        if (const char* t = Params_GetUtf8(params, i)) {
            g_seen->lastTexts.push_back(t);
            g_seen->lastTextPointer = t;
        }
    }
    // Echoes the message number as a long, so a cross-thread sender can check its own result
    // variant.
    if (result) Variant_SetLong(result, message);
    return g_seen->answer;
}

// Method table: "Add" (two ints -> long), "Echo" (UTF-16 text -> long length).
int AddInvoke(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    // Argument 0 plus argument 1; Params_GetInt reads a value of another type as 0, which
    // MethodsByNameAndId shows as 40 + 0.
    Variant_SetLong(result, Params_GetInt(params, 0) + Params_GetInt(params, 1));
    return 1;
}
int EchoInvoke(void*, _tagDISPPARAMS* params, _tagVARIANT* result) {
    const WChar* text = Params_GetWStr(params, 0);
    // Answers the text's length, or -1 when argument 0 is not a UTF-16 text.
    Variant_SetLong(result, text ? WStr_Len(text) : -1);
    return 1;
}
int g_typeCalls = 0;
int AddTypes(void*, _tagDISPPARAMS** types, _tagDISPPARAMS** directions, _tagVARIANT* result) {
    // The lists are static, so the pointers handed back stay valid after the call returns; both
    // parameters are ints, each with direction 1.
    static _tagVARIANT typeValues[2] = {{kVarInt, {0}, 0}, {kVarInt, {0}, 0}};
    static _tagVARIANT directionValues[2] = {{kVarLong, {1}, 0}, {kVarLong, {1}, 0}};
    static _tagDISPPARAMS typeList{2, typeValues}, directionList{2, directionValues};
    // Counted so a test can show that invalid ids never reach the type function.
    ++g_typeCalls;
    *types = &typeList;
    *directions = &directionList;
    Variant_SetLong(result, 1);
    return 1;
}
// A row's index is its method id, so Add is 0 and Echo is 1; the null row closes the table.
const ComponentMethod kMethods[] = {
    {u"Add", AddInvoke, AddTypes},
    {u"Echo", EchoInvoke, nullptr},
    {nullptr, nullptr, nullptr},
};
// Counts the null row too, so id 2 lands on it and 3 is past the end.
constexpr int64_t kMethodRows = 3;

// These adapters bind the one row table to the per-class callback signatures.
int GetIDs(void* h, const WChar* names, int64_t count, int64_t* ids) {
    return MethodTable_GetIDsOfNames(kMethods, kMethodRows, h, names, count, ids);
}
int GetTypes(void* h, int64_t id, _tagDISPPARAMS** t, _tagDISPPARAMS** d, _tagVARIANT* r) {
    return MethodTable_GetParamTypes(kMethods, kMethodRows, h, id, t, d, r);
}
int Invoke(void* h, int64_t id, _tagDISPPARAMS* p, _tagVARIANT* r) {
    return MethodTable_Invoke(kMethods, kMethodRows, h, id, p, r);
}

// The description and version given here come back in info records and in the repository file.
int RegisterPlain(const WChar* name, uint64_t flags = 0) {
    return Component_Register(name, Create, Release, GetIDs, GetTypes, Invoke, OnMessage, flags,
                              u"a test class", u"2.0");
}

// A class that counts the base class's two questions.
class CountingMold : public CMold {
public:
    // Builds the base with the same test callbacks and no description or version; the counters
    // belong to the caller, who reads them after the calls.
    CountingMold(const WChar* name, uint64_t flags, int* canCreate, int* lastRelease, int allow)
        : CMold(name, ComponentCallbacks{::Create, ::Release, ::GetIDs, ::GetTypes, ::Invoke, ::OnMessage}, nullptr,
                nullptr),
          canCreate_(canCreate),
          lastRelease_(lastRelease),
          allow_(allow) {
        SetFlags(flags, 1);
    }
    int CanCreate(const WChar*) override {
        ++*canCreate_;
        // Answering 0 refuses the instance before Create is called.
        return allow_;
    }
    int OnLastRelease() override {
        ++*lastRelease_;
        return 1;
    }

private:
    int* canCreate_;
    int* lastRelease_;
    int allow_;
};

class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The record comes first, since callbacks may run as soon as the registry is up.
        g_seen = new Seen();
        ASSERT_EQ(Component_Init(), 1);
    }
    void TearDown() override {
        // Shutdown comes before deleting the record, because it releases live instances through
        // Release, which counts in g_seen.
        Component_Shutdown();
        delete g_seen;
        g_seen = nullptr;
    }
    // A temporary application root; the repository file lives under its module folder.
    testsupport::VfsRoot root_;
};

TEST_F(ComponentTest, ClassNamesIgnoreCaseButInstanceSearchDoesNot) {
    // Class names compare without case, so WORKER is a duplicate; Create, Release and a name are
    // required, and the failures leave the count at one.
    ASSERT_EQ(RegisterPlain(u"Worker"), 1);
    EXPECT_EQ(RegisterPlain(u"WORKER"), 0);
    EXPECT_EQ(Component_Register(u"NoCreate", nullptr, Release, nullptr, nullptr, nullptr,
                                 nullptr, 0, nullptr, nullptr),
              0);
    EXPECT_EQ(Component_Register(u"NoRelease", Create, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, 0, nullptr, nullptr),
              0);
    EXPECT_EQ(Component_Register(nullptr, Create, Release, nullptr, nullptr, nullptr, nullptr, 0,
                                 nullptr, nullptr),
              0);
    EXPECT_EQ(Component_GetCount(), 1);

    CToy* toy = nullptr;
    // Creating by name ignores case, but FindObject matches only the class's registered spelling.
    ASSERT_EQ(Component_CreateObject(u"worker", nullptr, &toy), 1);
    EXPECT_EQ(Component_FindObject(u"worker", nullptr), nullptr);
    EXPECT_EQ(Component_FindObject(u"Worker", nullptr), toy);
    EXPECT_EQ(Component_FindObject(nullptr, nullptr), nullptr);
    // A failed create sets the out pointer to null.
    EXPECT_EQ(Component_CreateObject(u"Nobody", nullptr, &toy), 0);
    EXPECT_EQ(toy, nullptr);
}

TEST_F(ComponentTest, NicknamesAreUniqueAmongLiveInstances) {
    ASSERT_EQ(RegisterPlain(u"Worker"), 1);
    CToy *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    // A second instance nicknamed a is refused while the first lives; empty and null nicknames
    // never collide.
    ASSERT_EQ(Component_CreateObject(u"Worker", u"a", &a), 1);
    EXPECT_EQ(Component_CreateObject(u"Worker", u"a", &b), 0);
    ASSERT_EQ(Component_CreateObject(u"Worker", u"", &c), 1);
    ASSERT_EQ(Component_CreateObject(u"Worker", nullptr, &d), 1);
    EXPECT_EQ(Component_FindObject(nullptr, u"a"), a);
    EXPECT_EQ(Component_FindObject(u"Worker", u"a"), a);
    EXPECT_EQ(Component_FindObject(u"Worker", u"b"), nullptr);
    EXPECT_EQ(g_seen->creates, 3);  // not static: one handle each
    EXPECT_NE(c->GetHandle(), d->GetHandle());

    ASSERT_EQ(Component_ReleaseObject(a), 1);
    // A second release of the same instance answers 0, and the freed nickname can be taken again.
    EXPECT_EQ(Component_ReleaseObject(a), 0);  // no longer live
    EXPECT_EQ(Component_CreateObject(u"Worker", u"a", &b), 1);
    EXPECT_EQ(g_seen->releases, 1);
}

TEST_F(ComponentTest, StaticClassSharesOneHandleUntilTheLastRelease) {
    int canCreate = 0, lastRelease = 0;
    // A static class: both instances share one handle from one Create, CanCreate is asked only
    // while none exists, and the mold's count reaches 2.
    ASSERT_EQ(Component_RegisterMold(
                  new CountingMold(u"Shared", kMoldStatic, &canCreate, &lastRelease, 1)),
              1);
    CToy *first = nullptr, *second = nullptr;
    ASSERT_EQ(Component_CreateObject(u"Shared", nullptr, &first), 1);
    ASSERT_EQ(Component_CreateObject(u"Shared", nullptr, &second), 1);
    EXPECT_EQ(first->GetHandle(), second->GetHandle());
    EXPECT_EQ(g_seen->creates, 1);
    EXPECT_EQ(canCreate, 1);  // asked only while the class had no instance
    EXPECT_EQ(first->GetMold()->RefCount(), 2);

    // Release and OnLastRelease run only when the last instance goes.
    ASSERT_EQ(Component_ReleaseObject(first), 1);
    EXPECT_EQ(g_seen->releases, 0);
    EXPECT_EQ(lastRelease, 0);
    ASSERT_EQ(Component_ReleaseObject(second), 1);
    EXPECT_EQ(g_seen->releases, 1);
    EXPECT_EQ(lastRelease, 1);

    // A fresh first instance gets a fresh handle.
    ASSERT_EQ(Component_CreateObject(u"Shared", nullptr, &first), 1);
    EXPECT_EQ(g_seen->creates, 2);
    EXPECT_EQ(canCreate, 2);
}

// Every instance is charged by the hooks the engine fills, whatever its
// class; one whose charge does not fit is not made, and each release or the
// shutdown gives the charge back.
struct ChargeBook {
    // held is what take has granted and give has not yet returned; room bounds it; wrongOwner
    // counts gives for any owner other than the 7 that take writes.
    uint64_t held = 0;
    uint64_t room = 0;
    int wrongOwner = 0;
};
ChargeBook g_book;

TEST_F(ComponentTest, EveryInstanceIsChargedUntilItsRelease) {
    ComponentChargeHooks hooks;
    hooks.take = [](uint64_t bytes, int32_t* owner) {
        // Refuses once the charge would pass room: with room for three instances, the fourth finds
        // held + bytes > room.
        if (g_book.held + bytes > g_book.room) return false;
        g_book.held += bytes;
        *owner = 7;
        return true;
    };
    hooks.give = [](int32_t owner, uint64_t bytes) {
        if (owner != 7) ++g_book.wrongOwner;
        g_book.held -= bytes;
    };
    g_book = ChargeBook{0, 3 * kComponentInstanceBytes, 0};
    Component_SetChargeHooks(hooks);
    ASSERT_EQ(RegisterPlain(u"Charged"), 1);
    CToy* made[4] = {};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Component_CreateObject(u"Charged", nullptr, &made[i]), 1);
    EXPECT_EQ(g_book.held, 3 * kComponentInstanceBytes);
    // The charge is taken before the class is asked, so Create is not called for the refused
    // instance.
    EXPECT_EQ(Component_CreateObject(u"Charged", nullptr, &made[3]), 0);
    EXPECT_EQ(g_seen->creates, 3);  // the class was not asked for a fourth
    ASSERT_EQ(Component_ReleaseObject(made[1]), 1);
    EXPECT_EQ(g_book.held, 2 * kComponentInstanceBytes);
    // Releasing one instance gave back its charge, so a new one fits again; shutdown then gives
    // back all three.
    ASSERT_EQ(Component_CreateObject(u"Charged", nullptr, &made[3]), 1);
    Component_Shutdown();
    EXPECT_EQ(g_book.held, 0u);
    EXPECT_EQ(g_book.wrongOwner, 0);
    // Hooks are cleared and the registry reopened, so TearDown's shutdown finds it running, as
    // after any other test.
    Component_SetChargeHooks(ComponentChargeHooks{});
    ASSERT_EQ(Component_Init(), 1);
}

// A page may make hundreds of thousands of instances: releasing them, in
// the order a page's go (oldest first) or at shutdown (newest first), takes
// time in proportion to their number. Searching the list from its start for
// each release took minutes for these; the limit is generous for a busy
// machine under the sanitizers.
TEST_F(ComponentTest, ReleasingManyInstancesIsLinear) {
    int canCreate = 0, lastRelease = 0;
    ASSERT_EQ(Component_RegisterMold(
                  new CountingMold(u"Many", kMoldStatic, &canCreate, &lastRelease, 1)),
              1);
    constexpr int kInstances = 400000;
    std::vector<CToy*> made(kInstances);
    const auto start = std::chrono::steady_clock::now();
    // All instances of a static class share one handle, so one Create serves every one of them.
    for (CToy*& toy : made) ASSERT_EQ(Component_CreateObject(u"Many", nullptr, &toy), 1);
    // The older half oldest first, a few of them looked up by name and
    // checked as they go; the rest at shutdown.
    for (int i = 0; i < kInstances / 2; ++i) {
        ASSERT_EQ(Component_ReleaseObject(made[i]), 1);
        // With instances released oldest first, FindObject by class answers the oldest live
        // instance, made[i + 1].
        if (i % 1000 == 0) EXPECT_EQ(Component_FindObject(u"Many", nullptr), made[i + 1]);
    }
    // made[0] is already released, so this answers 0.
    EXPECT_EQ(Component_ReleaseObject(made[0]), 0);
    Component_Shutdown();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // OnLastRelease runs once, when shutdown releases the last of the rest.
    EXPECT_EQ(lastRelease, 1);
    EXPECT_LT(seconds, 60.0);
    ASSERT_EQ(Component_Init(), 1);
}

// The CPU time the calling thread has used, in seconds: what a step costs,
// however busy the machine is.
double ThreadCpuSeconds() {
    timespec t{};
    // CLOCK_THREAD_CPUTIME_ID counts only this thread's CPU time, so other load on the machine
    // does not skew the ratio.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Stopping with as many instances as a page may make (each one released,
// newest first) costs about what making them did, on this thread's CPU
// clock; a release that looked through the instances would cost thousands
// of times more.
TEST_F(ComponentTest, ShutdownWithManyInstancesCostsAboutWhatMakingThemDid) {
    int canCreate = 0, lastRelease = 0;
    ASSERT_EQ(Component_RegisterMold(
                  new CountingMold(u"Kept", 0, &canCreate, &lastRelease, 1)),
              1);
    constexpr int kInstances = 65536;
    std::vector<CToy*> made(kInstances);
    const double start = ThreadCpuSeconds();
    for (CToy*& toy : made) ASSERT_EQ(Component_CreateObject(u"Kept", nullptr, &toy), 1);
    const double making = ThreadCpuSeconds() - start;
    const double stopStart = ThreadCpuSeconds();
    Component_Shutdown();
    const double stopping = ThreadCpuSeconds() - stopStart;
    EXPECT_EQ(g_seen->releases, kInstances);
    // The extra 0.05 s gives slack when making took very little time.
    EXPECT_LE(stopping, 4 * making + 0.05) << "making " << making << " s";
    ASSERT_EQ(Component_Init(), 1);
}

TEST_F(ComponentTest, ClassThatRefusesGetsNoInstance) {
    int canCreate = 0, lastRelease = 0;
    ASSERT_EQ(Component_RegisterMold(new CountingMold(u"Shy", 0, &canCreate, &lastRelease, 0)), 1);
    CToy* toy = nullptr;
    // CanCreate is asked once and refuses, so Create never runs.
    EXPECT_EQ(Component_CreateObject(u"Shy", nullptr, &toy), 0);
    EXPECT_EQ(g_seen->creates, 0);
    EXPECT_EQ(canCreate, 1);
}

TEST_F(ComponentTest, MethodsByNameAndId) {
    ASSERT_EQ(RegisterPlain(u"Calc"), 1);
    CToy* toy = nullptr;
    ASSERT_EQ(Component_CreateObject(u"Calc", nullptr, &toy), 1);

    // Two names in one block; an unknown name keeps its slot.
    const WChar names[] = u"Echo\0Nope\0Add";
    int64_t ids[3] = {-1, -1, -1};
    // Names are NUL-separated in one block and answered slot by slot: Echo is 1, Nope keeps its
    // -1, Add is 0.
    EXPECT_EQ(Component_GetIDsOfNames(toy, names, 3, ids), 1);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], -1);
    EXPECT_EQ(ids[2], 0);
    int64_t none = -1;
    // Lookup is case-exact, and a null id array fails.
    EXPECT_EQ(Component_GetIDsOfNames(toy, u"add", 1, &none), 0);  // exact case
    EXPECT_EQ(Component_GetIDsOfNames(toy, u"Add", 1, nullptr), 0);

    _tagDISPPARAMS params{};
    // Two int arguments: 40 + 2 gives the long 42.
    ASSERT_EQ(Params_Alloc(&params, 2), 1);
    Variant_SetInt(&params.values[0], 40);
    Variant_SetInt(&params.values[1], 2);
    _tagVARIANT result{};
    EXPECT_EQ(Component_Invoke(toy, 0, &params, &result), 1);
    EXPECT_EQ(result.type, kVarLong);
    EXPECT_EQ(result.llVal, 42);
    // A value of another type counts as absent.
    Variant_SetLong(&params.values[1], 5);
    Component_Invoke(toy, 0, &params, &result);
    EXPECT_EQ(result.llVal, 40);
    Component_FreeParams(&params);

    _tagDISPPARAMS *types = nullptr, *directions = nullptr;
    // Add's type function hands back its static lists; Echo has none, so id 1 answers 0.
    EXPECT_EQ(Component_GetParamTypes(toy, 0, &types, &directions, &result), 1);
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->count, 2);
    EXPECT_EQ(directions->values[0].llVal, 1);
    EXPECT_EQ(Component_GetParamTypes(toy, 1, &types, &directions, &result), 0);  // no type fn

    // Ids at or past the row count, and the null row, call nothing.
    g_typeCalls = 0;
    result = {};
    // Id 3 is past the table, 2 is the null row and -1 lies below it: each answers 0, leaves
    // result empty and never calls the type function.
    EXPECT_EQ(Component_Invoke(toy, kMethodRows, &params, &result), 0);
    EXPECT_EQ(Component_Invoke(toy, kMethodRows - 1, &params, &result), 0);
    EXPECT_EQ(Component_Invoke(toy, -1, &params, &result), 0);
    EXPECT_EQ(Component_GetParamTypes(toy, kMethodRows, &types, &directions, &result), 0);
    EXPECT_EQ(result.type, kVarEmpty);
    EXPECT_EQ(g_typeCalls, 0);

    Component_ReleaseObject(toy);
    // After release the pointer is no longer live, so calls through it, and through null, answer
    // 0.
    EXPECT_EQ(Component_GetIDsOfNames(toy, u"Add", 1, ids), 0);  // released
    EXPECT_EQ(Component_Invoke(nullptr, 0, nullptr, &result), 0);
}

TEST_F(ComponentTest, MessagesOnTheOwnerThreadArriveAtOnce) {
    ASSERT_EQ(RegisterPlain(u"Painted", kMoldPaint), 1);
    ASSERT_EQ(RegisterPlain(u"Plain"), 1);
    CToy *p1 = nullptr, *plain = nullptr, *p2 = nullptr;
    ASSERT_EQ(Component_CreateObject(u"Painted", nullptr, &p1), 1);
    ASSERT_EQ(Component_CreateObject(u"Plain", nullptr, &plain), 1);
    ASSERT_EQ(Component_CreateObject(u"Painted", nullptr, &p2), 1);
    auto tag = [](CToy* t) { return std::to_string(static_cast<Handle*>(t->GetHandle())->serial); };

    // On the owner thread a send calls OnMessage at once and returns its answer, here 300.
    g_seen->answer = 300;
    EXPECT_EQ(Component_SendMessage(plain, 7, nullptr, nullptr), 300);
    // The broadcast reaches only kMoldPaint instances, in creation order, so plain gets none of
    // it.
    Component_BroadcastMessage(kMoldPaint, kComponentPaintMessage, nullptr, nullptr);
    std::vector<std::string> expected = {tag(plain) + ":7", tag(p1) + ":2184", tag(p2) + ":2184"};
    EXPECT_EQ(g_seen->messages, expected);

    Component_ReleaseObject(plain);
    // Released and null receivers answer 0.
    EXPECT_EQ(Component_SendMessage(plain, 7, nullptr, nullptr), 0);
    EXPECT_EQ(Component_SendMessage(nullptr, 7, nullptr, nullptr), 0);
}

TEST_F(ComponentTest, InfoRecordsAndStates) {
    ASSERT_EQ(RegisterPlain(u"One", kMoldStatic), 1);
    ComponentInfo info{};
    // Registration fills the info record: name, version, description, the static flag and the
    // enabled state.
    ASSERT_EQ(Component_GetInfoByIndex(0, &info), 1);
    EXPECT_EQ(std::u16string(info.name), u"One");
    EXPECT_EQ(std::u16string(info.version), u"2.0");
    EXPECT_EQ(std::u16string(info.desc), u"a test class");
    EXPECT_EQ(info.isStatic, 1);
    EXPECT_EQ(info.state, kComponentEnabled);

    // Out-of-range indexes answer 0 and overwrite the record with a null name, isStatic 1 and
    // state missing.
    for (int64_t index : {int64_t{1}, int64_t{-1}, int64_t{0x8000}}) {
        info = {u"x", u"x", u"x", 0, 0};
        EXPECT_EQ(Component_GetInfoByIndex(index, &info), 0) << index;
        EXPECT_EQ(info.name, nullptr);
        EXPECT_EQ(info.isStatic, 1);
        EXPECT_EQ(info.state, kComponentMissing);
    }
    // By-name lookup ignores case; an unknown name also reports missing.
    EXPECT_EQ(Component_GetInfoByName(u"ONE", &info), 1);
    EXPECT_EQ(Component_GetInfoByName(u"Two", &info), 0);
    EXPECT_EQ(info.state, kComponentMissing);

    // These SetState calls answer 2 and leave no repository file; Install and Uninstall answer the
    // fixed codes pinned here.
    EXPECT_EQ(Component_SetState(u"One", 3), 2);
    EXPECT_EQ(Component_SetState(u"Two", 1), 2);
    EXPECT_FALSE(root_.exists("module/comrepository.xml"));
    EXPECT_EQ(Component_Install(u"x"), 11);
    EXPECT_EQ(Component_Uninstall(u"x"), 12);
}

TEST_F(ComponentTest, FindNextWithMethodWalksCodecsInOrder) {
    // Registration order is First, NotACodec, Refuses, Second, and the cursor is an index into
    // that order.
    ASSERT_EQ(RegisterPlain(u"First", kMoldCodec | kMoldStatic), 1);
    ASSERT_EQ(RegisterPlain(u"NotACodec"), 1);
    int canCreate = 0, lastRelease = 0;
    ASSERT_EQ(Component_RegisterMold(
                  new CountingMold(u"Refuses", kMoldCodec, &canCreate, &lastRelease, 0)),
              1);
    ASSERT_EQ(RegisterPlain(u"Second", kMoldCodec | kMoldStatic), 1);

    CToy* live = nullptr;
    ASSERT_EQ(Component_CreateObject(u"Second", nullptr, &live), 1);
    int creates = g_seen->creates;

    int64_t cursor = 0, id = -1;
    CToy* found = nullptr;
    // First, a static codec without an instance, is made on demand; Echo is its id 1, and the
    // cursor moves just past it.
    ASSERT_EQ(Component_FindNextWithMethod(&cursor, kMoldCodec, u"Echo", &found, &id), 1);
    EXPECT_EQ(found, Component_FindObject(u"First", nullptr));  // made on demand
    EXPECT_EQ(id, 1);
    EXPECT_EQ(cursor, 1);
    EXPECT_EQ(g_seen->creates, creates + 1);

    // NotACodec lacks the flag and Refuses declines CanCreate, so Second's live instance answers
    // without a new Create, and the cursor ends past index 3.
    ASSERT_EQ(Component_FindNextWithMethod(&cursor, kMoldCodec, u"Echo", &found, &id), 1);
    EXPECT_EQ(found, live);  // the live instance answers; "Refuses" was skipped
    EXPECT_EQ(cursor, 4);
    EXPECT_EQ(canCreate, 1);
    EXPECT_EQ(g_seen->creates, creates + 1);

    // Past the end the walk answers 0 with found null; a method no class has finds nothing from
    // the start.
    EXPECT_EQ(Component_FindNextWithMethod(&cursor, kMoldCodec, u"Echo", &found, &id), 0);
    EXPECT_EQ(found, nullptr);
    cursor = 0;
    EXPECT_EQ(Component_FindNextWithMethod(&cursor, kMoldCodec, u"Missing", &found, &id), 0);
}

TEST(ComponentParams, DeepCopyCarriesEveryValueOrNothing) {
    WChar wide[] = u"wide";
    char utf8[] = "narrow";
    unsigned char bytes[] = {1, 2, 3};
    _tagDISPPARAMS source{};
    // Nine values, one of each carried type: texts and bytes get new storage in the copy, while
    // the object stays the same pointer.
    ASSERT_EQ(Params_Alloc(&source, 9), 1);
    Variant_SetLong(&source.values[0], int64_t{1} << 40);
    Variant_SetInt(&source.values[1], -7);
    Variant_SetDouble(&source.values[2], 2.5);
    Variant_SetBytes(&source.values[3], bytes, 3);
    Variant_SetWStr(&source.values[4], wide);
    Variant_SetObject(&source.values[5], &source);
    Variant_SetUtf8(&source.values[6], utf8);
    Variant_SetPair(&source.values[7], 3, 4);
    Variant_SetBool(&source.values[8], true);

    _tagDISPPARAMS* copy = Params_DeepCopy(&source);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->count, 9);
    EXPECT_EQ(Params_GetLong(copy, 0), int64_t{1} << 40);
    EXPECT_EQ(Params_GetInt(copy, 1), -7);
    EXPECT_EQ(copy->values[2].dblVal, 2.5);
    EXPECT_NE(copy->values[3].byref, bytes);
    EXPECT_EQ(Mem_Compare(copy->values[3].byref, bytes, 3), 0);
    EXPECT_NE(Params_GetWStr(copy, 4), wide);
    EXPECT_EQ(std::u16string(Params_GetWStr(copy, 4)), u"wide");
    EXPECT_EQ(Params_GetObject(copy, 5), &source);
    EXPECT_STREQ(Params_GetUtf8(copy, 6), "narrow");
    EXPECT_NE(Params_GetUtf8(copy, 6), utf8);
    EXPECT_EQ(copy->values[7].length, 4);
    EXPECT_EQ(copy->values[8].intVal, 1);
    Params_FreeCopy(copy);

    // Values that cannot be carried fail the whole copy.
    struct Case {
        int32_t type;
        int64_t length;
    } refused[] = {{kVarEmpty, 0}, {kVarUtf8Owned, 0}, {12, 0}, {kVarBytes, 0}};
    // Each refused entry replaces value 3 alone: empty, owned UTF-8, type 12 and zero-length bytes
    // each make the whole copy null.
    for (const Case& c : refused) {
        // Saved and restored, so each case changes only that one value.
        _tagVARIANT saved = source.values[3];
        source.values[3].type = c.type;
        source.values[3].length = c.length;
        EXPECT_EQ(Params_DeepCopy(&source), nullptr) << c.type;
        source.values[3] = saved;
    }
    Mem_Free(source.values);  // the values point at the caller's own storage

    _tagDISPPARAMS empty{0, nullptr};
    // An empty list still copies, to count 0; freeing null params answers 0.
    copy = Params_DeepCopy(&empty);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count, 0);
    Params_FreeCopy(copy);
    EXPECT_EQ(Component_FreeParams(nullptr), 0);
}

// A second thread sends while the test thread plays the frame loop.
class CrossThreadTest : public ComponentTest {
protected:
    void SetUp() override {
        // Receiver is made on the test thread, which makes this thread its owner.
        ComponentTest::SetUp();
        ASSERT_EQ(RegisterPlain(u"Receiver"), 1);
        ASSERT_EQ(Component_CreateObject(u"Receiver", nullptr, &receiver_), 1);
    }
    // Waits (without sleeping) until the sender's request is queued.
    static void WaitForQueue(int64_t n) {
        while (Component_PendingCount() < n) std::this_thread::yield();
    }
    CToy* receiver_ = nullptr;
};

TEST_F(CrossThreadTest, AnsweredAtTheNextFrameWithItsFullValue) {
    g_seen->answer = 300;
    std::atomic<int> answer{-1};
    _tagVARIANT result{};
    const void* senderText = nullptr;
    // The sender blocks in SendMessage until the test thread dispatches the frame event; another
    // event number delivers nothing.
    std::thread sender([&] {
        // On the sender's stack; its address is kept to show that the receiver read a copy.
        char text[] = "from afar";
        senderText = text;
        _tagDISPPARAMS params{};
        Params_Alloc(&params, 2);
        Variant_SetUtf8(&params.values[0], text);
        Variant_SetInt(&params.values[1], 9);
        answer = Component_SendMessage(receiver_, 55, &params, &result);
        // Only the values array is freed, since the text belongs to the sender's stack.
        Mem_Free(params.values);
    });
    WaitForQueue(1);
    EXPECT_TRUE(g_seen->messages.empty());
    EXPECT_EQ(answer.load(), -1);
    Hook_DispatchEvent(12, 0, 0);  // not the frame event
    EXPECT_TRUE(g_seen->messages.empty());
    Hook_DispatchEvent(kComponentFrameEvent, 0, 0);
    sender.join();
    EXPECT_EQ(answer.load(), 300);
    ASSERT_EQ(g_seen->messages.size(), 1u);
    EXPECT_EQ(g_seen->lastTexts, std::vector<std::string>{"from afar"});
    EXPECT_NE(g_seen->lastTextPointer, senderText);  // the receiver read a copy
    EXPECT_EQ(result.type, kVarLong);
    // OnMessage echoed 55 into the sender's own result variant.
    EXPECT_EQ(result.llVal, 55);
    EXPECT_EQ(Component_PendingCount(), 0);
}

TEST_F(CrossThreadTest, ListThatCannotBeCopiedIsNotDelivered) {
    std::atomic<int> answer{-1};
    std::thread sender([&] {
        char a[] = "a", b[] = "b";
        _tagVARIANT values[3];
        Variant_SetUtf8(&values[0], a);
        Variant_SetUtf8(&values[1], b);
        // Marked owned UTF-8, a type the deep copy refuses, so the send fails at once: it answers
        // 0, nothing is queued, and nothing arrives at the frame.
        values[1].type = kVarUtf8Owned;
        Variant_SetInt(&values[2], 3);
        _tagDISPPARAMS params{3, values};
        answer = Component_SendMessage(receiver_, 5, &params, nullptr);
    });
    sender.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(Component_PendingCount(), 0);
    Hook_DispatchEvent(kComponentFrameEvent, 0, 0);
    EXPECT_TRUE(g_seen->messages.empty());
}

TEST_F(CrossThreadTest, BroadcastFromAnotherThreadUsesTheSendersList) {
    std::atomic<bool> back{false};
    std::thread sender([&] {
        char text[] = "shared";
        _tagVARIANT value;
        Variant_SetUtf8(&value, text);
        _tagDISPPARAMS params{1, &value};
        // Sent with mask 0 from a non-owner thread, it waits queued like a send, and the one
        // instance gets the sender's text.
        Component_BroadcastMessage(0, 77, &params, nullptr);
        back = true;
    });
    WaitForQueue(1);
    EXPECT_FALSE(back.load());
    Hook_DispatchEvent(kComponentFrameEvent, 0, 0);
    sender.join();
    ASSERT_EQ(g_seen->messages.size(), 1u);
    EXPECT_EQ(g_seen->lastTexts, std::vector<std::string>{"shared"});
}

TEST_F(CrossThreadTest, ShutdownAnswersWaitingAndLaterSendersWithZero) {
    g_seen->answer = 5;
    std::atomic<int> answer{-1};
    // Queued and waiting when shutdown comes: it answers 0, the message never arrives, and the
    // instance is released.
    std::thread waiting([&] { answer = Component_SendMessage(receiver_, 1, nullptr, nullptr); });
    WaitForQueue(1);
    Component_Shutdown();
    waiting.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_TRUE(g_seen->messages.empty());
    EXPECT_EQ(g_seen->releases, 1);

    // After shutdown a send answers 0 without waiting for a frame.
    std::thread late([&] { answer = Component_SendMessage(receiver_, 1, nullptr, nullptr); });
    late.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_TRUE(g_seen->messages.empty());
}

}  // namespace

namespace {

TEST_F(ComponentTest, EnabledStatesComeFromTheRepository) {
    // Only Component tags count: the Other tag names Absent but is ignored.
    root_.write("module/comrepository.xml",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root><ComponentList>\n"
                "<Component name=\"Off\" enable=\"0\"/>\n"
                "<Component name=\"On\" enable=\"1\"/>\n"
                "<Component name=\"Wraps\" enable=\"256\"/>\n"
                "<Other name=\"Absent\" enable=\"0\"/>\n"
                "<Component name=\"absent\" enable=\"0\"/>\n"
                "</ComponentList></Root>\n");
    struct Case {
        const char16_t* name;
        int32_t state;
    } cases[] = {{u"Off", kComponentDisabled},
                 {u"On", kComponentEnabled},
                 {u"Wraps", kComponentDisabled},  // only the low 8 bits count
                 {u"Absent", kComponentEnabled}};  // names match case-sensitively
    for (const Case& c : cases) {
        ASSERT_EQ(RegisterPlain(c.name), 1);
        ComponentInfo info{};
        ASSERT_EQ(Component_GetInfoByName(c.name, &info), 1);
        EXPECT_EQ(info.state, c.state) << testsupport::Narrow(c.name);
    }
    // The state is reported, not enforced.
    CToy* toy = nullptr;
    EXPECT_EQ(Component_CreateObject(u"Off", nullptr, &toy), 1);
}

TEST_F(ComponentTest, BrokenOrMissingRepositoryLeavesClassesEnabled) {
    ASSERT_EQ(RegisterPlain(u"NoFile"), 1);
    // A truncated file yields no states, so BadFile, registered after it was written, stays
    // enabled like NoFile.
    root_.write("module/comrepository.xml", "<Root><ComponentList><Component name=");
    ASSERT_EQ(RegisterPlain(u"BadFile"), 1);
    ComponentInfo info{};
    for (const char16_t* name : {u"NoFile", u"BadFile"}) {
        Component_GetInfoByName(name, &info);
        EXPECT_EQ(info.state, kComponentEnabled);
    }
}

TEST_F(ComponentTest, SetStateRewritesTheRepositoryInRegistrationOrder) {
    ASSERT_EQ(RegisterPlain(u"Alpha", kMoldStatic), 1);
    ASSERT_EQ(RegisterPlain(u"Beta"), 1);
    root_.write("module/comrepository.xml", "old");
    // The name matches without case here; state 2 is written as enable 0, and the whole file is
    // rewritten over the old text.
    ASSERT_EQ(Component_SetState(u"beta", 2), 1);
    // The writer may break long tags between attributes.
    std::string text = root_.read("module/comrepository.xml");
    // Newlines become spaces, so the attribute runs match wherever the writer broke the tags.
    for (char& c : text)
        if (c == '\n') c = ' ';
    EXPECT_EQ(text.find("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), 0u) << text;
    // Entries follow registration order with module, version and description, and only the static
    // class gets style static.
    size_t alpha = text.find("<Component name=\"Alpha\" module=\"Alpha\" enable=\"1\" "
                             "version=\"2.0\" desc=\"a test class\" style=\"static\"");
    size_t beta = text.find("<Component name=\"Beta\" module=\"Beta\" enable=\"0\" "
                            "version=\"2.0\" desc=\"a test class\"");
    EXPECT_NE(alpha, std::string::npos) << text;
    EXPECT_NE(beta, std::string::npos) << text;
    EXPECT_LT(alpha, beta);
    EXPECT_EQ(text.find("style", beta), std::string::npos);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root_.file("module"))) {
        if (entry.path().filename() == "tempfiles") continue;  // the journal the engine keeps
        EXPECT_EQ(entry.path().filename(), "comrepository.xml");  // no temporary file left
        ++files;
    }
    // The count shows the repository file is the only other entry in the folder.
    EXPECT_EQ(files, 1);

    // A later run reads the states back.
    Component_Shutdown();
    // A new run reads Beta's stored state; setting 1 enables it and writes enable 1 back.
    ASSERT_EQ(Component_Init(), 1);
    ASSERT_EQ(RegisterPlain(u"Beta"), 1);
    ComponentInfo info{};
    Component_GetInfoByName(u"Beta", &info);
    EXPECT_EQ(info.state, kComponentDisabled);
    ASSERT_EQ(Component_SetState(u"Beta", 1), 1);
    Component_GetInfoByName(u"Beta", &info);
    EXPECT_EQ(info.state, kComponentEnabled);
    EXPECT_NE(root_.read("module/comrepository.xml").find("enable=\"1\""), std::string::npos);
}

}  // namespace
