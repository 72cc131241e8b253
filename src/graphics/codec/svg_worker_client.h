#pragma once
// The engine's side of the SVG worker (svg_worker_main.cpp): the process in
// which SVG documents are measured and drawn by the third-party renderer,
// under the system's limits, so that what the renderer does on a page's
// bytes cannot stop the engine.
//
// One worker serves every picture, one request at a time, and is started
// again after it ends. Before each request the engine sets the worker's
// limits from outside: CPU time (the worker also arms a timer of its own for
// the request) and address space, what the worker holds between pictures
// plus kSvgWorkerHeadroom, the document, and what the acting application's
// ceiling still leaves (at most SvgWorkerLimits::mostBytes). It then waits
// for the answer until a deadline on the machine's clock, and ends the
// worker past it: never forever, and no longer than about one budget. A
// worker that crashes, panics, overflows its stack, runs out of its time or
// memory, or answers what is not an answer is ended; the request fails, and
// the host hears once, by its standard error, which picture failed and why
// (host_notes.h). A document whose request ended a worker is not given to
// another at that size or larger: it fails at once (by the key its caller
// gives it), so a picture that is asked for at every paint costs one
// budget, not one a frame. The pixels of
// a drawing are written into memory the caller made (and charged) before it
// asked.
//
// Where the program is: the path SvgWorker_SetProgram names; else
// kSvgWorkerProgram beside the running program (an installed engine carries
// it there); else the one the build made (tests, the launcher and the run
// script run from the build tree).
#include <cstdint>

#include "graphics/codec/svg_wire.h"

// The worker program's file name.
constexpr char kSvgWorkerProgram[] = "svg_worker";
// Address space the worker may take beyond what it holds between pictures
// and what a drawing is allowed: the stacks of the renderer's threads and
// the allocator's rounding.
constexpr uint64_t kSvgWorkerHeadroom = uint64_t{16} << 20;

struct SvgWorkerLimits {
    // CPU time one request may take in the worker: about a frame's budget.
    uint32_t cpuMs = 1000;
    // Time on the machine's clock the engine waits for an answer (its
    // request written, the answer read), past which the worker is ended: a
    // worker that waits instead of computing, or a machine so busy that the
    // CPU time comes too slowly.
    uint32_t deadlineMs = 6000;
    // Time the engine waits for a new worker to be ready.
    uint32_t startMs = 30000;
    // Most memory a drawing may take in the worker when the acting
    // application's ceiling leaves more.
    uint64_t mostBytes = uint64_t{1} << 30;
};

// Replaces the limits (a host's, or a test's); takes effect with the next
// request, and gives the documents that ended a worker their chance again.
void SvgWorker_SetLimits(const SvgWorkerLimits& limits);
SvgWorkerLimits SvgWorker_GetLimits();
// Names the worker program (null or "": found as above). Takes effect when a
// worker is next started.
void SvgWorker_SetProgram(const char* path);

enum class SvgWorkerResult {
    kOk,
    kNotADocument,  // the renderer does not take the document, or it has no size
    kFailed,        // no answer: the worker ended, was ended, or could not start
};

// The key by which the worker's failures remember a document: of the bytes
// the document was made from (the file as read, so that a picture asked for
// again is known before it is prepared).
uint64_t SvgWorker_Key(const char* bytes, int64_t length);
// Whether the document of that key ended a worker at any size (its measure
// included); told to the host as the picture's failure.
bool SvgWorker_EndedBefore(uint64_t key, const char* name);
// The document's own size in whole pixels. name (may be null) is what the
// host's note calls the picture.
SvgWorkerResult SvgWorker_Measure(const char* document, int64_t length, uint64_t key,
                                  const char* name, int64_t* width, int64_t* height);
// The document drawn at width x height into pixels (rows of stride bytes,
// each pixel red, green, blue, alpha, premultiplied, on transparent white).
// On failure the pixels hold whatever part of the drawing arrived.
SvgWorkerResult SvgWorker_Draw(const char* document, int64_t length, uint64_t key,
                               const char* name, int64_t width, int64_t height, uint8_t* pixels,
                               int64_t stride);
// Tells the host that a drawing of width x height was not asked for: its
// pixels do not fit in what the application may still hold.
void SvgWorker_NoteNoRoom(const char* name, int64_t width, int64_t height);
// Ends the worker, if one runs; the next request starts another.
void SvgWorker_Stop();

// What the workers have been through, for tests and benchmarks.
struct SvgWorkerCounts {
    int64_t started = 0;   // workers that greeted
    int64_t ended = 0;     // workers that ended (or were ended) while serving
    int64_t requests = 0;  // requests written to a worker
    int pid = 0;          // the worker running now, 0 for none
};
SvgWorkerCounts SvgWorker_GetCounts();
