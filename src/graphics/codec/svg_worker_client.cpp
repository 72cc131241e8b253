/*
 * Engine-side client of the SVG worker pool. Callers turn a document into an SvgJob with
 * SvgWorker_Ask, move it along with SvgWorker_Wait, WaitAny, WaitAll or Pump, read it with
 * SvgWorker_Answer and TakeDrawing, and release it with SvgWorker_Forget. All of this runs under
 * the one mutex of the shared State returned by S(). A job's place names the list it is linked on
 * (queue, retry, room or reading), or kServed, kAnswered or kNowhere when it is on none. Jobs are
 * linked in place through prev and next, so moving one between lists never allocates. Urgent jobs
 * go to the front, and the rest keep the order of their sequence numbers.
 */
#include "graphics/codec/svg_worker_client.h"

#include <cstdio>
#include <new>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/svg_worker_state.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace svgworker {

namespace {

// Set by SvgWorkerUrgency for its scope on this thread; SvgWorker_Ask copies it into each job made
// meanwhile.
thread_local bool t_urgent = false;

// Only the four list places map to a JobList. Any other place gives null, which Unlink takes to
// mean the job is linked nowhere.
JobList* ListOf(State& s, Place place) {
    switch (place) {
        case Place::kQueue: return &s.queue;
        case Place::kRetry: return &s.retry;
        case Place::kRoom: return &s.room;
        case Place::kReading: return &s.reading;
        default: return nullptr;
    }
}

// Whether anything asked so far is still to be served, served or read for.
bool Busy(const State& s) {
    return Serving(s) > 0 || s.queue.count > 0 || s.reading.count > 0;
}

// A turn in which no worker has anything to do is a quiet one: jobs that
// failed for time before it are asked again.
void CountQuiet(State& s) {
    // A turn is quiet only when nothing is queued, served or read for, and every live worker (pid
    // > 0) is ready. A job in retry returns to the queue once s.quiet passes its quietMark: with
    // quietMark 3, it moves when quiet reaches 4.
    if (Busy(s)) return;
    for (const Worker& w : s.workers)
        if (w.pid > 0 && !w.ready) return;
    ++s.quiet;
    for (SvgJob* job = s.retry.first; job;) {
        // next is saved first because Unlink clears the job's links.
        SvgJob* next = job->next;
        if (s.quiet > job->quietMark) {
            Unlink(s, job);
            InsertInOrder(s, Place::kQueue, job);
        }
        job = next;
    }
}

bool Waits(const SvgJob* job) {
    // A job waiting for room counts as done waiting, so SvgWorker_Wait returns for it and
    // SvgWorker_Answer reports kNoRoom.
    return job->place != Place::kAnswered && job->place != Place::kRoom;
}

}  // namespace

void Unlink(State& s, SvgJob* job) {
    // The ternaries rewrite either a neighbour's link or the list's first or last end; unlinking
    // the only job, for example, sets both ends to null. A job on no list only has its links and
    // place cleared.
    JobList* list = ListOf(s, job->place);
    if (list) {
        (job->prev ? job->prev->next : list->first) = job->next;
        (job->next ? job->next->prev : list->last) = job->prev;
        --list->count;
    }
    job->prev = job->next = nullptr;
    job->place = Place::kNowhere;
}

void Append(State& s, Place place, SvgJob* job) {
    // place must name a list, because list is used without a null test. The job must already be
    // unlinked, because its old links are overwritten.
    JobList* list = ListOf(s, place);
    job->place = place;
    job->next = nullptr;
    job->prev = list->last;
    (list->last ? list->last->next : list->first) = job;
    list->last = job;
    ++list->count;
}

void Prepend(State& s, Place place, SvgJob* job) {
    JobList* list = ListOf(s, place);
    job->place = place;
    job->prev = nullptr;
    job->next = list->first;
    (list->first ? list->first->prev : list->last) = job;
    list->first = job;
    ++list->count;
}

