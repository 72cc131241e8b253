// The SVG workers served: each request given to a free worker (workers
// started as they are wanted, side by side), written, answered and read
// back as far as the sockets let it at once, and what became of it.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/svg_worker_state.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"

namespace svgworker {

namespace {

// Steps of one turn that moved something before it stops: each answer
// takes a few, so the bound is never met by a turn that has work to do.
constexpr int kMostSteps = 4096;
// How long a worker that broke its socket is given to end by itself.
constexpr int64_t kEndingGraceMs = 1000;
// A request served this long while others wait is a slow one: another
// worker is started beside it (up to the limit). Quick drawings keep one
// worker busy, and no other is started for them.
constexpr int64_t kSlowRequestMs = 40;
// Bytes one step moves over a socket at most: a large document, its
// pictures or a large drawing take several steps, between which the turn
// looks at its time.
constexpr uint64_t kStepBytes = uint64_t{1} << 20;

uint64_t PixelsOf(const SvgWireRequest& request) {
    return uint64_t{request.width} * request.height;
}

uint64_t PixelBytes(const Bitmap* bitmap) {
    return bitmap ? static_cast<uint64_t>(Bitmap_Stride(bitmap)) *
                        static_cast<uint64_t>(bitmap->height)
                  : 0;
}

// The room a job that failed for room in its worker needs there before it
// is asked again: more than the worker was given for it, by a step.
uint64_t NeededRoom(const Exchange& x) {
    const uint64_t step = x.granted / 4 > kSvgWorkerRoomStep ? x.granted / 4 : kSvgWorkerRoomStep;
    return x.granted + step;
}

// The bytes its application must have room for in its ledger to give the
// job's worker that room (the headroom is not the application's).
uint64_t WantedRoom(const Exchange& x) {
    const uint64_t need = NeededRoom(x);
    return need > kSvgWorkerHeadroom ? need - kSvgWorkerHeadroom : 0;
}

// Whether the want of memory was the application's want of room, and the
// room can come: what the application holds bounded the worker, and its
// ceiling could leave the room wanted. Otherwise no room the application
// may have would do: the document cannot be drawn so.
bool ForRoom(const Exchange& x, const SvgJob* job) {
    const uint64_t ceiling = AppLedger_Ceiling();
    return x.roomBound && ceiling > kAppLedgerReserve &&
           WantedRoom(x) + PixelBytes(job->bitmap) <= ceiling - kAppLedgerReserve;
}

// What a failure for room that waits no more tells: why, as its note of
// waiting told it, and that the picture failed.
std::string FailedForRoom(const std::string& text) {
    static const char kWaits[] = "; it is drawn once there is more room";
    const size_t at = text.rfind(kWaits);
    if (at == std::string::npos || at + sizeof kWaits - 1 != text.size()) return text;
    char tries[120];
    snprintf(tries, sizeof tries,
             "; it was tried %d times with that room there; the picture shows as failed",
             kSvgWorkerRoomTries);
    return text.substr(0, at) + tries;
}

// The request the worker served ends: what it was is answered (the time it
// took counted), and the worker is free.
Exchange EndExchange(State& s, Worker& w) {
    const Exchange served = w.x;
    if (served.began) s.counts.servedMs += NowMs() - served.began;
    if (served.job) served.job->slot = -1;
    w.x = Exchange{};
    return served;
}

// The want of memory of a request (served describes it): a failure for room
// when the application's room bounded it (asked again alone first when it
// had a share of that room), else the document's (remembered as one that
// ended a worker when remember).
void NoMemory(State& s, const Exchange& served, SvgJob* job, const std::string& roomText,
              const std::string& cannotText, bool remember) {
    if (ForRoom(served, job)) {
        if (served.shared && !job->alone && !job->orphan) {
            job->alone = true;
            InsertInOrder(s, Place::kQueue, job);
            return;
        }
        // It was given at least the room it waited for (GrantFor): the want
        // is its own, and it now waits for more. That room is what the
        // application's ceiling leaves: nothing besides is asked of its
        // ledger (counted there too, the job would wait for twice its room).
        job->roomNeed = NeededRoom(served);
        Fail(s, job, Cause::kRoom, roomText, SvgWorkerResult::kFailed);
        return;
    }
    if (remember) RememberEnded(s, job->key, PixelsOf(job->request), job->name);
    Fail(s, job, Cause::kCannot, cannotText);
}

// The worker answered the request it served.
void Answered(State& s, const Exchange& served, SvgJob* job, const SvgWireAnswer& answer) {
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
            char cannot[320];
            snprintf(text, sizeof text,
                     "the SVG renderer had no memory %s in what its application may still hold; "
                     "it is drawn once there is more room",
                     what);
            snprintf(cannot, sizeof cannot,
                     "the SVG renderer had no memory %s; the picture shows as failed", what);
            NoMemory(s, served, job, text, cannot, false);
            return;
        }
        default:  // kSvgWireStopped
            // The same drawing would stop the same way (or run on to a
            // limit): like a document that ended the worker, it is not
            // asked for again at that size or larger.
            NoMemory(s, served, job,
                     "the SVG renderer stopped with an error while drawing it (most often no "
                     "memory for the surfaces of its filters, masks or groups) in what its "
                     "application may still hold; it is drawn once there is more room",
                     "the SVG renderer stopped with an error while drawing it (most often no "
                     "memory for the surfaces of its filters, masks or groups); the picture "
                     "shows as failed",
                     true);
            return;
    }
}

