// Pages that hand the engine work outside page code that grows with what
// they give it: chunks the parser compiles in time that grows with the
// square of their length (150,000 "elseif" clauses, "return x and x ..." of
// 150,000 terms) through every route that compiles text, a listing of a
// folder of 40,000 files, and documents of 4 MB of JSON and XML (also named
// as a page to show and as the upload manager's task list). Before, one
// such call held the engine from seconds to minutes with no frame.
//
// Run by the headless runner on the real engine with a budget of one second
// and a memory ceiling of 32 MB. Each row makes its data in a call of its
// own (or the test makes it, as files, before the run); the next call, in a
// later frame, does the work, and a third reports how long the row took on
// the page's clock. The chain of calls goes on to the next row whatever the
// work did, so the frames go on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/arena.h"
#include "shell/headless/headless_runner.h"
#include "support/empty_files.h"
#include "support/fake_clock.h"
#include "support/launcher_harness.h"
#include "support/native_memory.h"
#include "support/shell_home.h"

namespace {

constexpr int64_t kCeilingMb = 32;
constexpr uint64_t kCeiling = uint64_t{kCeilingMb} << 20;
// What a run may hold beyond the ceiling and a quiet run of the same engine:
// a document's text read by the page, allocator slack.
constexpr uint64_t kSlack = uint64_t{8} << 20;

// One row: its data made in one call, its work done in the next.
struct Row {
    const char* name;
    std::string setUp;
    std::string work;
};

const char kPrelude[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
function slurp(path)
  local f = io.open(path, "rb")
  local text = f:read("*a")
  f:close()
  return text
end
)LUA";

// n clauses of "elseif x then": every clause walks the list of the jumps
// of the clauses before it.
std::string ElseIfChain(int n) {
    std::string chunk = "local x = false if x then ";
    chunk.reserve(chunk.size() + 14 * static_cast<size_t>(n) + 64);
    for (int i = 0; i < n; ++i) chunk += "elseif x then ";
    return chunk + "end report('compiled')";
}

// "return x and x ..." with n terms: every "and" walks the false list.
std::string AndChain(int n) {
    std::string chunk = "local x = 1 return x";
    chunk.reserve(chunk.size() + 6 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) chunk += " and x";
    return chunk;
}

// Documents just under the loaders' bound of 4 MB, of many small values.
constexpr size_t kDocumentBytes = (size_t{4} << 20) - 64;

std::string JsonDocument() {
    std::string doc = "[";
    const std::string item = "{\"a\":1,\"b\":\"x\"},";
    while (doc.size() + item.size() + 16 < kDocumentBytes) doc += item;
    return doc + "{\"a\":2}]";
}

std::string XmlDocument() {
    std::string doc = "<r>";
    const std::string item = "<e a=\"1\">t</e>";
    while (doc.size() + item.size() + 16 < kDocumentBytes) doc += item;
    return doc + "</r>";
}

class HostileParse : public ::testing::Test {
protected:
    struct Outcome {
        std::vector<std::string> lines;
        uint64_t peak = 0;  // the most the process held above what it held before the run
    };

    void SetUp() override {
        options_.scriptTimeMs = 1000;
        options_.scriptMemoryMb = kCeilingMb;
        options_.network = 0;
    }

    // A file of the application of the run's home.
    std::string AppFile(const std::string& relative) const {
        return home_ + "/Documents/File/" + relative;
    }

    // What the rows read, made in the next run's home before the run (among
    // the user's data, which the first run keeps): the chunks as files, a
    // page whose script is the elseif chain, a folder of 40,000 files and two
    // documents.
    enum Data { kNoData, kDocuments, kAllData };
    void MakeData(Data data) {
        if (data == kNoData) return;
        dir_.write(AppFile("userdata/doc.json"), JsonDocument());
        dir_.write(AppFile("userdata/doc.xml"), XmlDocument());
        if (data == kDocuments) return;
        dir_.write(AppFile("userdata/elseif.lua"), ElseIfChain(150000));
        dir_.write(AppFile("userdata/and.lua"), AndChain(150000));
        extraFiles_["big.xml"] =
            "<root><header><script src=\"ORBITA:\\framework\\big.lua\"></script></header>"
            "<body name=\"big\" rect=\"0,0,240,400\"/></root>";
        extraFiles_["big.lua"] =
            std::string(kPrelude) + ElseIfChain(150000) + "\nreport('big page ran')\n";
        dir_.write(AppFile("userdata/many/first"), "");
        ASSERT_TRUE(testsupport::MakeEmptyFiles(dir_.file(AppFile("userdata/many")), 39999, "f"));
    }

