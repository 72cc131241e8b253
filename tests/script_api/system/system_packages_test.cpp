// Saves into mounted packages from page scripts: what a page is told when
// it closes an entry it wrote, and which package the bytes reach, when the
// package is held only in memory, was moved away, or its folder was given
// to another package while the entry was open.
// Releases of mounted packages from page scripts: pages release only the
// mounts pages made.
#include <cstdio>
#include <string>

#include "platform/zip/mirror_image.h"
#include "script_api/library_fixture.h"

namespace {

using librarytest::LibraryTest;

class SystemPackagesTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        page_ = NewHost();
        ASSERT_EQ(testsupport::RunZipScript(root_, R"(
import io, os
os.makedirs('userdata', exist_ok=True)
inner = io.BytesIO()
with zipfile.ZipFile(inner, 'w') as z:
    z.writestr('deep.txt', b'deeper')
with zipfile.ZipFile('userdata/pkg.zip', 'w') as z:
    z.writestr('page.txt', b'page')
    z.writestr('other.txt', b'other')
    z.writestr('inner.zip', inner.getvalue())
with zipfile.ZipFile('userdata/b.zip', 'w') as z:
    z.writestr('page.txt', b'bbbb')
)"),
                  0);
    }
    void TearDown() override {
        MirrorImage_ReleaseAll();
        LibraryTest::TearDown();
    }
    // Whether the zip holds the entry with exactly these bytes.
    bool Holds(const std::string& zip, const std::string& name, const std::string& bytes) {
        return testsupport::RunZipScript(root_, "z = zipfile.ZipFile('" + zip +
                                                    "')\nassert z.read('" + name + "') == b'" +
                                                    bytes + "', z.read('" + name + "')\n") == 0;
    }
    CScript* page_ = nullptr;
};

// A package inside a package is held only in memory: what the page writes
// is kept at the entry's path, where it is read from then on, and the page
// is told its save succeeded.
TEST_F(SystemPackagesTest, ASaveIntoAPackageInsideAPackageSucceeds) {
    const std::string outer = root_.read("userdata/pkg.zip");
    EXPECT_EQ(Run(page_, R"(
        expect("mounted", InstallSubMirrorImage("USERDATA:\\pkg.zip", "inner.zip", "USERDATA:\\sub\\"), 1)
        local f = assert(io.open("USERDATA:\\sub\\deep.txt", "r+"))
        assert(f:write("DEEP"))
        expect("closed", {f:close()}, {true})
        local g = assert(io.open("USERDATA:\\sub\\deep.txt", "r"))
        expect("read back", g:read("*a"), "DEEPer")
        g:close()
    )"),
              "");
    EXPECT_EQ(root_.read("userdata/sub/deep.txt"), "DEEPer");
    EXPECT_EQ(root_.read("userdata/pkg.zip"), outer);  // never written into
}

// The package file was moved away while mounted: the write-back cannot
// happen (and the page is told so), the bytes are kept at the entry's path,
// and the mount goes on serving the package it read.
TEST_F(SystemPackagesTest, AFailedWriteBackLeavesTheMountServing) {
    EXPECT_EQ(Run(page_, R"(
        expect("mounted", InstallMirrorImage("USERDATA:\\pkg.zip", "USERDATA:\\mnt\\"), 1)
        expect("moved", os.rename("USERDATA:\\pkg.zip", "USERDATA:\\moved.zip"), true)
        local f = assert(io.open("USERDATA:\\mnt\\page.txt", "r+"))
        f:write("PAGE")
        local ok, message = f:close()
        expect("not written back", {ok, message}, {nil, "cannot write the file back"})
        expect("kept at its path", GetFileLength("USERDATA:\\mnt\\page.txt"), 4)
        expect("the rest still served", GetFileLength("USERDATA:\\mnt\\other.txt"), 5)
        local g = assert(io.open("USERDATA:\\mnt\\other.txt", "r"))
        expect("and read", g:read("*a"), "other")
        g:close()
    )"),
              "");
    EXPECT_EQ(root_.read("userdata/mnt/page.txt"), "PAGE");
    EXPECT_TRUE(Holds("userdata/moved.zip", "page.txt", "page"));
}

