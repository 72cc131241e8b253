#include "graphics/core/app_ledger.h"

#include <atomic>
#include <initializer_list>
#include <new>
#include <thread>

#include "graphics/core/app_maker.h"

#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/text/str.h"
#include "platform/zip/mirror_image.h"

namespace {

// What is held, in bytes (its script states' memory and native charges),
// elements and script states.
struct Counts {
    // Charged from any thread (a request's body is given back where the
    // network thread deletes it), so counted atomically.
    std::atomic<uint64_t> bytes{0};
    int64_t elements = 0;
    int64_t holders = 0;
};

struct Application {
    char* name = nullptr;  // owned; null: the unnamed application
    // What was charged through this slot, whichever ceiling it counts
    // against: a slot that holds nothing may be taken by another name.
    Counts own;
    // What counts against this slot's ceiling: its own, and that of every
    // slot charged to it.
    Counts pool;
    // The slot whose ceiling this one's charges count against: -1 for
    // itself, else the application of the page that started this name. The
    // slot named is always one that counts for itself.
    int32_t account = -1;
    // Raised each time the slot is taken by a new name: a block charged to
    // the slot's earlier application is given back to nobody.
    std::atomic<uint32_t> generation{0};
};

// Slot 0 is the unnamed application; a slot whose application holds nothing
// and is not current is taken again by the next new name, so names that a
// page invents one after another do not pile up. The table lives as long as
// the process. Slots come in blocks that never move, so a charge made on
// another thread never meets a slot being moved.
constexpr int32_t kBlockSlots = 64;
constexpr int32_t kMaxBlocks = 1024;
Application g_firstBlock[kBlockSlots];
Application* g_blocks[kMaxBlocks] = {g_firstBlock};
std::atomic<int32_t> g_count{1};

// One more slot, or -1 when out of memory.
int32_t Grow() {
    const int32_t slot = g_count.load();
    const int32_t block = slot / kBlockSlots;
    if (block >= kMaxBlocks) return -1;
    if (!g_blocks[block]) {
        g_blocks[block] = new (std::nothrow) Application[kBlockSlots];
        if (!g_blocks[block]) return -1;
    }
    g_count.store(slot + 1);
    return slot;
}

int32_t g_current = 0;
int64_t g_released = 0;
AppReleaseFn g_release = nullptr;
bool g_releasing = false;

Application* At(int32_t app) {
    return app >= 0 && app < g_count.load() ? &g_blocks[app / kBlockSlots][app % kBlockSlots]
                                             : nullptr;
}

bool Empty(const Counts& c) { return c.bytes.load() == 0 && c.elements == 0 && c.holders == 0; }

// Nothing is charged through the slot, nor against its ceiling.
bool Idle(const Application& a) { return Empty(a.own) && Empty(a.pool); }

// The slot whose ceiling app's charges count against.
int32_t AccountOf(int32_t app) {
    const Application* a = At(app);
    return a && a->account >= 0 ? a->account : app;
}

// The counts app's charges go to: its own, and those of its ceiling (null
// for a slot of no application).
Counts* OwnCounts(int32_t app) {
    Application* a = At(app);
    return a ? &a->own : nullptr;
}
Counts* PoolCounts(int32_t app) {
    Application* a = At(AccountOf(app));
    return a ? &a->pool : nullptr;
}

void AddTo(std::atomic<uint64_t>* counter, int64_t delta) {
    uint64_t held = counter->load();
    for (;;) {
        const uint64_t back = delta < 0 ? static_cast<uint64_t>(-delta) : 0;
        const uint64_t next = back > held ? 0 : held + static_cast<uint64_t>(delta);
        if (counter->compare_exchange_weak(held, next)) return;
    }
}

// Points an idle slot at the ceiling it counts against from now on: its
// own (starter below 0, or the starter's ceiling is the slot's), else the
// starter's application's.
void PointAt(int32_t slot, int32_t starter) {
    const int32_t account = starter >= 0 && At(starter) ? AccountOf(starter) : -1;
    At(slot)->account = account == slot ? -1 : account;
}

void MakeCurrent(const char* name, int32_t starter) {
    if (!name || !*name) {
        g_current = 0;
        if (Idle(*At(0))) PointAt(0, starter);
        return;
    }
    int32_t free = -1;
    const int32_t count = g_count.load();
    for (int32_t i = 1; i < count; ++i) {
        const Application& a = *At(i);
        if (a.name && Str_ICmp(a.name, name) == 0) {
            // A name that holds nothing is started afresh; one in use keeps
            // the ceiling it counts against.
            if (Idle(a)) PointAt(i, starter);
            g_current = i;
            return;
        }
        if (free < 0 && Idle(a) && i != g_current) free = i;
    }
    // The names and the slot table are the ledger's own.
    MemNoCharge own;
    char* copy = Str_Dup(name);
    if (free < 0) free = Grow();
    if (!copy || free < 0) {
        Mem_Free(copy);
        g_current = 0;
        return;
    }
    Application* a = At(free);
    Mem_Free(a->name);
    a->name = copy;
    a->generation.fetch_add(1);
    for (Counts* c : {&a->own, &a->pool}) {
        c->bytes = 0;
        c->elements = 0;
        c->holders = 0;
    }
    PointAt(free, starter);
    g_current = free;
}

}  // namespace