    // Runs the rows one after another from the start page: row n's set-up,
    // 50 ms later its work (which notes the time and reports the row's name
    // first), 50 ms later a call that reports "<name> took <ms>" and starts
    // the next row; then "alive". The report's lines, and the most memory the
    // process held meanwhile.
    Outcome Run(const std::vector<Row>& rows, int frames, Data data) {
        // A home of its own: the bundle is installed at a home's first run.
        home_ = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home_);
        MakeData(data);
        std::string script = kPrelude;
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string n = std::to_string(i), id = std::to_string(100 + 3 * i);
            const std::string name = rows[i].name;
            // Each call sets the next one's timer first: a call that does
            // not end well still leads on to the next.
            script += "function SetUp" + n + "()\n  SetTimer(" + id + ", 50, 'Work" + n + "')\n" +
                      rows[i].setUp + "\nend\n";
            script += "function Work" + n + "()\n  SetTimer(" + std::to_string(101 + 3 * i) +
                      ", 50, 'After" + n + "')\n  t0 = GetTickTime()\n  report('" + name +
                      "')\n" + rows[i].work + "\n  report('" + name + " answered')\nend\n";
            const std::string next = i + 1 < rows.size() ? "SetUp" + std::to_string(i + 1) : "Alive";
            script += "function After" + n + "()\n  SetTimer(" + std::to_string(102 + 3 * i) +
                      ", 50, '" + next + "')\n  report('" + name +
                      " took ' .. (GetTickTime() - t0))\nend\n";
        }
        script += "function Alive() report('alive') end\n"
                  "SetTimer(99, 50, '" + std::string(rows.empty() ? "Alive" : "SetUp0") + "')\n";
        std::map<std::string, std::string> files = extraFiles_;
        files["vivozi.xml"] =
            "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
            "<body name=\"page\" rect=\"0,0,240,400\"/></root>";
        files["page.lua"] = script;
        options_.bundle = testsupport::MakeBundle(dir_, files);
        dir_.write("input.txt", "tick " + std::to_string(frames) + "\n");
        options_.script = dir_.file("input.txt");
        const std::string report = AppFile("module/report.txt");

        Outcome outcome;
        testsupport::PeakSampler peak;
        HeadlessReport run;
        std::string error;
        EXPECT_EQ(Headless_Run(options_, &run, &error), 0) << error;
        EXPECT_FALSE(run.engineStopped);
        outcome.peak = peak.Stop();
        const std::string text = dir_.exists(report) ? dir_.read(report) : std::string();
        outcome.lines = testsupport::TextLines(text);
        return outcome;
    }

    // What a quiet page makes the process hold.
    uint64_t QuietPeak() {
        const Outcome quiet = Run({}, 30, kNoData);
        EXPECT_EQ(quiet.lines, std::vector<std::string>{"alive"});
        return quiet.peak;
    }

    int runs_ = 0;
    std::string home_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
    std::map<std::string, std::string> extraFiles_;
};

