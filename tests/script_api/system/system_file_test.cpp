// The system module's file-side functions from page scripts: folder kinds,
// digests and encodings, listings and folders, zip extraction (also of a
// hostile archive), mounted packages, charset conversion and file copies.
#include <fstream>
#include <iterator>
#include <string>

#include "platform/zip/mirror_image.h"
#include "script_api/binding/binding_handles.h"
#include "script_api/library_fixture.h"
#include "support/empty_files.h"

namespace {

using librarytest::LibraryTest;

// Each test gets a fresh page in SetUp. TearDown releases every mirror image, so that a package
// mounted by one test does not stay mounted for the next.
class SystemFileTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        page_ = NewHost();
    }
    void TearDown() override {
        MirrorImage_ReleaseAll();
        LibraryTest::TearDown();
    }
    CScript* page_ = nullptr;
};

TEST_F(SystemFileTest, FolderKindsComeFirstAndMapToFolders) {
    // The check table expects the folder kinds to be numbered 1 to 7. Kinds 0 and 8 both answer a
    // single nil, and the video kind maps to the same folder as downloads. The module and cache
    // folders are the root with a fixed name and a back slash appended.
    EXPECT_EQ(Run(page_, R"(
        check{
          {"kinds", function() return KTFIDL_APP, KTFIDL_MODULE, KTFIDL_CACHE, KTFIDL_MMS,
                                      KTFIDL_DOWNLOAD, KTFIDL_MYVIDIO, KTFIDL_USRDATA end,
           {1, 2, 3, 4, 5, 6, 7}},
          {"videos are downloads", function() return GetDefaultFolder(KTFIDL_MYVIDIO) == GetDefaultFolder(KTFIDL_DOWNLOAD) end, {true}},
          {"another kind", function() return GetDefaultFolder(8) end, {nil, n = 1}},
          {"kind 0", function() return GetDefaultFolder(0) end, {nil, n = 1}},
          {"no memory card", function() return GetFlashCardName() end, {nil, n = 1}},
          {"disk space", function() return GetDiskFreeSpaceEx("USERDATA:\\") end, {0, 17300}},
        }
        local root = GetModuleFolder()
        expect("root uses back slashes", root:find("/", 1, true), nil)
        expect("module folder below it", GetDefaultFolder(KTFIDL_MODULE), root .. "module\\")
        expect("cache folder", GetDefaultFolder(KTFIDL_CACHE), root .. "cache2\\")
    )"),
              "");
}