void AppLedger_SetCurrent(const char* name) { MakeCurrent(name, -1); }

void AppLedger_StartFor(const char* name, int32_t starter) { MakeCurrent(name, starter); }

int32_t AppLedger_Account(int32_t app) { return AccountOf(app); }

int32_t AppLedger_Current() { return g_current; }

namespace {
int32_t g_maker = kAppNoMaker;
thread_local int32_t g_acting = 0;
thread_local bool g_actingSet = false;
// The maker as the thread that named it sees it: only that thread's
// allocations are charged to it by default.
thread_local int32_t t_maker = kAppNoMaker;

// The payer of the default charge (mem.h) for an application: its slot and
// the slot's generation, so that a block outliving its application's slot
// is given back to nobody. Slot -1 (kAppReleased) and unknown slots: none.
uint64_t PayerOf(int32_t app) {
    const Application* a = At(app);
    if (!a) return kMemNoPayer;
    return (uint64_t{a->generation.load()} << 32) | static_cast<uint32_t>(app + 1);
}

// The application a payer stands for while its slot is still its own.
Application* PaidBy(uint64_t payer, int32_t* app) {
    *app = static_cast<int32_t>(static_cast<uint32_t>(payer)) - 1;
    Application* a = At(*app);
    return a && a->generation.load() == static_cast<uint32_t>(payer >> 32) ? a : nullptr;
}

// The thread's payer: the application its scope names, else the maker it
// named, else none.
void RefreshPayer() {
    const int32_t app = g_actingSet ? g_acting : t_maker;
    Mem_SwapPayer(app >= 0 ? PayerOf(app) : kMemNoPayer);
}
}  // namespace

int32_t AppLedger_Maker() { return At(g_maker) ? g_maker : g_current; }

int32_t AppLedger_SetMaker(int32_t app) {
    const int32_t before = g_maker;
    g_maker = app;
    t_maker = app;
    if (!g_actingSet) RefreshPayer();
    return before;
}

void AppLedger_AddHolder(int32_t app, int64_t delta) {
    Counts* own = OwnCounts(app);
    if (!own) return;
    own->holders += delta;
    PoolCounts(app)->holders += delta;
}

void AppLedger_AddBytes(int32_t app, int64_t delta) {
    Counts* own = OwnCounts(app);
    if (!own) return;
    AddTo(&own->bytes, delta);
    AddTo(&PoolCounts(app)->bytes, delta);
}

uint64_t AppLedger_Bytes(int32_t app) {
    const Counts* pool = PoolCounts(app);
    return pool ? pool->bytes.load() : 0;
}

void AppLedger_AddElements(int32_t app, int64_t delta) {
    if (app == kAppReleased) {
        g_released += delta;
    } else if (Counts* own = OwnCounts(app)) {
        own->elements += delta;
        PoolCounts(app)->elements += delta;
    }
}

int64_t AppLedger_Elements(int32_t app) {
    if (app == kAppReleased) return g_released;
    const Counts* pool = PoolCounts(app);
    return pool ? pool->elements : 0;
}

namespace {
std::atomic<uint64_t> g_ceiling{uint64_t{256} << 20};
}  // namespace

void AppLedger_SetCeiling(uint64_t bytes) {
    if (bytes) g_ceiling = bytes;
}

uint64_t AppLedger_Ceiling() { return g_ceiling; }