void InsertInOrder(State& s, Place place, SvgJob* job) {
    JobList* list = ListOf(s, place);
    // Jobs come back mostly in order: the place is looked for from the end.
    SvgJob* after = list->last;
    while (after && !after->urgent && after->sequence > job->sequence) after = after->prev;
    // The backward walk stops at a job that is urgent or was asked no later, so a job never moves
    // ahead of an urgent one and otherwise keeps sequence order. Inserting 7 into 3, 5, 9, for
    // example, stops at 5 and gives 3, 5, 7, 9. Walking off the front prepends the job.
    if (!after) {
        Prepend(s, place, job);
        return;
    }
    job->place = place;
    job->prev = after;
    job->next = after->next;
    (after->next ? after->next->prev : list->last) = job;
    after->next = job;
    ++list->count;
}

void FreeJob(SvgJob* job) {
    // The job lives in Mem_Calloc memory made by SvgWorker_Ask, so it is ended with an explicit
    // destructor and then Mem_Free. It must be unlinked first.
    DropPictures(job);
    Bitmap_Destroy(job->bitmap);
    Mem_Free(job->name);
    job->~SvgJob();
    Mem_Free(job);
}

}  // namespace svgworker

using namespace svgworker;

// The previous flag is saved so that a nested scope restores it on exit rather than clearing it.
SvgWorkerUrgency::SvgWorkerUrgency() : outer_(t_urgent) { t_urgent = true; }
SvgWorkerUrgency::~SvgWorkerUrgency() { t_urgent = outer_; }

void SvgWorker_SetLimits(const SvgWorkerLimits& limits) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.limits = limits;
    // Under new limits every document has its chance again.
    ForgetFailures(s);
    ++s.limitsChanges;
    if (s.limits.cpuMs < 1) s.limits.cpuMs = 1;
    if (s.limits.cpuMs > kSvgWireMostCpuMs) s.limits.cpuMs = kSvgWireMostCpuMs;
}

SvgWorkerLimits SvgWorker_GetLimits() {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.limits;
}

uint64_t SvgWorker_LimitsChanges() {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.limitsChanges;
}

void SvgWorker_SetProgram(const char* path) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    // A null path is kept as empty text.
    s.program = path ? path : "";
}

uint64_t SvgWorker_Key(const char* bytes, int64_t length) {
    // Each byte is folded in by xor and then multiply, using the 64-bit FNV-1a constants. The
    // length is folded in last, so equal bytes of a different length give a different key.
    uint64_t h = 14695981039346656037ull;
    for (int64_t i = 0; i < length; ++i)
        h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    return (h ^ static_cast<uint64_t>(length)) * 1099511628211ull;
}

bool SvgWorker_EndedBefore(uint64_t key, const char* name) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    return NoteIfEnded(s, key, 0, name);
}

