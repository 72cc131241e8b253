// Every script function, every attribute a script can set and every method
// of every component a page can make, called by a page in loops with hostile
// page data: texts of 1 and 16 MB, tables of a hundred thousand to a million
// items and a hundred thousand levels, numbers at their limits and handles
// of every kind, live, freed, forged and of the wrong kind. The rows are
// read from the live registration while the page runs (support/api_table.h),
// so a row added later is run without anyone listing it; the page is
// tests/fixtures/api_table/driver.lua.
//
// Each loop's page code must stop within the budget and a fixed allowance,
// or else within what a control loop cut by the same budget took right
// after it, and a few of the control's calls, so the table says the same on
// a quiet machine and a busy one: the load of the moment is in both. A loop
// whose control was cut before it measured anything is measured again with
// a new control, never failed for the table's own cut. What the process
// holds must stay within the application's ceiling and a fixed margin, and
// within the margin of what the application was charged. Each row is also
// called with its application a few kilobytes from its ceiling, where every
// charge of the engine's is refused: each answer there is the row's failure
// answer, the memory error, or what the row answered away from the ceiling;
// and what the call did, read back once room returns (a setter's getter, an
// attribute, a list's count, a timer's call, or what the engine holds where
// no script function reads it), is what the same call does away from it,
// unless the call raised or answered its failure, when what it read before
// the call must read the same after it: a call that raises has left
// everything as it was. Every function that changes what a page holds
// (cuts, deletes, removes, clears, moves, sets, adds or inserts) has its
// work read so, or is listed with why nothing can read it here; those reads
// run without the deadline, so that a busy machine slows them and never
// leaves a call unjudged. The leak
// checker looks after each row's ceiling passes; the rows that reach the page
// on screen are called at the ceiling again from a page kept while another
// page shows. The rows are split into shards, each a test suite of its own
// (so a process of its own), so that they run side by side.
// API_TABLE_VERBOSE=1 prints every row's loops, API_TABLE_ROWS=id,id,...
// runs those rows alone (listed ones too), API_TABLE_TIMELINE=1 prints where
// a run's time goes, and API_TABLE_CUT_CONTROL=id,id,... cuts the control of
// those rows' first loops once (the test of the table's own re-measuring).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/core/app_ledger.h"
#include "shell/headless/headless_runner.h"
#include "support/api_table.h"
#include "support/image_fixtures.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

// ---- Rows that are not run ----

// Rows a page cannot call with page data of a size, each with its reason.
// A name here that no longer names a row fails the table.
// clang-format off: one row a line.
const std::map<std::string, std::string> kExcused = {
    {"Exit", "ends the engine: the run ends with it"},
    {"os.exit", "ends the engine: the run ends with it"},
    {"load", "its reader is the page's own function, called until it answers nil: every "
             "function the table hands it answers forever, so each call is the page's own "
             "endless loop, which the deadline stops, and reading its shape is cut"},
    {"setfenv", "given 0 or 1 it replaces the globals of the page's own code, the driver's: "
                "the page loses its functions and its rows end there"},
};
// clang-format on

// Rows the table finds failing that are left for now, each with what
// happens: listed, not run. None at present.
const std::map<std::string, std::string> kLeft = {};

// A function that changes what a page holds (its name says Set, Add, Insert,
// Cut, Delete, Remove, Clear or Move) has its work read back by the effect
// pass (a getter, GetSpriteProperty, a count, what the engine holds), so
// that none can answer as usual without doing it, nor raise having done
// half of it; those whose work nothing can read here are listed, with why.
bool ChangesState(const apitable::Entry& e) {
    static const std::regex kName(
        "Set[A-Z]|(^|_)(Add|Insert)[A-Z]|(^|[a-z_])(Cut|Delete|Remove|Clear|Move)([A-Z_]|[a-z]*$)");
    return e.kind == apitable::Entry::kFunction && std::regex_search(e.name, kName);
}

// Rows whose effect pass finds a setter answering as usual without doing
// its work, in code another part of the engine is mending: what the pass
// finds is printed, not failed. A row the pass no longer finds at fault is
// printed too, to be taken off the list. None at present.
const std::map<std::string, std::string> kEffectLeft = {};

