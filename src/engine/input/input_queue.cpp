#include "engine/input/input_queue.h"

#include <cstddef>
#include <new>
#include <utility>

#include "graphics/core/app_ledger.h"
#include "graphics/core/app_queue.h"
#include "platform/base/mem.h"

namespace {
// The pointer codes and the set kinds (engine.h, touch_set.h).
constexpr int32_t kPointerDownCode = 5;
constexpr int32_t kPointerUpCode = 6;
constexpr int32_t kPointerMoveCode = 7;
constexpr int64_t kSetCancel = 0;
constexpr int64_t kSetDown = 5;
constexpr int64_t kSetUp = 6;
constexpr int64_t kSetMove = 7;
// The bytes of typed text that may be charged past the ceiling with its
// entry: what a keystroke or an input method's commit types.
constexpr uint64_t kInputTextPastBytes = 256;
// Fingers the record of pressed and refused fingers follows per application.
constexpr int kFingerIds = 2 * kInputTouchPoints;

static_assert(offsetof(InputEvent, points) == offsetof(InputEvent, set) + sizeof(TouchSet),
              "a waiting set's points follow its header");

bool IsPointerMove(const InputEvent& e) {
    return e.source == InputSource::kPointer && e.code == kPointerMoveCode;
}

bool IsSetMove(const InputEvent& e) {
    return e.source == InputSource::kTouches && e.set.kind == kSetMove;
}

// Moves that merge (and may give their places); everything else is a
// discrete event that runs of moves do not cross.
bool Merges(const InputEvent& e) {
    return IsPointerMove(e) || IsSetMove(e);
}

// Whether two sets hold the same fingers, in the same order.
bool SameFingers(const InputEvent& a, const InputEvent& b) {
    if (a.set.count != b.set.count) return false;
    for (int64_t i = 0; i < a.set.count; ++i)
        if (a.points[i].id != b.points[i].id) return false;
    return true;
}

// Whether a continues the stream of moves b belongs to.
bool SameStream(const InputEvent& a, const InputEvent& b) {
    if (a.app != b.app) return false;
    if (IsPointerMove(a)) return IsPointerMove(b);
    return IsSetMove(a) && IsSetMove(b) && SameFingers(a, b);
}

// The trails' count of points a move's stream keeps: the pointer's, the
// finger sets'.
int Stream(const InputEvent& e) {
    return IsPointerMove(e) ? 0 : 1;
}

// Points one position of the move takes in a trail.
int64_t Width(const InputEvent& e) {
    if (IsPointerMove(e)) return 1;
    return e.set.count > 0 ? e.set.count : 0;
}

// Charges bytes to the application within its ceiling (as the other kept
// work is, app_queue.h), or past it when forced; a slot of no application
// charges nothing.
bool Charge(int32_t app, uint64_t bytes, bool forced) {
    if (!forced) return AppQuota::Charge(app, bytes);
    if (app >= 0 && bytes) AppLedger_AddBytes(app, static_cast<int64_t>(bytes));
    return true;
}

void Uncharge(int32_t app, uint64_t bytes) {
    if (app >= 0 && bytes) AppLedger_Uncharge(app, bytes);
}

// A set of finger ids.
struct Fingers {
    int64_t id[kFingerIds];
    int count;

    bool Has(int64_t finger) const {
        for (int i = 0; i < count; ++i)
            if (id[i] == finger) return true;
        return false;
    }
    bool Add(int64_t finger) {
        if (Has(finger)) return true;
        if (count == kFingerIds) return false;
        id[count++] = finger;
        return true;
    }
    bool Remove(int64_t finger) {
        for (int i = 0; i < count; ++i) {
            if (id[i] != finger) continue;
            id[i] = id[--count];
            return true;
        }
        return false;
    }
};
}  // namespace

// ---- Blocks ----

bool InputBlock::Make(int32_t app, const void* data, uint64_t bytes, bool forced) {
    Reset();
    if (bytes == 0) return true;
    if (!Charge(app, bytes, forced)) return false;
    // Charged above, as the application's, never by default too.
    data_ = Mem_AllocUncharged(bytes);
    if (!data_) {
        Uncharge(app, bytes);
        return false;
    }
    if (data) Mem_Copy(data_, data, bytes);
    bytes_ = bytes;
    room_ = bytes;
    app_ = app;
    return true;
}

