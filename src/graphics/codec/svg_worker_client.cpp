#include "graphics/codec/svg_worker_client.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <new>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/svg_worker_state.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace svgworker {

namespace {

// Steps of one turn that moved something before it stops: each answer
// takes a few, so the bound is never met by a turn that has work to do.
constexpr int kMostSteps = 4096;
// How long a worker that broke its socket is given to end by itself.
constexpr int64_t kEndingGraceMs = 1000;

thread_local bool t_urgent = false;

// ---- the lists ----

JobList* ListOf(State& s, Place place) {
    switch (place) {
        case Place::kQueue: return &s.queue;
        case Place::kRetry: return &s.retry;
        case Place::kRoom: return &s.room;
        default: return nullptr;
    }
}

void Unlink(State& s, SvgJob* job) {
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

void FreeJob(SvgJob* job) {
    Bitmap_Destroy(job->bitmap);
    Mem_Free(job->list);
    Mem_Free(job->name);
    job->~SvgJob();
    Mem_Free(job);
}

uint64_t PixelsOf(const SvgWireRequest& request) {
    return uint64_t{request.width} * request.height;
}

// ---- answers ----

void Finish(State& s, SvgJob* job, SvgWorkerResult result) {
    ++s.answeredNow;
    if (job->orphan) {
        FreeJob(job);
        return;
    }
    job->result = result;
    job->place = Place::kAnswered;
}

enum class Cause { kCannot, kTime, kRoom };

uint64_t PixelBytes(const Bitmap* bitmap) {
    return bitmap ? static_cast<uint64_t>(Bitmap_Stride(bitmap)) *
                        static_cast<uint64_t>(bitmap->height)
                  : 0;
}

// The room the application of a job that failed for room must have before
// it is asked again: more than the worker was given (s.x describes the
// request), by its pixels (given back meanwhile) and a step besides.
uint64_t WantedRoom(const State& s, const SvgJob* job) {
    const uint64_t step =
        s.x.allowance / 4 > kSvgWorkerRoomStep ? s.x.allowance / 4 : kSvgWorkerRoomStep;
    return s.x.allowance + PixelBytes(job->bitmap) + step;
}

// Whether the renderer's want of memory was the application's want of
// room, and the room can come: what the application holds bounded the
// worker, and its ceiling could leave the room wanted. Otherwise no room
// the application may have would do: the document cannot be drawn so.
bool ForRoom(const State& s, const SvgJob* job) {
    const uint64_t ceiling = AppLedger_Ceiling();
    return s.x.roomBound && ceiling > kAppLedgerReserve &&
           WantedRoom(s, job) <= ceiling - kAppLedgerReserve;
}

// The job failed. A failure for time or room is asked again (time: after a
// quiet frame; room: once its application has the room WantedRoom says), a
// bounded number of times; a job whose caller waits for it, or whose owner
// let go, is not. text is told once: a failure for room when it first
// waits, any other when it is final (empty: told already).
void Fail(State& s, SvgJob* job, Cause cause, const std::string& text,
          SvgWorkerResult final = SvgWorkerResult::kFailed) {
    if (cause == Cause::kTime && !job->urgent && !job->orphan &&
        ++job->timeTries < kSvgWorkerTimeTries) {
        job->quietMark = s.quiet;
        Append(s, Place::kRetry, job);
        return;
    }
    if (cause == Cause::kRoom && !job->orphan && ++job->roomTries < kSvgWorkerRoomTries) {
        if (!text.empty()) TellOnce(s, job->name, text);
        // Its pixels are given back meanwhile: they are room too.
        job->roomWanted = WantedRoom(s, job);
        job->bitmap = Bitmap_Destroy(job->bitmap);
        job->result = SvgWorkerResult::kNoRoom;
        Append(s, Place::kRoom, job);
        ++s.answeredNow;
        return;
    }
    if (text.empty())
        RememberTold(s, job->name);
    else
        TellOnce(s, job->name, text);
    Finish(s, job, final);
}

// The worker answered the request it served (s.x still describes it).
void Answered(State& s, SvgJob* job, const SvgWireAnswer& answer) {
    char text[320];
    switch (answer.status) {
        case kSvgWireOk:
            if (job->request.kind == kSvgWireMeasure) {
                job->width = answer.width;
                job->height = answer.height;
            }
            Finish(s, job, SvgWorkerResult::kOk);
            return;
        case kSvgWireNotADocument:
            Fail(s, job, Cause::kCannot,
                 "the SVG renderer does not take it as a document, or it has no size; the "
                 "picture shows as failed",
                 SvgWorkerResult::kNotADocument);
            return;
        case kSvgWireRefused:
            snprintf(text, sizeof text,
                     "the SVG document cannot be drawn: %s; the picture shows as failed",
                     SvgRefusal_Why(static_cast<SvgRefusal>(answer.reason)));
            Fail(s, job, Cause::kCannot, text, SvgWorkerResult::kRefused);
            return;
        case kSvgWireNoMemory: {
            char what[96];
            if (job->request.kind == kSvgWireMeasure)
                snprintf(what, sizeof what, "to read it");
            else
                snprintf(what, sizeof what, "for a drawing of %u x %u pixels", job->request.width,
                         job->request.height);
            if (ForRoom(s, job)) {
                snprintf(text, sizeof text,
                         "the SVG renderer had no memory %s in what its application may still "
                         "hold; it is drawn once there is more room",
                         what);
                Fail(s, job, Cause::kRoom, text);
            } else {
                snprintf(text, sizeof text,
                         "the SVG renderer had no memory %s; the picture shows as failed", what);
                Fail(s, job, Cause::kCannot, text);
            }
            return;
        }
        default:  // kSvgWireStopped
            if (ForRoom(s, job)) {
                Fail(s, job, Cause::kRoom,
                     "the SVG renderer stopped with an error while drawing it (most often no "
                     "memory for the surfaces of its filters, masks or groups) in what its "
                     "application may still hold; it is drawn once there is more room");
                return;
            }
            // The same drawing would stop the same way (or run on to a
            // limit): like a document that ended the worker, it is not
            // asked for again at that size or larger.
            RememberEnded(s, job->key, PixelsOf(job->request), job->name);
            Fail(s, job, Cause::kCannot,
                 "the SVG renderer stopped with an error while drawing it (most often no memory "
                 "for the surfaces of its filters, masks or groups); the picture shows as "
                 "failed");
            return;
    }
}

// The worker ended (or was ended here, for why) while it served job: late
// when its deadline passed.
void Ended(State& s, SvgJob* job, int status, bool endedHere, const char* why, bool late) {
    ++s.counts.ended;
    const std::string text = "the SVG renderer " + Process_Ending(status, endedHere, why) +
                             "; the picture shows as failed";
    if (late || (!endedHere && WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
        Fail(s, job, Cause::kTime, text);
        return;
    }
    RememberEnded(s, job->key, PixelsOf(job->request), job->name);
    Fail(s, job, Cause::kCannot, text);
}

// A worker that did not start fails the job it was started for.
void StartFailed(State& s, int status, bool late, const std::string& said) {
    ++s.counts.ended;
    SvgJob* job = s.queue.first;
    if (!job) return;
    Unlink(s, job);
    const std::string text = "the SVG renderer did not start: it " +
                             Process_Ending(status, late, "did not answer in time") +
                             (said.empty() ? std::string() : " saying \"" + said + "\"") +
                             "; the picture shows as failed";
    Fail(s, job, late ? Cause::kTime : Cause::kCannot, text);
}

// ---- the socket, without waiting ----

enum class Io { kDone, kAgain, kBroken };

// Moves bytes over the socket as far as it takes them at once: written
// (out) or read.
Io Move(int fd, bool out, uint8_t* data, uint64_t length, uint64_t* done) {
    while (*done < length) {
        ssize_t n = out ? send(fd, data + *done, length - *done, MSG_NOSIGNAL | MSG_DONTWAIT)
                        : recv(fd, data + *done, length - *done, MSG_DONTWAIT);
        if (n > 0) {
            *done += static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Io::kAgain;
        return Io::kBroken;
    }
    return Io::kDone;
}

// The pixels of a drawing into its bitmap's rows.
Io ReceivePixels(int fd, Bitmap* bitmap, uint64_t* done) {
    const uint64_t row = static_cast<uint64_t>(bitmap->width) * 4;
    const uint64_t stride = static_cast<uint64_t>(Bitmap_Stride(bitmap));
    const uint64_t total = row * static_cast<uint64_t>(bitmap->height);
    if (row == stride) return Move(fd, false, bitmap->pixels, total, done);
    while (*done < total) {
        const uint64_t y = *done / row, at = *done % row;
        uint64_t got = at;
        Io io = Move(fd, false, bitmap->pixels + y * stride, row, &got);
        *done += got - at;
        if (io != Io::kDone) return io;
    }
    return Io::kDone;
}

// ---- one step ----

enum class Step {
    kMoved,     // something changed: step again
    kTransfer,  // a document or an answer is on its way: worth a wait
    kWorking,   // the worker draws, starts or ends: a frame waits for it only within its slice
    kIdle,      // nothing to do
};

// The socket broke: the worker ends, or has ended; its end is waited for a
// little, so that the note tells why.
Step Broke(State& s) {
    s.worker.ending = true;
    s.worker.graceUntil = NowMs() + kEndingGraceMs;
    return Step::kMoved;
}

Step StepStart(State& s) {
    Worker& w = s.worker;
    if (w.ending) {
        int status = 0;
        const std::string said = Process_FirstLine(s);
        if (Process_Exited(s, &status)) {
            StartFailed(s, status, false, said);
            return Step::kMoved;
        }
        if (NowMs() < w.graceUntil) return Step::kWorking;
        Process_End(s);
        StartFailed(s, SIGKILL, false, said);
        return Step::kMoved;
    }
    switch (Process_Greet(s)) {
        case Greeting::kReady: return Step::kMoved;
        case Greeting::kWaiting: return Step::kWorking;
        case Greeting::kBroken: return Broke(s);
        case Greeting::kNonsense: {
            const std::string said = Process_FirstLine(s);
            Process_End(s);
            StartFailed(s, SIGKILL, false, said);
            return Step::kMoved;
        }
        case Greeting::kLate: {
            const std::string said = Process_FirstLine(s);
            Process_End(s);
            StartFailed(s, 0, true, said);
            return Step::kMoved;
        }
        case Greeting::kFailed:
            Process_End(s);
            ++s.counts.ended;
            if (SvgJob* job = s.queue.first) {
                Unlink(s, job);
                Fail(s, job, Cause::kCannot,
                     "the SVG renderer's limits could not be read; the picture shows as failed");
            }
            return Step::kMoved;
    }
    return Step::kIdle;
}

Step StepExchange(State& s) {
    Exchange& x = s.x;
    SvgJob* job = x.job;
    Worker& w = s.worker;
    if (w.ending) {
        int status = 0;
        if (Process_Exited(s, &status)) {
            x = Exchange{};
            Ended(s, job, status, false, nullptr, false);
            return Step::kMoved;
        }
        if (NowMs() < w.graceUntil) return Step::kWorking;
        Process_End(s);
        x = Exchange{};
        Ended(s, job, SIGKILL, false, nullptr, false);
        return Step::kMoved;
    }
    if (NowMs() >= x.deadline) {
        char late[96];
        snprintf(late, sizeof late, "did not answer within %u ms and was ended",
                 s.limits.deadlineMs);
        Process_End(s);
        x = Exchange{};
        Ended(s, job, 0, true, late, true);
        return Step::kMoved;
    }
    Io io = Io::kDone;
    switch (x.stage) {
        case Exchange::kHeaderOut:
            io = Move(w.socket, true, x.out, sizeof x.out, &x.done);
            if (io == Io::kDone) {
                x.stage = Exchange::kDocumentOut;
                x.done = 0;
                return Step::kMoved;
            }
            break;
        case Exchange::kDocumentOut:
            io = Move(w.socket, true,
                      reinterpret_cast<uint8_t*>(const_cast<char*>(job->document)),
                      job->request.documentBytes, &x.done);
            if (io == Io::kDone) {
                x.stage = Exchange::kPicturesOut;
                x.done = 0;
                return Step::kMoved;
            }
            break;
        case Exchange::kPicturesOut:
            io = job->request.picturesBytes == 0
                     ? Io::kDone
                     : Move(w.socket, true,
                            reinterpret_cast<uint8_t*>(const_cast<char*>(job->pictures)),
                            job->request.picturesBytes, &x.done);
            if (io == Io::kDone) {
                x.stage = Exchange::kHeaderIn;
                x.done = 0;
                return Step::kMoved;
            }
            break;
        case Exchange::kHeaderIn: {
            const bool before = x.done > 0;
            io = Move(w.socket, false, x.in, sizeof x.in, &x.done);
            if (io == Io::kAgain && !before && x.done == 0) return Step::kWorking;
            if (io != Io::kDone) break;
            if (!SvgWire_GetAnswer(x.in, job->request, &x.answer)) {
                Process_End(s);
                x = Exchange{};
                Ended(s, job, 0, true, "gave no answer and was ended", false);
                return Step::kMoved;
            }
            if (job->request.kind == kSvgWireDraw && x.answer.status == kSvgWireOk) {
                x.stage = Exchange::kPixelsIn;
                x.done = 0;
                return Step::kMoved;
            }
            if (x.answer.status == kSvgWireNeedsPictures) {
                // Bounded by the answer's check.
                job->list = static_cast<uint8_t*>(Mem_AllocUncharged(x.answer.payloadBytes));
                if (!job->list) {
                    // What follows cannot be read: the worker goes.
                    Process_End(s);
                    ++s.counts.ended;
                    x = Exchange{};
                    Fail(s, job, Cause::kCannot,
                         "there was no memory for the SVG renderer's answer; the picture shows "
                         "as failed");
                    return Step::kMoved;
                }
                job->listBytes = x.answer.payloadBytes;
                x.stage = Exchange::kListIn;
                x.done = 0;
                return Step::kMoved;
            }
            const SvgWireAnswer answer = x.answer;
            Answered(s, job, answer);
            x = Exchange{};
            return Step::kMoved;
        }
        case Exchange::kPixelsIn:
            io = ReceivePixels(w.socket, job->bitmap, &x.done);
            if (io == Io::kDone) {
                x = Exchange{};
                Finish(s, job, SvgWorkerResult::kOk);
                return Step::kMoved;
            }
            break;
        case Exchange::kListIn:
            io = Move(w.socket, false, job->list, job->listBytes, &x.done);
            if (io == Io::kDone) {
                x = Exchange{};
                if (!SvgWire_ForEachReference(job->list, static_cast<size_t>(job->listBytes),
                                              nullptr, nullptr)) {
                    Process_End(s);
                    Ended(s, job, 0, true, "gave no answer and was ended", false);
                    return Step::kMoved;
                }
                Finish(s, job, SvgWorkerResult::kPictures);
                return Step::kMoved;
            }
            break;
    }
    return io == Io::kBroken ? Broke(s) : Step::kTransfer;
}

// The next job is given to the worker (started first when there is none).
Step Begin(State& s) {
    SvgJob* job = s.queue.first;
    if (!job) return Step::kIdle;
    if (job->request.documentBytes > kSvgWireMostDocumentBytes ||
        job->request.picturesBytes > kSvgWireMostPicturesBytes) {
        Unlink(s, job);
        Fail(s, job, Cause::kCannot,
             "the document is larger than the SVG renderer takes; the picture shows as failed");
        return Step::kMoved;
    }
    if (NoteIfEnded(s, job->key, PixelsOf(job->request), job->name)) {
        Unlink(s, job);
        Finish(s, job, SvgWorkerResult::kFailed);
        return Step::kMoved;
    }
    if (s.worker.pid <= 0) {
        if (Process_Spawn(s, job->name)) return Step::kMoved;
        Unlink(s, job);
        Fail(s, job, Cause::kCannot, std::string());
        return Step::kMoved;
    }
    uint64_t allowance = 0;
    bool roomBound = false;
    if (!Process_SetLimits(s, job->request.documentBytes + job->request.picturesBytes, job->app,
                           &allowance, &roomBound)) {
        Process_End(s);
        ++s.counts.ended;
        Unlink(s, job);
        Fail(s, job, Cause::kCannot,
             "the SVG renderer's limits could not be set; the picture shows as failed");
        return Step::kMoved;
    }
    Unlink(s, job);
    job->place = Place::kServed;
    job->request.cpuMs = s.limits.cpuMs;
    s.x = Exchange{};
    s.x.job = job;
    s.x.deadline = NowMs() + s.limits.deadlineMs;
    s.x.allowance = allowance;
    s.x.roomBound = roomBound;
    SvgWire_PutRequest(job->request, s.x.out);
    ++s.counts.requests;
    return Step::kMoved;
}

Step StepOnce(State& s) {
    if (s.worker.pid > 0 && !s.worker.ready) return StepStart(s);
    if (s.x.job) return StepExchange(s);
    return Begin(s);
}

// Waits, at most until end, for what the step that could not move waits
// for; frame waits are counted.
void WaitFor(State& s, int64_t end, bool frame) {
    const int64_t left = end - NowMs();
    if (left <= 0) return;
    if (frame && left > s.counts.longestWaitMs) s.counts.longestWaitMs = left;
    const int timeout = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    const Worker& w = s.worker;
    if (w.pid > 0 && w.socket >= 0 && !w.ending) {
        const bool writing = s.x.job && s.x.stage <= Exchange::kPicturesOut;
        pollfd p{w.socket, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
        poll(&p, 1, timeout);
    } else {
        // An ending worker is looked at again in a moment.
        poll(nullptr, 0, timeout < 1 ? timeout : 1);
    }
}

// Steps until nothing moves, waiting up to end; the last step's kind.
Step Run(State& s, int64_t end, bool frame) {
    Process_Reap(s);
    Step step = Step::kIdle;
    for (int i = 0; i < kMostSteps; ++i) {
        step = StepOnce(s);
        if (step == Step::kMoved) continue;
        if (step == Step::kIdle || NowMs() >= end) break;
        WaitFor(s, end, frame);
    }
    return step;
}

// Jobs failed for room whose application has the room now are asked again.
void WakeForRoom(State& s) {
    for (SvgJob* job = s.room.first; job;) {
        SvgJob* next = job->next;
        if (AppLedger_Fits(job->app, job->roomWanted)) {
            bool ready = true;
            if (job->request.kind == kSvgWireDraw && !job->bitmap) {
                AppLedgerScope payer(job->app);
                job->bitmap = Bitmap_CreateWithDepth(job->request.width, job->request.height, 32);
                ready = job->bitmap != nullptr;
            }
            if (ready) {
                Unlink(s, job);
                job->result = SvgWorkerResult::kPending;
                Append(s, Place::kQueue, job);
            }
        }
        job = next;
    }
}

// A turn in which the worker has nothing to do is a quiet one: jobs that
// failed for time before it are asked again.
void CountQuiet(State& s) {
    if (s.x.job || s.queue.count > 0 || (s.worker.pid > 0 && !s.worker.ready)) return;
    ++s.quiet;
    for (SvgJob* job = s.retry.first; job;) {
        SvgJob* next = job->next;
        if (s.quiet > job->quietMark) {
            Unlink(s, job);
            Append(s, Place::kQueue, job);
        }
        job = next;
    }
}

bool Waits(const SvgJob* job) {
    return job->place != Place::kAnswered && job->place != Place::kRoom;
}

}  // namespace

}  // namespace svgworker

using namespace svgworker;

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
    s.program = path ? path : "";
}

uint64_t SvgWorker_Key(const char* bytes, int64_t length) {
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
    const bool draw = width != 0 || height != 0;
    if (draw && (width < 1 || height < 1 || width > kSvgWireMostSide ||
                 height > kSvgWireMostSide ||
                 static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kSvgWireMostPixels))
        return nullptr;
    // The pixels first, charged to the application that asks: a drawing
    // that does not fit is never asked for.
    Bitmap* bitmap = draw ? Bitmap_CreateWithDepth(width, height, 32) : nullptr;
    if (draw && !bitmap) return nullptr;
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
    job->document = document;
    job->pictures = pictures ? pictures->bytes : nullptr;
    job->key = key;
    job->app = AppLedger_Acting();
    job->bitmap = bitmap;
    job->urgent = t_urgent;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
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
    if (job->place == Place::kRoom) return SvgWorkerResult::kNoRoom;
    if (job->place != Place::kAnswered) return SvgWorkerResult::kPending;
    if (job->result == SvgWorkerResult::kOk) {
        if (width) *width = job->width;
        if (height) *height = job->height;
    }
    return job->result;
}

const uint8_t* SvgWorker_References(const SvgJob* job, int64_t* length) {
    if (length) *length = 0;
    if (!job) return nullptr;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (job->place != Place::kAnswered || job->result != SvgWorkerResult::kPictures) return nullptr;
    if (length) *length = static_cast<int64_t>(job->listBytes);
    return job->list;
}

Bitmap* SvgWorker_TakeDrawing(SvgJob* job) {
    if (!job) return nullptr;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (job->place != Place::kAnswered || job->result != SvgWorkerResult::kOk) return nullptr;
    Bitmap* bitmap = job->bitmap;
    job->bitmap = nullptr;
    return bitmap;
}

void SvgWorker_Forget(SvgJob* job) {
    if (!job) return;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    switch (job->place) {
        case Place::kQueue:
        case Place::kRetry:
        case Place::kRoom:
            Unlink(s, job);
            FreeJob(job);
            return;
        case Place::kServed:
            if (s.x.stage == Exchange::kHeaderOut && s.x.done == 0) {
                // Nothing of it was written: the worker never knew it.
                s.x = Exchange{};
                FreeJob(job);
            } else if (s.x.stage <= Exchange::kPicturesOut && !s.worker.ending) {
                // A document cut short cannot be taken back: the worker goes
                // with it.
                Process_End(s);
                ++s.counts.ended;
                s.x = Exchange{};
                FreeJob(job);
            } else {
                // Its answer is read to its end and dropped.
                job->orphan = true;
                job->document = nullptr;
                job->pictures = nullptr;
            }
            return;
        default:
            FreeJob(job);
            return;
    }
}

bool SvgWorker_Wait(SvgJob* job, SvgWorkerStop stop) {
    if (!job) return false;
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    job->urgent = true;
    if (job->place == Place::kQueue || job->place == Place::kRetry) {
        Unlink(s, job);
        Prepend(s, Place::kQueue, job);
    }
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
    s.answeredNow = 0;
    WakeForRoom(s);
    while (s.x.job || s.queue.count > 0) {
        if (Run(s, NowMs() + kSvgWorkerSliceMs, false) == Step::kIdle) break;
    }
    return s.answeredNow;
}

int SvgWorker_Pump(bool frameStart) {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    s.answeredNow = 0;
    if (frameStart) {
        ++s.counts.frames;
        if (s.x.job) ++s.counts.busyFrames;
    }
    WakeForRoom(s);
    if (frameStart) CountQuiet(s);
    Run(s, NowMs() + (frameStart ? kSvgWorkerSliceMs : 0), true);
    return s.answeredNow;
}

SvgWorkerResult SvgWorker_Measure(const char* document, int64_t length, uint64_t key,
                                  const char* name, int64_t* width, int64_t* height) {
    if (!document || length <= 0 || !width || !height) return SvgWorkerResult::kNotADocument;
    SvgJob* job = SvgWorker_Ask(document, length, key, name, 0, 0);
    if (!job) return SvgWorkerResult::kFailed;
    SvgWorker_Wait(job, nullptr);
    SvgWorkerResult result = SvgWorker_Answer(job, width, height);
    SvgWorker_Forget(job);
    return result == SvgWorkerResult::kPending ? SvgWorkerResult::kFailed : result;
}

SvgWorkerResult SvgWorker_Draw(const char* document, int64_t length, uint64_t key,
                               const char* name, int64_t width, int64_t height, uint8_t* pixels,
                               int64_t stride) {
    if (!document || length <= 0 || !pixels) return SvgWorkerResult::kNotADocument;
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
    if (s.worker.pid <= 0) return;
    SvgJob* job = s.x.job;
    s.x = Exchange{};
    Process_End(s);
    if (!job) return;
    // Not its own doing: it is asked of the next worker, unless no one
    // wants it any more.
    if (job->orphan) {
        Finish(s, job, SvgWorkerResult::kFailed);
    } else {
        job->place = Place::kNowhere;
        Prepend(s, Place::kQueue, job);
    }
}

SvgWorkerCounts SvgWorker_GetCounts() {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    SvgWorkerCounts counts = s.counts;
    counts.pid = s.worker.pid > 0 ? static_cast<int>(s.worker.pid) : 0;
    counts.waiting = s.queue.count + s.retry.count + (s.x.job ? 1 : 0);
    counts.waitingRoom = s.room.count;
    return counts;
}