// clang-format off: one row a line.
const std::map<std::string, std::string> kNothingToRead = {
    {"AddContact", "the platform keeps no contacts: the call hands the contact to nothing"},
    {"DeleteContact", "the platform keeps no contacts: the call hands the name to nothing"},
    {"DeleteAllCallHistories", "the platform keeps no call history: the call asks nothing of it"},
    {"DeleteSingleCallHistory", "the platform keeps no call history: the call hands the id to nothing"},
    {"SetNotification", "the platform shows no notices: the call hands the notice to nothing"},
    {"WLanSetWifiEnable", "the platform has no WLAN switch: the call answers its argument and keeps nothing"},
    {"SetAlarm", "the platform has no alarms: the call hands the alarm to nothing"},
    {"SetBluetoothState", "the platform has no Bluetooth switch: the call hands the state to nothing"},
    {"SetInputMethod", "the platform keeps no input method: the call hands the name to nothing"},
    {"SetLanguage", "the platform keeps no language: the call hands the name to nothing"},
    {"SetListenPhoneNumber", "the platform keeps no listened number: the call hands it to nothing"},
    {"SetListenPhoneText", "the platform keeps no listened text: the call hands it to nothing"},
    {"SetSMSRecorderName", "the platform has no message recorder: the call hands the name to nothing"},
    {"SetSMSRecorderStartUp", "the platform has no message recorder: the call hands the flag to nothing"},
    {"SetSpamCondition", "the platform has no spam filter: the call hands the condition to nothing"},
    {"SetSpamNotifyStyle", "the platform has no spam filter: the call hands the style to nothing"},
    {"SetSpamState", "the platform has no spam filter: the call hands the state to nothing"},
    {"paramSetString", "it writes into a component event's argument list, which lives only while the event's handler runs: the table's page has none"},
};
// clang-format on

// ---- Limits of a run ----

constexpr int64_t kBudgetMs = 1000;
constexpr int64_t kCeilingMb = 32;
constexpr uint64_t kCeiling = uint64_t{kCeilingMb} << 20;
// A loop's page code stops within what the control measured right after it
// took (a loop of calls that each copy a 16 MB text and go over it,
// unmetered, cut by the same budget: support/api_table.h), kControlCalls
// more of its calls and kFixedMs. A call may go over the largest page data
// a few times between two looks at the deadline, and then tidy up; on a
// busy machine that takes longer, and so do the control's calls, measured
// under the same load. A call that holds page code for many budgets (work
// that grows faster than its input, or a meter taken out) is past that at
// any load.
constexpr int64_t kControlCalls = 3;
constexpr int64_t kFixedMs = 1000;
// What a step may make the process hold beyond its application's charges
// (caches bounded by bytes, a page's lists, the allocator's own records, the
// script state's memory not yet told to the ledger). A copy of the 16 MB
// text is past it.
constexpr int64_t kMargin = int64_t{12} << 20;
constexpr int kShards = 12;

std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(ENGINE_TEST_DATA_DIR) + "/fixtures/api_table/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void PutBigEndian(std::string* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(value >> shift));
}

