#pragma once
// Pointer, multi-touch, key and typed-text events from the host wait here
// for the frame's input turn, so that a page's handlers run on the frame's
// budget like the rest of its page code, and every event is applied in the
// order the user made it, whichever way the host handed it over.
//
// The queue is bounded per application and each entry is charged to the
// application it arrived for (a release or cancel to its press's). Every
// event is kept apart as it came, and the
// turn routes them one by one while the frame has budget. Only the moves
// still waiting when a turn ran out of budget merge (MergeWaitingMoves):
// the moves of the pointer into its latest, the moves of a finger set into
// the latest of the same fingers, never across a discrete event (a press, a
// release, a long press, a cancel, a key, typed text), so a page whose move
// handler is slower than its input costs frames, not seconds. A merged move
// carries the positions it took the place of (its trail, oldest first) up
// to the trail's bound, and past it merges without them: the page's
// handler hears the latest position, the engine's own elements take the
// path. A trail grows in place, so a merge costs what it adds.
//
// Admission is whole per user event. A press takes places for its release
// too (and the pointer's press for the finger record the shell sends with
// it), so a release or cancel of an admitted press is never refused; the
// rest of a press that was refused (its finger record, moves and release)
// is refused with it. The places a press keeps are its application's, and
// its release or cancel pays them whichever application is on screen when
// it arrives: it is counted and charged as the press's application's. Past
// the bound the application's waiting moves give their places first
// (merged, the oldest runs first; a lone move dropped, and the host told,
// only for a discrete event). Near the ceiling discrete events keep a
// reserve: the queue holds kInputReservePlaces places charged to the
// application on screen while it has room (KeepReserve, topped up as room
// comes back), which a discrete event takes when its own charge does not
// fit, so the page's remaining room stays its handlers'; a release of an
// admitted press past them is charged past the ceiling. A move that finds
// no room joins the move it continues. A refusal says its cause
// (LastRefusal).
//
// Main thread only.
#include <cstdint>

#include "platform/containers/touch_set.h"

// Where an event came from, which says how it is routed.
enum class InputSource : uint8_t {
    kPointer,         // the pointer hook: code, a = x | y << 16 (or x), b = value
    kPointerMessage,  // a pointer message of the message ring: code, a = x, b = y
    kTouches,         // the multi-touch hook: the set
    kKey,             // the key hook or a key message: code = kind, a = key code
    kText,            // the text-input overlay: code = an InputTextOp, the text in the block
};

// What a kText event does to the text being edited.
enum InputTextOp : int32_t {
    kInputTextInsert = 0,         // typed or pasted text ("\n" is the return key)
    kInputTextCompose = 1,        // the input method's composition ("" takes it back)
    kInputTextBackspace = 2,      // the character before the caret goes
    kInputTextDeleteForward = 3,  // the character after the caret goes
};

// Points a waiting finger set holds: the shell's set has ten.
constexpr int kInputTouchPoints = 10;
// Speed samples a pointer move carries: as many as the finger speed reads.
constexpr int kInputSamples = 5;
// Places one application may have waiting.
constexpr int64_t kInputPerApp = 256;
// Places kept charged for the discrete events of the application on screen.
constexpr int64_t kInputReservePlaces = 32;
// Points the trails of one application's merged moves may hold in all, for
// the pointer's moves and for the finger sets' apart (a set's step counts
// each of its points), so a drag's position counts once in each though the
// shell sends the pointer's move and its finger record for it. Past it
// moves still merge, their positions left out (the latest is the merged
// move's own).
constexpr int64_t kInputTrailPoints = 8192;

// A pointer position and the clock value it arrived at.
struct InputSample {
    int32_t x;
    int32_t y;
    uint32_t ms;
};

struct InputEvent {
    InputSource source = InputSource::kPointer;
    int32_t code = 0;
    int64_t a = 0;
    int64_t b = 0;
    int32_t app = -1;  // the application it arrived for
    // A press or a move of the pointer hook: the positions the finger speed
    // is measured from, the latest last; a merged move carries those of the
    // moves it took the place of (the latest kInputSamples).
    int32_t samples = 0;
    InputSample sample[kInputSamples] = {};
    // kTouches: the set, its points directly after its header.
    TouchSet set = {};
    TouchPoint points[kInputTouchPoints] = {};
};

// Bytes an entry holds besides itself, charged to its application: the
// trail of a merged move or the text of a kText event. Moves with its
// charge; freeing it gives the charge back.
class InputBlock {
public:
    InputBlock() = default;
    ~InputBlock() { Reset(); }
    InputBlock(InputBlock&& other) noexcept { Take(&other); }
    InputBlock& operator=(InputBlock&& other) noexcept {
        if (this != &other) {
            Reset();
            Take(&other);
        }
        return *this;
    }
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

