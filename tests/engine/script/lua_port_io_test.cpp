#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/script/lua_test_util.h"
#include "platform/zip/mirror_image.h"
#include "support/fifo_writer.h"
#include "support/vfs_root.h"

using luatest::StartsWith;

TEST(LuaPortIo, ModesCreateEmptyAndAppendAsTheCModesDo) {
    struct Case {
        const char* mode;
        const char* script;  // f is the open file
        const char* content;  // the file afterwards; null: open fails
    } existing[] = {
        {"r", "assert(f:read('*a') == 'hello')", "hello"},
        {"rb", "assert(f:read(2) == 'he')", "hello"},
        {"r+", "f:write('J')", "Jello"},
        {"w", "f:write('ab')", "ab"},
        {"w", "f:write('abc') f:seek('set', 1) f:write('Z')", "aZc"},
        {"w+", "f:write('xy') f:seek('set') assert(f:read('*a') == 'xy')", "xy"},
        {"a", "f:write('!')", "hello!"},
        {"a+", "assert(f:read('*a') == 'hello') f:seek('set') f:write('!')", "hello!"},
    };
    for (const Case& c : existing) {
        testsupport::VfsRoot root;
        root.write("f.txt", "hello");
        luatest::State s;
        std::string out = s.Eval(std::string("local f = assert(io.open('ORBITA:\\\\f.txt', '") +
                                 c.mode + "'))\n" + c.script + "\nf:close()");
        EXPECT_FALSE(StartsWith(out, "ERR:")) << c.mode << ": " << out;
        EXPECT_EQ(root.read("f.txt"), c.content) << c.mode << " " << c.script;
    }
    struct Missing {
        const char* mode;
        bool created;
    } missing[] = {{"r", false}, {"r+", false}, {"w", true}, {"w+", true}, {"a", true}, {"a+", true}};
    for (const Missing& c : missing) {
        testsupport::VfsRoot root;
        luatest::State s;
        std::string out =
            s.Eval(std::string("return io.open('ORBITA:\\\\new.txt', '") + c.mode + "')");
        if (c.created) {
            EXPECT_EQ(out, "<userdata>") << c.mode;
            EXPECT_TRUE(root.exists("new.txt")) << c.mode;
        } else {
            EXPECT_EQ(out, "nil|ORBITA:\\new.txt: No such file or directory|2") << c.mode;
            EXPECT_FALSE(root.exists("new.txt")) << c.mode;
        }
    }
}

