// A page reading a large package entry whose bytes do not match their CRC
// gets a read error where the damage is found, never the damaged bytes as
// the whole file: the entry is checked by the reads as they go, and the
// read that reaches its end is the one that knows.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/lua_test_util.h"
#include "platform/zip/mirror_image.h"
#include "support/vfs_root.h"

namespace {

TEST(LuaPortIoCheckedEntry, ReadingADamagedLargeEntryToItsEndFails) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
data = b'x' * (17 << 20)
with zipfile.ZipFile('p.zip', 'w') as z:
    z.writestr('big.bin', data)
with open('p.zip', 'r+b') as f:
    f.seek(30 + len('big.bin') + 100)
    f.write(b'y')
)"),
              0);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\p.zip", nullptr, u"ORBITA:\\m\\", 2, 0), 1);
    luatest::State state;
    // Read whole, and line by line: both end in the error, and the entry
    // does not open again.
    EXPECT_EQ(state.EvalAsEngine(R"(
        local f = assert(io.open("ORBITA:\\m\\big.bin", "rb"))
        local all, message = f:read("*a")
        f:close()
        local g = io.open("ORBITA:\\m\\big.bin", "rb")
        -- Its length, not the bytes: a failure here is no 17 MB message.
        return all and #all or all, message, g
    )"),
              "nil|read error|nil");
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\p.zip", nullptr, u"ORBITA:\\m\\", 2, 0), 1);
    EXPECT_EQ(state.EvalAsEngine(R"(
        local f = assert(io.open("ORBITA:\\m\\big.bin", "rb"))
        local lines = 0
        local ok, err = pcall(function()
            for line in f:lines() do lines = lines + 1 end
        end)
        f:close()
        return ok, lines
    )"),
              "false|0");
    MirrorImage_ReleaseAll();
}

}  // namespace
