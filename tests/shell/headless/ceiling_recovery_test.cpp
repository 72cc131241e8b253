// A page that meets its ceiling, on the headless launcher, is still a page
// that can go on once room comes back: its timers wait for room rather
// than being forgotten, and its open files stop at their share of the
// process's descriptors, so the engine still opens its own files (a store
// saved after the refusal) and the page hears the system's own reason.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "graphics/core/app_ledger.h"
#include "platform/threads/hook.h"
#include "shell/headless/headless_runner.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

constexpr int64_t kCeilingMb = 16;

const char kPrelude[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
)LUA";

const char kPage[] =
    "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
    "<body name=\"page\" rect=\"0,0,240,400\"></body></root>";

class CeilingRecovery : public ::testing::Test {
protected:
    std::vector<std::string> Run(const std::string& script, int frames) {
        options_.bundle =
            testsupport::MakeBundle(dir_, {{"vivozi.xml", kPage}, {"page.lua", kPrelude + script}});
        dir_.write("input.txt", "tick " + std::to_string(frames) + "\n");
        options_.script = dir_.file("input.txt");
        options_.home = dir_.file("home");
        HeadlessReport run;
        std::string error;
        EXPECT_EQ(Headless_Run(options_, &run, &error), 0) << error;
        return testsupport::TextLines(dir_.exists(Report()) ? dir_.read(Report()) : std::string());
    }

    std::string Report() const { return "home/Documents/File/module/report.txt"; }

    void SetUp() override {
        options_.scriptMemoryMb = kCeilingMb;
        options_.network = 0;
    }

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// From frame kHoldFrom to frame kHoldTo the application is held at its
// ceiling from outside the page (as another of its pages could hold it):
// not even the call of a handler fits. The page's timer falls due meanwhile
// (300 ms: frame 19 of 16 ms frames); it fires once the room is back, never
// before, and is not forgotten.
struct Hold {
    static constexpr int kHoldFrom = 5;
    static constexpr int kHoldTo = 40;
    int frames = 0;
    int32_t app = -1;
    uint64_t held = 0;  // what the hold charges now
    bool reportedWhileHeld = false;
    const testsupport::TempRoot* dir = nullptr;
    std::string report;

    static int OnEvent(void* user, int code, int64_t, int64_t) {
        if (code != kEventFrame) return 0;
        auto* hold = static_cast<Hold*>(user);
        ++hold->frames;
        if (hold->frames == kHoldFrom) hold->app = AppLedger_Current();
        if (hold->frames >= kHoldFrom && hold->frames < kHoldTo) {
            // Topped up every frame: a collection of the page's garbage
            // must not bring the room back early. What the page's state
            // charged ahead of its blocks is no room either.
            AppLedger_SettleAhead(hold->app);
            const uint64_t ceiling = AppLedger_Ceiling();
            const uint64_t bytes = AppLedger_Bytes(hold->app);
            if (bytes < ceiling) {
                AppLedger_AddBytes(hold->app, static_cast<int64_t>(ceiling - bytes));
                hold->held += ceiling - bytes;
            }
            if (hold->dir->exists(hold->report)) hold->reportedWhileHeld = true;
        }
        if (hold->frames == kHoldTo) {
            AppLedger_AddBytes(hold->app, -static_cast<int64_t>(hold->held));
            hold->held = 0;
        }
        return 0;
    }
};

TEST_F(CeilingRecovery, ATimerDueAtTheCeilingFiresOnceRoomReturns) {
    Hold hold;
    hold.dir = &dir_;
    hold.report = Report();
    HookEntry* hook = Hook_AddEvent(0, Hold::OnEvent, &hold);
    ASSERT_NE(hook, nullptr);
    const std::vector<std::string> lines = Run(R"LUA(
function Later() report("later") end
SetTimer(1, 300, "Later")
)LUA",
                                               80);
    Hook_RemoveEvent(hook);
    EXPECT_GE(hold.frames, Hold::kHoldTo);
    EXPECT_FALSE(hold.reportedWhileHeld);
    EXPECT_EQ(lines, std::vector<std::string>{"later"});
}

// The process's soft limit of descriptors for the test's length.
class FileLimit {
public:
    explicit FileLimit(rlim_t files) {
        ok_ = getrlimit(RLIMIT_NOFILE, &old_) == 0;
        rlimit lowered = old_;
        lowered.rlim_cur = files < old_.rlim_max ? files : old_.rlim_max;
        ok_ = ok_ && setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~FileLimit() {
        if (ok_) setrlimit(RLIMIT_NOFILE, &old_);
    }
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    bool ok_ = false;
};

// A page opens a real file (each open holds a descriptor) until it is
// refused, and keeps every one: the refusal comes by count, well within the
// page's memory, as "Too many open files" (24), below the process's limit.
// The engine then saves a store over an older file of it: the save opens
// files of its own, and the file holds the new value.
TEST_F(CeilingRecovery, OpenFilesAreRefusedByCountAndTheEngineStillOpensItsOwn) {
    constexpr rlim_t kFiles = 1024;
    FileLimit limit(kFiles);
    ASSERT_TRUE(limit.ok());
    const std::vector<std::string> lines = Run(R"LUA(
function Go()
  local s = registerCreate("s")
  registerSetString(s, "k", "old")
  registerSave(s, "MODULE:\\store.xml")
  local data = io.open("MODULE:\\data.txt", "w")
  data:write("data")
  data:close()
  local files, message, code = {}, nil, nil
  for i = 1, 100000 do
    local f, m, c = io.open("MODULE:\\data.txt")
    if not f then message, code = m, c break end
    files[#files + 1] = f
  end
  registerSetString(s, "k", "new")
  registerSave(s, "MODULE:\\store.xml")
  local opened = #files
  for _, f in ipairs(files) do f:close() end
  files = nil
  collectgarbage("collect")
  report(opened)
  report(tostring(message):match(": (.*)$") or tostring(message))
  report(code)
  local back = registerCreate("back")
  registerLoad(back, "MODULE:\\store.xml")
  report(registerGetString(back, "k"))
end
SetTimer(1, 10, "Go")
)LUA",
                                               30);
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    const int opened = std::stoi(lines[0]);
    EXPECT_GT(opened, 0);
    // Within the page's share: the engine keeps a quarter of the limit.
    EXPECT_LE(opened, static_cast<int>(kFiles - kFiles / 4));
    EXPECT_EQ(lines[1], "Too many open files");
    EXPECT_EQ(lines[2], "24");
    EXPECT_EQ(lines[3], "new");
}

}  // namespace
