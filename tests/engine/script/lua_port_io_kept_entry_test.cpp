// A package entry's first open for reading checks it on bytes its reads are
// then served from. Opened by a page (io.open), those bytes are charged to
// the page's application while they are kept; an application without room
// for them as it stands still opens the entry, which is then read from the
// package: nothing is kept for it, and the open counts as no refusal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/script/app_ceiling_fixture.h"
#include "engine/script/lua_test_util.h"
#include "graphics/core/app_ledger.h"
#include "platform/zip/mirror_image.h"
#include "support/native_memory.h"
#include "support/vfs_root.h"

namespace {

constexpr uint64_t kCeiling = uint64_t{16} << 20;
constexpr int64_t kEntryBytes = int64_t{3} << 20;

// Two stored entries of 3 MB of a known pattern.
const char* kPackage = R"(
data = bytes((i * 7 + i // 256) % 251 for i in range(3 << 20))
with zipfile.ZipFile('pkg.zip', 'w') as z:
    z.writestr('one.bin', data)
    z.writestr('two.bin', data)
)";

class LuaPortIoKeptEntry : public luatest::AppCeilingTest {
protected:
    LuaPortIoKeptEntry() : AppCeilingTest(kCeiling) {}

    void SetUp() override {
        AppCeilingTest::SetUp();
        AppLedger_ChargeMirrorImages();
        ASSERT_EQ(testsupport::RunZipScript(root_, kPackage), 0);
        ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\pkg", 2, 0), 1);
    }
    void TearDown() override {
        MirrorImage_SetChargeHooks(MirrorImageChargeHooks{});
        AppCeilingTest::TearDown();
    }

    // The application's count, what the state charged ahead of its blocks
    // given back first.
    uint64_t Held() {
        AppLedger_SettleAhead(app_);
        return AppLedger_Bytes(app_);
    }

    testsupport::VfsRoot root_;
};

// The four bytes the pattern holds at a position.
std::string PatternAt(int64_t at) {
    std::string out;
    for (int64_t i = at; i < at + 4; ++i) out.push_back(static_cast<char>((i * 7 + i / 256) % 251));
    return out;
}

TEST_F(LuaPortIoKeptEntry, AnEntrysKeptBytesAreChargedToThePageThatOpensIt) {
    luatest::State s;
    const uint64_t before = Held();
    EXPECT_EQ(s.EvalAsEngine("f = io.open('ORBITA:\\\\pkg\\\\one.bin', 'rb') return io.type(f)"),
              "file");
    EXPECT_GE(Held(), before + kEntryBytes) << "the kept bytes are not the page's";
    // Read to its end, the kept bytes go, and their charge with them.
    EXPECT_EQ(s.EvalAsEngine("f:seek('end', -4) return f:read(4)"), PatternAt(kEntryBytes - 4));
    EXPECT_LT(Held(), before + (uint64_t{1} << 20));
    EXPECT_EQ(s.EvalAsEngine("return f:close()"), "true");
}

TEST_F(LuaPortIoKeptEntry, AnApplicationWithoutRoomOpensTheEntryAndKeepsNothing) {
    luatest::State s;
    // The application's count a megabyte short of what charges may take.
    const uint64_t held = Held();
    const uint64_t filler = kCeiling - kAppLedgerReserve - (uint64_t{1} << 20) - held;
    AppLedger_AddBytes(app_, static_cast<int64_t>(filler));
    const uint64_t refusals = AppLedger_Refusals().count;
    const uint64_t native = testsupport::NativeBytesInUse();
    EXPECT_EQ(s.EvalAsEngine("f = io.open('ORBITA:\\\\pkg\\\\two.bin', 'rb') "
                             "f:seek('set', 1000000) return io.type(f), f:read(4)"),
              "file|" + PatternAt(1000000));
    EXPECT_EQ(AppLedger_Refusals().count, refusals) << "an open that keeps nothing refused";
    EXPECT_LT(testsupport::NativeBytesInUse(), native + (uint64_t{1} << 20))
        << "bytes kept for an application without room";
    EXPECT_EQ(s.EvalAsEngine("return f:close()"), "true");
    AppLedger_AddBytes(app_, -static_cast<int64_t>(filler));
}

}  // namespace