SvgJob* SvgWorker_Ask(const char* document, int64_t length, uint64_t key, const char* name,
                      int64_t width, int64_t height, const SvgWorkerPictures* pictures) {
    if (!document || length <= 0) return nullptr;
    if (pictures && (pictures->length < 0 || (pictures->length > 0 && !pictures->bytes)))
        return nullptr;
    // Any nonzero size means a draw, and 0 x 0 means a measure. The size tests repeat the wire's
    // own bounds, so that no request is made that the worker would refuse.
    const bool draw = width != 0 || height != 0;
    if (draw && (width < 1 || height < 1 || width > kSvgWireMostSide ||
                 height > kSvgWireMostSide ||
                 static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kSvgWireMostPixels))
        return nullptr;
    // The pixels first, charged to the application that asks: a drawing
    // that does not fit is never asked for. One that could fit under the
    // ceiling waits for the room (its pixels made as it wakes); one that
    // never could is not asked for at all.
    const int32_t app = AppLedger_Acting();
    // The refusal count is read before the bitmap is tried; if it has changed across
    // Bitmap_CreateWithDepth, the failure is taken as the ledger's refusal.
    const uint64_t refused = AppLedger_Refusals().count;
    Bitmap* bitmap = draw ? Bitmap_CreateWithDepth(width, height, 32) : nullptr;
    bool waitsForRoom = false;
    if (draw && !bitmap) {
        // Waiting for room needs an acting application (app >= 0), a refusal during this
        // allocation, and stride x height within ceiling - kAppLedgerReserve. ceiling >
        // kAppLedgerReserve is tested first, so the subtraction cannot wrap.
        const uint64_t pixels = static_cast<uint64_t>(Bitmap_StrideFor(width, 32)) *
                                static_cast<uint64_t>(height);
        const uint64_t ceiling = AppLedger_Ceiling();
        waitsForRoom = app >= 0 && AppLedger_Refusals().count != refused &&
                       ceiling > kAppLedgerReserve && pixels <= ceiling - kAppLedgerReserve;
        if (!waitsForRoom) return nullptr;
    }
    // If either allocation fails, the bitmap already made is destroyed with the rest, and the
    // caller gets null.
    void* memory = Mem_Calloc(1, sizeof(SvgJob));
    char* copy = memory ? Str_Dup(name ? name : "") : nullptr;
    if (!memory || !copy) {
        Mem_Free(memory);
        Bitmap_Destroy(bitmap);
        return nullptr;
    }
    SvgJob* job = new (memory) SvgJob;
    job->name = copy;
    job->request.kind = draw ? kSvgWireDraw : kSvgWireMeasure;
    job->request.documentBytes = static_cast<uint64_t>(length);
    job->request.width = static_cast<uint32_t>(width);
    job->request.height = static_cast<uint32_t>(height);
    job->request.withPictures = pictures != nullptr;
    job->request.picturesBytes = pictures ? static_cast<uint64_t>(pictures->length) : 0;
    // The document and picture bytes are not copied: only their pointers are kept, so the caller's
    // bytes must outlive every use of the job.
    job->document = document;
    job->pictures = pictures ? pictures->bytes : nullptr;
    job->key = key;
    job->app = app;
    job->bitmap = bitmap;
    job->urgent = t_urgent;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    // The sequence number is taken under the lock, so numbers are unique and increasing across
    // threads; InsertInOrder relies on this.
    job->sequence = ++s.sequence;
    if (waitsForRoom) {
        char note[200];
        snprintf(note, sizeof note,
                 "a drawing of %lld x %lld pixels does not fit in what its application may still "
                 "hold; it is drawn once there is more room",
                 static_cast<long long>(width), static_cast<long long>(height));
        TellOnce(s, job->name, note, true);
        WaitForRoomAgain(s, job);
        return job;
    }
    if (job->urgent)
        Prepend(s, Place::kQueue, job);
    else
        Append(s, Place::kQueue, job);
    return job;
}

SvgWorkerResult SvgWorker_Answer(const SvgJob* job, int64_t* width, int64_t* height) {
    if (!job) return SvgWorkerResult::kFailed;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    // kNoRoom is told apart from kPending. Width and height are written only for an ok answer.
    if (job->place == Place::kRoom) return SvgWorkerResult::kNoRoom;
    if (job->place != Place::kAnswered) return SvgWorkerResult::kPending;
    if (job->result == SvgWorkerResult::kOk) {
        if (width) *width = job->width;
        if (height) *height = job->height;
    }
    return job->result;
}

Bitmap* SvgWorker_TakeDrawing(SvgJob* job) {
    if (!job) return nullptr;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    // The bitmap passes to the caller; a second call gets null, and FreeJob later finds no bitmap
    // to destroy.
    if (job->place != Place::kAnswered || job->result != SvgWorkerResult::kOk) return nullptr;
    Bitmap* bitmap = job->bitmap;
    job->bitmap = nullptr;
    return bitmap;
}