    // Makes the block hold bytes (a copy of data when given), charged to
    // the application (past its ceiling when forced); false, and empty,
    // when refused.
    bool Make(int32_t app, const void* data, uint64_t bytes, bool forced);
    // Makes room for bytes more at the end, growing the block in place:
    // its room doubles (never past limit bytes in all) within the
    // application's ceiling, or else grows by what is asked, past the
    // ceiling when forced; false, and unchanged, when refused. What is
    // charged is the room.
    bool Reserve(int32_t app, uint64_t bytes, uint64_t limit, bool forced);
    // Adds bytes at the end, within the room reserved.
    void Put(const void* data, uint64_t bytes);
    void Reset();
    const void* Data() const { return data_; }
    void* Data() { return data_; }
    uint64_t Bytes() const { return bytes_; }
    bool Empty() const { return bytes_ == 0; }

    // A trail: positions of width points each (a pointer's one, its id the
    // clock value it arrived at; a finger set's all its points).
    int64_t Steps(int64_t width) const {
        return width > 0 ? static_cast<int64_t>(bytes_ / sizeof(TouchPoint)) / width : 0;
    }
    const TouchPoint* Points() const { return static_cast<const TouchPoint*>(data_); }
    // A text: UTF-16 units.
    const char16_t* Units() const { return static_cast<const char16_t*>(data_); }
    int64_t UnitCount() const { return static_cast<int64_t>(bytes_ / sizeof(char16_t)); }

private:
    void Take(InputBlock* other);
    // Makes the room room bytes, its growth charged.
    bool Grow(int32_t app, uint64_t room, bool forced);

    void* data_ = nullptr;
    uint64_t bytes_ = 0;
    uint64_t room_ = 0;  // bytes allocated and charged
    int32_t app_ = -1;
};

// Why the last Push refused its event.
enum class InputRefusal : uint8_t {
    kNone,
    kBound,       // the application had as many places waiting as it may, none a move
    kBoundApart,  // the same, moves among them but none that could merge
    kMemory,      // the application's ceiling (or the allocator) had no room
    kWithPress,   // part of a press that was refused already (told with it)
};

class InputQueue {
public:
    explicit InputQueue(int64_t perApp = kInputPerApp) : perApp_(perApp < 4 ? 4 : perApp) {}
    ~InputQueue();
    InputQueue(const InputQueue&) = delete;
    InputQueue& operator=(const InputQueue&) = delete;

    // Takes the event for its application (event.app; a release or cancel
    // for the application of the press it ends), with the bytes given as
    // its block (a kText event's units). False, and nothing
    // changed but the record of the refused press, when it is refused: see
    // LastRefusal.
    bool Push(const InputEvent& arrived, const void* extra = nullptr, uint64_t extraBytes = 0);
    InputRefusal LastRefusal() const { return refusal_; }
    // Whether the last Push dropped a lone waiting move to make room.
    bool DroppedMove() const { return dropped_; }
    // The oldest event, with its block when asked for (a merged move's
    // trail, a text); false when none waits.
    bool Pop(InputEvent* out, InputBlock* block = nullptr);
    // The input turn ran out of budget: every run of waiting moves merges.
    void MergeWaitingMoves();
    // Keeps the reserve for the application (the one on screen), giving
    // back what was kept for any other; charged as far as its room allows,
    // the rest as room comes back.
    void KeepReserve(int32_t app);
    // Reserved places kept charged for the application and free.
    int64_t ReserveFree(int32_t app) const;
    int64_t Size() const { return size_; }
    int64_t Count(int32_t app) const;
    // Forgets every waiting event and what presses are owed; the reserve
    // of the application on screen stays kept.
    void Clear();

    struct Entry;
    struct AppState;

private:
    Entry& At(int64_t i);
    AppState* State(int32_t app, bool make);
    bool Grow(int64_t capacity);
    void RemoveAt(int64_t i);
    // Merges older's trail and position into newer (the later move of its
    // stream), the position left out past the trail's bound; older keeps
    // no trail. False, both unchanged, when memory for newer's trail after
    // older's is refused.
    bool Fold(Entry& older, Entry& newer);
    // Merges the application's runs of waiting moves, oldest first, until
    // want places were freed (0: all); answers the places freed.
    int64_t MergeRuns(int32_t app, int64_t want);
    // Folds a move that found no place into the waiting move it continues.
    bool JoinWaiting(const InputEvent& event);
    // Drops the application's oldest waiting move; false when it has none.
    bool DropOldestMove(int32_t app);
    bool Refuse(InputRefusal why);
    // The application whose press a release or cancel ends: the one it
    // arrived for when that one has the press (admitted or refused), else
    // another that has it, an admitted press first; false when none has.
    bool PressOwner(const InputEvent& event, int32_t* owner) const;
    // Whether a move of the application waits.
    bool MoveWaits(int32_t app);
    // Charges reserved places for the application up to the reserve.
    void TopUpReserve(AppState* st, int32_t app);
    // What an entry leaving the queue gives back: to the reserve it was
    // taken from, else to the ledger.
    void GiveBack(Entry& entry);

    int64_t perApp_;
    Entry* ring_ = nullptr;
    int64_t capacity_ = 0;
    int64_t head_ = 0;
    int64_t size_ = 0;
    AppState* apps_ = nullptr;  // by slot + 1; [0] for every negative slot
    int64_t appSlots_ = 0;
    int32_t reserveApp_ = -1;
    bool reserving_ = false;  // KeepReserve was asked
    InputRefusal refusal_ = InputRefusal::kNone;
    bool dropped_ = false;
};
