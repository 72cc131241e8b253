// The journal of temporary files and the start's cleaning after it: what a
// journal names is removed only when it is the engine's own temporary file
// inside the application root, and a replacement killed at any point of its
// way leaves nothing behind once the next start has run.
#include "platform/files/temp_journal.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/std_file.h"
#include "support/vfs_root.h"

namespace fs = std::filesystem;

// Points of a replacement at which a child process kills itself. Every
// open and rename of this test program passes through here on its way to
// the C library; only a child that set a point acts on it.
namespace {
enum class Kill {
    kNone,
    kNotedNotMade,  // in the temporary file's open, before the file is made
    kMadeNotKnown,  // right after that open made the file
    kWritten,       // after writing part of the new content
    kBeforeRename,
    kAfterRename,  // renamed into place, before the journal forgets it
};
Kill g_kill = Kill::kNone;
// The temporary files of interest contain this in their path.
const char* g_watched = "list.dat~";
// Removes the journals' folder (when it is there) just before a journal is
// opened in it, as another process dropping its last journal would.
bool g_dropFolderOnce = false;
std::string g_journalFolder;

bool Watched(const char* path) { return g_kill != Kill::kNone && std::strstr(path, g_watched); }
}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    using Open = int (*)(const char*, int, ...);
    static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (g_dropFolderOnce && std::strncmp(path, g_journalFolder.c_str(), g_journalFolder.size()) == 0 &&
        rmdir(g_journalFolder.c_str()) == 0)
        g_dropFolderOnce = false;
    const bool making = (flags & O_CREAT) && Watched(path);
    if (making && g_kill == Kill::kNotedNotMade) raise(SIGKILL);
    const int fd = real(path, flags, mode);
    if (making && g_kill == Kill::kMadeNotKnown && fd >= 0) raise(SIGKILL);
    return fd;
}

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (Watched(from) && g_kill == Kill::kBeforeRename) raise(SIGKILL);
    const int result = real(from, to);
    if (Watched(from) && g_kill == Kill::kAfterRename) raise(SIGKILL);
    return result;
}

namespace {

std::string Hex(unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", value);
    return text;
}

// The id of a process that has ended.
pid_t EndedProcess() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Journal records as the engine writes them (temp_journal.h).
std::string Noted(unsigned id, const std::string& path) {
    return "n " + Hex(id) + " " + Hex(path.size()) + " " + path + "\n";
}
std::string Made(unsigned id, const std::string& file) {
    struct stat st {};
    stat(file.c_str(), &st);
    return "m " + Hex(id) + " " + Hex(st.st_dev) + " " + Hex(st.st_ino) + "\n";
}

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

std::string ReadFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "<none>";
    std::string text;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
    std::fclose(f);
    return text;
}