void SvgWorker_Forget(SvgJob* job) {
    if (!job) return;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    // A job on a list is unlinked and freed. For a served job, how much of the exchange was
    // written decides what happens. Any other place, kAnswered included, is simply freed.
    switch (job->place) {
        case Place::kQueue:
        case Place::kRetry:
        case Place::kRoom:
        case Place::kReading:
            Unlink(s, job);
            FreeJob(job);
            return;
        case Place::kServed: {
            Worker& w = s.workers[job->slot];
            if (w.x.stage == Exchange::kHeaderOut && w.x.done == 0) {
                // Nothing of it was written: the worker never knew it.
                w.x = Exchange{};
                FreeJob(job);
            } else if (w.x.stage <= Exchange::kPicturesOut && !w.ending) {
                // A document cut short cannot be taken back: the worker goes
                // with it.
                Process_End(s, w);
                ++s.counts.ended;
                w.x = Exchange{};
                FreeJob(job);
            } else {
                // Its answer is read to its end and dropped.
                job->orphan = true;
                // The pointers into the caller's bytes are dropped here, because the caller may
                // free those bytes; the job itself is not freed here.
                job->document = nullptr;
                job->pictures = nullptr;
            }
            return;
        }
        default:
            FreeJob(job);
            return;
    }
}

bool SvgWorker_Wait(SvgJob* job, SvgWorkerStop stop) {
    if (!job) return false;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    // Waiting makes the job urgent and moves it to the front of its list. A job that is served or
    // answered stays where it is.
    job->urgent = true;
    if (job->place == Place::kQueue || job->place == Place::kRetry) {
        Unlink(s, job);
        Prepend(s, Place::kQueue, job);
    } else if (job->place == Place::kReading) {
        Unlink(s, job);
        Prepend(s, Place::kReading, job);
    }
    // Slices of kSvgWorkerSliceMs run until the job stops waiting. The result is false when Run
    // reports idle or stop asks to give up. Testing again after each Run keeps a job finished in
    // the last slice from being reported false.
    while (Waits(job)) {
        const Step step = Run(s, NowMs() + kSvgWorkerSliceMs, false);
        if (!Waits(job)) break;
        if (step == Step::kIdle || (stop && stop())) return false;
    }
    return true;
}

bool SvgWorker_WaitAny(SvgWorkerStop stop) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    // Only the answers that arrive during this call are counted.
    s.answeredNow = 0;
    for (;;) {
        const Step step = Run(s, NowMs() + kSvgWorkerSliceMs, false);
        if (s.answeredNow > 0) return true;
        if (step == Step::kIdle || (stop && stop())) return false;
    }
}

int SvgWorker_WaitAll() {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    const int64_t began = NowMs();
    s.answeredNow = 0;
    WakeForRoom(s);
    while (Busy(s)) {
        // The workers serve side by side; the pictures documents name are
        // read once none serves anything, all of them, in the order their
        // jobs were asked, so that what they are charged meets the ceiling
        // in the same order at every run.
        const bool served = Serving(s) == 0 && s.queue.count == 0;
        // When nothing is served or queued, or Run reports idle, the reading list is drained
        // through ReadStep until it returns false; an empty reading list ends the wait.
        if (served || Run(s, NowMs() + kSvgWorkerSliceMs, false, false) == Step::kIdle) {
            if (s.reading.count == 0) break;
            while (ReadStep(s)) {
            }
        }
    }
    // The time spent here is added to counts.waitedAllMs, and the call returns the number of
    // answers it saw.
    s.counts.waitedAllMs += NowMs() - began;
    return s.answeredNow;
}

