/*
 * Tests how the Lua port loads code. Files read by dofile and loadfile lose a leading UTF-8 byte
 * order mark and a first line starting with '#'; load and loadstring give their standard answers.
 * Precompiled chunks are refused unless they come from the framework package served alone at its
 * own folder, or from a buffer whose caller passes 1. Scripts may not write, remove or rename that
 * package. require searches a fixed list of candidates and never loads native modules. Packages
 * are built by MakePackage and installed before the states that read them are made.
 */
#include <gtest/gtest.h>

#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"
#include "platform/zip/mirror_image.h"
#include "support/vfs_root.h"

using luatest::StartsWith;

namespace {

// A zip of stored entries written by Python from files below the root:
// entries maps entry name -> file holding its bytes.
void MakePackage(const testsupport::VfsRoot& root, const std::string& zip,
                 const std::vector<std::pair<std::string, std::string>>& entries) {
    // The entries are written by a Python script built as text, with each name and path spliced
    // between single quotes, so none of them may hold a quote character.
    std::string body = "with zipfile.ZipFile('" + zip + "', 'w') as z:\n";
    for (const auto& e : entries)
        body += "    z.writestr('" + e.first + "', open('" + e.second + "', 'rb').read())\n";
    // A failed ASSERT in this void helper returns only from the helper, so the test that called it
    // goes on running.
    ASSERT_EQ(testsupport::RunZipScript(root, body), 0);
}

}  // namespace

TEST(LuaPortLoad, FilesSkipTheByteOrderMarkAndAFirstHashLine) {
    testsupport::VfsRoot root;
    root.write("bom.lua", "\xEF\xBB\xBFreturn 5");
    root.write("only_bom.lua", "\xEF\xBB\xBF");
    root.write("hash.lua", "#!/bin/engine\nlocal x\nreturn x + 1");
    root.write("hash_bom.lua", "\xEF\xBB\xBF# comment\nreturn 6");
    luatest::State s;
    EXPECT_EQ(s.Eval("return dofile('ORBITA:\\\\bom.lua')"), "5");
    // A file holding nothing but the byte order mark still compiles, to an empty function.
    EXPECT_EQ(s.Eval("return type(loadfile('ORBITA:\\\\only_bom.lua'))"), "function");
    EXPECT_TRUE(StartsWith(s.Eval("return dofile('ORBITA:\\\\hash.lua')"),
                           "ERR:ORBITA:\\hash.lua:3: attempt to perform arithmetic"));
    EXPECT_EQ(s.Eval("return dofile('ORBITA:\\\\hash_bom.lua')"), "6");
    EXPECT_EQ(s.Eval("return loadfile('ORBITA:\\\\missing.lua')"),
              "nil|cannot open ORBITA:\\missing.lua");
    // With no name, loadfile would read standard input, which scripts do not have, so it answers
    // nil and a message.
    EXPECT_EQ(s.Eval("return loadfile()"), "nil|cannot read stdin: scripts have no standard input");
}

TEST(LuaPortLoad, LoadAndLoadStringKeepTheirStandardForms) {
    luatest::State s;
    EXPECT_EQ(s.Eval("return loadstring('return 1 + 2')()"), "3");
    EXPECT_EQ(s.Eval("return loadstring('return +', 'named')"),
              "nil|[string \"named\"]:1: unexpected symbol near '+'");
    // The reader returns 'return ', '4' and '0', and then parts[4], which is nil and ends the
    // chunk; the joined text "return 40" yields 40.
    EXPECT_EQ(s.Eval("local parts = {'return ', '4', '0'}\n"
                     "local i = 0\n"
                     "return load(function() i = i + 1; return parts[i] end)()"),
              "40");
    EXPECT_TRUE(StartsWith(s.Eval("return load(function() return {} end)"),
                           "nil|t:1: reader function must return a string"));
}