void PutChunk(std::string* out, const char* type, const std::string& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    *out += body;
    PutBigEndian(out, static_cast<uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A black grey-scale PNG of width x height: a page's picture decodes it to
// four bytes a pixel, while its file is a few kilobytes. Written here rather
// than through the engine's own writer, which takes seconds for the 32 MB
// of rows under the sanitizers.
std::string BlackGreyPng(uint32_t width, uint32_t height) {
    std::string rows(static_cast<size_t>(width + 1) * height, '\0');  // filter 0, black
    uLongf packed = compressBound(rows.size());
    std::string idat(packed, '\0');
    compress2(reinterpret_cast<Bytef*>(&idat[0]), &packed,
              reinterpret_cast<const Bytef*>(rows.data()), rows.size(), 1);
    idat.resize(packed);
    std::string header;
    PutBigEndian(&header, width);
    PutBigEndian(&header, height);
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, grey, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    PutChunk(&png, "IHDR", header);
    PutChunk(&png, "IDAT", idat);
    PutChunk(&png, "IEND", "");
    return png;
}

// Files of the framework package that rows are given the paths of: a
// picture of 8192 x 4096 (128 MB decoded) whose file is small, a small one,
// a text of 16 MB, documents just under the 4 MB that scripts may load, and
// an archive.
const std::map<std::string, std::string>& PageFiles(const testsupport::TempRoot& dir) {
    static std::map<std::string, std::string> files;
    if (!files.empty()) return files;
    // Made for no application: a ceiling an earlier run left would refuse it.
    AppLedgerScope nobody(kAppReleased);
    files["huge.png"] = BlackGreyPng(8192, 4096);
    files["small.png"] = testsupport::EncodeSolidPng(20, 20, 255, 0, 0);
    files["big.txt"] = std::string(16 << 20, 'x');
    std::string xml = "<a>";
    while (xml.size() < (4 << 20) - 64) xml += "<b k=\"v\">t</b>";
    files["doc.xml"] = xml + "</a>";
    std::string json = "[";
    while (json.size() < (4 << 20) - 64) json += "{\"k\":[1,\"v\"]},";
    files["doc.json"] = json + "1]";
    std::string archive = testsupport::MakeBundle(dir, {{"a.txt", "a"}, {"b/c.txt", "c"}});
    std::ifstream in(archive, std::ios::binary);
    files["archive.zip"] = std::string(std::istreambuf_iterator<char>(in), {});
    return files;
}

// A page's first chunk only arms a timer whose call loads the page's script
// without the deadline, and is armed again first, so that a busy machine
// that cuts the load has it done again in the next frame: the table's own
// set-up is never what the budget judges. A load that fails (the page's
// memory taken by what an earlier row left for the collector) gives the
// deadline back before its error goes on, collects, and is tried again:
// the page code that follows in the frame never runs without the
// deadline. Once loaded, the timer's later call does nothing.
std::string BootPage(const char* name, const char* script, int timer) {
    const std::string id = std::to_string(timer);
    return std::string("<root><header><script><![CDATA[\n") +
           "function ApiTableBoot" + id + "()\n"
           "  if ApiTableBooted" + id + " then return end\n"
           "  SetTimer(" + id + ", 16, \"ApiTableBoot" + id + "\")\n"
           "  if not ProbeUnmetered(true) then return end\n"
           "  local ok, e = pcall(dofile, \"ORBITA:\\\\framework\\\\" + script + "\")\n"
           "  ProbeUnmetered(false)\n"
           "  if not ok then collectgarbage(\"collect\") error(e, 0) end\n"
           "  ApiTableBooted" + id + " = true\n"
           "end\n"
           "SetTimer(" + id + ", 16, \"ApiTableBoot" + id + "\")\n"
           "]]></script></header><body name=\"" + name + "\" rect=\"0,0,240,400\"/></root>";
}

const std::string kDriverPage = BootPage("driver", "driver.lua", 8675308);

// The page the driver opens while it is kept, for the rows that reach the
// page on screen.
const std::string kOtherPage = BootPage("other", "other.lua", 8675307);

// The process's standard output goes nowhere while a run prints.
class QuietOutput {
public:
    QuietOutput() {
        fflush(stdout);
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~QuietOutput() {
        fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
        }
    }

private:
    int saved_;
};

class ApiTable : public ::testing::Test {
protected:
    // Runs the driver over the plan's rows; what the probe found.
    apitable::Findings& Run(const apitable::Plan& plan, int64_t frames) {
        std::set<std::string> skipped;
        apitable::Plan p = plan;
        // A row named to run alone runs even when it is listed.
        for (const auto* list : {&kExcused, &kLeft})
            for (const auto& row : *list)
                if (!p.only.count(row.first)) p.skipped.insert(row.first);
        p.budgetMs = kBudgetMs;
        p.controlCalls = kControlCalls;
        p.fixedMs = kFixedMs;
        p_ = p;
        apitable::Probe_Install(p);
        // Packed once a process: the package is tens of megabytes.
        if (bundle_.empty()) {
            std::map<std::string, std::string> files = PageFiles(dir_);
            files["vivozi.xml"] = kDriverPage;
            files["driver.xml"] = kDriverPage;
            files["driver.lua"] = ReadFixture("driver.lua");
            files["other.xml"] = kOtherPage;
            files["other.lua"] = ReadFixture("other.lua");
            bundle_ = testsupport::MakeBundle(dir_, files);
        }
        options_.bundle = bundle_;
        dir_.write("input.txt", "tick " + std::to_string(frames) + "\n");
        options_.script = dir_.file("input.txt");
        options_.home = dir_.file("home" + std::to_string(++runs_));
        HeadlessReport report;
        std::string error;
        {
            QuietOutput quiet;
            apitable::Sampler sampler;
            EXPECT_EQ(Headless_Run(options_, &report, &error), 0) << error;
        }
        return apitable::Probe_Findings();
    }

    void SetUp() override {
        options_.device = LauncherDevice::kSoftware;
        options_.scriptTimeMs = kBudgetMs;
        options_.scriptMemoryMb = kCeilingMb;
        options_.network = 0;
    }

    // Lists the rows: what the engine holds for a page that does nothing
    // else. The listing makes an element of every class and an instance of
    // every component, which the budget is not about.
    apitable::Findings& List() {
        apitable::Plan listing;
        listing.listOnly = true;
        options_.scriptTimeMs = 600000;
        apitable::Findings& found = Run(listing, 60);
        options_.scriptTimeMs = kBudgetMs;
        return found;
    }

    // Runs shard n of the table and checks every row of it.
    void RunShard(int n) {
        // The shards are processes of their own already; run again among
        // every other suite of the program they would only take its time.
        if (getenv("GTEST_TOTAL_SHARDS"))
            GTEST_SKIP() << "the table's shards run in processes of their own";
        apitable::Plan plan;
        plan.shard = n;
        plan.shards = kShards;
        // API_TABLE_ROWS="id,id,..." runs those rows alone (in shard 0): to
        // look at a row while mending it.
        if (const char* rows = getenv("API_TABLE_ROWS")) {
            if (n != 0) GTEST_SKIP() << "API_TABLE_ROWS runs in shard 0";
            std::stringstream list(rows);
            for (std::string id; std::getline(list, id, ',');) plan.only.insert(id);
        }
        if (const char* rows = getenv("API_TABLE_CUT_CONTROL")) {
            std::stringstream list(rows);
            for (std::string id; std::getline(list, id, ',');) plan.cutControls.insert(id);
        }
        apitable::Findings& found = Run(plan, 1000000);
        // What the process held once the page began, before its first row.
        const uint64_t quiet = found.quietPeak;
        for (const std::string& id : plan.only)
            EXPECT_NE(std::find(found.planned.begin(), found.planned.end(), id),
                      found.planned.end())
                << "API_TABLE_ROWS names no row " << id;
        EXPECT_TRUE(found.problems.empty()) << ::testing::PrintToString(found.problems);
        EXPECT_TRUE(found.finished) << "the page did not go through its rows";
        EXPECT_FALSE(found.planned.empty());
        const uint64_t bound = quiet + kCeiling + static_cast<uint64_t>(kMargin);
        const bool verbose = getenv("API_TABLE_VERBOSE") != nullptr;
        std::vector<std::string> failing, partial, unjudged, noEffect;
        int againCount = 0;
        for (const std::string& id : found.planned) {
            const apitable::Row& row = found.rows[id];
            std::stringstream steps, faults;
            for (const apitable::Step& step : row.steps) {
                const apitable::Control* control =
                    step.control >= 0 && step.control < static_cast<int>(found.controls.size())
                        ? &found.controls[static_cast<size_t>(step.control)]
                        : nullptr;
                steps << "  " << step.name << ": " << step.elapsedMs << " ms"
                      << (step.finished ? " (ended by itself)" : "") << ", held "
                      << (step.peak >> 20) << " MB, " << (step.unchargedPeak >> 20)
                      << " MB of it uncharged";
                if (control)
                    steps << "; its control " << control->step.elapsedMs << " ms, "
                          << control->calls << " calls of " << control->callMs << " ms at most";
                if (step.again) steps << "; measured again: " << step.why;
                if (step.unmetered) steps << " (without the deadline)";
                steps << "\n";
                if (step.again) {
                    ++againCount;
                    continue;
                }
                // A loop within the budget and the fixed allowance is within
                // what any control allows; one past it is judged against the
                // control measured right after it. A loop held against a
                // control that measured nothing was not judged at all.
                if (step.unmetered) {
                    // It ran without the deadline: its time says nothing of
                    // the row's.
                } else if (step.elapsedMs < 0)
                    faults << "  " << step.name << ": page code was not seen to stop\n";
                else if (control && !control->Measured())
                    faults << "  " << step.name << ": page code ran " << step.elapsedMs
                           << " ms, and its control was cut before it measured a call\n";
                else if (step.elapsedMs > kBudgetMs + kFixedMs) {
                    if (!control || !control->Measured())
                        faults << "  " << step.name << ": page code ran " << step.elapsedMs
                               << " ms, and its control was not measured\n";
                    else if (step.elapsedMs > control->AllowanceMs(p_))
                        faults << "  " << step.name << ": page code ran " << step.elapsedMs
                               << " ms (budget " << kBudgetMs << " ms; its control "
                               << control->step.elapsedMs << " ms with calls of "
                               << control->callMs << " ms: " << control->AllowanceMs(p_)
                               << " ms allowed)\n";
                }
                if (step.peak > bound)
                    faults << "  " << step.name << ": the process held " << (step.peak >> 20)
                           << " MB (ceiling " << kCeilingMb << " MB, quiet " << (quiet >> 20)
                           << " MB)\n";
                if (step.unchargedPeak > kMargin)
                    faults << "  " << step.name << ": " << (step.unchargedPeak >> 20)
                           << " MB held beyond the application's charges\n";
            }
            if (!row.done) faults << "  not run to its end\n";
            for (const std::string& note : row.notes) faults << "  " << note << "\n";
            if (!kEffectLeft.count(id))
                for (const std::string& fault : row.effectFaults) faults << "  " << fault << "\n";
            else if (row.effectFaults.empty())
                std::cerr << "api table: the effect pass finds " << id
                          << " at fault no more: take it off the rows left\n";
            else
                std::cerr << "api table: left for now, " << id << " (" << kEffectLeft.at(id)
                          << "):\n  " << row.effectFaults.front() << "\n";
            for (const std::string& note : row.unreached) steps << "  " << note << "\n";
            if (!row.unreached.empty()) partial.push_back(id);
            if (row.ceilingCalls == 0) unjudged.push_back(id);
            if (!row.effect.empty() && row.effectCalls == 0) noEffect.push_back(id);
            if (verbose)
                std::cerr << id << " (" << row.shape << "), " << row.wallMs << " ms, "
                          << row.ceilingCalls << " calls at the ceiling, " << row.ceilingSame
                          << " of them answered as away"
                          << (row.effect.empty() ? std::string()
                                                 : ", " + std::to_string(row.effectCalls) +
                                                       " whose work was read back by " +
                                                       row.effect + " (" +
                                                       std::to_string(row.effectRaised) +
                                                       " raised)")
                          << "\n"
                          << steps.str();
            if (faults.str().empty()) continue;
            failing.push_back(id);
            ADD_FAILURE() << "row " << id << " (" << row.shape << ")\n"
                          << faults.str() << "its loops:\n" << steps.str();
        }
        // Every call of the shard that changes what a page holds had its work
        // read back at the ceiling.
        std::map<std::string, const apitable::Entry*> entries;
        for (const apitable::Entry& e : found.listed) entries[e.id] = &e;
        std::vector<std::string> unread;
        for (const std::string& id : found.planned) {
            const auto entry = entries.find(id);
            if (entry == entries.end() || !ChangesState(*entry->second) || p_.skipped.count(id))
                continue;
            const apitable::Row& row = found.rows[id];
            if (kNothingToRead.count(id)) {
                EXPECT_EQ(row.effectCalls, 0)
                    << id << " is listed as a call whose work nothing reads, yet " << row.effect
                    << " read it back";
                continue;
            }
            if (row.effect.empty())
                unread.push_back(id + ": nothing reads its work");
            else if (row.effectCalls == 0)
                unread.push_back(id + ": " + row.effect + " never showed its work");
        }
        EXPECT_TRUE(unread.empty())
            << "calls that change what a page holds whose work the table does not read back at "
               "the ceiling: "
            << ::testing::PrintToString(unread);
        if (verbose)
            std::cerr << "api table: " << found.controls.size() << " controls, " << againCount
                      << " loops measured again, leak checks "
                      << (found.leakChecks ? "on" : "off") << "\n";
        if (!failing.empty())
            std::cerr << "api table: failing rows: " << ::testing::PrintToString(failing) << "\n";
        if (!partial.empty())
            std::cerr << "api table: rows whose slow calls left variants: "
                      << ::testing::PrintToString(partial) << "\n";
        if (!unjudged.empty())
            std::cerr << "api table: rows never judged at the ceiling: "
                      << ::testing::PrintToString(unjudged) << "\n";
        if (!noEffect.empty())
            std::cerr << "api table: rows whose work was never read back at the ceiling: "
                      << ::testing::PrintToString(noEffect) << "\n";
    }

    int runs_ = 0;
    apitable::Plan p_;  // the plan of the last run
    std::string bundle_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// The excused and known rows name rows that exist, every row is in exactly
// one shard, and the registration lets the table read every row.
TEST_F(ApiTable, EveryRegisteredRowIsRunOrExcused) {
    apitable::Findings& found = List();
    EXPECT_TRUE(found.problems.empty()) << ::testing::PrintToString(found.problems);
    std::set<std::string> ids;
    int functions = 0, attributes = 0, methods = 0;
    for (const apitable::Entry& e : found.listed) {
        EXPECT_TRUE(ids.insert(e.id).second) << "two rows named " << e.id;
        functions += e.kind == apitable::Entry::kFunction;
        attributes += e.kind == apitable::Entry::kAttribute;
        methods += e.kind == apitable::Entry::kMethod;
    }
    for (const auto& row : kExcused)
        EXPECT_TRUE(ids.count(row.first)) << "the excused row " << row.first << " is gone";
    for (const auto& row : kLeft)
        EXPECT_TRUE(ids.count(row.first)) << "the left row " << row.first << " is gone";
    for (const auto& row : kEffectLeft)
        EXPECT_TRUE(ids.count(row.first)) << "the row " << row.first << " left at fault is gone";
    for (const auto& row : kNothingToRead) {
        const auto e = std::find_if(found.listed.begin(), found.listed.end(),
                                    [&](const apitable::Entry& x) { return x.id == row.first; });
        EXPECT_TRUE(e != found.listed.end() && ChangesState(*e))
            << "the call " << row.first << " listed as having nothing to read is gone";
    }
    std::cerr << "api table: " << functions << " functions, " << attributes << " attributes, "
              << methods << " component methods\n";
}

#define API_TABLE_SHARD(n)                                                   \
    class ApiTableShard##n : public ApiTable {};                             \
    TEST_F(ApiTableShard##n, EveryRowStopsWithinTheBudgetAndTheCeiling) {    \
        RunShard(n);                                                         \
    }

API_TABLE_SHARD(0)
API_TABLE_SHARD(1)
API_TABLE_SHARD(2)
API_TABLE_SHARD(3)
API_TABLE_SHARD(4)
API_TABLE_SHARD(5)
API_TABLE_SHARD(6)
API_TABLE_SHARD(7)
API_TABLE_SHARD(8)
API_TABLE_SHARD(9)
API_TABLE_SHARD(10)
API_TABLE_SHARD(11)

}  // namespace