namespace {

AppRoomFn g_makeRoom = nullptr;
AppSettleFn g_settle = nullptr;
// The engine's thread: the one that set the room maker.
std::atomic<std::thread::id> g_engineThread{};
// Room is being made: a charge made meanwhile (a finalizer of a page being
// collected) fits or fails as it is.
bool g_makingRoom = false;

// What an application may hold through charges: the reserve is left to its
// scripts.
uint64_t ChargeRoom() { return g_ceiling > kAppLedgerReserve ? g_ceiling - kAppLedgerReserve : 0; }

// Charges bytes to the application (a slot of one) when its ceiling's count
// stays within room.
bool TryCharge(int32_t app, uint64_t bytes, uint64_t room = ChargeRoom()) {
    std::atomic<uint64_t>& pool = PoolCounts(app)->bytes;
    uint64_t held = pool.load();
    for (;;) {
        if (held > room || bytes > room - held) return false;
        if (pool.compare_exchange_weak(held, held + bytes)) break;
    }
    AddTo(&OwnCounts(app)->bytes, static_cast<int64_t>(bytes));
    return true;
}

// Without the script port's room maker: the kept pages go, oldest first.
bool ReleaseUntilFits(int32_t app, uint64_t bytes) {
    for (;;) {
        const uint64_t held = AppLedger_Bytes(app);
        if (held <= g_ceiling && bytes <= g_ceiling - held) return true;
        if (!AppLedger_ReleaseKept(app)) return false;
    }
}

// Asks for room for bytes more of the application where that is safe: on
// the engine's thread, and not while room is being made or a page released.
bool MakeRoom(int32_t app, uint64_t bytes) {
    if (g_makingRoom || g_releasing || std::this_thread::get_id() != g_engineThread.load())
        return false;
    g_makingRoom = true;
    // Making room is the engine's own work: what it allocates (a released
    // page's records, a collection's lists) is nobody's, or it would meet
    // the very ceiling it makes room under.
    MemNoCharge own;
    const uint64_t wanted =
        bytes > UINT64_MAX - kAppLedgerReserve ? UINT64_MAX : bytes + kAppLedgerReserve;
    const bool made = g_makeRoom ? g_makeRoom(app, wanted) : ReleaseUntilFits(app, wanted);
    g_makingRoom = false;
    return made;
}

thread_local AppRefusals t_refusals;

void NoteRefusal(int32_t app, uint64_t bytes) {
    ++t_refusals.count;
    t_refusals.app = app;
    t_refusals.bytes = bytes;
}

}  // namespace

bool AppLedger_Charge(int32_t app, uint64_t bytes) {
    if (!At(app) || bytes == 0) return true;
    if (TryCharge(app, bytes)) return true;
    if (MakeRoom(app, bytes) && TryCharge(app, bytes)) return true;
    NoteRefusal(app, bytes);
    return false;
}

AppRefusals AppLedger_Refusals() { return t_refusals; }

bool AppLedger_Fits(int32_t app, uint64_t bytes) {
    if (!At(app)) return true;
    const uint64_t room = ChargeRoom();
    const uint64_t held = PoolCounts(app)->bytes.load();
    return held <= room && bytes <= room - held;
}

void AppLedger_SetRoomMaker(AppRoomFn make) {
    g_makeRoom = make;
    g_engineThread.store(std::this_thread::get_id());
}

void AppLedger_SetSettler(AppSettleFn settle) { g_settle = settle; }

void AppLedger_SettleAhead(int32_t app) {
    if (g_settle && At(app) && std::this_thread::get_id() == g_engineThread.load())
        g_settle(app);
}

void AppLedger_Uncharge(int32_t app, uint64_t bytes) {
    if (bytes) AppLedger_AddBytes(app, -static_cast<int64_t>(bytes));
}

int32_t AppLedger_Acting() { return g_actingSet ? g_acting : AppLedger_Maker(); }

AppLedgerScope::AppLedgerScope(int32_t app)
    : outer_(g_acting), outerSet_(g_actingSet), outerPayer_(Mem_Payer()) {
    g_acting = app;
    g_actingSet = true;
    RefreshPayer();
}

AppLedgerScope::~AppLedgerScope() {
    g_acting = outer_;
    g_actingSet = outerSet_;
    Mem_SwapPayer(outerPayer_);
}

