// The list a page names for the upload manager is page input: it is read
// through the page's meter, and a list whose read the meter stops (the
// deadline, the application's ceiling) or whose path is too long to keep is
// not switched to: the manager stays with its own list, whole.
#include <gtest/gtest.h>

#include <string>

#include "graphics/core/app_ledger.h"
#include "network/upload/upload_component.h"
#include "network/upload/upload_man.h"
#include "platform/base/work_meter.h"
#include "platform/component/component.h"
#include "platform/files/vfs.h"
#include "support/counting_meter.h"
#include "support/vfs_root.h"

namespace {
using testsupport::Narrow;

// A list of n tasks, each with a distinct param.
std::string ListOf(int n) {
    std::string list = "<Root><List>";
    for (int i = 0; i < n; ++i)
        list += "<Task id=\"" + std::to_string(100 + i) + "\" remote=\"http://o/\" param=\"p" +
                std::to_string(i) + "\" local=\"\" status=\"4\"/>";
    return list + "</List></Root>";
}

class UploadPageListTest : public ::testing::Test {
protected:
    void SetUp() override {
        Component_Init();
        ASSERT_EQ(RegisterUploadComponent(), 1);
        CUploadMan* m = CUploadMan::GetInstance();
        ASSERT_NE(m, nullptr);
        ASSERT_GT(m->Append(u"http://h/up/", u"own", u"MODULE:\\f.bin", u"t", u"d", u"ty", 0, 1,
                            ""),
                  0);
    }
    void TearDown() override {
        CUploadMan::Destroy();
        Component_Shutdown();
    }
    void Write(const std::u16string& path, const std::string& bytes) {
        WChar real[kVfsPathUnits];
        ASSERT_TRUE(Vfs_ResolvePath(path.c_str(), real, kVfsPathUnits));
        root.write(Narrow(real).substr(root.path().size() + 1), bytes);
    }
    // The manager's list path, how many tasks it holds and the first one's
    // param.
    static std::string Shown() {
        CUploadMan* m = CUploadMan::PeekInstance();
        if (!m) return "<none>";
        std::string text = Narrow(m->GetListPath()) + ": " + std::to_string(m->Count());
        return m->Count() > 0 ? text + " from " + Narrow(m->GetAt(0)->m_param) : text;
    }

    testsupport::VfsRoot root;
};

// A list is switched to only when it was read whole: a meter that stops the
// read at its first look or halfway through the tasks, and a path of
// kUploadPathUnits units, leave the manager's own list; a meter that lets it
// go, and a path one unit shorter (no file: an empty list), switch.
TEST_F(UploadPageListTest, AListReadOnlyInPartOrNamedTooLongLeavesTheManagersOwn) {
    const std::u16string other = u"MODULE:\\other.xml";
    Write(other, ListOf(2000));
    const std::string own = "MODULE:\\uploadtask.xml: 1 from own";
    const std::u16string longPath = u"MODULE:\\" + std::u16string(kUploadPathUnits - 8, u'n');
    struct Case {
        const char* name;
        std::u16string path;
        int stopAt;  // the meter's call that stops the read (0: none)
        bool switched;
    };
    const Case cases[] = {
        {"stopped at the meter's first look", other, 1, false},
        {"stopped halfway through the tasks", other, 20, false},
        {"a path of the most units a task path may not have", longPath, 0, false},
        {"a path one unit shorter", longPath.substr(0, longPath.size() - 1), 0, true},
        {"read whole", other, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Shown(), own);
        testsupport::Metered metered;
        metered.stopAt = c.stopAt;
        const WorkMeter meter{testsupport::MeterStep, &metered};
        CUploadMan::Switch(c.path.c_str(), &meter);
        if (!c.switched) {
            EXPECT_EQ(Shown(), own);
            continue;
        }
        if (c.path == other) {
            EXPECT_EQ(Shown(), "MODULE:\\other.xml: 2000 from p0");
            // Every byte of the list went past the meter.
            EXPECT_GE(metered.units, ListOf(2000).size());
            EXPECT_GT(metered.bytes, 0);
        } else {
            EXPECT_EQ(Shown(), Narrow(c.path.c_str()) + ": 0");
        }
        CUploadMan::Switch(nullptr);
    }
}

// Through the component, the list's tree is charged to the acting
// application: a list whose tree does not fit under its ceiling leaves the
// manager's own list, and every charge comes back. Allocations are charged
// by default as in a running engine (whatever ran before in this process):
// the tasks of the list taken are the application's while the manager
// holds them, and come back with them.
TEST_F(UploadPageListTest, AListWhoseTreePassesTheCeilingLeavesTheManagersOwn) {
    AppLedger_ChargeAllocations();
    const uint64_t ceiling = AppLedger_Ceiling();
    AppLedger_SetCeiling(uint64_t{4} << 20);
    AppLedger_SetCurrent("upload-switch");
    const int32_t app = AppLedger_Current();
    Write(u"MODULE:\\small.xml", ListOf(3));
    Write(u"MODULE:\\large.xml", ListOf(20000));
    {
        AppLedgerScope acting(app);
        UploadComponent_LoadAppList(u"MODULE:\\large.xml");
        EXPECT_EQ(Shown(), "MODULE:\\uploadtask.xml: 1 from own");
        EXPECT_EQ(AppLedger_Bytes(app), 0u);
        UploadComponent_LoadAppList(u"MODULE:\\small.xml");
        EXPECT_EQ(Shown(), "MODULE:\\small.xml: 3 from p0");
        CUploadMan::Destroy();
        EXPECT_EQ(AppLedger_Bytes(app), 0u);
    }
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
}

}  // namespace
