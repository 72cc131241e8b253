#pragma once
// The engine's side of the SVG workers (svg_worker_main.cpp): the processes
// in which SVG documents are prepared for the third-party renderer
// (svg_prepare.h), measured and drawn by it, under the system's limits, so
// that nothing done on a page's document can stop the engine.
//
// The frame never waits for a worker. A request is a job its caller owns
// (SvgWorker_Ask): it waits in one queue, first come first served, for a
// worker, and the frame loop moves the queue on (SvgWorker_Pump, at the
// frame's start and after its paint): it starts workers when there are
// none free (up to SvgWorkerLimits::workers, side by side), writes
// requests, reads answers, each only as far as the sockets let it at once,
// and waits for the workers at most kSvgWorkerSliceMs in a frame. The
// answer is the job's state, which its owner reads when it next asks
// (SvgWorker_Answer); a frame in which answers arrived answers how many, so
// that the engine draws again. A caller that needs an answer at once (a
// script call that saves a picture) waits for it (SvgWorker_Wait) for as
// long as its stop function lets it, its job served first. A job whose
// owner lets go is dropped with it (SvgWorker_Forget): one waiting is taken
// out of the queue; one being drawn is read to its end and freed, or its
// worker ended when the document was not yet written whole.
//
// A document that names pictures by reference is answered first with the
// list of what it names (svg_wire.h). The list is the page's: it is charged
// to the job's application as it arrives (without the room, it is read and
// let go, and the job waits for room). The pictures are then read here, in
// the document's folder, a picture at a time within the frame loop's turns
// (at most kSvgWorkerSliceMs of a frame's start, and one picture past it),
// each charged to the application as it is read (SvgCodec_ReadPictures's
// bounds); the job is asked again with them, and they go once it is
// answered: each request of a document reads them anew, so that what a
// page holds for them is bounded by the requests under way, not by the
// documents it shows. They are read as
// their job can go: no more jobs wait with pictures read for them than
// there are workers free to take them (at least one). Pictures that do not
// fit in what the application may still hold are let go, and the job waits
// until the application has room for all of them; nothing is read for it
// meanwhile. A job that waits for room holds none of the pictures read for
// it: it is asked again without them, and wakes once they fit beside the
// room its worker needs.
//
// Before each request the engine sets the worker's limits from outside:
// CPU time (the worker also arms a timer of its own for the request) and
// address space, what the worker holds between pictures and what it is
// granted. The workers of one application share one room: what its ceiling
// still leaves (at most SvgWorkerLimits::mostBytes) and kSvgWorkerHeadroom
// once; whatever the number of workers, what they are granted together
// stays within it (the document twice over, as read and as prepared, taken
// from it too). A request served beside others of its application has a
// share of it (1/workers, at least its document twice and a share of the
// headroom, or it waits for the others); one that failed for room in its
// share is asked again alone, with all that is left. A request of no
// ceiling has mostBytes, its document twice and a headroom of its own. A
// request not answered by its deadline on the machine's clock ends its
// worker (checked as the frame loop goes). A worker that crashes,
// panics, overflows its stack, runs out of its time or memory, or answers
// what is not an answer is ended.
//
// Why a request failed decides what follows, and the host hears once, by
// its standard error, which picture failed and why (host_notes.h); a
// picture told that it waits for room is told so once, and its failure
// too when one follows:
// - the document cannot be drawn (its preparation refused it, the renderer
//   does not take it, or it ended the worker some other way): the job fails,
//   and a document that ended a worker is not given to another at that size
//   or larger (by the key its caller gives it), whoever asks;
// - it failed for time (the worker's CPU time ran out, the deadline
//   passed): a busy machine meets the limits sooner, so the job is asked
//   again once, after a frame in which the workers had nothing else to do
//   (kSvgWorkerTimeTries in all); a job someone waits for is not;
// - it failed for room (the renderer or the preparation had no memory for
//   it, or the worker ended for want of memory, while what the application
//   holds, not mostBytes, bounded the worker, and its ceiling could leave
//   more): the job waits until its application has more room than it had,
//   then is asked again (kSvgWorkerRoomTries in all), its pixels given back
//   meanwhile; it is never told as a document that cannot be drawn. A want
//   of memory no room the application may have would meet is the
//   document's: it cannot be drawn so. What a job waits for (its pixels,
//   the pictures or the list its document names, its worker's room) is
//   measured when it failed; jobs of one application are woken only as
//   many as the room covers together, and one whose room went again before
//   its turn came waits again untried. A failure for room is one of its
//   tries only when that room was there as it was tried: a job is drawn
//   once the room is back, however the page's memory moved meanwhile.
//   Pictures that fit under the ceiling and do not fit in what the
//   application has left are none of its tries: their bytes are known,
//   and they are waited for as its pixels are.
// The pixels of a drawing are made, and charged to the application that
// asks, before the drawing is asked for.
//
// A headless run on its own clock waits for every job asked so far between
// two frames (SvgWorker_WaitAll): the workers serve them side by side, so a
// frame waits about as long as its slowest drawing, and every answer is in
// before the next frame whatever order the workers answered in, so such a
// run repeats exactly; the pictures documents name are read there once no
// worker serves anything, in the order their jobs were asked.
//
// Where the program is: the path SvgWorker_SetProgram names; else
// kSvgWorkerProgram beside the running program (an installed engine carries
// it there); else the one the build made (tests, the launcher and the run
// script run from the build tree).
#include <cstdint>

