// Handles on an entry of a mounted package answer as handles on a real file
// do: several of them share the entry's bytes (what one writes, the others
// see, and nothing one wrote is lost when another closes), reads and seeks
// answer as the C library's streams answer for the same mode, and however
// many handles hold the entry, it has one working copy on disk.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/script/lua_test_util.h"
#include "platform/zip/mirror_image.h"
#include "support/vfs_root.h"

namespace {

// One step of a scenario, on handle h (0 or 1).
enum Kind { kOpen, kWrite, kRead, kSeekCur, kSeekSet, kClose };
struct Op {
    int h;
    Kind kind;
    const char* text;  // the mode, the bytes written, or the offset set
};

struct Scenario {
    const char* name;
    const char* initial;  // null: neither the package nor a real file holds it
    std::vector<Op> ops;
};

// The scenario as a chunk run on the package's entry at path (as written in
// a chunk): each step's answers joined by "|", the steps by newlines.
std::string AsChunk(const Scenario& s, const std::string& entryPath) {
    std::string chunk =
        "local function d(...)\n"
        "  local t = {}\n"
        "  for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end\n"
        "  return table.concat(t, '|')\n"
        "end\n"
        "local h, out = {}, {}\n";
    for (const Op& op : s.ops) {
        const std::string h = "h[" + std::to_string(op.h) + "]";
        switch (op.kind) {
            case kOpen:
                chunk += h + " = assert(io.open('" + entryPath + "', '" + op.text + "'))\n";
                break;
            case kWrite:
                chunk += "out[#out + 1] = d(" + h + ":write('" + op.text + "'))\n";
                break;
            case kRead:
                chunk += "out[#out + 1] = d(" + h + ":read('*a'))\n";
                break;
            case kSeekCur:
                chunk += "out[#out + 1] = d(" + h + ":seek('cur'))\n";
                break;
            case kSeekSet:
                chunk += "out[#out + 1] = d(" + h + ":seek('set', " + op.text + "))\n";
                break;
            case kClose:
                chunk += "out[#out + 1] = d(" + h + ":close())\n";
                break;
        }
    }
    return chunk + "return table.concat(out, '\\n')\n";
}

// The same steps on a real file through the C library, answered as the
// stock interpreter's io answers them (its read of "*a" is nil, the
// system's message and code when the stream has its error flag set; its
// seek answers the position). The streams write unbuffered: an entry's
// handles write straight into the one copy of its bytes, so each write is
// where a real file's write is once it reaches the file (an append at the
// end the file has then).
std::string OnRealFile(const Scenario& s, const std::string& path) {
    FILE* h[2] = {nullptr, nullptr};
    int last[2] = {0, 0};  // 1 reading, 2 writing: a stream is repositioned between
    std::vector<std::string> out;
    auto settle = [&](int i, int operation) {
        if (last[i] && last[i] != operation) fseek(h[i], 0, SEEK_CUR);
        last[i] = operation;
    };
    for (const Op& op : s.ops) {
        FILE* f = h[op.h];
        switch (op.kind) {
            case kOpen:
                h[op.h] = fopen(path.c_str(), op.text);
                if (h[op.h]) setvbuf(h[op.h], nullptr, _IONBF, 0);
                last[op.h] = 0;
                break;
            case kWrite: {
                settle(op.h, 2);
                size_t n = std::strlen(op.text);
                out.push_back(fwrite(op.text, 1, n, f) == n ? "true" : "false");
                break;
            }
            case kRead: {
                settle(op.h, 1);
                clearerr(f);
                std::string text;
                char block[256];
                size_t got;
                errno = 0;
                while ((got = fread(block, 1, sizeof block, f)) > 0) text.append(block, got);
                const int error = errno;
                if (ferror(f))
                    out.push_back(std::string("nil|") + std::strerror(error) + "|" +
                                  std::to_string(error));
                else
                    out.push_back(text);
                break;
            }
            case kSeekCur:
            case kSeekSet:
                fseek(f, op.kind == kSeekSet ? std::atol(op.text) : 0,
                      op.kind == kSeekSet ? SEEK_SET : SEEK_CUR);
                last[op.h] = 0;
                out.push_back(std::to_string(ftell(f)));
                break;
            case kClose:
                out.push_back(fclose(f) == 0 ? "true" : "false");
                h[op.h] = nullptr;
                break;
        }
    }
    std::string joined;
    for (size_t i = 0; i < out.size(); ++i) joined += (i ? "\n" : "") + out[i];
    return joined;
}

const Scenario kScenarios[] = {
    {"two appends closed in order",
     "base",
     {{0, kOpen, "a"},
      {1, kOpen, "a"},
      {0, kWrite, "1"},
      {1, kWrite, "2"},
      {0, kClose, nullptr},
      {1, kClose, nullptr}}},
    {"two appends closed the other way",
     "base",
     {{0, kOpen, "a"},
      {1, kOpen, "a"},
      {0, kWrite, "1"},
      {1, kWrite, "2"},
      {1, kClose, nullptr},
      {0, kClose, nullptr}}},
    {"two updates in place",
     "hello world",
     {{0, kOpen, "r+"},
      {1, kOpen, "r+"},
      {0, kWrite, "AA"},
      {1, kSeekSet, "5"},
      {1, kWrite, "BB"},
      {0, kClose, nullptr},
      {1, kClose, nullptr}}},
    {"two writes from the start",
     "old text",
     {{0, kOpen, "w"},
      {1, kOpen, "w"},
      {0, kWrite, "ONE!"},
      {1, kWrite, "ONE"},
      {0, kClose, nullptr},
      {1, kClose, nullptr}}},
    {"an update sees what another handle wrote",
     "hello world",
     {{0, kOpen, "a"},
      {1, kOpen, "r+"},
      {0, kWrite, "!"},
      {1, kRead, nullptr},
      {1, kClose, nullptr},
      {0, kClose, nullptr}}},
    {"two appends of a new entry",
     nullptr,
     {{0, kOpen, "a"},
      {1, kOpen, "a"},
      {0, kWrite, "1"},
      {1, kWrite, "2"},
      {1, kClose, nullptr},
      {0, kClose, nullptr}}},
    {"two writes of a new entry",
     nullptr,
     {{0, kOpen, "w"},
      {0, kWrite, "first"},
      {1, kOpen, "w"},
      {1, kWrite, "2nd"},
      {0, kClose, nullptr},
      {1, kClose, nullptr}}},
    {"read and seek after w",
     "base",
     {{0, kOpen, "w"},
      {0, kRead, nullptr},
      {0, kSeekCur, nullptr},
      {0, kWrite, "x"},
      {0, kClose, nullptr}}},
    {"read and seek after a",
     "base",
     {{0, kOpen, "a"},
      {0, kSeekCur, nullptr},
      {0, kRead, nullptr},
      {0, kWrite, "x"},
      {0, kSeekCur, nullptr},
      {0, kClose, nullptr}}},
    {"read and seek after a+",
     "base",
     {{0, kOpen, "a+"},
      {0, kSeekCur, nullptr},
      {0, kRead, nullptr},
      {0, kWrite, "x"},
      {0, kSeekCur, nullptr},
      {0, kClose, nullptr}}},
    {"read and seek after w+",
     "base",
     {{0, kOpen, "w+"},
      {0, kRead, nullptr},
      {0, kWrite, "xy"},
      {0, kSeekCur, nullptr},
      {0, kSeekSet, "0"},
      {0, kRead, nullptr},
      {0, kClose, nullptr}}},
};

}  // namespace