bool InputBlock::Reserve(int32_t app, uint64_t bytes, uint64_t limit, bool forced) {
    if (data_ && app != app_) return false;
    const uint64_t least = bytes_ + bytes;
    if (least <= room_) return true;
    uint64_t roomy = room_ * 2 < limit ? room_ * 2 : limit;
    if (roomy < least) roomy = least;
    return Grow(app, roomy, false) || (roomy != least && Grow(app, least, forced));
}

void InputBlock::Put(const void* data, uint64_t bytes) {
    if (bytes == 0 || bytes_ + bytes > room_) return;
    Mem_Copy(static_cast<char*>(data_) + bytes_, data, bytes);
    bytes_ += bytes;
}

bool InputBlock::Grow(int32_t app, uint64_t room, bool forced) {
    if (!Charge(app, room - room_, forced)) return false;
    void* moved = Mem_ReallocUncharged(data_, room);
    if (!moved) {
        Uncharge(app, room - room_);
        return false;
    }
    data_ = moved;
    room_ = room;
    app_ = app;
    return true;
}

void InputBlock::Reset() {
    if (data_) {
        Mem_Free(data_);
        Uncharge(app_, room_);
    }
    data_ = nullptr;
    bytes_ = 0;
    room_ = 0;
    app_ = -1;
}

void InputBlock::Take(InputBlock* other) {
    data_ = other->data_;
    bytes_ = other->bytes_;
    room_ = other->room_;
    app_ = other->app_;
    other->data_ = nullptr;
    other->bytes_ = 0;
    other->room_ = 0;
    other->app_ = -1;
}

// ---- The queue's records ----

struct InputQueue::Entry {
    InputEvent event;
    InputBlock block;
    uint64_t charge = 0;    // of the entry itself
    bool past = false;      // charged past the ceiling
    bool reserved = false;  // its charge is a reserved place's
};

struct InputQueue::AppState {
    int64_t count;           // entries waiting
    int64_t owedPointer;     // admitted pointer presses not yet released
    int64_t refusedPointer;  // refused pointer presses not yet released
    Fingers held;            // fingers whose press was admitted
    Fingers refused;         // fingers whose press was refused
    int partner;             // the pointer press just seen, for the finger record after it
    int64_t past;            // entries charged past the ceiling
    int64_t trail[2];        // points the trails of its entries hold, by stream
    int64_t reserveFree;     // reserved places charged and free
    int64_t reserveUsed;     // reserved places entries hold

    // Places kept for the releases (and the finger record) still owed.
    int64_t Reserved() const { return owedPointer + held.count + (partner == kPartnerKept ? 2 : 0); }
    static constexpr int kPartnerNone = 0;
    static constexpr int kPartnerKept = 1;
    static constexpr int kPartnerRefused = 2;
};

namespace {
// What one entry costs its application beyond its block: its slot, and as
// much again for the ring's room to grow.
constexpr uint64_t EntryCharge() { return 2 * sizeof(InputQueue::Entry); }
}  // namespace

InputQueue::~InputQueue() {
    Clear();
    KeepReserve(-1);
    Mem_Free(ring_);
    Mem_Free(apps_);
}

InputQueue::Entry& InputQueue::At(int64_t i) {
    return ring_[(head_ + i) % capacity_];
}

int64_t InputQueue::Count(int32_t app) const {
    const int64_t slot = app < 0 ? 0 : static_cast<int64_t>(app) + 1;
    return slot < appSlots_ ? apps_[slot].count : 0;
}

InputQueue::AppState* InputQueue::State(int32_t app, bool make) {
    const int64_t slot = app < 0 ? 0 : static_cast<int64_t>(app) + 1;
    if (slot < appSlots_) return &apps_[slot];
    if (!make) return nullptr;
    const int64_t slots = slot + 8;
    // The queue's own book-keeping, a few bytes an application slot.
    auto* grown = static_cast<AppState*>(
        Mem_AllocUncharged(static_cast<uint64_t>(slots) * sizeof(AppState)));
    if (!grown) return nullptr;
    Mem_Set(grown, 0, static_cast<uint64_t>(slots) * sizeof(AppState));
    if (apps_) Mem_Copy(grown, apps_, static_cast<uint64_t>(appSlots_) * sizeof(AppState));
    Mem_Free(apps_);
    apps_ = grown;
    appSlots_ = slots;
    return &apps_[slot];
}