// No mode text raises. One that starts with "r", "w" or "a" opens as the C
// library's io opens it: the expected answers are those of the
// stock interpreter and C library on this system for the same chunk (a "+"
// or "x" among the six characters after the first counts, other letters are
// let be). The others, which the C library refuses, open as their letters
// say ("w" and "+" as "a+", "w" as "r+", "+" as "a+", else for reading).
TEST(LuaPortIo, EveryModeTextOpensAsItsLettersSay) {
    struct Case {
        const char* mode;
        const char* existing;  // "hello" written over: its content, or the failure
        const char* missing;   // no file: its content, or the failure
    } cases[] = {
        {"rt", "hello", "ENOENT"},        {"rw", "hello", "ENOENT"},
        {"wt", "XY", "XY"},               {"wr", "XY", "XY"},
        {"at", "helloXY", "XY"},          {"ar", "helloXY", "XY"},
        {"wa", "XY", "XY"},               {"rwa", "hello", "ENOENT"},
        {"rtb", "hello", "ENOENT"},       {"rt+", "helloXY", "ENOENT"},
        {"r+w", "helloXY", "ENOENT"},     {"rw+", "helloXY", "ENOENT"},
        {"w+t", "XY", "XY"},              {"rx", "hello", "ENOENT"},
        {"wx", "EEXIST", "XY"},           {"ax", "EEXIST", "XY"},
        {"r     +", "helloXY", "ENOENT"}, {"r      +", "hello", "ENOENT"},
        {"", "hello", "ENOENT"},          {"t", "hello", "ENOENT"},
        {"x", "hello", "ENOENT"},         {"tw", "helloXY", "ENOENT"},
        {"+", "helloXY", "XY"},           {"t+w", "helloXY", "XY"},
    };
    // Reads what there is, writes "XY" and closes; the file's content is
    // what the case says, or the failure's code.
    const std::string chunk =
        "local f, message, code = io.open('ORBITA:\\\\f.txt', mode)\n"
        "if not f then return message, code end\n"
        "local text = f:read('*a')\n"
        "f:write('XY')\n"
        "f:close()\n"
        "return text\n";
    for (const Case& c : cases) {
        for (const bool exists : {true, false}) {
            SCOPED_TRACE(std::string("mode \"") + c.mode + "\", " +
                         (exists ? "existing" : "missing"));
            testsupport::VfsRoot root;
            if (exists) root.write("f.txt", "hello");
            luatest::State s;
            const std::string out = s.Eval("local mode = '" + std::string(c.mode) + "'\n" + chunk);
            const std::string expected = exists ? c.existing : c.missing;
            if (expected == "ENOENT") {
                EXPECT_EQ(out, "ORBITA:\\f.txt: No such file or directory|2");
                EXPECT_FALSE(root.exists("f.txt"));
            } else if (expected == "EEXIST") {
                EXPECT_EQ(out, "ORBITA:\\f.txt: File exists|17");
                EXPECT_EQ(root.read("f.txt"), "hello");
            } else {
                EXPECT_FALSE(StartsWith(out, "ERR:")) << out;
                EXPECT_EQ(root.read("f.txt"), expected);
                // What opens for reading only reads the file as it was.
                if (expected == std::string("hello")) EXPECT_EQ(out, "hello");
            }
        }
    }
}

TEST(LuaPortIo, ReadFormats) {
    testsupport::VfsRoot root;
    root.write("r.txt", "line1\nline2\n  12 -3.5e1 0x10\nrest");
    luatest::State s;
    EXPECT_EQ(s.Eval("local f = io.open('ORBITA:\\\\r.txt')\n"
                     "local a, b = f:read(), f:read('*l')\n"
                     "local n1, n2, n3 = f:read('*n', '*n', '*n')\n"
                     "return a, b, n1, n2, n3, f:read('*l'), f:read(2), f:read(0), f:read('*a'),\n"
                     "  f:read('*a'), f:read(0), f:read('*l'), f:read(1)"),
              "line1|line2|12|-35|16||re||st||nil|nil|nil");
    // A format that finds the end stops the list with nil.
    EXPECT_EQ(s.Eval("local f = io.open('ORBITA:\\\\r.txt')\n"
                     "f:seek('end', -2)\n"
                     "return f:read('*l', '*l', '*l')"),
              "st|nil");
    EXPECT_EQ(s.Eval("local f = io.open('ORBITA:\\\\r.txt')\nreturn f:read('*n')"), "nil");
    EXPECT_TRUE(StartsWith(s.Eval("io.open('ORBITA:\\\\r.txt'):read('*x')"),
                           "ERR:t:1: bad argument #1 to 'read' (invalid format)"));
    // Long lines come back whole.
    std::string longLine(20000, 'x');
    root.write("long.txt", longLine + "\nend");
    EXPECT_EQ(s.Eval("local f = io.open('ORBITA:\\\\long.txt')\n"
                     "local a, b = f:read('*l', '*l') return #a, b"),
              "20000|end");
}