bool Present(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

// A journal planted in the journals' folder, naming files of every kind
// the start must not remove, around two genuine leftovers that it must.
// Each refused record leaves its file as it was and is logged; a record
// that does not fit does not stop the reading of the ones after it.
TEST(TempJournalCleaning, RemovesOnlyTheEngineOwnTemporaryFiles) {
    testsupport::VfsRoot root;
    testsupport::TempRoot outside;
    const pid_t dead = EndedProcess();
    const std::string tag = "~" + Hex(dead) + ".";
    const std::string in = root.path() + "/";
    struct Case {
        const char* what;
        std::string file;    // the file as it is made, here
        std::string record;  // the path the journal names
        bool made;           // whether the journal gives the file's identity
        bool removed;
        bool logged;
        std::function<void()> prepare;  // after the file is written
    };
    const std::string deep = "userdata/" + std::string(200, 'a') + "/" + std::string(200, 'b') +
                             "/" + std::string(150, 'c') + "/x" + tag + "9";
    std::vector<Case> cases = {
        {"a leftover noted as made", in + "userdata/list.dat" + tag + "1",
         in + "userdata/list.dat" + tag + "1", true, true, false, nullptr},
        {"a leftover noted, not yet as made, still empty", in + "userdata/list.dat" + tag + "2",
         in + "userdata/list.dat" + tag + "2", false, true, false, nullptr},
        {"a file outside the root", outside.file("x" + tag + "3"), outside.file("x" + tag + "3"),
         true, false, true, nullptr},
        {"a file of the root not named as a temporary file", in + "userdata/list.dat",
         in + "userdata/list.dat", true, false, true, nullptr},
        {"a file reached through a linked folder", outside.file("x" + tag + "4"),
         in + "userdata/link/x" + tag + "4", true, false, true,
         [&] { fs::create_directory_symlink(outside.path(), root.file("userdata/link")); }},
        {"a link at the named path", outside.file("target"), in + "userdata/s" + tag + "5", true,
         false, true,
         [&] { fs::create_symlink(outside.file("target"), root.file("userdata/s" + tag + "5")); }},
        {"a path stepping out of the root", outside.file("y" + tag + "6"),
         in + "userdata/../../" + fs::path(outside.path()).filename().string() + "/y" + tag + "6",
         true, false, true, nullptr},
        {"another process's temporary file", in + "userdata/z~" + Hex(getpid()) + ".1",
         in + "userdata/z~" + Hex(getpid()) + ".1", true, false, true, nullptr},
        {"a path longer than any temporary file's", in + deep, in + deep, true, false, true,
         nullptr},
        {"a noted name taken over by a non-empty file", in + "userdata/list.dat" + tag + "7",
         in + "userdata/list.dat" + tag + "7", false, false, false, nullptr},
    };
    std::string journal = "this is no record\nn 1 zz broken\n";  // two that do not fit
    unsigned id = 0;
    for (Case& c : cases) {
        ++id;
        fs::create_directories(fs::path(c.file).parent_path());
        {
            std::FILE* f = std::fopen(c.file.c_str(), "wb");
            ASSERT_NE(f, nullptr) << c.what;
            if (std::string(c.what).find("still empty") == std::string::npos)
                std::fputs("not to be removed", f);
            std::fclose(f);
        }
        if (c.prepare) c.prepare();
        journal += Noted(id, c.record);
        if (c.made) journal += Made(id, c.file);
    }
    // A record cut short at the end, as a power cut may leave it.
    journal += Noted(++id, in + "userdata/cut" + tag + "8").substr(0, 20);
    root.write("module/tempfiles/" + Hex(dead), journal);
    const std::string log = root.file("module/Vestrel.log");
    const int loggedBefore = CountOf(ReadFile(log), "journal " + Hex(dead) + ":");

    StdFile_RemoveLeftovers();

    int refusals = 3;  // the records that do not fit
    for (const Case& c : cases) {
        EXPECT_EQ(Present(c.file), !c.removed) << c.what;
        if (!c.removed) EXPECT_NE(ReadFile(c.file), "<none>") << c.what;
        refusals += c.logged;
    }
    EXPECT_TRUE(Present(root.file("userdata/s" + tag + "5")));  // the link itself stays too
    EXPECT_TRUE(fs::is_symlink(root.file("userdata/link")));
    EXPECT_FALSE(Present(root.file("module/tempfiles/" + Hex(dead))));  // the journal went
    EXPECT_EQ(CountOf(ReadFile(log), "journal " + Hex(dead) + ":") - loggedBefore, refusals);
}

namespace {

struct Phase {
    const char* what;
    Kill kill;
    const char* finalContent;  // list.dat after the next start
    bool untilCompacted = false;  // whole replacements first, until the journal is compacted
    bool folderGoesWhileNoting = false;
};

bool Begin(StdReplace* replace, const testsupport::TempRoot& root, const std::string& name,
           bool durable = true) {
    const std::u16string target = testsupport::Wide(root.file(name));
    return StdFile_BeginReplace(replace, target.c_str(), durable) != nullptr;
}

bool Put(StdReplace* replace, const char* text) {
    const int64_t n = static_cast<int64_t>(std::strlen(text));
    return StdFile_Write(replace->stream, text, n) == n && fflush(replace->stream) == 0;
}

// The child: replaces list.dat, killed at the phase's point. Only plain
// calls and _exit: nothing of the test framework runs in it. Exit codes
// say what went wrong when it was not killed.
[[noreturn]] void ReplaceUntilKilled(const testsupport::TempRoot& root, const Phase& phase) {
    // Whole replacements until the journal is full and its open records
    // move to a new one (under its other name), which is made no larger.
    const std::string journal = g_journalFolder + Hex(getpid());
    struct stat made {}, moved {};
    for (int i = 0; phase.untilCompacted && stat((journal + ".1").c_str(), &moved) != 0; ++i) {
        StdReplace step;
        if (i == 100000 || !Begin(&step, root, "userdata/list.dat", false) || !Put(&step, "step") ||
            StdFile_CommitReplace(&step) != 1)
            _exit(2);
        if (i == 0 && stat(journal.c_str(), &made) != 0) _exit(3);
    }
    if (phase.untilCompacted && (moved.st_size != made.st_size || access(journal.c_str(), F_OK) == 0))
        _exit(4);
    g_dropFolderOnce = phase.folderGoesWhileNoting;
    g_kill = phase.kill;
    StdReplace replace;
    if (!Begin(&replace, root, "userdata/list.dat")) _exit(5);
    if (!Put(&replace, "new")) _exit(6);
    if (phase.kill == Kill::kWritten) raise(SIGKILL);
    StdFile_CommitReplace(&replace);
    _exit(7);
}

}  // namespace

// A replacement killed at each point of its way (and with the journals'
// folder removed by another process while the journal was being made): the
// next start leaves the old file or the new one and no temporary file.
TEST(TempJournalKill, AReplacementKilledAnywhereLeavesNoTemporaryFileAfterTheNextStart) {
    const Phase phases[] = {
        {"noted, before the file is made", Kill::kNotedNotMade, "old"},
        {"made, before it is noted as made", Kill::kMadeNotKnown, "old"},
        {"while written", Kill::kWritten, "old"},
        {"written, before the rename", Kill::kBeforeRename, "old"},
        {"renamed, before the journal forgets it", Kill::kAfterRename, "new"},
        {"made while the journals' folder was removed", Kill::kMadeNotKnown, "old", false, true},
        {"after the journal was compacted", Kill::kWritten, "step", true},
    };
    for (const Phase& phase : phases) {
        testsupport::VfsRoot root;
        root.write("userdata/list.dat", "old");
        g_journalFolder = root.file("module/tempfiles/");
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) ReplaceUntilKilled(root, phase);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << phase.what << ": exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);

        StdFile_RemoveLeftovers();  // the next start

        EXPECT_EQ(root.list("userdata"), std::vector<std::string>{"list.dat"}) << phase.what;
        EXPECT_EQ(root.read("userdata/list.dat"), phase.finalContent) << phase.what;
        EXPECT_FALSE(root.exists("module/tempfiles/" + Hex(child))) << phase.what;
        EXPECT_FALSE(root.exists("module/tempfiles/" + Hex(child) + ".1")) << phase.what;
    }
}