bool InputQueue::Grow(int64_t capacity) {
    if (capacity <= capacity_) return true;
    int64_t size = capacity_ ? capacity_ : 16;
    while (size < capacity) size *= 2;
    // Each slot is charged with its entry (EntryCharge).
    Entry* ring = AppRing_Move(ring_, capacity_, head_, size_, size);
    if (!ring) return false;
    ring_ = ring;
    capacity_ = size;
    head_ = 0;
    return true;
}

void InputQueue::GiveBack(Entry& entry) {
    AppState* st = State(entry.event.app, false);
    if (st) {
        --st->count;
        if (entry.past) --st->past;
        if (Merges(entry.event)) st->trail[Stream(entry.event)] -= entry.block.Steps(1);
    }
    if (entry.reserved && st) {
        // The place goes back to the reserve, its charge with it.
        --st->reserveUsed;
        if (reserving_ && entry.event.app == reserveApp_) {
            ++st->reserveFree;
        } else {
            Uncharge(entry.event.app, entry.charge);
        }
    } else {
        Uncharge(entry.event.app, entry.charge);
    }
    entry.charge = 0;
}

void InputQueue::TopUpReserve(AppState* st, int32_t app) {
    if (!reserving_ || app != reserveApp_ || app < 0) return;
    while (st->reserveFree + st->reserveUsed < kInputReservePlaces &&
           Charge(app, EntryCharge(), false))
        ++st->reserveFree;
}

void InputQueue::KeepReserve(int32_t app) {
    if (reserving_ && reserveApp_ == app) {
        // Kept already: topped up as far as room came back.
        if (AppState* st = State(app, false)) TopUpReserve(st, app);
        return;
    }
    if (reserving_) {
        if (AppState* old = State(reserveApp_, false)) {
            Uncharge(reserveApp_, static_cast<uint64_t>(old->reserveFree) * EntryCharge());
            old->reserveFree = 0;
        }
    }
    reserving_ = app >= 0;
    reserveApp_ = app;

    if (!reserving_) return;
    if (AppState* st = State(app, true)) TopUpReserve(st, app);
}

int64_t InputQueue::ReserveFree(int32_t app) const {
    const int64_t slot = app < 0 ? 0 : static_cast<int64_t>(app) + 1;
    return slot < appSlots_ ? apps_[slot].reserveFree : 0;
}

void InputQueue::RemoveAt(int64_t i) {
    Entry& gone = At(i);
    GiveBack(gone);
    gone.~Entry();
    // The shorter side closes the gap: merges take the oldest runs, near
    // the front.
    if (i < size_ - 1 - i) {
        for (int64_t j = i; j > 0; --j) {
            new (&At(j)) Entry(std::move(At(j - 1)));
            At(j - 1).~Entry();
        }
        head_ = (head_ + 1) % capacity_;
    } else {
        for (int64_t j = i; j + 1 < size_; ++j) {
            new (&At(j)) Entry(std::move(At(j + 1)));
            At(j + 1).~Entry();
        }
    }
    --size_;
}

bool InputQueue::Pop(InputEvent* out, InputBlock* block) {
    if (size_ == 0) return false;
    Entry& front = At(0);
    *out = front.event;
    GiveBack(front);
    if (block) *block = std::move(front.block);
    front.~Entry();
    head_ = (head_ + 1) % capacity_;
    --size_;
    return true;
}

void InputQueue::Clear() {
    while (size_ > 0) {
        Entry& front = At(0);
        if (front.reserved) {
            // Every reserved place goes back below, with the free ones.
            if (AppState* st = State(front.event.app, false)) {
                --st->reserveUsed;
                ++st->reserveFree;
            }
        } else {
            Uncharge(front.event.app, front.charge);
        }
        front.~Entry();
        head_ = (head_ + 1) % capacity_;
        --size_;
    }
    head_ = 0;
    // The reserve of the application on screen stays kept; anything else
    // is forgotten.
    for (int64_t slot = 0; slot < appSlots_; ++slot) {
        const int32_t app = slot == 0 ? -1 : static_cast<int32_t>(slot - 1);
        const int64_t kept = reserving_ && app == reserveApp_ ? apps_[slot].reserveFree : 0;
        Uncharge(app, static_cast<uint64_t>(apps_[slot].reserveFree - kept) * EntryCharge());
        Mem_Set(&apps_[slot], 0, sizeof(AppState));
        apps_[slot].reserveFree = kept;
    }
}

// ---- Merging ----