TEST(LuaPortIo, LinesSeekWriteAndDefaultFiles) {
    testsupport::VfsRoot root;
    root.write("l.txt", "a\nbb\n\nccc");
    luatest::State s;
    EXPECT_EQ(s.Eval("local t = {} for l in io.lines('ORBITA:\\\\l.txt') do t[#t + 1] = l end\n"
                     "return table.concat(t, ',')"),
              "a,bb,,ccc");
    EXPECT_EQ(s.Eval("local f = io.open('ORBITA:\\\\l.txt') local n = 0\n"
                     "for l in f:lines() do n = n + 1 end\n"
                     "return n, io.type(f), f:close(), io.type(f), io.type(42)"),
              "4|file|true|closed file|nil");
    EXPECT_EQ(s.Eval("local f = io.open('ORBITA:\\\\l.txt')\n"
                     "return f:seek('end'), f:seek('set', 2), f:read(2), f:seek(), f:seek('cur', -1)"),
              "9|2|bb|4|3");
    EXPECT_EQ(s.Eval("return io.open('ORBITA:\\\\l.txt'):seek('set', -5)"),
              "nil|Invalid argument|22");
    EXPECT_EQ(s.Eval("local f = io.open('ORBITA:\\\\n.txt', 'w')\n"
                     "assert(f:write('x=', 1.5, ' y=', 10, '\\n') == true)\n"
                     "f:close() return io.open('ORBITA:\\\\n.txt'):read('*a')"),
              "x=1.5 y=10\n");
    EXPECT_EQ(s.Eval("io.output('ORBITA:\\\\o.txt') io.write('abc', 1) io.close()\n"
                     "io.input('ORBITA:\\\\o.txt') return io.read('*a')"),
              "abc1");
    EXPECT_TRUE(StartsWith(s.Eval("local f = io.open('ORBITA:\\\\l.txt') f:close() return f:read()"),
                           "ERR:t:1: attempt to use a closed file"));
    EXPECT_EQ(s.Eval("return io.stdout:close()"), "nil|cannot close standard file");
}

TEST(LuaPortIo, ReadErrorsAreErrorsNotTheEnd) {
    testsupport::VfsRoot root;
    // A package entry whose archive is cut short once it is open: its bytes
    // cannot be read.
    ASSERT_EQ(testsupport::RunZipScript(root, "with zipfile.ZipFile('p.zip', 'w') as z:\n"
                                              "    z.writestr('e.txt', 'x' * 100000)\n"),
              0);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\p.zip", nullptr, u"ORBITA:\\m\\", 2, 0), 1);
    luatest::State s;
    // The first open of an entry checks it on bytes its reads then take; the
    // handles below read from the package itself.
    EXPECT_EQ(s.Eval("return assert(io.open('ORBITA:\\\\m\\\\e.txt')):close()"), "true");
    EXPECT_EQ(s.Eval("a = assert(io.open('ORBITA:\\\\m\\\\e.txt'))\n"
                     "b = assert(io.open('ORBITA:\\\\m\\\\e.txt'))\n"
                     "c = assert(io.open('ORBITA:\\\\m\\\\e.txt'))"),
              "");
    ASSERT_EQ(truncate(root.file("p.zip").c_str(), 10), 0);
    EXPECT_EQ(s.Eval("return a:read('*a')"), "nil|read error|5");
    EXPECT_EQ(s.Eval("return b:read('*l')"), "nil|read error|5");
    EXPECT_TRUE(StartsWith(s.Eval("for l in c:lines() do end"), "ERR:t:1: read error"));
    EXPECT_TRUE(StartsWith(s.Eval("return dofile('ORBITA:\\\\m\\\\e.txt')"),
                           "ERR:cannot read ORBITA:\\m\\e.txt"));
}

// Only regular files open: a folder and a FIFO (which no open may wait on)
// are said as what they are, in every mode.
TEST(LuaPortIo, OnlyRegularFilesOpen) {
    testsupport::VfsRoot root;
    root.write("folder/inside.txt", "x");
    ASSERT_EQ(mkfifo(root.file("fifo").c_str(), 0600), 0);
    testsupport::FifoWriter writer(root.file("fifo"));  // an open that waits is let go
    luatest::State s;
    for (const char* mode : {"r", "r+", "w", "a"}) {
        SCOPED_TRACE(mode);
        const std::string m = std::string("', '") + mode + "')";
        EXPECT_EQ(s.Eval("return io.open('ORBITA:\\\\folder" + m),
                  "nil|ORBITA:\\folder: Is a directory|21");
        EXPECT_EQ(s.Eval("return io.open('ORBITA:\\\\fifo" + m),
                  "nil|ORBITA:\\fifo: No such device or address|6");
    }
    EXPECT_TRUE(StartsWith(s.Eval("return dofile('ORBITA:\\\\folder')"),
                           "ERR:cannot open ORBITA:\\folder"));
}