int SvgWorker_Pump(bool frameStart) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.answeredNow = 0;
    // Only a frame start counts frames, busy frames and quiet turns, and only it gets a full
    // slice; any other call runs with a deadline of now.
    if (frameStart) {
        ++s.counts.frames;
        if (Serving(s) > 0) ++s.counts.busyFrames;
    }
    WakeForRoom(s);
    if (frameStart) CountQuiet(s);
    Run(s, NowMs() + (frameStart ? kSvgWorkerSliceMs : 0), true);
    return s.answeredNow;
}

SvgWorkerResult SvgWorker_Measure(const char* document, int64_t length, uint64_t key,
                                  const char* name, int64_t* width, int64_t* height) {
    // Null or empty input is reported as not a document rather than as failed.
    if (!document || length <= 0 || !width || !height) return SvgWorkerResult::kNotADocument;
    SvgJob* job = SvgWorker_Ask(document, length, key, name, 0, 0);
    if (!job) return SvgWorkerResult::kFailed;
    // Wait's result is not used: a job still pending afterwards becomes kFailed below, and the job
    // is always forgotten.
    SvgWorker_Wait(job, nullptr);
    SvgWorkerResult result = SvgWorker_Answer(job, width, height);
    SvgWorker_Forget(job);
    return result == SvgWorkerResult::kPending ? SvgWorkerResult::kFailed : result;
}

SvgWorkerResult SvgWorker_Draw(const char* document, int64_t length, uint64_t key,
                               const char* name, int64_t width, int64_t height, uint8_t* pixels,
                               int64_t stride) {
    if (!document || length <= 0 || !pixels) return SvgWorkerResult::kNotADocument;
    // stride < width * 4 refuses a destination too narrow for one row of 4-byte pixels. width is
    // already at most 16384 here, so the product cannot overflow.
    if (width < 1 || height < 1 || width > kSvgWireMostSide || height > kSvgWireMostSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kSvgWireMostPixels ||
        stride < width * 4)
        return SvgWorkerResult::kNotADocument;
    SvgJob* job = SvgWorker_Ask(document, length, key, name, width, height);
    if (!job) return SvgWorkerResult::kFailed;
    SvgWorker_Wait(job, nullptr);
    SvgWorkerResult result = SvgWorker_Answer(job, nullptr, nullptr);
    if (result == SvgWorkerResult::kOk) {
        Bitmap* drawn = SvgWorker_TakeDrawing(job);
        // Rows are copied one at a time because the bitmap's stride may differ from the caller's.
        // Only width x 4 bytes are copied per row, so any padding at the end of a row is left
        // untouched.
        for (int64_t y = 0; drawn && y < height; ++y)
            Mem_Copy(pixels + y * stride, drawn->pixels + y * Bitmap_Stride(drawn),
                     static_cast<uint64_t>(width) * 4);
        Bitmap_Destroy(drawn);
    }
    SvgWorker_Forget(job);
    return result == SvgWorkerResult::kPending ? SvgWorkerResult::kFailed : result;
}

void SvgWorker_NoteNoRoom(const char* name, int64_t width, int64_t height) {
    char note[160];
    snprintf(note, sizeof note,
             "a drawing of %lld x %lld pixels does not fit in what its application may still "
             "hold; the picture shows as failed",
             static_cast<long long>(width), static_cast<long long>(height));
    Note(name, note);
}

void SvgWorker_Stop() {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    for (Worker& w : s.workers) StopWorker(s, w);
    s.pool = 1;
}

SvgWorkerCounts SvgWorker_GetCounts() {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    SvgWorkerCounts counts = s.counts;
    counts.pid = 0;
    // counts.pid reports the first live worker's pid, or 0 when none runs. waiting sums the
    // queued, retried, reading and served jobs, while jobs waiting for room are counted apart.
    for (const Worker& w : s.workers)
        if (w.pid > 0 && !counts.pid) counts.pid = static_cast<int>(w.pid);
    counts.waiting = s.queue.count + s.retry.count + s.reading.count + Serving(s);
    counts.waitingRoom = s.room.count;
    return counts;
}