bool InputQueue::Fold(Entry& older, Entry& newer) {
    const int64_t width = Width(newer.event);
    if (width <= 0 || Width(older.event) != width) return false;
    const int32_t app = newer.event.app;
    AppState* st = State(app, false);
    if (!st) return false;
    // The older move's own position joins the trail while the stream's
    // trails have room for it; past that only the latest positions count.
    TouchPoint own[kInputTouchPoints];
    if (IsPointerMove(older.event)) {
        const uint32_t ms = older.event.samples > 0
                                ? older.event.sample[older.event.samples - 1].ms
                                : 0;
        own[0] = TouchPoint{older.event.a & 0xFFFF, (older.event.a >> 16) & 0xFFFF,
                            static_cast<int64_t>(ms)};
    } else {
        for (int64_t i = 0; i < width; ++i) own[i] = older.event.points[i];
    }
    int64_t& points = st->trail[Stream(newer.event)];
    bool kept = points + width <= kInputTrailPoints;
    const uint64_t ownBytes = static_cast<uint64_t>(width) * sizeof(TouchPoint);
    const uint64_t limit = static_cast<uint64_t>(kInputTrailPoints) * sizeof(TouchPoint);
    // The trail grows in place from the older one, the newer's (seldom
    // any) after it. What the merge frees (the older entry) is more than a
    // position: it may be charged past the ceiling.
    InputBlock& trail = older.block;
    const uint64_t after = newer.block.Bytes();
    if (!trail.Reserve(app, (kept ? ownBytes : 0) + after, limit, true)) {
        if (!kept || !trail.Reserve(app, after, limit, true)) return false;
        kept = false;
    }
    if (kept) {
        trail.Put(own, ownBytes);
        points += width;
    }
    trail.Put(newer.block.Data(), after);
    if (IsPointerMove(older.event)) {
        // The speed samples of both, the latest kInputSamples kept.
        InputSample merged[2 * kInputSamples];
        int32_t n = 0;
        for (int32_t i = 0; i < older.event.samples; ++i) merged[n++] = older.event.sample[i];
        for (int32_t i = 0; i < newer.event.samples; ++i) merged[n++] = newer.event.sample[i];
        const int32_t keep = n < kInputSamples ? n : kInputSamples;
        for (int32_t i = 0; i < keep; ++i) newer.event.sample[i] = merged[n - keep + i];
        newer.event.samples = keep;
    }
    // The points newer carried are counted once, in the trail they moved to.
    newer.block = std::move(trail);
    return true;
}

int64_t InputQueue::MergeRuns(int32_t app, int64_t want) {
    int64_t freed = 0;
    // The latest pointer move and set move of the run so far.
    int64_t pointer = -1, set = -1;
    for (int64_t i = 0; i < size_; ++i) {
        Entry& e = At(i);
        // A discrete event ends the runs whichever application it counts
        // for (a release counts for its press's).
        if (!Merges(e.event)) {
            pointer = set = -1;
            continue;
        }
        if (e.event.app != app) continue;
        int64_t& open = IsPointerMove(e.event) ? pointer : set;
        if (open >= 0 && SameStream(At(open).event, e.event) && Fold(At(open), e)) {
            const int64_t gone = open;
            RemoveAt(gone);
            --i;
            if (pointer > gone) --pointer;
            if (set > gone) --set;
            ++freed;
        }
        open = i;
        if (want > 0 && freed >= want) break;
    }
    return freed;
}

void InputQueue::MergeWaitingMoves() {
    for (int64_t slot = 0; slot < appSlots_; ++slot) {
        if (apps_[slot].count < 2) continue;
        // Slot 0 stands for every negative slot: they are merged as the
        // one they count as.
        MergeRuns(slot == 0 ? -1 : static_cast<int32_t>(slot - 1), 0);
    }
}

bool InputQueue::JoinWaiting(const InputEvent& event) {
    for (int64_t i = size_ - 1; i >= 0; --i) {
        Entry& e = At(i);
        if (!Merges(e.event)) return false;
        if (e.event.app != event.app) continue;
        if (IsPointerMove(e.event) != IsPointerMove(event)) continue;
        if (!SameStream(e.event, event)) return false;
        Entry incoming;
        incoming.event = event;
        if (!Fold(e, incoming)) return false;
        // The latest position waits in the place of the one it continues.
        e.event = incoming.event;
        e.block = std::move(incoming.block);
        return true;
    }
    return false;
}

bool InputQueue::MoveWaits(int32_t app) {
    for (int64_t i = 0; i < size_; ++i) {
        const Entry& e = At(i);
        if (e.event.app == app && Merges(e.event)) return true;
    }
    return false;
}