// An entry kept open while its package is released and another package is
// mounted at the same folder belongs to the first package still: its save
// never goes into the other one, and it never reads the other's bytes. A
// remount of the same package at the same folder is the same mount.
TEST_F(SystemPackagesTest, AHandleKeptAcrossARemountStaysWithItsPackage) {
    const std::string other = root_.read("userdata/b.zip");
    const std::string own = root_.read("userdata/pkg.zip");
    EXPECT_EQ(Run(page_, R"(
        expect("mounted", InstallMirrorImage("USERDATA:\\pkg.zip", "USERDATA:\\mnt\\"), 1)
        local w = assert(io.open("USERDATA:\\mnt\\page.txt", "r+"))
        w:write("PAGE")
        local r = assert(io.open("USERDATA:\\mnt\\page.txt", "r"))
        ReleaseMirrorImage("USERDATA:\\pkg.zip")
        expect("other mounted", InstallMirrorImage("USERDATA:\\b.zip", "USERDATA:\\mnt\\"), 1)
        expect("not the other's bytes", r:read("*a") == "bbbb", false)
        r:close()
        local ok, message = w:close()
        expect("its package is gone", {ok, message}, {nil, "cannot write the file back"})
    )"),
              "");
    EXPECT_EQ(root_.read("userdata/b.zip"), other);
    EXPECT_EQ(root_.read("userdata/pkg.zip"), own);
    EXPECT_EQ(root_.read("userdata/mnt/page.txt"), "PAGE");  // what was written is kept
    ASSERT_EQ(std::remove(root_.file("userdata/mnt/page.txt").c_str()), 0);

    EXPECT_EQ(Run(page_, R"(
        ReleaseMirrorImage("USERDATA:\\b.zip")
        expect("mounted", InstallMirrorImage("USERDATA:\\pkg.zip", "USERDATA:\\mnt\\"), 1)
        local w = assert(io.open("USERDATA:\\mnt\\other.txt", "r+"))
        w:write("OTHER")
        expect("remounted", InstallMirrorImage("USERDATA:\\pkg.zip", "USERDATA:\\mnt\\"), 1)
        expect("written back", {w:close()}, {true})
    )"),
              "");
    EXPECT_TRUE(Holds("userdata/pkg.zip", "other.txt", "OTHER"));
    EXPECT_EQ(root_.read("userdata/b.zip"), other);
}

// An entry opened to append ("a", "a+") is appended to in its package,
// whether or not the mount's folder is on disk: every write goes to its
// end, and its bytes are never hidden behind an empty real file made at its
// path. The entry of a read-only package does not open to append and stays
// as it was.
TEST_F(SystemPackagesTest, AnEntryOpenedToAppendKeepsItsBytes) {
    ASSERT_EQ(testsupport::RunZipScript(root_, R"(
import os
os.makedirs('userdata/disk', exist_ok=True)
os.makedirs('userdata/ro', exist_ok=True)
with zipfile.ZipFile('bin.zip', 'w') as z:
    z.writestr('page.txt', b'first')
)"),
              0);
    EXPECT_EQ(Run(page_, R"(
        local function read(path)
          local f = io.open(path, "rb")
          if not f then return "gone" end
          local text = f:read("*a")
          f:close()
          return text
        end
        expect("mounted", InstallMirrorImage("USERDATA:\\pkg.zip", "USERDATA:\\mnt\\"), 1)
        expect("mounted on disk", InstallMirrorImage("USERDATA:\\pkg.zip", "USERDATA:\\disk\\"), 1)
        expect("inner mounted", InstallSubMirrorImage("USERDATA:\\pkg.zip", "inner.zip", "USERDATA:\\sub\\"), 1)
        for _, case in ipairs{
          {"folder not on disk", "USERDATA:\\mnt\\page.txt", "a", "page"},
          {"folder on disk", "USERDATA:\\disk\\other.txt", "a+", "other"},
          {"package in memory", "USERDATA:\\sub\\deep.txt", "a", "deeper"},
        } do
          local label, path, mode, before = case[1], case[2], case[3], case[4]
          local f, message = io.open(path, mode)
          expect(label .. " opened", message, nil)
          if f then
            if mode == "a+" then expect(label .. " reads", f:read("*a"), before) end
            f:seek("set")
            expect(label .. " written", {f:write("!")}, {true})
            expect(label .. " closed", {f:close()}, {true})
          end
          expect(label .. " read back", read(path), before .. "!")
        end
        expect("read-only mounted", InstallMirrorImage("ORBITA:\\bin.zip", "USERDATA:\\ro\\"), 1)
        expect("read-only refused", {io.open("USERDATA:\\ro\\page.txt", "a")},
               {nil, "USERDATA:\\ro\\page.txt: Permission denied", 13})
        expect("read-only kept", read("USERDATA:\\ro\\page.txt"), "first")
    )"),
              "");
    EXPECT_TRUE(Holds("userdata/pkg.zip", "page.txt", "page!"));
    EXPECT_TRUE(Holds("userdata/pkg.zip", "other.txt", "other!"));
    EXPECT_FALSE(root_.exists("userdata/ro/page.txt"));
}