#include "graphics/codec/svg_wire.h"

struct Bitmap;

// The worker program's file name.
constexpr char kSvgWorkerProgram[] = "svg_worker";
// Address space the workers of one application may take together beyond
// what they hold between pictures and the room their application has left:
// the stacks of the renderer's threads and the allocator's rounding.
constexpr uint64_t kSvgWorkerHeadroom = uint64_t{16} << 20;
// The most a frame waits for the worker (a document or a drawing on its
// way, an answer about to come): a small slice of a frame's budget.
constexpr uint32_t kSvgWorkerSliceMs = 4;
// How often a job is asked in all when it fails for time, and for room.
constexpr int kSvgWorkerTimeTries = 2;
constexpr int kSvgWorkerRoomTries = 3;
// The least more room than it had that a job failed for room waits for.
constexpr uint64_t kSvgWorkerRoomStep = uint64_t{4} << 20;

struct SvgWorkerLimits {
    // CPU time one request may take in the worker: about a frame's budget.
    uint32_t cpuMs = 1000;
    // Time on the machine's clock a request may take (written, drawn and
    // read), past which the worker is ended: a worker that waits instead of
    // computing, or a machine so busy that the CPU time comes too slowly.
    uint32_t deadlineMs = 6000;
    // Time a new worker may take to be ready.
    uint32_t startMs = 30000;
    // Most memory a drawing may take in the worker when the acting
    // application's ceiling leaves more.
    uint64_t mostBytes = uint64_t{1} << 30;
    // Most workers serving side by side: 0 for the machine's cores (at
    // most kSvgWorkerMostWorkers).
    int workers = 0;
};
constexpr int kSvgWorkerMostWorkers = 16;

// Replaces the limits (a host's, or a test's); takes effect with the next
// request, and gives every document that failed its chance again.
void SvgWorker_SetLimits(const SvgWorkerLimits& limits);
SvgWorkerLimits SvgWorker_GetLimits();
// Counts the changes of the limits: a failure kept from before the last
// change is asked again.
uint64_t SvgWorker_LimitsChanges();
// Names the worker program (null or "": found as above). Takes effect when a
// worker is next started.
void SvgWorker_SetProgram(const char* path);

enum class SvgWorkerResult {
    kOk,
    kPending,       // not answered yet (waiting, being drawn, or to be asked again)
    kNotADocument,  // the renderer does not take the document, or it has no size
    kFailed,        // no answer: the worker ended, was ended, could not start, or gave up
    kNoRoom,        // the worker had no memory for it: asked again when there is room
    kRefused,       // its preparation refused the document (told to the host, with why)
};

// The key by which the worker's failures remember a document: of the bytes
// the document was made from (the file as read, so that a picture asked for
// again is known before it is prepared).
uint64_t SvgWorker_Key(const char* bytes, int64_t length);
// Whether the document of that key ended a worker at any size (its measure
// included); told to the host as the picture's failure.
bool SvgWorker_EndedBefore(uint64_t key, const char* name);

// The pictures a document names, read for the worker (svg_wire.h's
// entries): bytes may be null when length is 0 (none of them is there).
struct SvgWorkerPictures {
    const char* bytes;
    int64_t length;
};

// A request aside. document (length bytes, the document as its file holds
// it) and the pictures (null: not read yet) must stay as they are while the
// caller owns the job; name (may be null) is what the host's notes call the
// picture. width and height 0 ask for the document's own size; otherwise
// for its drawing at width x height, whose pixels (each pixel red, green,
// blue, alpha, premultiplied, on transparent white) are made here, charged
// to the acting application. Pixels that do not fit now but would under
// the application's ceiling wait for the room (the job answers kNoRoom,
// told once, and is asked as its pixels are made once the room is there).
// Null when they would not fit under the ceiling (the refusal is the
// ledger's), the size is beyond the worker's bounds, or there is no memory
// for the job. A job asked while an SvgWorkerUrgency lives is served first
// and never asked again for time: its caller waits for it.
struct SvgJob;
SvgJob* SvgWorker_Ask(const char* document, int64_t length, uint64_t key, const char* name,
                      int64_t width, int64_t height, const SvgWorkerPictures* pictures = nullptr);
