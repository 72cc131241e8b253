// Script functions whose work or copies grow with data a page hands them or
// with stores that grow without the engine's bound: template data read by
// the page loader or by BindingPlateforJson, a package inflated into memory
// for a mount, the parameter text of a native service, the address book and
// the call history the shell reads in the page's call, and a database table
// read cell by cell through a component. Each stops at the frame's deadline
// inside the call, and what it holds stays within the page's memory ceiling;
// the texts handed to a native service are bounded, and what its registry
// keeps of them is charged.
#include <sqlite3.h>

#include <string>

#include "engine/script/lua_port.h"
#include "engine/script/script_limits.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/component/variant.h"
#include "platform/port/objc_bridge.h"
#include "platform/zip/mirror_image.h"
#include "script_api/native/native_callbacks.h"
#include "script_api/page_fixture.h"
#include "shell/bridge/objc_device.h"
#include "shell/services/call_history.h"
#include "shell/services/contact_engine.h"
#include "shell/start/main_thread_queue.h"
#include "support/vfs_root.h"

namespace {

using librarytest::PageTest;

// A JSON document of one record and 1.5 million numbers beside it: its tree
// takes some 100 MB, its dataset almost nothing.
std::string PaddedDocument() {
    std::string doc = R"({"items":[{"t":"one"}],"pad":[)";
    for (int i = 0; i < 1500000; ++i) doc += "1,";
    return doc + "1]}";
}

// n records that fill nothing.
std::string Records(int n) {
    std::string doc = R"({"items":[)";
    for (int i = 0; i < n; ++i) doc += "{},";
    return doc + "{}]}";
}

// A call history of n calls.
void MakeCallHistory(const std::string& path, int n) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE call (ROWID INTEGER PRIMARY KEY, address TEXT, date "
                           "INTEGER, duration INTEGER, flags INTEGER, id INTEGER, name TEXT, "
                           "country_code TEXT);"
                           "BEGIN;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO call (address, date) VALUES ('13800138000', ?);",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    for (int i = 0; i < n; ++i) {
        sqlite3_bind_int64(insert, 1, 1420070400 + i);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// An address book just under the shell's bound of 16 MB.
std::string AddressBook() {
    const std::string card = "BEGIN:VCARD\nN:Li;Lei\nTEL:13800138000\nEND:VCARD\n";
    std::string book;
    while (book.size() + card.size() < (size_t{16} << 20) - 64) book += card;
    return book;
}

// A stand-in for a database component: every cell holds "cell", and the
// frees of its table are counted.
int g_frees = 0;
char g_cell[] = "cell";
enum { kGetValue, kFreeTable };
void* CreateTable(const WChar*) { return Mem_Alloc(8); }
int ReleaseTable(void* handle) {
    Mem_Free(handle);
    return 1;
}
int TableIds(void*, const WChar* names, int64_t, int64_t* ids) {
    if (std::u16string(names) == u"GetValueByIndex") ids[0] = kGetValue;
    else if (std::u16string(names) == u"Sqlite3FreeTable") ids[0] = kFreeTable;
    else return 0;
    return 1;
}
int TableInvoke(void*, int64_t id, _tagDISPPARAMS* params, _tagVARIANT* result) {
    if (id == kFreeTable) {
        ++g_frees;
        return 1;
    }
    Variant_SetUtf8(Params_At(params, 5), g_cell);
    Variant_SetLong(result, 1);
    return 1;
}
int TableMessage(void*, int, _tagDISPPARAMS*, _tagVARIANT*) { return 0; }

class PageDataMeters : public PageTest {
protected:
    void SetUp() override {
        saved_ = ObjC();
        ObjCBridge bridge = ObjC();
        bridge.GetContacts = objC_GetContactsMetered;
        bridge.GetCallHistories = objC_GetCallHistories;
        ObjC_Install(bridge);
        ContactEngine::sharedInstance()->setBookPath(world_.file("book.vcf"));
        CHCallHistory::sharedInstance()->setDatabasePath(world_.file("calls.db"));
        AppLedger_ChargeMirrorImages();
        ASSERT_EQ(Component_Register(u"TableStub", CreateTable, ReleaseTable, TableIds, nullptr,
                                     TableInvoke, TableMessage, 0, nullptr, nullptr),
                  1);
        g_frees = 0;
        WritePage("home", "<group name='list'><plate platetag='items' platename='node'/></group>"
                          "<group name='rows'><plate platetag='items' platename='node'/></group>"
                          "<group name='holder'/>");
        ASSERT_EQ(Navigation()->Navigate(Url("home").c_str(), 0, 1), 1);
        home_ = Current();
        ASSERT_NE(home_, nullptr);
    }
    void TearDown() override {
        LuaPort_SetWatchdog(true);
        ScriptLimits_Set(ScriptLimits{});
        // An export a broken count let start is waited for.
        ContactEngine::sharedInstance()->reset();
        MainQueue_Drain();
        CHCallHistory::sharedInstance()->setDatabasePath("");
        MirrorImage_ReleaseAll();
        NativeCbFreeAll();
        MirrorImage_SetChargeHooks(MirrorImageChargeHooks{});
        ObjC_Install(saved_);
    }

    // The data every row reads, made before the limits are set.
    void MakeData() {
        world_.write("padded.json", PaddedDocument());
        world_.write("book.vcf", AddressBook());
        MakeCallHistory(world_.file("calls.db"), 400000);
        ASSERT_EQ(testsupport::RunZipScript(world_, R"(
with zipfile.ZipFile('bomb.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('inner.zip', b'\0' * (64 << 20))
)"),
                  0);
    }

    // How many children the page's element of that name has (-1: none).
    int Children(const char* name) {
        CBaseSprite* e = home_->FindChildByName(name, nullptr, 1);
        if (!e) return -1;
        int n = 0;
        for (CBaseSprite* child = e->m_firstChild; child; child = child->m_nextSibling) ++n;
        return n;
    }

    ObjCBridge saved_{};
    CBaseSprite* home_ = nullptr;
};

struct Call {
    const char* name;
    const char* code;
};

// Every call of the page's data, with the page's number where it names
// one: each does its own work, in one call.
const Call kLongCalls[] = {
    {"BindingPlateforJson of a tree of 1.5 million values",
     "BindingPlateforJson(FindChildSprite(GetCurScene(), 'list'), 'ORBITA:\\\\padded.json', "
     "'items')"},
    {"a plate the page loader fills from a tree of 1.5 million values",
     "LoadSpriteFromString(FindChildSprite(GetCurScene(), 'holder'), \"<root><body><group "
     "name='filled'><plate plateurl='ORBITA:\\\\padded.json' platetag='items' "
     "platename='node'/></group></body></root>\")"},
    {"InstallSubMirrorImage of a package that inflates to 64 MB",
     "InstallSubMirrorImage('ORBITA:\\\\bomb.zip', 'inner.zip', 'ORBITA:\\\\mounted')"},
    {"GetCallHistories of 400,000 calls", "GetCallHistories()"},
    {"GetContacts over a book of 16 MB", "GetContacts()"},
    {"Sqlite3ReadTable of 2^40 rows", "Sqlite3ReadTable(pluginCreate('TableStub'), 1, 2^40, 1)"},
};

// Every look at the clock finds 1 ms gone and the budget is 20 ms: a call
// stops after some twenty looks. The watchdog is off, so the calls' own
// looks must find the deadline; a call that never looks answers, and the
// page's next instruction runs.
TEST_F(PageDataMeters, EachCallStopsAtTheDeadlineInsideTheCall) {
    MakeData();
    clock_.stepPerRead(1000);
    LuaPort_SetWatchdog(false);
    ScriptLimits limits;
    limits.callTimeMs = 20;
    ScriptLimits_Set(limits);
    for (const Call& c : kLongCalls) {
        LuaPort_BeginFrame();
        const std::string result =
            Run(home_, std::string("done = nil local r = ") + c.code + " done = true");
        EXPECT_NE(result.find("script call ran out of time (20 ms)"), std::string::npos)
            << c.name << ": " << result;
        LuaPort_BeginFrame();
        EXPECT_EQ(Eval(home_, "tostring(done)"), "nil") << c.name;
    }
    // Nothing was built from what the deadline stopped, and the component
    // freed its table all the same.
    EXPECT_EQ(Children("list"), 0);
    EXPECT_EQ(Children("filled"), 0);
    EXPECT_EQ(g_frees, 1);
}

// A file of 5,000 records whose reading fits the budget: the copies of the
// template, one element per record, stop at the deadline (a copy costs a
// look at the clock every few records), short of the last.
TEST_F(PageDataMeters, TemplateCopiesStopAtTheDeadline) {
    world_.write("records.json", Records(5000));
    clock_.stepPerRead(1000);
    LuaPort_SetWatchdog(false);
    ScriptLimits limits;
    limits.callTimeMs = 100;
    ScriptLimits_Set(limits);
    LuaPort_BeginFrame();
    const std::string result = Run(home_, R"(
        done = nil
        BindingPlateforJson(FindChildSprite(GetCurScene(), "rows"), "ORBITA:\\records.json", "items")
        done = true
    )");
    EXPECT_NE(result.find("script call ran out of time (100 ms)"), std::string::npos) << result;
    LuaPort_BeginFrame();
    EXPECT_EQ(Eval(home_, "tostring(done)"), "nil");
    EXPECT_GT(Children("rows"), 0);
    EXPECT_LT(Children("rows"), 5000);
}

// With all the time they want (the clock stands still) and a ceiling of
// 16 MB, what passes the ceiling stops at it while it is made: the call
// fails with the memory error that names it. A plate the page loader fills
// builds nothing.
TEST_F(PageDataMeters, EachCallStopsAtTheCeiling) {
    MakeData();
    ScriptLimits limits;
    limits.stateMemoryBytes = uint64_t{16} << 20;
    ScriptLimits_Set(limits);
    const Call calls[] = {
        {"BindingPlateforJson: the document does not fit in the page's memory", kLongCalls[0].code},
        {"InstallSubMirrorImage: the package does not fit in the page's memory", kLongCalls[2].code},
        {"GetCallHistories: the call history does not fit in the page's memory", kLongCalls[3].code},
        {"GetContacts: the address book does not fit in the page's memory", kLongCalls[4].code},
    };
    for (const Call& c : calls) {
        EXPECT_EQ(Run(home_, std::string("expect_error('call', function() ") + c.code + " end, \"" +
                                 c.name + "\")"),
                  "")
            << c.name;
        EXPECT_EQ(Run(home_, "collectgarbage()"), "");
    }
    EXPECT_EQ(Run(home_, std::string("expect('built', ") + kLongCalls[1].code + ", 1)"), "");
    EXPECT_EQ(Children("filled"), 0);
    // The page goes on.
    EXPECT_EQ(Run(home_, "expect('a small table', Sqlite3ReadTable(pluginCreate('TableStub'), 1, "
                         "2, 1), {{'cell'}, {'cell'}})"),
              "");
}

// Data of an ordinary size answers as before under the same ceiling and
// the same clock: every template record is built, the history and the book
// are read, and a package mounted in memory is charged to the application
// while it is mounted, then given back.
TEST_F(PageDataMeters, OrdinaryDataAnswersWithinTheLimits) {
    world_.write("records.json", R"({"items":[{"t":"a"},{"t":"b"},{"t":"c"}]})");
    world_.write("book.vcf", "BEGIN:VCARD\nN:Li;Lei\nTEL:13800138000\nEND:VCARD\n"
                             "BEGIN:VCARD\nN:Han;Mei\nTEL:13900139000\nEND:VCARD\n");
    MakeCallHistory(world_.file("calls.db"), 2);
    ASSERT_EQ(testsupport::RunZipScript(world_, R"(
import io
inner = io.BytesIO()
with zipfile.ZipFile(inner, 'w', zipfile.ZIP_STORED) as z:
    z.writestr('noise.bin', bytes(4 << 20))
with zipfile.ZipFile('small.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('inner.zip', inner.getvalue())
)"),
              0);
    ScriptLimits limits;
    limits.stateMemoryBytes = uint64_t{16} << 20;
    ScriptLimits_Set(limits);
    LuaPort_BeginFrame();
    EXPECT_EQ(Run(home_, R"(
        expect('records', BindingPlateforJson(FindChildSprite(GetCurScene(), 'list'),
                                              'ORBITA:\\records.json', 'items'), 1)
        local _, calls = string.gsub(GetCallHistories(), '13800138000,[^|]+|', '')
        expect('calls', calls, 2)
        expect('contacts', GetContacts(), nil)
    )"),
              "");
    EXPECT_EQ(Children("list"), 3);
    const int32_t app = AppLedger_Current();
    const uint64_t before = AppLedger_Bytes(app);
    LuaPort_BeginFrame();
    EXPECT_EQ(Run(home_, "expect('mounted', InstallSubMirrorImage('ORBITA:\\\\small.zip', "
                         "'inner.zip', 'ORBITA:\\\\mounted'), 1)"),
              "");
    const uint64_t mounted = AppLedger_Bytes(app);
    EXPECT_GE(mounted, before + (uint64_t{4} << 20));
    MirrorImage_ReleaseAll();
    EXPECT_LE(AppLedger_Bytes(app) + (uint64_t{4} << 20), mounted);
}

// A table read whose answer passes the ceiling ends with the memory error,
// and the component is told to free its table all the same.
TEST_F(PageDataMeters, ATableReadStoppedAtTheCeilingFreesItsTable) {
    ScriptLimits limits;
    limits.stateMemoryBytes = uint64_t{16} << 20;
    ScriptLimits_Set(limits);
    const std::string result = Run(home_, std::string("local r = ") + kLongCalls[5].code);
    EXPECT_NE(result.find("not enough memory"), std::string::npos) << result;
    EXPECT_EQ(g_frees, 1);
}

// The texts a page hands a native service are bounded as documents are:
// one past the bound is refused with an error that names the function, one
// at the bound reaches the service.
TEST_F(PageDataMeters, NativeServiceTextsAreBounded) {
    const Call calls[] = {
        {"service", "LuaToJavaExec(big, 'onEvent', '[]')"},
        {"action", "LuaToJavaExec('Umeng', big, '[]')"},
        {"parameters", "LuaToJavaExec('Umeng', 'onEvent', big)"},
        {"callback name", "LuaToJavaExec('Umeng', 'onEvent', '[]', 0, big)"},
    };
    for (const Call& c : calls) {
        EXPECT_EQ(Run(home_, std::string("big = string.rep('x', 4 * 1024 * 1024 + 1) "
                                         "expect_error('call', function() ") +
                                 c.code + " end, 'LuaToJavaExec: the text is longer than 4 MB')"),
                  "")
            << c.name;
        EXPECT_EQ(Run(home_, std::string("big = string.rep('x', 4 * 1024 * 1024) "
                                         "expect('answered', ") +
                                 c.code + ", '')"),
                  "")
            << c.name;
        NativeCbFreeAll();
    }
}

// A registration keeps two copies of its callback name until its answer
// comes, which may be never: under a ceiling of 16 MB, names of 1 MB each
// stop at the ceiling with the memory error that names the function, and
// what the registry held goes back with its entries.
TEST_F(PageDataMeters, CallbackRegistrationsAreChargedToThePage) {
    ScriptLimits limits;
    limits.stateMemoryBytes = uint64_t{16} << 20;
    ScriptLimits_Set(limits);
    EXPECT_EQ(Run(home_, R"(
        expect_error('registrations', function()
          for i = 1, 64 do
            LuaToJavaExec('Umeng', 'onEvent', '[]', 0, string.rep('x', 1024 * 1024) .. i)
            collectgarbage()
          end
        end, "LuaToJavaExec: the callback name does not fit in the page's memory")
    )"),
              "");
    EXPECT_GT(NativeCbCount(), 0);
    NativeCbFreeAll();
    EXPECT_EQ(Run(home_, "collectgarbage() expect('one more', LuaToJavaExec('Umeng', 'onEvent', "
                         "'[]', 0, string.rep('x', 1024 * 1024)), '')"),
              "");
}

}  // namespace
