#pragma once
// The hostile table over the whole script API: every script function a
// page's script state holds (the binding modules' globals, the standard
// libraries and the methods of files), every attribute a script can set on
// an element of any class (the attribute rows of the class table), and every
// method of every component a page can make (the method tables the
// component registry keeps). The rows are read from the live registration
// while a page runs, so a function, attribute or method added later is a
// row without anyone listing it.
//
// A page of the headless runner (tests/fixtures/api_table/driver.lua) calls
// each row in loops with hostile page data; a small script module of the
// test's own ("Probe..." globals) hands it the rows, makes its data and
// notes, on the machine's clock, how long each loop's page code ran and what
// the process held meanwhile. A loop that ran long enough for its time to be
// in question is judged against a control measured right after it (a loop
// of calls of a known cost cut by the same budget), so that the load of the
// moment is in both. It also holds the page's application a few kilobytes
// from its ceiling while the page calls a row once more, and judges that
// answer against the row's answers away from the ceiling, and what the call
// did (read back once room returns) against what it does away from it, or,
// for a call that raised or answered its failure, against what the reading
// showed before it. What a call did is read in frames without the deadline
// (a busy machine slows those calls, never cuts them).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct HookEntry;
struct lua_State;

namespace apitable {

// One row of the table.
struct Entry {
    enum Kind { kFunction, kAttribute, kMethod };
    Kind kind = kFunction;
    // "Name" for a global function, "library.name" for a function of a
    // library table, "file:name" for a method of open files,
    // "tag[attribute]" for an attribute, "Class:Method" for a component
    // method.
    std::string id;
    // kFunction: the global table holding it ("" for the globals, "file"
    // for the files' methods) and its name.
    std::string table;
    std::string name;
    // kAttribute: the tag of the first class (in class-table order) whose
    // element takes the row, the attribute and its value kind.
    std::string tag;
    std::string attribute;
    int64_t valueKind = 0;
    // kMethod: the component class and method, and one letter per input
    // parameter: 'n' a number, 'h' a handle, 's' a text.
    std::string componentClass;
    std::string method;
    std::string inputs;
};

// What one loop of a row did: the step's name, how long its page code ran
// from the loop's first call (the data was made before) until page code
// stopped, whether the loop ended by itself, and the memory the process
// held at its most during the step and the frames after it: above what it
// held before the run, and above what the page's application had charged
// (both as their growth since the loop began).
struct Step {
    std::string name;
    int64_t elapsedMs = -1;
    bool finished = false;
    uint64_t peak = 0;
    int64_t unchargedPeak = 0;
    // The control measured right after the loop (Findings::controls), -1
    // for none: a loop within the budget and Plan::fixedMs needs none, as
    // no control could allow it less.
    int control = -1;
    // The loop was measured again in a step of its own (its control was cut
    // before it measured a call, or the loop ran past what its control
    // allowed), and why: the last measurement is the one judged.
    bool again = false;
    std::string why;
    // The loop ran without the deadline (the effect pass): its time is not
    // judged, only what its calls did and held.
    bool unmetered = false;
};

struct Row {
    std::string id;
    std::string shape;  // the argument shape the page read from the binding
    std::vector<Step> steps;
    // Variants called with the application at its ceiling, and how many of
    // those answered as they did away from it (the rest failed or raised
    // the memory error).
    int64_t ceilingCalls = 0;
    int64_t ceilingSame = 0;
    // Calls at the ceiling whose effect was read back (a reading that the
    // same call changes away from the ceiling), and how many of them raised.
    int64_t effectCalls = 0;
    int64_t effectRaised = 0;
    // What the effect pass found: calls at the ceiling that answered as
    // usual without doing their work, and calls that raised or answered
    // their failure yet did not leave the reading as it was before them.
    std::vector<std::string> effectFaults;
    // How the effect was read: "" when the row has no reading.
    std::string effect;
    std::vector<std::string> notes;
    // Loops cut before their last variants once they had run their turns:
    // calls of a second or more each (the table does not wait for them).
    std::vector<std::string> unreached;
    bool done = false;
    int64_t wallMs = 0;  // from its page's start to its end, on the machine's clock
};

// What a run asks and what it found.
struct Plan {
    std::set<std::string> skipped;  // excused and known rows: listed, not run
    int shard = 0;
    int shards = 1;
    bool listOnly = false;  // the page lists the rows and ends
    std::set<std::string> only;  // when not empty: these rows alone (listed ones too), in one shard
    int64_t budgetMs = 1000;  // the run's budget, which the page's loops are cut at
    // A loop's page code stops within what the control measured right after
    // it took, controlCalls more of the control's calls and fixedMs.
    int64_t controlCalls = 3;
    int64_t fixedMs = 1000;
    // A loop is measured again at most this many times when its control was
    // cut before it measured a call, and once when it ran past what its
    // control allowed.
    int mostMeasures = 8;
    // For the test of the table itself: the first loop of each of these rows
    // is held against a control (whatever its time), and that control is
    // cut by the deadline before its first call, as a busy machine may cut
    // it.
    std::set<std::string> cutControls;
};

// A control: a loop of calls that each copy a 16 MB text into a new block
// and go once over the copy, the way the engine's own unmetered work does
// with a page's largest data, cut by the same budget as the rows. Its step
// is measured as theirs are; callMs is its longest call. On a busy machine
// both grow as the rows' times do. A control that measured no call (cut
// before its first) measured nothing.
struct Control {
    Step step;
    int64_t callMs = 0;
    int64_t calls = 0;
    std::string row;  // the row and loop it was measured for
    std::string loop;
    bool Measured() const { return step.elapsedMs >= 0 && calls > 0; }
    int64_t AllowanceMs(const Plan& plan) const {
        return step.elapsedMs + plan.controlCalls * callMs + plan.fixedMs;
    }
};

struct Findings {
    std::vector<Entry> listed;       // every live row (skipped ones too)
    std::vector<std::string> problems;  // registration the table cannot read
    std::vector<std::string> planned;   // the rows of this shard, in order
    std::map<std::string, Row> rows;
    std::vector<Control> controls;
    bool finished = false;           // the page went through all its rows
    uint64_t runPeak = 0;            // the process's peak above the start
    uint64_t quietPeak = 0;          // the same once the page began, before its rows
    // Whether the leak checker looked after the rows' ceiling passes (only
    // under the address sanitizer with leak detection on).
    bool leakChecks = false;
};

// Installs the probe module (once per process; the script library's
// modules may come and go around it) and sets what the next run does.
void Probe_Install(const Plan& plan);
// What the run found so far; reset by Probe_Install.
Findings& Probe_Findings();
// While it lives: samples the process's memory and notes when page code
// stops, on a thread of its own, and makes the page data the page asks for
// between frames.
class Sampler {
public:
    Sampler();
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

private:
    std::thread thread_;
    HookEntry* frameHook_;
};

// The rows registered now, read from the state (its globals, library
// tables and the files' methods), the class table and the component
// registry; problems gets what the registration does not let the table
// read (a component answering methods its table does not name).
std::vector<Entry> Probe_ListLive(lua_State* L, std::vector<std::string>* problems);

// ProbeRead(what [, handle [, more]]) for the page: what a setter left in the
// engine where no script function reads it back, as a text
// (api_table_reads.cpp).
int Probe_Read(lua_State* L);

}  // namespace apitable