TEST_F(SystemFileTest, DigestsAndEncodings) {
    root_.write("userdata/abc.txt", "abc");
    root_.write("userdata/empty.txt", "");
    // GetStringMD5 reads only up to the first 0 byte, so "abc\0def" digests as "abc". An empty
    // string answers the empty text, not a digest, while an empty file does get a digest. The
    // Base64 length argument counts input bytes for encoding and text characters for decoding: 2
    // bytes encode "he", and 4 characters decode to 3 bytes ("hel"). A length of 0, or one past
    // the end, takes everything. GetStringLen counts UTF-16 units. DecodeString keeps the length,
    // undoes itself when run twice, stops its key at a 0 byte, and with an empty key gives the
    // data back unchanged.
    EXPECT_EQ(Run(page_, R"(
        check{
          {"md5 a", function() return GetStringMD5("a") end, {"0cc175b9c0f1b6a831c399e269772661"}},
          {"md5 abc", function() return GetStringMD5("abc") end, {"900150983cd24fb0d6963f7d28e17f72"}},
          {"md5 message digest", function() return GetStringMD5("message digest") end, {"f96b697d7cb7938d525a2f31aaf161d0"}},
          {"md5 alphabet", function() return GetStringMD5("abcdefghijklmnopqrstuvwxyz") end, {"c3fcd3d76192e4007dfb496cca67e13b"}},
          {"md5 alphanumerics", function() return GetStringMD5("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") end, {"d174ab98d277d9f5a5611c2c9f419d9f"}},
          {"md5 digits", function() return GetStringMD5(string.rep("1234567890", 8)) end, {"57edf4a22be3c955ac49da2e2107b67a"}},
          {"md5 of nothing", function() return GetStringMD5("") end, {""}},
          {"md5 stops at 0", function() return GetStringMD5("abc\0def") end, {"900150983cd24fb0d6963f7d28e17f72"}},
          {"file md5", function() return GetFileMD5("USERDATA:\\abc.txt") end, {"900150983cd24fb0d6963f7d28e17f72"}},
          {"empty file md5", function() return GetFileMD5("USERDATA:\\empty.txt") end, {"d41d8cd98f00b204e9800998ecf8427e"}},
          {"missing file md5", function() return GetFileMD5("USERDATA:\\none.txt") end, {""}},
          {"over-long path md5", function() return GetFileMD5("USERDATA:\\" .. string.rep("x", 300)) end, {""}},
          {"length", function() return GetFileLength("USERDATA:\\abc.txt") end, {3}},
          {"missing length", function() return GetFileLength("USERDATA:\\none.txt") end, {0}},
          {"encode", function() return Base64Encode("hello") end, {"aGVsbG8="}},
          {"encode part", function() return Base64Encode("hello", 2) end, {"aGU="}},
          {"encode past the data", function() return Base64EncodeEX("hello", 100) end, {"aGVsbG8="}},
          {"encode length 0", function() return Base64Encode("hello", 0) end, {"aGVsbG8="}},
          {"encode nothing", function() return Base64Encode("") end, {""}},
          {"decode", function() return Base64Decode("aGVsbG8=") end, {"hello"}},
          {"decode part", function() return Base64Decode("aGVsbG8=", 4) end, {"hel"}},
          {"decode past the text", function() return Base64DecodeEX("aGVsbG8=", 99) end, {"hello"}},
          {"decode nothing", function() return Base64Decode("") end, {""}},
          {"decode bytes", function() return Base64Decode(Base64Encode("a\0b\255")) end, {"a\0b\255"}},
          {"utf-16 length", function() return GetStringLen("h\195\169llo\226\130\172") end, {6}},
          {"empty length", function() return GetStringLen("") end, {0}},
        }
        local data = "se\0cr\0et\255"
        local once = DecodeString(data, "k\1y")
        check{
          {"full length", function() return #once end, {#data}},
          {"changed", function() return once ~= data end, {true}},
          {"twice gives it back", function() return DecodeString(once, "k\1y") end, {data}},
          {"key stops at 0", function() return DecodeString(data, "k\0zzz") == DecodeString(data, "k") end, {true}},
          {"empty key", function() return DecodeString(data, "") end, {data}},
        }
        local a, b = "http://a.example/img/p.png", "http://b.example/img/p.png"
        expect("image cache path", GetLocalFilename(a):match("^CACHE:\\.*image\\%x+%.png$") ~= nil, true)
        expect("text cache path", GetLocalFilename("http://a.example/data"):match("^CACHE:\\.*%x+%.txt$") ~= nil, true)
        expect("hosts differ", GetLocalFilename(a) ~= GetLocalFilename(b), true)
        SetPreResourceUrl("http://a.example/")
        expect("prefix skipped", GetLocalFilename(a), GetLocalFilename(b))
        SetPreResourceUrl("")
    )"),
              "");
}

TEST_F(SystemFileTest, ListingsAndFolders) {
    root_.write("userdata/list/b.txt", "bb");
    root_.write("userdata/list/a.txt", "a");
    root_.write("userdata/list/z/inner.txt", "i");
    // Listings are tables indexed from 0, so the helper loops from 0 to #t and skips "." and "..".
    // By default folders come before files, each group sorted by name. Of the order texts, "010"
    // sorts names descending, "001" mixes folders in with the files, and "111" puts the newest
    // creation time first, with names ascending among equal times. A missing folder, or a path
    // that climbs above the root, lists as nil.
    EXPECT_EQ(Run(page_, R"(
        local function names(t)
          local out = {}
          for i = 0, #t do
            local name = t[i] and t[i].filename
            if name and name ~= "." and name ~= ".." then out[#out + 1] = name end
          end
          return table.concat(out, ",")
        end
        local list = OpenDirectory("USERDATA:\\list\\*")
        expect("folders first, then by name", names(list), "z,a.txt,b.txt")
        local attrs = {}
        for i = 0, #list do attrs[list[i].filename] = list[i].attr end
        expect("folder attr", attrs.z, 1)
        expect("file attr", attrs["a.txt"], 0)
        expect("times", type(list[0].createtime) == "number" and type(list[0].lastmodify) == "number", true)
        expect("short order text", names(OpenDirectory("USERDATA:\\list\\*", "1")), "z,a.txt,b.txt")
        expect("descending names", names(OpenDirectory("USERDATA:\\list\\*", "010")), "z,b.txt,a.txt")
        expect("mixed", names(OpenDirectory("USERDATA:\\list\\*", "001")), "a.txt,b.txt,z")
        local byTime = OpenDirectory("USERDATA:\\list\\*", "111")
        local sorted = true
        for i = 1, #byTime do
          local a, b = byTime[i - 1], byTime[i]
          if a.createtime < b.createtime or (a.createtime == b.createtime and a.filename > b.filename) then sorted = false end
        end
        expect("newest first, mixed", sorted, true)
        expect("pattern", names(OpenDirectory("USERDATA:\\list\\*.txt")), "a.txt,b.txt")
        check{
          {"missing folder", function() return OpenDirectory("USERDATA:\\none\\*") end, {nil, n = 1}},
          {"climbing", function() return OpenDirectory("USERDATA:\\..\\..\\*") end, {nil, n = 1}},
          {"make", function() return Makefolder("USERDATA:\\made") end, {true}},
          {"make again", function() return Makefolder("USERDATA:\\made") end, {false}},
          {"remove", function() return Deletefolder("USERDATA:\\list") end, {true}},
          {"removed", function() return OpenDirectory("USERDATA:\\list\\*") end, {nil, n = 1}},
          {"not a drive", function() return Deletefolder("USERDATA:\\") end, {false}},
          {"not a drive without separator", function() return Deletefolder("USERDATA:") end, {false}},
          {"not the modules", function() return Deletefolder("MODULE:\\") end, {false}},
          {"not the root", function() return Deletefolder("ORBITA:\\") end, {false}},
          {"not above the root", function() return Deletefolder("USERDATA:\\..\\..") end, {false}},
        }
    )"),
              "");
    // "made" was created by the script. The userdata folder itself has to survive every refused
    // Deletefolder call on drives and roots.
    EXPECT_TRUE(root_.exists("userdata/made"));
    EXPECT_TRUE(root_.exists("userdata"));
}

// A folder is listed whole and in order up to 65,536 entries ("." and ".."
// among them); with one entry more it lists as nothing, as a folder that
// cannot be listed does. Names are made in a scrambled order, so the sort
// has work to do. The clock stands still: this is not about time.
TEST_F(SystemFileTest, AListingHoldsAtMost65536Entries) {
    testsupport::FakeClock clock;
    const std::string folder = root_.file("userdata/many");
    root_.write("userdata/many/folder/inside.txt", "");
    // The folder holds the one subfolder, 65,533 files, "." and "..", which is 65,536 entries.
    // inside.txt sits in the subfolder and is not counted. The listing script counts entries with
    // attr 0 as files, and treats the order as broken if attr ever rises (a folder after a file)
    // or a name does not rise within the same attr.
    ASSERT_TRUE(testsupport::MakeEmptyFiles(folder, 65533, "f"));
    const char* listing = R"(
        local t = OpenDirectory("USERDATA:\\many\\*")
        if not t then return "nil" end
        local files, ordered = 0, true
        for i = 0, #t do
          if t[i].attr == 0 then files = files + 1 end
          if i > 0 and t[i - 1].attr == t[i].attr and t[i - 1].filename >= t[i].filename then
            ordered = false
          end
          if i > 0 and t[i - 1].attr < t[i].attr then ordered = false end
        end
        return (#t + 1) .. " " .. files .. " " .. tostring(ordered)
    )";
    EXPECT_EQ(Run(page_, std::string("expect('listed', (function() ") + listing +
                             " end)(), '65536 65533 true')"),
              "");
    // A single extra file brings the count to 65,537, past the limit, so OpenDirectory answers
    // nil.
    ASSERT_TRUE(testsupport::MakeEmptyFiles(folder, 1, "one more "));
    EXPECT_EQ(Run(page_, std::string("expect('refused', (function() ") + listing +
                             " end)(), 'nil')"),
              "");
}

TEST_F(SystemFileTest, HostileArchiveWritesNothingOutside) {
    std::ifstream fixture(std::string(ENGINE_TEST_DATA_DIR) + "/fixtures/zip/hostile_names.zip",
                          std::ios::binary);
    // The fixture archive is copied byte for byte into the user-data folder.
    root_.write("userdata/h.zip", std::string(std::istreambuf_iterator<char>(fixture), {}));
    // Every entry whose name climbs out of the folder, is absolute or names a drive fails in
    // ProcessUnzip, and only ok/fine.txt is written. After EndUnzip the handle, a handle of 0 and
    // a handle offset from a real one all answer false or the empty text. left_open is left open
    // on purpose, so that it is counted at the end of the test.
    EXPECT_EQ(Run(page_, R"(
        local h = BeginUnzip("USERDATA:\\h.zip", "USERDATA:\\out")
        expect("opened", h ~= 0, true)
        local results = {}
        while GoToUnzipNextFile(h) do
          results[GetUnzipCurFileName(h)] = ProcessUnzip(h)
        end
        expect("only the safe entry", results, {["../x"] = false, ["/etc/x"] = false, ["C:\\x"] = false,
                                                ["a/..\\..\\y"] = false, ["ok/fine.txt"] = true})
        EndUnzip(h)
        check{
          {"ended", function() return GoToUnzipNextFile(h) end, {false}},
          {"ended name", function() return GetUnzipCurFileName(h) end, {""}},
          {"ended process", function() return ProcessUnzip(h) end, {false}},
          {"zero", function() return GoToUnzipNextFile(0) end, {false}},
          {"forged", function() return ProcessUnzip(h + 8) end, {false}},
          {"missing archive", function() return BeginUnzip("USERDATA:\\none.zip", "USERDATA:\\o") end, {0}},
          {"climbing entry", function() return zipExtractFile("USERDATA:\\h.zip", "../x", "USERDATA:\\one\\") end, {0}},
          {"absolute entry", function() return zipExtractFile("USERDATA:\\h.zip", "/etc/x", "USERDATA:\\one\\") end, {0}},
          {"drive entry", function() return zipExtractFile("USERDATA:\\h.zip", "C:\\x", "USERDATA:\\one\\") end, {0}},
          {"one entry", function() return zipExtractFile("USERDATA:\\h.zip", "ok/fine.txt", "USERDATA:\\fine.txt") end, {1}},
          {"search", function() return zipOpenDirectory("USERDATA:\\h.zip", "ok/*") end,
           {{[0] = {name = "fine.txt", attr = 0, size = 4, time = 33}}}},
          {"search finds nothing", function() return zipOpenDirectory("USERDATA:\\h.zip", "none/*") end, {nil, n = 1}},
        }
        left_open = BeginUnzip("USERDATA:\\h.zip", "USERDATA:\\later")
    )"),
              "");
    EXPECT_EQ(root_.read("userdata/out/ok/fine.txt"), "fine");
    EXPECT_EQ(root_.read("userdata/fine.txt"), "fine");
    // Neither climbing name may have landed at the root, in userdata or in the output folder.
    for (const char* outside : {"x", "userdata/x", "userdata/out/x", "y", "userdata/y", "userdata/out/y"})
        EXPECT_FALSE(root_.exists(outside)) << outside;
    // Only left_open is still registered. Destroying its page releases it, so the count drops to
    // 0.
    EXPECT_EQ(ScriptHandles_Count(kHandleUnzip), 1);
    DestroyHost(page_);
    EXPECT_EQ(ScriptHandles_Count(kHandleUnzip), 0);
}

TEST_F(SystemFileTest, MountedPackagesReadThroughTheirFolder) {
    // The empty file creates the userdata folder, which the zip script needs before it can write
    // pkg.zip there.
    root_.write("userdata/folder.txt", "");
    ASSERT_EQ(testsupport::RunZipScript(root_, R"(
import io
inner = io.BytesIO()
with zipfile.ZipFile(inner, 'w') as z:
    z.writestr('deep.txt', 'deeper')
with zipfile.ZipFile('userdata/pkg.zip', 'w') as z:
    z.writestr('page.txt', 'page')
    z.writestr('inner.zip', inner.getvalue())
)"),
              0);
    // While the package is mounted, its entries read, digest and list as files under mnt. The
    // inner archive, mounted from inside the outer one, reads under sub. A missing package answers
    // 0. ReleaseMirrorImage returns no values, and after the release the file length reads 0.
    EXPECT_EQ(Run(page_, R"(
        check{
          {"mounted", function() return InstallMirrorImage("USERDATA:\\pkg.zip", "USERDATA:\\mnt\\") end, {1}},
          {"read through the folder", function() return GetFileLength("USERDATA:\\mnt\\page.txt") end, {4}},
          {"digest through the folder", function() return GetFileMD5("USERDATA:\\mnt\\page.txt") end, {GetStringMD5("page")}},
          {"listed", function() return OpenDirectory("USERDATA:\\mnt\\*.txt")[0].filename end, {"page.txt"}},
          {"inner package", function() return InstallSubMirrorImage("USERDATA:\\pkg.zip", "inner.zip", "USERDATA:\\sub\\") end, {1}},
          {"read from the inner package", function() return GetFileLength("USERDATA:\\sub\\deep.txt") end, {6}},
          {"missing package", function() return InstallMirrorImage("USERDATA:\\none.zip", "USERDATA:\\m2\\", 1) end, {0}},
          {"released", function() return ReleaseMirrorImage("USERDATA:\\pkg.zip") end, {n = 0}},
          {"gone", function() return GetFileLength("USERDATA:\\mnt\\page.txt") end, {0}},
        }
    )"),
              "");
}

// A GBK file over 1 MB gives the text of its first megabyte.
TEST_F(SystemFileTest, ALongGbkFileGivesTheTextOfItsFirstMegabyte) {
    std::string gbk;
    // 524,288 two-byte pairs fill exactly 1 MB, and one more pair is appended past it. The
    // expected text is 524,288 three-byte UTF-8 characters, so the character beyond the first
    // megabyte is dropped.
    for (int i = 0; i < 524288; ++i) gbk += "\xC4\xE3";  // 1 MB of one character
    root_.write("userdata/long.txt", gbk + "\xBA\xC3");
    EXPECT_EQ(Run(page_, R"(
        local text, length = ConvertCharSet("GBK", "UTF-8", "USERDATA:\\long.txt")
        expect("length", length, 524288 * 3)
        expect("whole", text == string.rep("\228\189\160", 524288), true)
    )"),
              "");
}

TEST_F(SystemFileTest, CharsetsAndCopies) {
    root_.write("userdata/gbk.txt", "\xC4\xE3\xBA\xC3");
    root_.write("userdata/src.bin", std::string("a\0b", 3));
    root_.write("userdata/empty.bin", "");
    root_.write("userdata/keep.bin", "old");
    // The charset names are case-sensitive, and only UTF-8 is accepted as the target. GetPipeData
    // copies bytes, including a 0 byte. An empty or missing source answers false and leaves the
    // existing target as it was, and a target that climbs above the root is refused.
    EXPECT_EQ(Run(page_, R"(
        check{
          {"gbk to utf-8", function() return ConvertCharSet("GBK", "UTF-8", "USERDATA:\\gbk.txt") end, {"\228\189\160\229\165\189", 6}},
          {"lower-case gbk", function() return ConvertCharSet("gbk", "UTF-8", "USERDATA:\\gbk.txt") end, {nil, 0}},
          {"other target", function() return ConvertCharSet("GBK", "UTF-16", "USERDATA:\\gbk.txt") end, {nil, 0}},
          {"missing file", function() return ConvertCharSet("GBK", "UTF-8", "USERDATA:\\none.txt") end, {nil, 0}},
          {"copy", function() return GetPipeData("USERDATA:\\src.bin", "USERDATA:\\copy.bin") end, {true}},
          {"empty source keeps the target", function() return GetPipeData("USERDATA:\\empty.bin", "USERDATA:\\keep.bin") end, {false}},
          {"missing source", function() return GetPipeData("USERDATA:\\none.bin", "USERDATA:\\keep.bin") end, {false}},
          {"climbing target", function() return GetPipeData("USERDATA:\\src.bin", "USERDATA:\\..\\..\\up.bin") end, {false}},
        }
    )"),
              "");
    EXPECT_EQ(root_.read("userdata/copy.bin"), std::string("a\0b", 3));
    EXPECT_EQ(root_.read("userdata/keep.bin"), "old");
}

}  // namespace