// A file a page makes under the folder of a mounted package, where no
// folder is on disk, is a new entry of the package, and what the page
// wrote into it goes into the package, whatever mode made it. (Each mode
// has a folder of its own: the entry's bytes stay at its path too, which
// puts its folder on disk.)
TEST_F(SystemPackagesTest, ANewEntryGoesIntoThePackageWithWhatWasWritten) {
    EXPECT_EQ(Run(page_, R"(
        for i, mode in ipairs{"w", "w+", "a", "a+"} do
          local folder = "USERDATA:\\m" .. i .. "\\"
          expect(mode .. " mounted", InstallMirrorImage("USERDATA:\\pkg.zip", folder), 1)
          local f = assert(io.open(folder .. mode .. ".txt", mode))
          expect(mode .. " written", {f:write("made by ", mode)}, {true})
          expect(mode .. " closed", {f:close()}, {true})
        end
    )"),
              "");
    for (const char* mode : {"w", "w+", "a", "a+"})
        EXPECT_TRUE(Holds("userdata/pkg.zip", std::string(mode) + ".txt",
                          std::string("made by ") + mode))
            << mode;
}

// A page's release takes the mounts pages made of the package, the one of
// a package inside it by that package's own name, and leaves the engine's
// own mount of it serving.
TEST_F(SystemPackagesTest, APageReleasesOnlyTheMountsPagesMade) {
    ASSERT_EQ(MirrorImage_Install(u"USERDATA:\\pkg.zip", nullptr, u"USERDATA:\\engine", 1, 8), 1);
    EXPECT_EQ(Run(page_, R"(
        local function read(path)
          local f = io.open(path, "rb")
          if not f then return "gone" end
          local text = f:read("*a")
          f:close()
          return text
        end
        expect("mounted", InstallMirrorImage("USERDATA:\\pkg.zip", "USERDATA:\\mine\\"), 1)
        expect("inner mounted", InstallSubMirrorImage("USERDATA:\\pkg.zip", "inner.zip", "USERDATA:\\sub\\"), 1)
        expect("answers nothing", select("#", ReleaseMirrorImage("USERDATA:\\pkg.zip")), 0)
        expect("the page's mount", read("USERDATA:\\mine\\page.txt"), "gone")
        expect("the inner package's", read("USERDATA:\\sub\\deep.txt"), "deeper")
        expect("the engine's", read("USERDATA:\\engine\\page.txt"), "page")
        ReleaseMirrorImage("USERDATA:\\pkg.zip/inner.zip")
        expect("the inner package's after its own", read("USERDATA:\\sub\\deep.txt"), "gone")
        expect("the engine's after it", read("USERDATA:\\engine\\page.txt"), "page")
    )"),
              "");
}

}  // namespace