// The rows of work that stops at the deadline. The garbage of the rows
// before is collected before a row makes its data.
std::vector<Row> TimedRows() {
    return {
        {"loadstring of 150,000 elseif clauses",
         "collectgarbage() chunk = slurp('USERDATA:\\\\elseif.lua')", "loadstring(chunk)"},
        {"loadstring of 150,000 and terms",
         "collectgarbage() chunk = slurp('USERDATA:\\\\and.lua')", "loadstring(chunk)"},
        {"load given the elseif chain at once",
         "collectgarbage() chunk = slurp('USERDATA:\\\\elseif.lua')",
         "load(function() local c = chunk chunk = nil return c end)"},
        {"dofile of the elseif chain", "chunk = nil collectgarbage()",
         "dofile('USERDATA:\\\\elseif.lua')"},
        {"loadfile of the and chain", "collectgarbage()", "loadfile('USERDATA:\\\\and.lua')"},
        {"require of the elseif chain", "collectgarbage() package.path = 'USERDATA:\\\\?.lua'",
         "require('elseif')"},
        {"a page whose own script is the elseif chain", "collectgarbage()",
         "LoadScene('ORBITA:\\\\framework\\\\big.xml')"},
        {"a listing of 40,000 files", "collectgarbage()",
         "OpenDirectory('USERDATA:\\\\many\\\\*')"},
        // The XML documents first: the JSON parser's freed blocks stay in
        // the engine's cache of them (bounded apart), which the XML trees
        // would otherwise count on top of.
        {"xmlLoadStringToTable of 4 MB", "collectgarbage() doc = slurp('USERDATA:\\\\doc.xml')",
         "xmlLoadStringToTable(doc)"},
        // A tree behind a handle: the parse is all the work.
        {"xmlLoadString of 4 MB", "collectgarbage()", "xmlDelete(xmlLoadString(doc))"},
        {"xmlLoadFileToTable of 4 MB", "doc = nil collectgarbage()",
         "xmlLoadFileToTable('USERDATA:\\\\doc.xml')"},
        // Files a page names for the engine to read: as a page to show, and
        // as the upload manager's task list.
        {"LoadScene of a 4 MB document", "collectgarbage()",
         "LoadScene('USERDATA:\\\\doc.xml')"},
        {"LoadAPPUploadMan of a 4 MB document", "collectgarbage() up = pluginCreate('Upload')",
         "pluginInvoke(up, 'LoadAPPUploadMan', 'USERDATA:\\\\doc.xml')"},
        {"jsonLoadString of 4 MB", "collectgarbage() doc = slurp('USERDATA:\\\\doc.json')",
         "jsonLoadString(doc)"},
        {"jsonOpenString of 4 MB", "collectgarbage()", "jsonRelease(jsonOpenString(doc))"},
        {"jsonLoadFile of 4 MB", "doc = nil collectgarbage()",
         "jsonLoadFile('USERDATA:\\\\doc.json')"},
    };
}

// The row whose work is a page load: its script is cut in the load, after
// the call that asked for it.
constexpr size_t kPageRow = 6;

// The row's lines without the times it took.
std::vector<std::string> WithoutTimes(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        const size_t took = line.rfind(" took ");
        out.push_back(took == std::string::npos ? line : line.substr(0, took + 5));
    }
    return out;
}

// The host's clock moves 10 ms at every look, so a call ends after some
// hundred looks: each row's work is cut by its own looks at the clock, with
// the time error (a meter that never looks never lets the row end, and its
// work answers), the page never reports an answer, and the next rows run.
// The page of the elseif chain never runs its script; its load fails, and
// the start page goes on.
TEST_F(HostileParse, EveryRowStopsAtTheDeadlineByItsOwnLooksAtTheClock) {
    testsupport::FakeClock clock;
    clock.stepPerRead(10000);
    const std::vector<Row> rows = TimedRows();
    testing::internal::CaptureStderr();
    const Outcome outcome = Run(rows, 400, kAllData);
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> expected;
    for (const Row& row : rows) {
        expected.push_back(row.name);
        expected.push_back(std::string(row.name) + " took");
    }
    expected.push_back("alive");
    EXPECT_EQ(WithoutTimes(outcome.lines), expected);
    // Each work ended with the time error, not another (the page's load
    // reports its own).
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string cut = i == kPageRow ? "launcher: " : "handler Work" + std::to_string(i) + ": ";
        size_t at = err.find(cut);
        if (i == kPageRow)
            while (at != std::string::npos && err.compare(at + cut.size(), 7, "handler") == 0)
                at = err.find(cut, at + 1);
        const std::string line =
            at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
        EXPECT_NE(line.find("script call ran out of time (1000 ms)"), std::string::npos)
            << rows[i].name << "\n" << err;
    }
}