// Each scenario runs on an entry of a package and, in the same run, on a
// real file holding the same bytes; the answers and the bytes left must
// agree, in the file the entry's close leaves at its path and in the
// package.
TEST(LuaPortIoEntryHandles, ManyHandlesOnAnEntryAnswerAsOnARealFile) {
    testsupport::VfsRoot root;
    // One entry for each scenario, with its first bytes.
    std::string package = "with zipfile.ZipFile('p.zip', 'w') as z:\n";
    for (size_t i = 0; i < std::size(kScenarios); ++i)
        if (kScenarios[i].initial)
            package += "    z.writestr('d" + std::to_string(i) + "/e.txt', '" +
                       kScenarios[i].initial + "')\n";
    ASSERT_EQ(testsupport::RunZipScript(root, package), 0);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\p.zip", nullptr, u"ORBITA:\\m\\", 2, 0), 1);
    luatest::State state;
    for (size_t i = 0; i < std::size(kScenarios); ++i) {
        const Scenario& s = kScenarios[i];
        SCOPED_TRACE(s.name);
        // Each in a folder of its own, which is on disk only once the entry
        // is worked on: an open that creates makes no real file there.
        const std::string name = "d" + std::to_string(i) + "/e.txt";
        const std::string path = "ORBITA:\\\\m\\\\d" + std::to_string(i) + "\\\\e.txt";
        std::remove(root.file("real.txt").c_str());
        if (s.initial) root.write("real.txt", s.initial);
        const std::string expected = OnRealFile(s, root.file("real.txt"));
        EXPECT_EQ(state.Eval(AsChunk(s, path)), expected);
        const std::string bytes = root.read("real.txt");
        EXPECT_EQ(root.read("m/" + name), bytes);
        // What the package holds, once its rewrite (away from the engine's
        // thread) ended, with the file at the entry's path gone.
        MirrorImage_FinishWriteBacks();
        ASSERT_EQ(std::remove(root.file("m/" + name).c_str()), 0);
        EXPECT_EQ(state.Eval("local f = assert(io.open('" + path +
                             "')) local t = f:read('*a') f:close() return t"),
                  bytes);
    }
}

namespace {

// Files in a folder, "." and ".." left out.
int FilesIn(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return 0;
    int n = 0;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
    closedir(d);
    return n;
}

}  // namespace

// Handles a page drops stay open until the collector finds them. An entry
// opened to append and dropped again and again is one working copy on disk
// (here of 1 MB: the copy is made the same way whatever the entry's size),
// and it goes when the last of them is collected.
TEST(LuaPortIoEntryHandles, DroppedHandlesOfAnEntryHoldOneWorkingCopy) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root,
                                        "with zipfile.ZipFile('p.zip', 'w') as z:\n"
                                        "    z.writestr('big.bin', b'x' * (1 << 20))\n"),
              0);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\p.zip", nullptr, u"ORBITA:\\m\\", 2, 0), 1);
    luatest::State s;
    EXPECT_EQ(s.Eval("collectgarbage('stop')\n"
                     "for i = 1, 25 do assert(io.open('ORBITA:\\\\m\\\\big.bin', 'a')) end"),
              "");
    EXPECT_LE(FilesIn(root.file("m")), 1);
    EXPECT_EQ(s.Eval("collectgarbage('collect')"), "");
    EXPECT_EQ(FilesIn(root.file("m")), 0);
}
