#pragma once
// What the engine's side of the SVG workers keeps (svg_worker_client.h):
// the jobs and the lists they wait in, the worker processes and the request
// each serves, the reading of the pictures documents name, and what
// failures are remembered. Shared by the client's own files only.
#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "graphics/codec/svg_worker_client.h"

struct SvgPictureReading;

namespace svgworker {

// Where a job is.
enum class Place {
    kNowhere,
    kQueue,     // waits to be served
    kRetry,     // failed for time: waits for a quiet frame
    kRoom,      // failed for room: waits for its application's room
    kReading,   // the pictures its document names are read for it
    kServed,    // a worker has it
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
    uint64_t sequence = 0;  // the order it was asked in
    SvgWireRequest request;
    const char* document = nullptr;  // the owner's, while it owns the job
    // The pictures it is asked with (request.picturesBytes of them): the
    // owner's, or ownPictures.
    const char* pictures = nullptr;
    // What the client read for it, charged to app (picturesCharge bytes):
    // the list of the pictures its document names while they are read, the
    // reading, and the pictures read until the owner takes them.
    uint8_t* list = nullptr;
    uint64_t listBytes = 0;
    SvgPictureReading* reading = nullptr;
    char* ownPictures = nullptr;
    uint64_t ownPicturesBytes = 0;
    uint64_t picturesCharge = 0;
    uint64_t key = 0;
    char* name = nullptr;      // owned: what the notes call the picture
    int32_t app = -1;          // whose pixels and room
    Bitmap* bitmap = nullptr;  // a drawing's pixels, owned until taken
    SvgWorkerResult result = SvgWorkerResult::kPending;
    int64_t width = 0, height = 0;  // a measure's answer
    bool orphan = false;  // its owner let go while a worker had it
    bool urgent = false;  // its caller waits for it
    // Asked again alone: it failed for room in a share of its application's
    // room, beside others of the application.
    bool alone = false;
    int timeTries = 0, roomTries = 0;
    uint64_t quietMark = 0;   // the quiet frames counted when it failed for time
    // What it waits for, measured when it failed for room: the bytes its
    // application must have room for in its ledger (its pixels, the
    // pictures or the list its document names), and the room its worker
    // must be given (0: none known yet; see SvgWorkerRoom).
    uint64_t roomWanted = 0;
    uint64_t roomNeed = 0;
    int slot = -1;            // the worker serving it
};

namespace svgworker {

// A document whose request ended a worker, by its caller's key, and the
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

// The request a worker serves.
struct Exchange {
    SvgJob* job = nullptr;
    enum Stage {
        kHeaderOut,
        kDocumentOut,
        kPicturesOut,
        kHeaderIn,
        kPixelsIn,
        kListIn,
        kListSkipped,  // the list had no room: read and let go
    } stage = kHeaderOut;
    uint64_t done = 0;  // bytes of the current stage
    uint8_t out[kSvgWireRequestBytes] = {};
    uint8_t in[kSvgWireAnswerBytes] = {};
    SvgWireAnswer answer;
    int64_t deadline = 0;
    int64_t began = 0;       // the machine's clock when it was written
    // Address space the worker was given for it beyond what it held, taken
    // from the room its application's workers share (account: the ledger
    // account that room is of; -1 for a request of no ceiling).
    uint64_t granted = 0;
    int32_t account = -1;
    bool roomBound = false;  // by its application's room, not mostBytes
    bool shared = false;     // a share of that room, beside others of its application
};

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
    Exchange x;
};

// The most workers there may be at once (SvgWorkerLimits::workers within it).
constexpr int kMostWorkers = kSvgWorkerMostWorkers;

struct State {
    std::mutex lock;
    Ended ended[kEndedKept];
    int endedNext = 0;
    // NameKey of the last pictures told as failed (its complement for those
    // told that they wait for room): a picture is told once that it failed,
    // whichever way it failed first.
    uint64_t told[kEndedKept] = {};
    int toldNext = 0;
    uint64_t limitsChanges = 0;
    SvgWorkerLimits limits;
    std::string program;
    Worker workers[kMostWorkers];
    // The workers there came to be for slow drawings: one of them that
    // ends is started again for what waits.
    int pool = 1;
    pid_t dying[kDyingKept] = {};
    JobList queue, retry, room, reading;
    uint64_t sequence = 0;  // of the jobs asked so far
    uint64_t quiet = 0;     // turns of the frame loop in which no worker had anything to do
    int answeredNow = 0;    // jobs answered in the running turn
    // A bytes-read-and-dropped buffer for a list that had no room.
    uint8_t skipped[16384];
    SvgWorkerCounts counts;
};

// Never destroyed: a picture may be asked for while the process ends.
State& S();

// The machine's clock, not the engine's: the deadlines are about another
// process on this machine, whatever time pages are shown.
int64_t NowMs();

// How many workers there may be: the limit, else the machine's cores.
int WorkersWanted(const State& s);
// Requests being served now.
int Serving(const State& s);

// ---- the lists (svg_worker_client.cpp) ----
void Unlink(State& s, SvgJob* job);
void Append(State& s, Place place, SvgJob* job);
void Prepend(State& s, Place place, SvgJob* job);
// Puts the job in the list by the order it was asked in, after those asked
// before it (a turn that handles answers as they come puts their jobs back
// in the order of asking, whatever order the workers answered in).
void InsertInOrder(State& s, Place place, SvgJob* job);
void FreeJob(SvgJob* job);

// ---- answers (svg_worker_serve.cpp) ----
enum class Cause { kCannot, kTime, kRoom };
void Finish(State& s, SvgJob* job, SvgWorkerResult result);
// The job failed. A failure for time or room is asked again (time: after a
// quiet frame; room: once its application has roomWanted bytes of room in
// its ledger and its workers roomNeed), a bounded number of times; a job
// whose caller waits for it, or whose owner let go, is not. A failure for
// room counts as one of those times only when what the job waited for was
// there when it was tried (roomThere), or it is its first: one the page's
// memory took back meanwhile waits again. text is told once: a failure for
// room when it first waits, any other when it is final (empty: told
// already).
void Fail(State& s, SvgJob* job, Cause cause, const std::string& text,
          SvgWorkerResult final = SvgWorkerResult::kFailed, uint64_t roomWanted = 0,
          bool roomThere = true);

// ---- stepping the workers (svg_worker_serve.cpp) ----
// Steps every worker and starts what waits, until nothing moves, waiting up
// to end (the machine's clock); reads pictures for jobs meanwhile while
// there is time. frame: the wait is the frame's (counted). Answers whether
// anything is left to wait for.
enum class Step {
    kMoved,     // something changed: step again
    kTransfer,  // a document or an answer is on its way: worth a wait
    kWorking,   // a worker draws, starts or ends: a frame waits for it only within its slice
    kIdle,      // nothing to do
};
Step Run(State& s, int64_t end, bool frame, bool readPictures = true);

// Ends the worker and what it served (the job goes back to the queue).
void StopWorker(State& s, Worker& w);

// ---- the room the workers of an application share (svg_worker_room.cpp) ----
// The requests of the application being served: how many, and whether one
// of them has all its room.
struct AppServed {
    int count = 0;
    bool whole = false;
};
AppServed ServedFor(const State& s, int32_t app);
// What a request is given in its worker beyond what the worker holds.
struct Grant {
    enum Verdict {
        kServe,
        kWait,      // the room it needs is granted to others of its application: after them
        kRoomGone,  // the room it waited for is no longer there: it waits for it again
    } verdict = kServe;
    uint64_t bytes = 0;
    bool roomBound = false;
    bool shared = false;
};
// What the job is given if it is served now. Requests of one application
// side by side share its room: one beside others of it, or one that others
// wait behind once there are workers for them (slow drawings made the pool
// grow), has a share of it, at least its document twice over (as read and
// as prepared) and a share of the headroom, and waits while less than that
// is left. One alone, or one the only worker serves, has all that is left
// (and the others of its application wait for it). One that failed for
// room is given the room it needs, or waits. Together they are never given
// more than the room and one headroom. A request of no ceiling has
// mostBytes (its share beside others), its document twice over and a
// headroom of its own.
Grant GrantFor(const State& s, const SvgJob* job);
// Jobs failed for room whose application has the room now are asked again
// (as many of one application as that room covers together).
void WakeForRoom(State& s);
// The job goes back to wait for room (from Fail, or without having been
// tried: what it waits for was not there when its turn came, and nothing
// is told or counted). Its pixels and the pictures read for it go
// meanwhile; it waits for their room too.
void WaitForRoomAgain(State& s, SvgJob* job);

// ---- the pictures documents name (svg_worker_pictures.cpp) ----
// Whether the list of bytes a worker answers with can be kept: charged to
// the job's application (false: it is read and let go).
bool KeepList(State& s, SvgJob* job, uint64_t bytes);
// The list came whole (the job's request is over): the pictures are read
// from now on; or it was let go (listBytes of it): the job waits for room.
void ListArrived(State& s, SvgJob* job, uint64_t listBytes);
// Reads the next picture of the first job whose pictures are read: false
// when there was none to read.
bool ReadStep(State& s);
// What a job holds of its pictures goes, its charge given back.
void DropPictures(SvgJob* job);

// ---- what failures are remembered, and the host's notes (svg_worker_memory.cpp) ----
void Note(const char* name, const char* text);
uint64_t NameKey(const char* name);
void RememberEnded(State& s, uint64_t key, uint64_t pixels, const char* name);
// Tells the host that the picture fails without a request: its document
// ended a worker before at that size or a smaller one (unless this
// picture's own ending told it). Whether it did.
bool NoteIfEnded(const State& s, uint64_t key, uint64_t pixels, const char* name);
// A picture is told once that it failed, and apart from that once that it
// waits for room (roomNote): a failure after it waited is told too.
void RememberTold(State& s, const char* name, bool roomNote = false);
bool Told(const State& s, const char* name, bool roomNote = false);
// Tells the note unless the picture was told one of its kind before, and
// remembers it.
void TellOnce(State& s, const char* name, const std::string& text, bool roomNote = false);
void ForgetFailures(State& s);

// ---- the worker processes (svg_worker_process.cpp) ----
// Starts a worker in w; false, told to the host, when it could not be started.
bool Process_Spawn(State& s, Worker& w, const char* name);
enum class Greeting {
    kReady,
    kWaiting,
    kBroken,    // its socket closed: it ended, or is ending
    kNonsense,  // it wrote what is not a greeting
    kLate,      // not ready by its start's deadline
    kFailed,    // its limits could not be read
};
// Reads what the starting worker wrote, without waiting.
Greeting Process_Greet(State& s, Worker& w);
// Ends the worker now (its reaping may come later) and forgets it.
void Process_End(State& s, Worker& w);
// The worker's end, when it came: true with its wait status.
bool Process_Exited(Worker& w, int* status);
// Reaps ended workers without waiting; idle workers too, when they ended.
void Process_Reap(State& s);
// Why a worker ended, from its wait status, for the host's note.
std::string Process_Ending(int status, bool endedHere, const char* why);
// The first line the worker wrote on its standard error before it greeted
// (read once, and kept).
std::string Process_FirstLine(Worker& w);
// Sets the worker's limits for one request: CPU time, and address space of
// granted bytes beyond what it holds between pictures.
bool Process_SetLimits(State& s, Worker& w, uint64_t granted);

}  // namespace svgworker