// The same rows on the machine's clock: each ends within about one budget
// of its start, however long its work would have taken, and the process
// stays under the ceiling. Before, the chains alone held the engine for 45
// to 90 seconds. The budget is the engine's default rather than the other
// rows' second: on a sanitizer build at four times the machine's cores a
// row's set-up (reading 2 MB and collecting the last row's garbage) can
// take a second by itself, and the row would fail for its set-up, not its
// work. The limit is generous for the same reason: the time includes the
// frame or two before the row's last call.
TEST_F(HostileParse, EveryRowEndsWithinAboutABudgetOnTheMachinesClock) {
    constexpr int64_t kBudgetMs = 3000;
    options_.realTime = true;
    options_.scriptTimeMs = kBudgetMs;
    const uint64_t quiet = QuietPeak();
    const std::vector<Row> rows = TimedRows();
    const Outcome outcome = Run(rows, 400, kAllData);
    ASSERT_FALSE(outcome.lines.empty());
    EXPECT_EQ(outcome.lines.back(), "alive");
    for (const Row& row : rows) {
        const std::string took = std::string(row.name) + " took ";
        int64_t ms = -1;
        for (const std::string& line : outcome.lines)
            if (line.compare(0, took.size(), took) == 0) ms = std::stoll(line.substr(took.size()));
        EXPECT_GE(ms, 0) << row.name << " never ended";
        EXPECT_LT(ms, 5 * kBudgetMs) << row.name;
    }
    EXPECT_LT(outcome.peak, quiet + kCeiling + kSlack)
        << "peak " << (outcome.peak >> 20) << " MB, quiet " << (quiet >> 20) << " MB";
}

// With all the time they want (the clock stands still), documents whose
// trees pass the ceiling stop at it while they are parsed: the call fails
// with the memory error that names it, and the process never holds much
// more than the ceiling. Before, the whole tree was made first (some 80 MB
// for the 4 MB of XML) and refused only once it was there.
TEST_F(HostileParse, DocumentsStopAtTheCeilingWhileTheyAreParsed) {
    testsupport::FakeClock clock;
    const uint64_t quiet = QuietPeak();
    const char* const calls[][2] = {
        {"jsonLoadString", "jsonLoadString(slurp('USERDATA:\\\\doc.json'))"},
        {"jsonOpenString", "jsonOpenString(slurp('USERDATA:\\\\doc.json'))"},
        {"jsonLoadFile", "jsonLoadFile('USERDATA:\\\\doc.json')"},
        {"xmlLoadString", "xmlLoadString(slurp('USERDATA:\\\\doc.xml'))"},
        {"xmlLoadStringToTable", "xmlLoadStringToTable(slurp('USERDATA:\\\\doc.xml'))"},
        {"xmlLoadFile", "xmlLoadFile('USERDATA:\\\\doc.xml')"},
    };
    for (const auto& call : calls) {
        // The blocks the JSON parser freed stay in the engine's cache of
        // them (bounded apart from any page); each row starts without.
        Arena_ReleaseCache();
        const std::vector<Row> rows = {
            {call[0], "",
             std::string("local ok, e = pcall(function() return ") + call[1] +
                 " end)\n  report(ok and 'answered' or (tostring(e):match('^[^\\r\\n]*')"
                 ":gsub('^.-:%d+: ', ''):gsub('%s+$', '')))"}};
        const Outcome outcome = Run(rows, 60, kDocuments);
        EXPECT_EQ(WithoutTimes(outcome.lines),
                  (std::vector<std::string>{
                      call[0], std::string(call[0]) + ": the document does not fit in the page's memory",
                      std::string(call[0]) + " answered", std::string(call[0]) + " took", "alive"}));
        EXPECT_LT(outcome.peak, quiet + kCeiling + kSlack)
            << call[0] << ": peak " << (outcome.peak >> 20) << " MB, quiet " << (quiet >> 20) << " MB";
    }
    Arena_ReleaseCache();
}

}  // namespace
