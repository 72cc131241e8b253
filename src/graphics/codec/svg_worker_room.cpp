// The room the SVG workers of one application share (what its ceiling
// leaves and one headroom), what each request is granted of it, and the
// jobs that wait for room: woken as far as the room covers them together.
#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/svg_worker_state.h"
#include "graphics/core/app_ledger.h"

namespace svgworker {

namespace {

// The room of the workers of an application's ledger account: what its
// ceiling leaves and the headroom (whole), and what of it is not granted to
// its requests being served (left).
struct SharedRoom {
    uint64_t whole = 0;
    uint64_t left = 0;
    bool roomBound = false;
};

// False for a job of no ceiling.
bool RoomOf(const State& s, const SvgJob* job, SharedRoom* room) {
    const uint64_t ceiling = AppLedger_Ceiling();
    if (job->app < 0 || ceiling == 0) return false;
    const uint64_t held = AppLedger_Bytes(job->app) + kAppLedgerReserve;
    uint64_t leaves = ceiling > held ? ceiling - held : 0;
    room->roomBound = leaves < s.limits.mostBytes;
    if (!room->roomBound) leaves = s.limits.mostBytes;
    room->whole = leaves + kSvgWorkerHeadroom;
    const int32_t account = AppLedger_Account(job->app);
    uint64_t granted = 0;
    for (const Worker& w : s.workers)
        if (w.x.job && w.x.account == account) granted += w.x.granted;
    room->left = room->whole > granted ? room->whole - granted : 0;
    return true;
}

}  // namespace

AppServed ServedFor(const State& s, int32_t app) {
    AppServed served;
    for (const Worker& w : s.workers) {
        if (!w.x.job || w.x.job->app != app) continue;
        ++served.count;
        served.whole = served.whole || !w.x.shared;
    }
    return served;
}

Grant GrantFor(const State& s, const SvgJob* job) {
    Grant grant;
    const int workers = WorkersWanted(s);
    const AppServed served = ServedFor(s, job->app);
    const uint64_t least = 2 * (job->request.documentBytes + job->request.picturesBytes);
    grant.shared = !job->alone && job->roomNeed == 0 && workers > 1 &&
                   (served.count > 0 || (job->next && s.pool > 1));
    SharedRoom room;
    if (!RoomOf(s, job, &room)) {
        const uint64_t most = s.limits.mostBytes;
        grant.bytes = kSvgWorkerHeadroom + least +
                      (grant.shared ? most / static_cast<uint64_t>(workers) : most);
        grant.roomBound = grant.shared;
        return grant;
    }
    grant.roomBound = room.roomBound || grant.shared;
    grant.bytes = room.left;
    if (job->roomNeed > 0 && grant.bytes < job->roomNeed) {
        grant.verdict = room.whole >= job->roomNeed ? Grant::kWait : Grant::kRoomGone;
        return grant;
    }
    if (grant.shared) {
        const uint64_t floor = least + kSvgWorkerHeadroom / static_cast<uint64_t>(workers);
        uint64_t share = room.whole / static_cast<uint64_t>(workers);
        if (share < floor) share = floor;
        if (share < grant.bytes) grant.bytes = share;
        if (grant.bytes < floor && served.count > 0) grant.verdict = Grant::kWait;
    }
    return grant;
}

void WaitForRoomAgain(State& s, SvgJob* job) {
    // Its pixels are given back meanwhile: they are room too (made again
    // when it wakes).
    job->bitmap = Bitmap_Destroy(job->bitmap);
    // So are the pictures read for it: held while it waits, those of many
    // waiting jobs would take the room they all wait for. It is asked again
    // without them (its document answers with their list, and they are
    // read as it can go), and wakes only once they fit beside the room its
    // worker needs: they take that room's place in the ledger as they are
    // read.
    if (job->ownPictures || job->list || job->reading) {
        const uint64_t held = job->picturesCharge;
        const bool own = job->pictures == job->ownPictures;
        DropPictures(job);
        if (own) {
            job->request.withPictures = false;
            job->request.picturesBytes = 0;
        }
        if (job->roomWanted < held) job->roomWanted = held;
    }
    job->result = SvgWorkerResult::kNoRoom;
    InsertInOrder(s, Place::kRoom, job);
}

void WakeForRoom(State& s) {
    // What the jobs woken in this turn take, by ledger account: the room
    // one job waited for is not also another's.
    constexpr int kAccounts = 8;
    struct Taken {
        int32_t account;
        uint64_t ledger, workers;
        bool settled;
    } taken[kAccounts];
    int accounts = 0;
    for (SvgJob* job = s.room.first; job;) {
        SvgJob* next = job->next;
        const int32_t account = job->app >= 0 ? AppLedger_Account(job->app) : -1;
        Taken* mine = nullptr;
        for (int i = 0; i < accounts && !mine; ++i)
            if (taken[i].account == account) mine = &taken[i];
        if (!mine && accounts < kAccounts) {
            mine = &taken[accounts++];
            *mine = Taken{account, 0, 0, false};
        }
        // Its pixels are made again as it wakes.
        const bool draw = job->request.kind == kSvgWireDraw && !job->bitmap;
        const uint64_t ledger =
            job->roomWanted +
            (draw ? static_cast<uint64_t>(Bitmap_StrideFor(job->request.width, 32)) *
                        job->request.height
                  : 0);
        // Whether the room is there: the ledger's bytes it takes (its
        // pixels, what it reads), and the room its worker needs in what the
        // ceiling then leaves. The worker's room is that same room of the
        // ceiling: it is not also asked of the ledger.
        auto there = [&] {
            if (!AppLedger_Fits(job->app, mine->ledger + ledger)) return false;
            SharedRoom room;
            if (job->roomNeed == 0 || !RoomOf(s, job, &room)) return true;
            const uint64_t after = mine->ledger + ledger;
            const uint64_t left = room.left > after ? room.left - after : 0;
            return left >= mine->workers + job->roomNeed;
        };
        // What the application's pages gave back is seen only once the
        // bytes its scripts charged ahead are settled.
        bool fits = mine && there();
        if (mine && !fits && !mine->settled) {
            AppLedger_SettleAhead(job->app);
            mine->settled = true;
            fits = there();
        }
        if (fits) {
            bool ready = true;
            if (draw) {
                AppLedgerScope payer(job->app);
                job->bitmap = Bitmap_CreateWithDepth(job->request.width, job->request.height, 32);
                ready = job->bitmap != nullptr;
            }
            if (ready) {
                Unlink(s, job);
                // Its pixels are charged now; what it reads is charged as it
                // is read, later.
                mine->ledger += job->roomWanted;
                mine->workers += job->roomNeed;
                job->result = SvgWorkerResult::kPending;
                InsertInOrder(s, Place::kQueue, job);
            }
        }
        job = next;
    }
}

}  // namespace svgworker
