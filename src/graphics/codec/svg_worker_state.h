#pragma once
// What the engine's side of the SVG worker keeps (svg_worker_client.h): the
// jobs and the lists they wait in, the worker process and the request it
// serves, and what failures are remembered. Shared by the client's own
// files only.
#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "graphics/codec/svg_worker_client.h"

namespace svgworker {

// Where a job is.
enum class Place {
    kNowhere,
    kQueue,     // waits to be served
    kRetry,     // failed for time: waits for a quiet frame
    kRoom,      // failed for room: waits for its application's room
    kServed,    // the worker has it
    kAnswered,  // done; its owner reads the answer
};

struct JobList {
    SvgJob* first = nullptr;
    SvgJob* last = nullptr;
    int64_t count = 0;
};

}  // namespace svgworker

struct SvgJob {
    SvgJob* prev = nullptr;
    SvgJob* next = nullptr;
    svgworker::Place place = svgworker::Place::kNowhere;
    SvgWireRequest request;
    const char* document = nullptr;  // the owner's, while it owns the job
    const char* pictures = nullptr;  // the owner's too (request.picturesBytes of them)
    uint8_t* list = nullptr;         // owned: the pictures the document names (kPictures)
    uint64_t listBytes = 0;
    uint64_t key = 0;
    char* name = nullptr;      // owned: what the notes call the picture
    int32_t app = -1;          // whose pixels and room
    Bitmap* bitmap = nullptr;  // a drawing's pixels, owned until taken
    SvgWorkerResult result = SvgWorkerResult::kPending;
    int64_t width = 0, height = 0;  // a measure's answer
    bool orphan = false;  // its owner let go while the worker had it
    bool urgent = false;  // its caller waits for it
    int timeTries = 0, roomTries = 0;
    uint64_t quietMark = 0;   // the quiet frames counted when it failed for time
    uint64_t roomWanted = 0;  // bytes its application must have room for
};

namespace svgworker {

// A document whose request ended the worker, by its caller's key, and the
// fewest pixels of a drawing that did (0: its measure).
constexpr int kEndedNames = 4;
struct Ended {
    uint64_t key = 0;
    uint64_t pixels = 0;
    bool used = false;
    uint64_t named[kEndedNames] = {};  // NameKey of the last pictures that ended it
    int namedNext = 0;
};
constexpr int kEndedKept = 256;

// Workers ended and not yet reaped.
constexpr int kDyingKept = 16;

struct Worker {
    pid_t pid = 0;
    int socket = -1;
    int errors = -1;  // its standard error, until it greets
    std::string said;  // the first line read from it
    int statm = -1;   // its /proc/<pid>/statm
    bool ready = false;
    int64_t startBy = 0;  // the machine's clock
    uint8_t greeting[kSvgWireAnswerBytes] = {};
    size_t greeted = 0;
    // It broke its socket: its own end is waited for until graceUntil, so
    // that the note tells why it ended.
    bool ending = false;
    int64_t graceUntil = 0;
    rlim_t cpuHard = RLIM_INFINITY, spaceHard = RLIM_INFINITY;
    rlim_t cpuSet = 0, spaceSet = 0;
};

// The request the worker serves.
struct Exchange {
    SvgJob* job = nullptr;
    enum Stage {
        kHeaderOut,
        kDocumentOut,
        kPicturesOut,
        kHeaderIn,
        kPixelsIn,
        kListIn,
    } stage = kHeaderOut;
    uint64_t done = 0;  // bytes of the current stage
    uint8_t out[kSvgWireRequestBytes] = {};
    uint8_t in[kSvgWireAnswerBytes] = {};
    SvgWireAnswer answer;
    int64_t deadline = 0;
    uint64_t allowance = 0;  // memory the worker was given for it
    bool roomBound = false;  // by its application's room, not mostBytes
};

struct State {
    std::mutex lock;
    Ended ended[kEndedKept];
    int endedNext = 0;
    // NameKey of the last pictures told as failed: a picture is told once,
    // whichever way it failed first.
    uint64_t told[kEndedKept] = {};
    int toldNext = 0;
    uint64_t limitsChanges = 0;
    SvgWorkerLimits limits;
    std::string program;
    Worker worker;
    Exchange x;
    pid_t dying[kDyingKept] = {};
    JobList queue, retry, room;
    uint64_t quiet = 0;     // turns of the frame loop in which the worker had nothing to do
    int answeredNow = 0;    // jobs answered in the running turn
    SvgWorkerCounts counts;
};

// Never destroyed: a picture may be asked for while the process ends.
State& S();

// The machine's clock, not the engine's: the deadlines are about another
// process on this machine, whatever time pages are shown.
int64_t NowMs();

// ---- what failures are remembered, and the host's notes (svg_worker_memory.cpp) ----
void Note(const char* name, const char* text);
uint64_t NameKey(const char* name);
void RememberEnded(State& s, uint64_t key, uint64_t pixels, const char* name);
// Tells the host that the picture fails without a request: its document
// ended a worker before at that size or a smaller one (unless this
// picture's own ending told it). Whether it did.
bool NoteIfEnded(const State& s, uint64_t key, uint64_t pixels, const char* name);
void RememberTold(State& s, const char* name);
bool Told(const State& s, const char* name);
// Tells the note unless the picture was told before, and remembers it.
void TellOnce(State& s, const char* name, const std::string& text);
void ForgetFailures(State& s);

// ---- the worker process (svg_worker_process.cpp) ----
// Starts a worker; false, told to the host, when it could not be started.
bool Process_Spawn(State& s, const char* name);
enum class Greeting {
    kReady,
    kWaiting,
    kBroken,    // its socket closed: it ended, or is ending
    kNonsense,  // it wrote what is not a greeting
    kLate,      // not ready by its start's deadline
    kFailed,    // its limits could not be read
};
// Reads what the starting worker wrote, without waiting.
Greeting Process_Greet(State& s);
// Ends the worker now (its reaping may come later) and forgets it.
void Process_End(State& s);
// The worker's end, when it came: true with its wait status.
bool Process_Exited(State& s, int* status);
// Reaps ended workers without waiting; the idle worker too, when it ended.
void Process_Reap(State& s);
// Why a worker ended, from its wait status, for the host's note.
std::string Process_Ending(int status, bool endedHere, const char* why);
// The first line the worker wrote on its standard error before it greeted
// (read once, and kept).
std::string Process_FirstLine(State& s);
// Sets the worker's limits for one request of the application; with the
// memory it was given and whether the application's room bounded it.
bool Process_SetLimits(State& s, uint64_t documentBytes, int32_t app, uint64_t* allowance,
                       bool* roomBound);

}  // namespace svgworker