bool InputQueue::DropOldestMove(int32_t app) {
    for (int64_t i = 0; i < size_; ++i) {
        const Entry& e = At(i);
        if (e.event.app != app || !Merges(e.event)) continue;
        RemoveAt(i);
        return true;
    }
    return false;
}

// ---- Admission ----

bool InputQueue::Refuse(InputRefusal why) {
    refusal_ = why;
    return false;
}

bool InputQueue::PressOwner(const InputEvent& event, int32_t* owner) const {
    const bool pointer = event.source == InputSource::kPointer;
    const bool cancel = event.source == InputSource::kTouches && event.set.kind == kSetCancel;
    const int64_t fingers = event.source == InputSource::kTouches && event.set.count > 0
                                ? event.set.count
                                : 0;
    auto has = [&](const AppState& st, bool admitted) {
        if (pointer) return admitted ? st.owedPointer > 0 : st.refusedPointer > 0;
        const Fingers& f = admitted ? st.held : st.refused;
        if (cancel) return f.count > 0;
        for (int64_t i = 0; i < fingers; ++i)
            if (f.Has(event.points[i].id)) return true;
        return false;
    };
    const int64_t own = event.app < 0 ? 0 : static_cast<int64_t>(event.app) + 1;
    if (own < appSlots_ && (has(apps_[own], true) || has(apps_[own], false))) {
        *owner = event.app;
        return true;
    }
    for (const bool admitted : {true, false}) {
        for (int64_t slot = 0; slot < appSlots_; ++slot) {
            if (slot == own || !has(apps_[slot], admitted)) continue;
            *owner = slot == 0 ? -1 : static_cast<int32_t>(slot - 1);
            return true;
        }
    }
    return false;
}