// What became of the job; with kOk, a measure's size (width and height may
// be null).
SvgWorkerResult SvgWorker_Answer(const SvgJob* job, int64_t* width, int64_t* height);
// The pixels of a drawing answered kOk, handed over once (then null).
Bitmap* SvgWorker_TakeDrawing(SvgJob* job);
// The owner lets the job go, in whatever state it is (null is ignored).
void SvgWorker_Forget(SvgJob* job);

// While one lives on a thread, the jobs it asks are waited for at once.
class SvgWorkerUrgency {
public:
    SvgWorkerUrgency();
    ~SvgWorkerUrgency();
    SvgWorkerUrgency(const SvgWorkerUrgency&) = delete;
    SvgWorkerUrgency& operator=(const SvgWorkerUrgency&) = delete;

private:
    bool outer_;
};

// Asked between two waits of at most kSvgWorkerSliceMs; true stops the
// waiting.
using SvgWorkerStop = bool (*)();
// Moves the workers on, waiting for them in slices, until the job is
// answered (true) or stop (may be null) answers true first, or nothing more
// can move (false). A job that waits for room counts as answered. The job
// goes first.
bool SvgWorker_Wait(SvgJob* job, SvgWorkerStop stop);
// The same until any job is answered.
bool SvgWorker_WaitAny(SvgWorkerStop stop);
// Moves the workers on, waiting for them, until no job asked so far waits
// to be served, is being served or read for: each is answered or has
// failed, within the workers' own limits (their start, CPU time and
// deadline). Jobs whose application has the room they wait for are asked
// again first; jobs that failed for time still wait for a quiet frame. A
// host whose clock moves only between frames calls it between them, so
// that what a frame asked for is there in the next whatever the machine's
// load. Answers how many jobs were answered (failures included).
int SvgWorker_WaitAll();
// One turn of the frame loop: at the frame's start (frameStart) it may wait
// for the workers and read pictures for documents up to kSvgWorkerSliceMs
// (a picture's read may pass it); after the paint it only writes what was
// asked. Answers how many jobs were answered (failures included).
int SvgWorker_Pump(bool frameStart);

// Requests answered before they return: the document's own size, and its
// drawing at width x height into pixels (rows of stride bytes). They wait as
// SvgWorker_Wait does without a stop; on failure the pixels hold nothing of
// use.
SvgWorkerResult SvgWorker_Measure(const char* document, int64_t length, uint64_t key,
                                  const char* name, int64_t* width, int64_t* height);
SvgWorkerResult SvgWorker_Draw(const char* document, int64_t length, uint64_t key,
                               const char* name, int64_t width, int64_t height, uint8_t* pixels,
                               int64_t stride);
// Tells the host that a drawing of width x height was not asked for: its
// pixels do not fit in what the application may still hold.
void SvgWorker_NoteNoRoom(const char* name, int64_t width, int64_t height);
// Ends the workers, if any run; a request one was serving is asked again
// of the next.
void SvgWorker_Stop();

// What the workers have been through, for tests and benchmarks.
struct SvgWorkerCounts {
    int64_t started = 0;   // workers that greeted
    int64_t ended = 0;     // workers that ended (or were ended) while serving
    int64_t requests = 0;  // requests written to a worker
    int pid = 0;           // the first worker running now, 0 for none
    int64_t frames = 0;      // frames the loop moved the worker on in
    int64_t busyFrames = 0;  // of those, frames that began with a request being served
    // The longest the frame loop let itself wait for the worker at once.
    int64_t longestWaitMs = 0;
    int64_t waiting = 0;      // jobs queued, being served, read for, or to be asked again for time
    int64_t waitingRoom = 0;  // jobs waiting for room
    int64_t mostServing = 0;  // the most requests served at once
    // Of every request written: the time from its writing to its answer,
    // summed; and the time SvgWorker_WaitAll waited (ms, the machine's clock).
    int64_t servedMs = 0;
    int64_t waitedAllMs = 0;
    // Steps of reading the pictures documents name: a reference read (or
    // sized), a picture put with the others.
    int64_t picturesRead = 0;
    // The most of those steps one turn of the frame loop took past its
    // slice (the last one begun within it may pass it).
    int64_t mostReadPastSlice = 0;
    int64_t listsDropped = 0;   // lists of pictures read and let go for want of room
};
SvgWorkerCounts SvgWorker_GetCounts();
