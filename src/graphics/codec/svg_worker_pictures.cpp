// The pictures a document names, read for its job by the engine (no worker
// may read a file): the list the worker answered with is charged to the
// job's application as it arrives, the pictures are read a reference at a
// time within the frame loop's turns (codec_svg_pictures.h), each charged
// as it is read, and the job is asked again with them. A list or pictures
// the application has no room for are let go, and the job waits for the
// room; nothing is read for it meanwhile.
#include <string>

#include "graphics/codec/codec_svg.h"
#include "graphics/codec/codec_svg_pictures.h"
#include "graphics/codec/svg_worker_state.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"

namespace svgworker {

namespace {

const char kNoRoomForList[] =
    "the list of the pictures it names does not fit in what its application may still hold; it "
    "is drawn once there is more room";
const char kNoRoomForPictures[] =
    "the pictures it names do not fit in what its application may still hold; it is drawn once "
    "there is more room";

// The reading of the pictures the job's list names, in its document's
// folder; false when there is no memory for it.
bool BeginReading(SvgJob* job) {
    MemPtr<WChar> path(Str_Utf8ToWDup(job->name));
    if (!path) return false;
    WChar folder[kVfsPathUnits];
    SvgCodec_Folder(path.get(), folder, kVfsPathUnits);
    job->reading = SvgPictures_Begin(folder, job->list, static_cast<int64_t>(job->listBytes),
                                     job->app);
    return job->reading != nullptr;
}

// Whether the application has the room the job's pictures waited for (all
// it has when it waited for none).
bool RoomThere(const SvgJob* job) {
    if (AppLedger_Fits(job->app, job->roomWanted)) return true;
    AppLedger_SettleAhead(job->app);
    return AppLedger_Fits(job->app, job->roomWanted);
}

// The job goes back in place: first when its caller waits for it, else in
// the order it was asked in.
void PutBack(State& s, Place place, SvgJob* job) {
    if (job->urgent)
        Prepend(s, place, job);
    else
        InsertInOrder(s, place, job);
}

// The document cannot be drawn for why: what was read for it goes, and the
// job is told as refused.
void Refuse(State& s, SvgJob* job, SvgRefusal why) {
    Unlink(s, job);
    DropPictures(job);
    Fail(s, job, Cause::kCannot,
         std::string("the SVG document cannot be drawn: ") + SvgRefusal_Why(why) +
             "; the picture shows as failed",
         SvgWorkerResult::kRefused);
}

// The pictures are read: the job is asked again with them, its list gone.
void Read(State& s, SvgJob* job) {
    int64_t bytes = 0;
    uint64_t charged = 0;
    job->ownPictures = SvgPictures_Take(job->reading, &bytes, &charged);
    job->ownPicturesBytes = static_cast<uint64_t>(bytes);
    SvgPictures_End(job->reading);
    job->reading = nullptr;
    job->list = static_cast<uint8_t*>(Mem_Free(job->list));
    AppLedger_Uncharge(job->app, job->picturesCharge);
    job->picturesCharge = charged;
    job->listBytes = 0;
    job->request.withPictures = true;
    job->request.picturesBytes = job->ownPicturesBytes;
    job->pictures = job->ownPictures;
    Unlink(s, job);
    PutBack(s, Place::kQueue, job);
}

// Whether the pictures of another job may be read now: they are read as
// their job can go. Jobs whose pictures were read and that are not yet
// given to a worker are no more than the workers free to take them (at
// least one), so that the jobs that wait behind them hold nothing of
// theirs meanwhile.
bool MayBeginReading(const State& s) {
    int64_t ready = 0;
    for (const SvgJob* queued = s.queue.first; queued; queued = queued->next)
        ready += queued->ownPictures != nullptr;
    int64_t free = WorkersWanted(s) - Serving(s);
    if (free < 1) free = 1;
    return ready < free;
}

}  // namespace

bool KeepList(State& s, SvgJob* job, uint64_t bytes) {
    if (job->orphan || !AppLedger_Charge(job->app, bytes)) {
        if (!job->orphan) ++s.counts.listsDropped;
        return false;
    }
    job->list = static_cast<uint8_t*>(Mem_AllocUncharged(bytes));
    if (!job->list) {
        AppLedger_Uncharge(job->app, bytes);
        ++s.counts.listsDropped;
        return false;
    }
    job->listBytes = bytes;
    job->picturesCharge += bytes;
    return true;
}

void ListArrived(State& s, SvgJob* job, uint64_t listBytes) {
    if (job->orphan) {
        Finish(s, job, SvgWorkerResult::kFailed);
        return;
    }
    if (!job->list) {
        // Let go as it came: asked again (without its pictures) once the
        // application has the room the list takes. Whatever it waited for
        // before, the room for the list was not there.
        Fail(s, job, Cause::kRoom, kNoRoomForList, SvgWorkerResult::kFailed, listBytes, false);
        return;
    }
    PutBack(s, Place::kReading, job);
}

bool ReadStep(State& s) {
    SvgJob* job = s.reading.first;
    if (!job) return false;
    if (!job->reading && !job->urgent && !MayBeginReading(s)) return false;
    if (!job->reading && !RoomThere(job)) {
        // The room its pictures waited for went before their turn came:
        // nothing is read, and the job waits for it again, untried.
        Unlink(s, job);
        DropPictures(job);
        WaitForRoomAgain(s, job);
        return true;
    }
    if (!job->reading && !BeginReading(job)) {
        Refuse(s, job, SvgRefusal::kNoMemory);
        return true;
    }
    const SvgPicturesStep step = SvgPictures_Step(job->reading);
    ++s.counts.picturesRead;
    switch (step) {
        case SvgPicturesStep::kMore: return true;
        case SvgPicturesStep::kRead: Read(s, job); return true;
        case SvgPicturesStep::kNoRoom: {
            // Nothing is read again until the application has room for all.
            const uint64_t wanted = SvgPictures_Wanted(job->reading);
            const bool there = SvgPictures_Had(job->reading) >= job->roomWanted;
            Unlink(s, job);
            DropPictures(job);
            const uint64_t ceiling = AppLedger_Ceiling();
            if (ceiling > kAppLedgerReserve && wanted <= ceiling - kAppLedgerReserve) {
                // Their bytes are known to the byte and fit under the
                // ceiling: the job waits for the page to give that room
                // back, as a drawing's pixels do, and it is none of its
                // tries. They are read for each of its document's requests,
                // and each would otherwise spend a try the renderer's room
                // may need while the page's memory swings.
                TellOnce(s, job->name, kNoRoomForPictures, true);
                job->roomWanted = wanted;
                WaitForRoomAgain(s, job);
                ++s.answeredNow;
                return true;
            }
            // Pictures that could never fit: a try only when the room they
            // waited for was there as they were read.
            Fail(s, job, Cause::kRoom, kNoRoomForPictures, SvgWorkerResult::kFailed, wanted, there);
            return true;
        }
        case SvgPicturesStep::kTooMuch:
        case SvgPicturesStep::kNoMemory:
            Refuse(s, job, step == SvgPicturesStep::kTooMuch ? SvgRefusal::kPictures
                                                             : SvgRefusal::kNoMemory);
            return true;
    }
    return true;
}

void DropPictures(SvgJob* job) {
    SvgPictures_End(job->reading);
    job->reading = nullptr;
    job->list = static_cast<uint8_t*>(Mem_Free(job->list));
    job->listBytes = 0;
    if (job->pictures == job->ownPictures) job->pictures = nullptr;
    job->ownPictures = static_cast<char*>(Mem_Free(job->ownPictures));
    job->ownPicturesBytes = 0;
    AppLedger_Uncharge(job->app, job->picturesCharge);
    job->picturesCharge = 0;
}

}  // namespace svgworker