TEST(LuaPortLoad, PrecompiledChunksAreRefusedFromScriptsAndPlainFiles) {
    testsupport::VfsRoot root;
    root.write("code.luac", luatest::Precompile("return 7"));
    luatest::State s;
    // A chunk name starting with '=' is shown without the '=', so the message begins with
    // "dumped".
    EXPECT_EQ(s.Eval("return loadstring(string.dump(function() return 1 end), '=dumped')"),
              "nil|dumped: precompiled chunk refused");
    EXPECT_EQ(s.Eval("local code = string.dump(function() return 1 end)\n"
                     "local done = false\n"
                     "return load(function() if done then return nil end done = true return code end)"),
              "nil|(load): precompiled chunk refused");
    EXPECT_EQ(s.Eval("return loadfile('ORBITA:\\\\code.luac')"),
              "nil|ORBITA:\\code.luac: precompiled chunk refused");
    // A downloaded page's inline chunk comes in as a buffer that nobody vouches for.
    std::string bytes = luatest::Precompile("return 8");
    // A last argument of 0 refuses precompiled bytes: the load returns nonzero and leaves its
    // message on top of the stack, with the '@' dropped from the chunk name.
    EXPECT_NE(LuaPort_LoadBuffer(s.L, bytes.data(), bytes.size(), "@http.xml", 0), 0);
    EXPECT_EQ(luatest::Describe(s.L, lua_gettop(s.L)), "http.xml: precompiled chunk refused");
    lua_settop(s.L, 0);
    // The caller that knows the bytes came from the framework allows them.
    ASSERT_EQ(LuaPort_LoadBuffer(s.L, bytes.data(), bytes.size(), "@framework.xml", 1), 0);
    // With the flag set to 1 the same bytes load, and the chunk runs with no arguments to give one
    // result, 8.
    ASSERT_EQ(lua_pcall(s.L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tointeger(s.L, -1), 8);
    lua_settop(s.L, 0);
}

TEST(LuaPortLoad, PrecompiledChunksRunOnlyFromTheFrameworkPackage) {
    testsupport::VfsRoot root;
    root.write("bytes/code.luac", luatest::Precompile("return 7"));
    root.write("bytes/text.lua", "return 9");
    MakePackage(root, "framework.dat",
                {{"code.luac", "bytes/code.luac"}, {"text.lua", "bytes/text.lua"}});
    MakePackage(root, "other.zip", {{"code.luac", "bytes/code.luac"}, {"own.luac", "bytes/code.luac"}});
    ASSERT_EQ(MirrorImage_Install(kFrameworkPackagePath, nullptr, kFrameworkMountFolder, 5, 0), 1);
    {
        luatest::State s;
        EXPECT_EQ(s.Eval("return dofile('ORBITA:\\\\framework\\\\code.luac')"), "7");
        EXPECT_EQ(s.Eval("return dofile('ORBITA:\\\\framework\\\\text.lua')"), "9");
        // The same precompiled bytes as a plain file under the root are not a framework file.
        EXPECT_EQ(LuaPort_IsFrameworkFile(u"ORBITA:\\framework\\code.luac"), 1);
        EXPECT_EQ(LuaPort_IsFrameworkFile(u"ORBITA:\\bytes\\code.luac"), 0);
    }
    // The same package mounted elsewhere is no framework.
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\other.zip", nullptr, u"ORBITA:\\dl\\", 5, 0), 1);
    {
        luatest::State s;
        // other.zip holds the same code.luac bytes, but mounted at another folder they are
        // refused.
        EXPECT_EQ(s.Eval("return loadfile('ORBITA:\\\\dl\\\\code.luac')"),
                  "nil|ORBITA:\\dl\\code.luac: precompiled chunk refused");
    }
    // Another package over the framework folder could serve the path.
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\other.zip", nullptr, kFrameworkMountFolder, 1, 0), 1);
    {
        luatest::State s;
        // With other.zip also mounted over the framework folder, both its own entry and code.luac,
        // which the framework package also holds, are refused.
        EXPECT_EQ(s.Eval("return loadfile('ORBITA:\\\\framework\\\\own.luac')"),
                  "nil|ORBITA:\\framework\\own.luac: precompiled chunk refused");
        EXPECT_EQ(s.Eval("return loadfile('ORBITA:\\\\framework\\\\code.luac')"),
                  "nil|ORBITA:\\framework\\code.luac: precompiled chunk refused");
    }
    // Both packages are released and only the framework package is mounted again, so the next
    // check concerns the real file alone.
    MirrorImage_Release(u"ORBITA:\\other.zip");
    MirrorImage_ReleaseAll();
    ASSERT_EQ(MirrorImage_Install(kFrameworkPackagePath, nullptr, kFrameworkMountFolder, 5, 0), 1);
    // A real file shadows the entry: its bytes are not the package's.
    root.write("framework/code.luac", luatest::Precompile("return 1"));
    {
        luatest::State s;
        // The real file at framework/code.luac is read instead of the entry, and its bytes are
        // refused.
        EXPECT_EQ(s.Eval("return loadfile('ORBITA:\\\\framework\\\\code.luac')"),
                  "nil|ORBITA:\\framework\\code.luac: precompiled chunk refused");
    }
}

TEST(LuaPortLoad, ScriptsCannotChangeTheFrameworkPackage) {
    testsupport::VfsRoot root;
    root.write("bytes/text.lua", "return 9");
    root.write("elsewhere.txt", "x");
    MakePackage(root, "framework.dat", {{"text.lua", "bytes/text.lua"}});
    ASSERT_EQ(MirrorImage_Install(kFrameworkPackagePath, nullptr, kFrameworkMountFolder, 5, 0), 1);
    luatest::State s;
    EXPECT_EQ(s.Eval("return io.open('ORBITA:\\\\framework\\\\text.lua'):read('*a')"), "return 9");
    // Opening with 'r+' is refused at the open with EACCES (13), even though the entry reads.
    EXPECT_EQ(s.Eval("return io.open('ORBITA:\\\\framework\\\\text.lua', 'r+')"),
              "nil|ORBITA:\\framework\\text.lua: Permission denied|13");
    EXPECT_EQ(s.Eval("return io.open('ORBITA:\\\\framework\\\\new.luac', 'w')"),
              "nil|ORBITA:\\framework\\new.luac: Permission denied|13");
    EXPECT_EQ(s.Eval("return io.open('ORBITA:\\\\framework.dat', 'a')"),
              "nil|ORBITA:\\framework.dat: Permission denied|13");
    EXPECT_EQ(s.Eval("return os.remove('ORBITA:\\\\framework.dat')"),
              "nil|ORBITA:\\framework.dat: Permission denied|13");
    // A rename onto the package is refused, the message names the source, and the source stays
    // where it was.
    EXPECT_EQ(s.Eval("return os.rename('ORBITA:\\\\elsewhere.txt', 'ORBITA:\\\\framework.dat')"),
              "nil|ORBITA:\\elsewhere.txt: Permission denied|13");
    EXPECT_TRUE(root.exists("elsewhere.txt"));
    // Mounted elsewhere it is read-only too: every mode that writes is
    // refused at the open.
    ASSERT_EQ(MirrorImage_Install(kFrameworkPackagePath, nullptr, u"ORBITA:\\fw2\\", 2, 0), 1);
    // Each mode that writes is refused at the second mount as well.
    for (const char* mode : {"a", "a+", "w", "w+", "r+"})
        EXPECT_EQ(s.Eval(std::string("return io.open('ORBITA:\\\\fw2\\\\text.lua', '") + mode + "')"),
                  "nil|ORBITA:\\fw2\\text.lua: Permission denied|13")
            << mode;
    EXPECT_EQ(s.Eval("return io.open('ORBITA:\\\\fw2\\\\text.lua'):read('*a')"), "return 9");
    MirrorImage_Release(kFrameworkPackagePath);
}

TEST(LuaPortPackage, RequireSearchesTheDrivesInOrder) {
    testsupport::VfsRoot root;
    luatest::State s;
    // The search tries package.preload first, then the Lua file candidates, then the native ones,
    // and last the all-in-one candidate named after the root 'a'.
    std::string e = s.Eval("return require 'a.b'");
    EXPECT_NE(e.find("module 'a.b' not found:"
                     "\n\tno field package.preload['a.b']"
                     "\n\tno file 'ORBITA:\\a\\b.lua'"
                     "\n\tno file 'MODULE:\\a\\b.lua'"
                     "\n\tno file '.\\a\\b.lua'"
                     "\n\tno file 'ORBITA:\\lua\\a\\b\\init.lua'"
                     "\n\tno file 'ORBITA:\\a\\b\\init.lua'"
                     "\n\tno file 'ORBITA:\\a\\b.so'"
                     "\n\tno file 'ORBITA:\\lib2\\a\\b.so'"
                     "\n\tno file '.\\a\\b.so'"
                     "\n\tno file 'ORBITA:\\loadall.so'"
                     "\n\tno file 'ORBITA:\\a.so'"),
              std::string::npos)
        << e;

    // Which file wins, as candidates appear from the last to the first.
    for (const char* file : {"a/b/init.lua", "lua/a/b/init.lua", "module/a/b.lua", "a/b.lua"}) {
        // The files are written from the last candidate to the first, so each new file is earlier
        // in the search and must win over those before it.
        root.write(file, std::string("return '") + file + "'");
        // A fresh state each time keeps package.loaded from answering with the previous winner.
        luatest::State fresh;
        EXPECT_EQ(fresh.Eval("return require 'a.b'"), file);
    }
}

TEST(LuaPortPackage, NativeModulesNeverLoad) {
    testsupport::VfsRoot root;
    root.write("n.so", "\x7F" "ELF not really");
    luatest::State s;
    EXPECT_TRUE(StartsWith(s.Eval("require 'n'"),
                           "ERR:error loading module 'n' from file 'ORBITA:\\n.so':\n"
                           "\tnative modules cannot be loaded"));
    // 'n.sub' also reaches n.so through the all-in-one candidate named after its root 'n'.
    EXPECT_TRUE(StartsWith(s.Eval("require 'n.sub'"),
                           "ERR:error loading module 'n.sub' from file 'ORBITA:\\n.so':\n"));
    // loadlib answers nil, the message and "open", the stage where it failed.
    EXPECT_EQ(s.Eval("return package.loadlib('ORBITA:\\\\n.so', 'luaopen_n')"),
              "nil|native modules cannot be loaded|open");
    // The five lines are the directory separator, path separator, substitution mark,
    // executable-directory mark and ignore mark.
    EXPECT_EQ(s.Eval("return package.config"), "\\\n;\n?\n!\n-");
    // A path of a script's own making cannot leave the application root.
    EXPECT_TRUE(StartsWith(s.Eval("package.path = '/etc/?;ORBITA:\\\\..\\\\?' return require 'passwd'"),
                           "ERR:t:1: module 'passwd' not found:"));
}

TEST(LuaPortPackage, SyntaxErrorsInModulesNameTheFile) {
    testsupport::VfsRoot root;
    root.write("broken.lua", "return +");
    luatest::State s;
    // The loader's error names the module's file, and the parse error inside it names the file and
    // the line again.
    EXPECT_TRUE(StartsWith(s.Eval("require 'broken'"),
                           "ERR:error loading module 'broken' from file 'ORBITA:\\broken.lua':\n"
                           "\tORBITA:\\broken.lua:1: unexpected symbol near '+'"));
}