TEST(LuaPortIo, StandardFilesLeadNowhere) {
    testsupport::VfsRoot root;
    root.write("module/Vestrel.log", "");
    luatest::State s;
    EXPECT_EQ(s.Eval("return io.read(), io.stdin:read('*a')"), "nil|nil");
    EXPECT_EQ(s.Eval("return io.write('dropped'), io.stderr:write('dropped too')"), "true|true");
    // Numbers become log lines: debug for the output, error for the error file.
    EXPECT_EQ(s.Eval("return io.write(4242), io.stderr:write(4343)"), "true|true");
    std::string log = root.read("module/Vestrel.log");
    EXPECT_NE(log.find("[D] 4242"), std::string::npos) << log;
    EXPECT_NE(log.find("[E] 4343"), std::string::npos) << log;
    EXPECT_EQ(log.find("dropped"), std::string::npos);
}

TEST(LuaPortIo, NoWayOutOfTheApplicationRoot) {
    testsupport::VfsRoot root;
    root.write("inside.txt", "in");
    luatest::State s;
    EXPECT_TRUE(StartsWith(s.Eval("return io.popen('ls')"), "ERR:t:1: 'popen' not supported"));
    EXPECT_EQ(s.Eval("return io.tmpfile()"), "nil|temporary files are not available");
    EXPECT_EQ(s.Eval("return io.open('ORBITA:\\\\..\\\\outside.txt', 'w')"),
              "nil|ORBITA:\\..\\outside.txt: Permission denied|13");
    EXPECT_EQ(s.Eval("return io.open('/etc/passwd')"),
              "nil|/etc/passwd: No such file or directory|2");
    EXPECT_EQ(s.Eval("return io.open('ORBITA:\\\\inside.txt\\0/../../x')"),
              "nil|ORBITA:\\inside.txt: Invalid argument|22");
    EXPECT_EQ(s.Eval("return io.open('ORBITA:\\\\inside.txt'):read('*a')"), "in");
    EXPECT_FALSE(testsupport::RunCommand("test -e '" + root.path() + "/../outside.txt'") == 0);
}

// Files pages hold open stop at their share of the process's descriptors
// (what the soft limit allows less the engine's share, a quarter of it and
// at least 128), and a process out of descriptors is no missing file: both
// answer as the system does, "Too many open files" (24).
TEST(LuaPortIo, TooManyOpenFilesIsSaidAsTheSystemSaysIt) {
    testsupport::VfsRoot root;
    root.write("f.txt", "hello");
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    lowered.rlim_cur = 256 < before.rlim_cur ? 256 : before.rlim_cur;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const int share = static_cast<int>(lowered.rlim_cur) - 128;
    std::string byCount, bySystem, after;
    {
        luatest::State s;
        // A sanitized build checks the type of a package entry's record
        // the first time through a pipe of its own: checked here, while
        // the process has descriptors, it is not checked again.
        s.Eval("io.open('ORBITA:\\\\missing.txt')");
        byCount = s.Eval(
            "files = {}\n"
            "while true do\n"
            "  local f, message, code = io.open('ORBITA:\\\\f.txt')\n"
            "  if not f then return #files, message, code end\n"
            "  files[#files + 1] = f\n"
            "end");
        s.Eval("for _, f in ipairs(files) do f:close() end files = nil collectgarbage()");
        // The process's own descriptors all taken: the page holds none.
        std::vector<int> held;
        for (;;) {
            const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            held.push_back(fd);
        }
        bySystem = s.Eval("return io.open('ORBITA:\\\\f.txt')");
        for (int fd : held) close(fd);
        after = s.Eval("local f = io.open('ORBITA:\\\\f.txt') local t = f:read('*a') f:close() return t");
    }
    setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(byCount, std::to_string(share) + "|ORBITA:\\f.txt: Too many open files|24");
    EXPECT_EQ(bySystem, "nil|ORBITA:\\f.txt: Too many open files|24");
    EXPECT_EQ(after, "hello");
}