// The worker ended (or was ended here, for why) while it served the request
// served describes: late when its deadline passed.
void Ended(State& s, const Exchange& served, SvgJob* job, int status, bool endedHere,
           const char* why, bool late) {
    ++s.counts.ended;
    const std::string ending = "the SVG renderer " + Process_Ending(status, endedHere, why);
    if (late || (!endedHere && WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
        Fail(s, job, Cause::kTime, ending + "; the picture shows as failed");
        return;
    }
    if (!endedHere && WIFEXITED(status) && WEXITSTATUS(status) == kSvgWireExitNoMemory) {
        // Memory it could not have ended it: the application's room, when
        // that bounded it, and the document's otherwise.
        NoMemory(s, served, job,
                 ending + " in what its application may still hold; it is drawn once there is "
                          "more room",
                 ending + "; the picture shows as failed", true);
        return;
    }
    RememberEnded(s, job->key, PixelsOf(job->request), job->name);
    Fail(s, job, Cause::kCannot, ending + "; the picture shows as failed");
}

// A worker that did not start fails the job first in the queue.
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

// Moves bytes over the socket as far as it takes them at once, at most
// kStepBytes: written (out) or read. kAgain when more is left.
Io Move(int fd, bool out, uint8_t* data, uint64_t length, uint64_t* done) {
    uint64_t moved = 0;
    while (*done < length) {
        if (moved >= kStepBytes) return Io::kAgain;
        const uint64_t want = length - *done;
        ssize_t n = out ? send(fd, data + *done, want, MSG_NOSIGNAL | MSG_DONTWAIT)
                        : recv(fd, data + *done, want, MSG_DONTWAIT);
        if (n > 0) {
            *done += static_cast<uint64_t>(n);
            moved += static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Io::kAgain;
        return Io::kBroken;
    }
    return Io::kDone;
}

// Reads length bytes and lets them go.
Io Skip(State& s, int fd, uint64_t length, uint64_t* done) {
    while (*done < length) {
        uint64_t got = 0;
        const uint64_t want = length - *done < sizeof s.skipped ? length - *done : sizeof s.skipped;
        const Io io = Move(fd, false, s.skipped, want, &got);
        *done += got;
        if (io != Io::kDone) return io;
    }
    return Io::kDone;
}

// The pixels of a drawing into its bitmap's rows.
Io ReceivePixels(int fd, Bitmap* bitmap, uint64_t* done) {
    const uint64_t row = static_cast<uint64_t>(bitmap->width) * 4;
    const uint64_t stride = static_cast<uint64_t>(Bitmap_Stride(bitmap));
    const uint64_t total = row * static_cast<uint64_t>(bitmap->height);
    if (row == stride) return Move(fd, false, bitmap->pixels, total, done);
    const uint64_t began = *done;
    while (*done < total) {
        if (*done - began >= kStepBytes) return Io::kAgain;
        const uint64_t y = *done / row, at = *done % row;
        uint64_t got = at;
        Io io = Move(fd, false, bitmap->pixels + y * stride, row, &got);
        *done += got - at;
        if (io != Io::kDone) return io;
    }
    return Io::kDone;
}

// ---- one step of one worker ----

// The socket broke: the worker ends, or has ended; its end is waited for a
// little, so that the note tells why.
Step Broke(Worker& w) {
    w.ending = true;
    w.graceUntil = NowMs() + kEndingGraceMs;
    return Step::kMoved;
}

Step StepStart(State& s, Worker& w) {
    if (w.ending) {
        int status = 0;
        const std::string said = Process_FirstLine(w);
        if (Process_Exited(w, &status)) {
            StartFailed(s, status, false, said);
            return Step::kMoved;
        }
        if (NowMs() < w.graceUntil) return Step::kWorking;
        Process_End(s, w);
        StartFailed(s, SIGKILL, false, said);
        return Step::kMoved;
    }
    switch (Process_Greet(s, w)) {
        case Greeting::kReady: return Step::kMoved;
        case Greeting::kWaiting: return Step::kWorking;
        case Greeting::kBroken: return Broke(w);
        case Greeting::kNonsense: {
            const std::string said = Process_FirstLine(w);
            Process_End(s, w);
            StartFailed(s, SIGKILL, false, said);
            return Step::kMoved;
        }
        case Greeting::kLate: {
            const std::string said = Process_FirstLine(w);
            Process_End(s, w);
            StartFailed(s, 0, true, said);
            return Step::kMoved;
        }
        case Greeting::kFailed:
            Process_End(s, w);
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

Step StepExchange(State& s, Worker& w) {
    Exchange& x = w.x;
    SvgJob* job = x.job;
    if (w.ending) {
        int status = 0;
        if (Process_Exited(w, &status)) {
            const Exchange served = EndExchange(s, w);
            Ended(s, served, job, status, false, nullptr, false);
            return Step::kMoved;
        }
        if (NowMs() < w.graceUntil) return Step::kWorking;
        const Exchange served = EndExchange(s, w);
        Process_End(s, w);
        Ended(s, served, job, SIGKILL, false, nullptr, false);
        return Step::kMoved;
    }
    if (NowMs() >= x.deadline) {
        char late[96];
        snprintf(late, sizeof late, "did not answer within %u ms and was ended",
                 s.limits.deadlineMs);
        const Exchange served = EndExchange(s, w);
        Process_End(s, w);
        Ended(s, served, job, 0, true, late, true);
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
                const Exchange served = EndExchange(s, w);
                Process_End(s, w);
                Ended(s, served, job, 0, true, "gave no answer and was ended", false);
                return Step::kMoved;
            }
            if (job->request.kind == kSvgWireDraw && x.answer.status == kSvgWireOk) {
                x.stage = Exchange::kPixelsIn;
                x.done = 0;
                return Step::kMoved;
            }
            if (x.answer.status == kSvgWireNeedsPictures) {
                // Bounded by the answer's check; charged to the page.
                x.stage = KeepList(s, job, x.answer.payloadBytes) ? Exchange::kListIn
                                                                  : Exchange::kListSkipped;
                x.done = 0;
                return Step::kMoved;
            }
            const SvgWireAnswer answer = x.answer;
            const Exchange served = EndExchange(s, w);
            Answered(s, served, job, answer);
            return Step::kMoved;
        }
        case Exchange::kPixelsIn:
            io = ReceivePixels(w.socket, job->bitmap, &x.done);
            if (io == Io::kDone) {
                EndExchange(s, w);
                Finish(s, job, SvgWorkerResult::kOk);
                return Step::kMoved;
            }
            break;
        case Exchange::kListIn:
            io = Move(w.socket, false, job->list, job->listBytes, &x.done);
            if (io == Io::kDone) {
                const Exchange served = EndExchange(s, w);
                if (!SvgWire_ForEachReference(job->list, static_cast<size_t>(job->listBytes),
                                              nullptr, nullptr)) {
                    DropPictures(job);
                    Process_End(s, w);
                    Ended(s, served, job, 0, true, "gave no answer and was ended", false);
                    return Step::kMoved;
                }
                ListArrived(s, job, served.answer.payloadBytes);
                return Step::kMoved;
            }
            break;
        case Exchange::kListSkipped:
            io = Skip(s, w.socket, x.answer.payloadBytes, &x.done);
            if (io == Io::kDone) {
                const Exchange served = EndExchange(s, w);
                ListArrived(s, job, served.answer.payloadBytes);
                return Step::kMoved;
            }
            break;
    }
    return io == Io::kBroken ? Broke(w) : Step::kTransfer;
}

// A worker's step: its start, or the request it serves.
Step StepWorker(State& s, Worker& w) {
    if (w.pid <= 0) return Step::kIdle;
    if (!w.ready) return StepStart(s, w);
    if (w.x.job) return StepExchange(s, w);
    return Step::kIdle;
}

// ---- giving requests to workers ----

// The first job of the queue that may be served now, with what it is
// given: none of its application's requests being served has all the room,
// it is not to be served alone while others of its application are served,
// and the room it is given is there. A job whose room went meanwhile goes
// back to wait for it (*moved).
SvgJob* Servable(State& s, Grant* grant, bool* moved) {
    *moved = false;
    for (SvgJob* job = s.queue.first; job;) {
        SvgJob* next = job->next;
        const AppServed served = ServedFor(s, job->app);
        if (!served.whole && !(job->alone && served.count > 0)) {
            *grant = GrantFor(s, job);
            if (grant->verdict == Grant::kServe) return job;
            if (grant->verdict == Grant::kRoomGone) {
                Unlink(s, job);
                WaitForRoomAgain(s, job);
                *moved = true;
            }
        }
        job = next;
    }
    return nullptr;
}

// A ready worker with nothing to serve, the first one.
Worker* FreeWorker(State& s) {
    for (Worker& w : s.workers)
        if (w.pid > 0 && w.ready && !w.ending && !w.x.job) return &w;
    return nullptr;
}

// Whether another worker is wanted for what waits (every one there is busy
// or starting): none runs; fewer run than the workers that were wanted
// before (one that ended is started again); or one of them has been busy
// for a while. Never more start than wait.
bool WantsWorker(State& s) {
    int running = 0, starting = 0;
    bool slow = false;
    const int64_t now = NowMs();
    for (const Worker& w : s.workers) {
        if (w.pid <= 0) continue;
        ++running;
        if (!w.ready) ++starting;
        if (w.x.job && now - w.x.began >= kSlowRequestMs) slow = true;
    }
    const int most = WorkersWanted(s);
    if (running >= most || starting >= s.queue.count) return false;
    if (running == 0 || running < s.pool) return true;
    if (!slow) return false;
    s.pool = running + 1;
    return true;
}

// Starts a worker for what waits, in a free slot: false when there is none.
// One that cannot be started fails the job it was started for.
bool StartWorker(State& s, SvgJob* job) {
    Worker* slot = nullptr;
    for (Worker& candidate : s.workers)
        if (candidate.pid <= 0 && !slot) slot = &candidate;
    if (!slot) return false;
    if (!Process_Spawn(s, *slot, job->name)) {
        Unlink(s, job);
        Fail(s, job, Cause::kCannot, std::string());
    }
    return true;
}

// The next job is given to a worker (one is started first when there is
// none free and one is wanted).
Step Dispatch(State& s) {
    Grant grant;
    bool moved = false;
    SvgJob* job = Servable(s, &grant, &moved);
    if (moved) return Step::kMoved;
    if (!job) {
        // What waits behind a request that has all its application's room
        // waits for it; workers are started for it meanwhile when that
        // request is slow.
        if (s.queue.first && !FreeWorker(s) && WantsWorker(s) && StartWorker(s, s.queue.first))
            return Step::kMoved;
        return Step::kIdle;
    }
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
    Worker* w = FreeWorker(s);
    if (!w) return WantsWorker(s) && StartWorker(s, job) ? Step::kMoved : Step::kIdle;
    if (!Process_SetLimits(s, *w, grant.bytes)) {
        Process_End(s, *w);
        ++s.counts.ended;
        Unlink(s, job);
        Fail(s, job, Cause::kCannot,
             "the SVG renderer's limits could not be set; the picture shows as failed");
        return Step::kMoved;
    }
    Unlink(s, job);
    job->place = Place::kServed;
    job->slot = static_cast<int>(w - s.workers);
    job->request.cpuMs = s.limits.cpuMs;
    w->x = Exchange{};
    w->x.job = job;
    w->x.began = NowMs();
    w->x.deadline = w->x.began + s.limits.deadlineMs;
    w->x.granted = grant.bytes;
    w->x.account = job->app >= 0 ? AppLedger_Account(job->app) : -1;
    w->x.roomBound = grant.roomBound;
    w->x.shared = grant.shared;
    SvgWire_PutRequest(job->request, w->x.out);
    ++s.counts.requests;
    const int serving = Serving(s);
    if (serving > s.counts.mostServing) s.counts.mostServing = serving;
    return Step::kMoved;
}

// Waits, at most until end, for what the workers that could not move wait
// for; frame waits are counted.
void WaitFor(State& s, int64_t end, bool frame) {
    const int64_t left = end - NowMs();
    if (left <= 0) return;
    if (frame && left > s.counts.longestWaitMs) s.counts.longestWaitMs = left;
    int timeout = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    pollfd fds[kMostWorkers];
    nfds_t count = 0;
    for (const Worker& w : s.workers) {
        if (w.pid <= 0) continue;
        if (w.socket < 0 || w.ending) {
            // An ending worker is looked at again in a moment.
            if (timeout > 1) timeout = 1;
            continue;
        }
        if (w.ready && !w.x.job) continue;
        const bool writing = w.x.job && w.x.stage <= Exchange::kPicturesOut;
        fds[count++] = pollfd{w.socket, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    }
    poll(count ? fds : nullptr, count, timeout);
}

}  // namespace

int WorkersWanted(const State& s) {
    // The machine's cores, counted once: the count is a file the C library
    // reads anew at every call, and this is asked at every step of a turn.
    static const int cores = [] {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        return online > 0 ? static_cast<int>(online > kMostWorkers ? kMostWorkers : online) : 1;
    }();
    const int n = s.limits.workers > 0 ? s.limits.workers : cores;
    return n > kMostWorkers ? kMostWorkers : n;
}

int Serving(const State& s) {
    int n = 0;
    for (const Worker& w : s.workers) n += w.x.job ? 1 : 0;
    return n;
}

void Finish(State& s, SvgJob* job, SvgWorkerResult result) {
    ++s.answeredNow;
    if (job->orphan) {
        FreeJob(job);
        return;
    }
    // The pictures read for it served its request only: held until its
    // owner comes for the answer (a frame later, or never), those of the
    // many jobs one turn answers would take the room the next ones read
    // theirs in.
    DropPictures(job);
    job->result = result;
    job->place = Place::kAnswered;
}

void Fail(State& s, SvgJob* job, Cause cause, const std::string& text, SvgWorkerResult final,
          uint64_t roomWanted, bool roomThere) {
    if (cause == Cause::kTime && !job->urgent && !job->orphan &&
        ++job->timeTries < kSvgWorkerTimeTries) {
        job->quietMark = s.quiet;
        InsertInOrder(s, Place::kRetry, job);
        return;
    }
    if (cause == Cause::kRoom && !job->orphan) {
        if (roomThere || job->roomTries == 0) ++job->roomTries;
        if (job->roomTries < kSvgWorkerRoomTries) {
            if (!text.empty()) TellOnce(s, job->name, text, true);
            job->roomWanted = roomWanted;
            WaitForRoomAgain(s, job);
            ++s.answeredNow;
            return;
        }
    }
    if (text.empty())
        RememberTold(s, job->name);
    else
        TellOnce(s, job->name,
                 cause == Cause::kRoom && !job->orphan ? FailedForRoom(text) : text);
    Finish(s, job, final);
}

Step Run(State& s, int64_t end, bool frame, bool readPictures) {
    Process_Reap(s);
    Step last = Step::kIdle;
    int64_t readPast = 0;
    for (int i = 0; i < kMostSteps; ++i) {
        bool moved = false, working = false, transfer = false;
        for (Worker& w : s.workers) {
            const Step step = StepWorker(s, w);
            moved = moved || step == Step::kMoved;
            working = working || step == Step::kWorking;
            transfer = transfer || step == Step::kTransfer;
        }
        if (Dispatch(s) == Step::kMoved) moved = true;
        if (moved) {
            last = Step::kMoved;
            continue;
        }
        if (readPictures && s.reading.count > 0 && NowMs() < end && ReadStep(s)) {
            if (frame && NowMs() >= end && ++readPast > s.counts.mostReadPastSlice)
                s.counts.mostReadPastSlice = readPast;
            last = Step::kMoved;
            continue;
        }
        if (!working && !transfer) {
            // Nothing in flight: what is left is pictures to read (when
            // they are not read here) or nothing.
            last = s.reading.count > 0 ? Step::kWorking : Step::kIdle;
            break;
        }
        last = working ? Step::kWorking : Step::kTransfer;
        if (NowMs() >= end) break;
        WaitFor(s, end, frame);
    }
    return last;
}

void StopWorker(State& s, Worker& w) {
    if (w.pid <= 0) return;
    SvgJob* job = w.x.job;
    EndExchange(s, w);
    Process_End(s, w);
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

}  // namespace svgworker