bool AppCharge::SetFor(int32_t app, uint64_t bytes) {
    if (app == app_ && bytes <= bytes_) {
        AppLedger_Uncharge(app_, bytes_ - bytes);
        bytes_ = bytes;
        return true;
    }
    const uint64_t more = app == app_ ? bytes - bytes_ : bytes;
    if (!AppLedger_Charge(app, more)) return false;
    if (app != app_) AppLedger_Uncharge(app_, bytes_);
    app_ = app;
    bytes_ = bytes;
    return true;
}

void AppCharge::Exchange(AppCharge* other) {
    if (!other || other == this) return;
    const int32_t app = app_;
    const uint64_t bytes = bytes_;
    app_ = other->app_;
    bytes_ = other->bytes_;
    other->app_ = app;
    other->bytes_ = bytes;
}

void AppCharge::Return() {
    AppLedger_Uncharge(app_, bytes_);
    bytes_ = 0;
    app_ = -1;
}

void AppLedger_ChargeComponents() {
    ComponentChargeHooks hooks;
    hooks.take = [](uint64_t bytes, int32_t* owner) {
        *owner = AppLedger_Acting();
        return AppLedger_Charge(*owner, bytes);
    };
    hooks.give = [](int32_t owner, uint64_t bytes) { AppLedger_Uncharge(owner, bytes); };
    Component_SetChargeHooks(hooks);
}

void AppLedger_ChargeMirrorImages() {
    MirrorImageChargeHooks hooks{};
    hooks.take = [](uint64_t bytes, int32_t* owner) {
        *owner = AppLedger_Acting();
        return AppLedger_Charge(*owner, bytes);
    };
    hooks.give = [](int32_t owner, uint64_t bytes) { AppLedger_Uncharge(owner, bytes); };
    // A copy the mount can do without: no page is collected or released for
    // it, and its refusal is counted as no refusal (work that compares the
    // count would take the entry it then reads from the package for a
    // failure for room).
    hooks.keep = [](uint64_t bytes, int32_t* owner) {
        *owner = AppLedger_Acting();
        if (!At(*owner) || bytes == 0) return true;
        if (TryCharge(*owner, bytes)) return true;
        AppLedger_SettleAhead(*owner);
        return TryCharge(*owner, bytes);
    };
    MirrorImage_SetChargeHooks(hooks);
}

void AppLedger_SetReleaser(AppReleaseFn release) {
    g_release = release;
    g_engineThread.store(std::this_thread::get_id());
}

bool AppLedger_ReleaseKept(int32_t app) {
    if (!g_release || g_releasing || !At(app)) return false;
    MemNoCharge own;  // as MakeRoom says
    g_releasing = true;
    bool released = g_release(app);
    g_releasing = false;
    return released;
}

void AppLedger_ChargeAllocations() {
    MemChargeHooks hooks;
    // An allocation may be made anywhere (inside a table being changed, under
    // a lock, in a finaliser): a default charge never asks for room, which
    // would collect or release pages under it. While the application keeps
    // pages besides the one shown, it may go past the room of the ceiling
    // by an eighth of it (a native's scratch copy of a page's text while
    // kept pages still fill the ceiling: the next charge or script
    // allocation that asks for room releases them); one past that fails the
    // allocation as exhaustion would. The call sites that copy
    // and keep what a page hands them ask for room first, at the native
    // call, and answer failure when it is not there.
    hooks.take = [](uint64_t payer, uint64_t bytes) {
        int32_t app = 0;
        if (!PaidBy(payer, &app)) return true;
        // The overdraft bridges until kept pages are released: an application
        // with one page has nothing to release, and its script keeps the
        // reserve.
        const uint64_t overdraft =
            PoolCounts(app)->holders > 1 ? g_ceiling.load() / kAppLedgerOverdraftShare : 0;
        if (TryCharge(app, bytes, ChargeRoom() + overdraft)) return true;
        AppLedger_SettleAhead(app);
        if (TryCharge(app, bytes, ChargeRoom() + overdraft)) return true;
        NoteRefusal(app, bytes);
        return false;
    };
    hooks.give = [](uint64_t payer, uint64_t bytes) {
        int32_t app = 0;
        if (PaidBy(payer, &app)) AppLedger_Uncharge(app, bytes);
    };
    Mem_SetChargeHooks(hooks);
}