bool InputQueue::Push(const InputEvent& arrived, const void* extra, uint64_t extraBytes) {
    refusal_ = InputRefusal::kNone;
    dropped_ = false;
    InputEvent event = arrived;
    AppState* st = State(event.app, true);
    if (!st) return Refuse(InputRefusal::kMemory);

    const bool pointer = event.source == InputSource::kPointer;
    const bool touches = event.source == InputSource::kTouches;
    const bool pointerPress = pointer && event.code == kPointerDownCode;
    const bool pointerRelease = pointer && event.code == kPointerUpCode;
    const bool setPress = touches && event.set.kind == kSetDown;
    const bool setRelease = touches && (event.set.kind == kSetUp || event.set.kind == kSetCancel);
    const bool move = Merges(event);
    const int64_t fingers = touches && event.set.count > 0 ? event.set.count : 0;

    // The finger record the shell sends with the pointer's press shares
    // the press's fate. A kept pairing ends here either way (its places are
    // this record's when it is the finger record); a refused one lasts
    // while the press's finger records come.
    const int partner = setPress ? st->partner : AppState::kPartnerNone;
    if (!setPress || partner == AppState::kPartnerKept) st->partner = AppState::kPartnerNone;
    if (partner == AppState::kPartnerRefused) {
        for (int64_t i = 0; i < fingers; ++i) st->refused.Add(event.points[i].id);
        return Refuse(InputRefusal::kWithPress);
    }

    // A release or cancel ends the press of whichever application had it
    // (the application on screen may have changed since): it counts, and
    // is charged, as that one's.
    int32_t owner = event.app;
    if ((pointerRelease || setRelease) && PressOwner(event, &owner) && owner != event.app) {
        event.app = owner;
        st = State(owner, false);
    }

    // A release of an admitted press has its place; the rest of a refused
    // press goes with it.
    bool owed = false;
    int64_t freedPlaces = 0;  // places kept for this release
    if (pointerRelease) {
        if (st->owedPointer > 0) {
            owed = true;
            freedPlaces = 1;
        } else if (st->refusedPointer > 0) {
            --st->refusedPointer;
            return Refuse(InputRefusal::kWithPress);
        }
    } else if (setRelease) {
        bool anyHeld = false, anyRefused = false;
        if (event.set.kind == kSetCancel) {
            anyHeld = st->held.count > 0;
            anyRefused = st->refused.count > 0;
        } else {
            for (int64_t i = 0; i < fingers; ++i) {
                anyHeld = anyHeld || st->held.Has(event.points[i].id);
                anyRefused = anyRefused || st->refused.Has(event.points[i].id);
            }
        }
        if (anyHeld) {
            owed = true;
            if (event.set.kind == kSetCancel) {
                freedPlaces = st->held.count;
            } else {
                for (int64_t i = 0; i < fingers; ++i) freedPlaces += st->held.Has(event.points[i].id);
            }
        } else if (anyRefused) {
            if (event.set.kind == kSetCancel) st->refused.count = 0;
            for (int64_t i = 0; i < fingers; ++i) st->refused.Remove(event.points[i].id);
            return Refuse(InputRefusal::kWithPress);
        }
    } else if (move) {
        // The moves of a refused press go with it.
        bool refusedOnly = false;
        if (pointer) {
            refusedOnly = st->owedPointer == 0 && st->refusedPointer > 0;
        } else if (fingers > 0) {
            refusedOnly = true;
            for (int64_t i = 0; i < fingers; ++i)
                refusedOnly = refusedOnly && st->refused.Has(event.points[i].id);
        }
        if (refusedOnly) return Refuse(InputRefusal::kWithPress);
    }

    // The places this event takes with the places it keeps or frees.
    int64_t takes = 1 - freedPlaces;
    if (pointerPress) takes += 3;
    if (setPress) takes += fingers;
    auto fits = [&] { return takes <= 0 || st->count + st->Reserved() + takes <= perApp_; };
    auto refusePress = [&](InputRefusal why) {
        if (pointerPress) {
            ++st->refusedPointer;
            st->partner = AppState::kPartnerRefused;
        }
        if (setPress)
            for (int64_t i = 0; i < fingers; ++i) st->refused.Add(event.points[i].id);
        return Refuse(why);
    };
    if (!fits()) {
        // Waiting moves give their places: merged, then (for a discrete
        // event) the oldest lone one dropped.
        while (!fits() && MergeRuns(event.app, 1) > 0) {
        }
        while (!move && !fits() && DropOldestMove(event.app)) dropped_ = true;
        if (!fits()) {
            if (move && JoinWaiting(event)) return true;
            return refusePress(MoveWaits(event.app) ? InputRefusal::kBoundApart
                                                    : InputRefusal::kBound);
        }
    }

    // Its memory: a discrete event takes a reserved place when its own
    // charge does not fit (a release of an admitted press is charged past
    // the ceiling when none is left); a move joins the one it continues.
    TopUpReserve(st, event.app);
    Entry entry;
    entry.event = event;
    entry.charge = EntryCharge();
    if (!Charge(event.app, entry.charge, false)) {
        if (!move && st->reserveFree > 0) {
            --st->reserveFree;
            ++st->reserveUsed;
            entry.reserved = true;
        } else if (owed) {
            Charge(event.app, entry.charge, true);
            entry.past = true;
        } else {
            if (move && JoinWaiting(event)) return true;
            entry.charge = 0;
            return refusePress(InputRefusal::kMemory);
        }
    }
    // Gives back what was taken for an entry that is not kept after all.
    auto undo = [&] {
        if (entry.reserved) {
            --st->reserveUsed;
            ++st->reserveFree;
        } else {
            Uncharge(event.app, entry.charge);
        }
        entry.charge = 0;
        entry.reserved = entry.past = false;
    };
    // A text's bytes: past the ceiling only as far as the entry went, and
    // only a typed handful (a paste waits for room like anything else).
    const bool textPasses = (entry.past || entry.reserved) && extraBytes <= kInputTextPastBytes;
    if (extraBytes && !entry.block.Make(event.app, extra, extraBytes, textPasses)) {
        undo();
        return refusePress(InputRefusal::kMemory);
    }
    if (size_ == capacity_ && !Grow(size_ + 1)) {
        undo();
        return refusePress(InputRefusal::kMemory);
    }
    new (&At(size_)) Entry(std::move(entry));
    ++size_;
    ++st->count;
    if (At(size_ - 1).past) ++st->past;

    if (pointerPress) {
        ++st->owedPointer;
        st->partner = AppState::kPartnerKept;
    } else if (pointerRelease && owed) {
        --st->owedPointer;
    } else if (setPress) {
        for (int64_t i = 0; i < fingers; ++i) st->held.Add(event.points[i].id);
    } else if (setRelease && owed) {
        if (event.set.kind == kSetCancel) {
            st->held.count = 0;
            st->refused.count = 0;
        }
        for (int64_t i = 0; i < fingers; ++i) st->held.Remove(event.points[i].id);
    }
    // The releases still owed find their slots made: a release of an
    // admitted press never waits on the allocator.
    Grow(size_ + st->Reserved());
    return true;
}
