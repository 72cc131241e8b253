#pragma once
// What each running application holds: the bytes of its pages' script states
// with their native charges, and its elements. One memory ceiling bounds an
// application's pages together, however many of them the history keeps, and
// one application's pages never take the room of another's.
//
// Applications are told apart by name, ignoring ASCII case (the current
// application's name; pages made while none is set share the unnamed one).
// A holder (a script state, an element) belongs to the application that was
// current when it was made, by its slot; a slot stays its application's
// while anything holds it.
#include <cstdint>

// The slot of elements taken from their application when their page was
// released: they wait for their deletion and count for nobody (until they
// are moved into a tree of a page that is not released). Also the slot of a
// released page's script state until it is closed.
constexpr int32_t kAppReleased = -1;

// The application that becomes current (null or "": none). A name that
// cannot be recorded (no memory) counts as none.
void AppLedger_SetCurrent(const char* name);
// The same for a name that a page of the application starter starts (its
// script names an application). What the name holds counts against the
// ceiling of starter's application, not against one of its own: a page
// that starts names one after another holds no more than the one ceiling of
// the package it came from. The name keeps its slot, so what is kept by
// application (stores, task lists, global headers, counts of waiting work)
// stays apart by name. A name that holds something already keeps the
// ceiling it counts against; one that holds nothing follows the rule anew
// each time it becomes current (with AppLedger_SetCurrent, its own ceiling).
void AppLedger_StartFor(const char* name, int32_t starter);
// The slot of the current application.
int32_t AppLedger_Current();
// The slot whose ceiling the application's bytes, elements and script
// states count against: the application itself, or the one whose page
// started its name. Bytes, elements and the room made for them are those
// of that ceiling; kept pages released for room are those that count
// against it (compare the accounts of two slots to know whether they share
// one ceiling). A slot of no application answers itself.
int32_t AppLedger_Account(int32_t app);

// A script state of the application was made (+1) or closed (-1).
void AppLedger_AddHolder(int32_t app, int64_t delta);
// Bytes held for the application: its states' memory and native charges.
// What is read is the count of its ceiling (AppLedger_Account).
void AppLedger_AddBytes(int32_t app, int64_t delta);
uint64_t AppLedger_Bytes(int32_t app);
// The application's elements; for kAppReleased those released and not yet
// deleted. Read as the count of its ceiling.
void AppLedger_AddElements(int32_t app, int64_t delta);
int64_t AppLedger_Elements(int32_t app);

// Native memory made on an application's behalf outside its script states
// (decoded pictures, element texts, components, request bodies) is charged
// to it where it is allocated, against the same ceiling as its script
// memory. A charge that does not fit asks for room first, as the script
// allocator does (AppLedger_SetRoomMaker): the garbage of the application's
// pages that no call runs is collected and its kept pages are released,
// oldest first. Only the engine's thread asks, and never while room is
// being made; what goes is only marked and freed at the next safe point, so
// nothing a running call holds is freed under it. A charge that still does
// not fit fails, and so does the allocation it was asked for. Charges may
// be made and given back on any thread (a request's answer grows on the
// network thread); the scope of the acting application is the thread's own.

// The ceiling every application is held under (the script memory ceiling).
void AppLedger_SetCeiling(uint64_t bytes);
uint64_t AppLedger_Ceiling();
// Charges bytes to the application: false, and nothing charged, when its
// bytes would pass the ceiling less kAppLedgerReserve (left for the page's
// script to get its error and go on). A slot of no application (negative)
// charges nothing and always fits.
constexpr uint64_t kAppLedgerReserve = uint64_t{64} << 10;
bool AppLedger_Charge(int32_t app, uint64_t bytes);
void AppLedger_Uncharge(int32_t app, uint64_t bytes);

// The application the engine works for now: the one a scope names (the
// element being painted, the page whose code runs), else the one whose page
// makes things now (AppLedger_Maker).
int32_t AppLedger_Acting();
// Names the application work is done for while it lives; scopes nest.
class AppLedgerScope {
public:
    explicit AppLedgerScope(int32_t app);
    ~AppLedgerScope();
    AppLedgerScope(const AppLedgerScope&) = delete;
    AppLedgerScope& operator=(const AppLedgerScope&) = delete;

private:
    int32_t outer_;
    bool outerSet_;
    uint64_t outerPayer_;
};

// One charge held by what it was made for: the application charged and the
// bytes, given back by Return or when it is destroyed. Moving a charge is
// not allowed; Set makes it another size (false, and unchanged, when the
// growth does not fit).
class AppCharge {
public:
    AppCharge() = default;
    ~AppCharge() { Return(); }
    AppCharge(const AppCharge&) = delete;
    AppCharge& operator=(const AppCharge&) = delete;
    // Charges bytes to the acting application, giving back what was held
    // once the new charge is taken.
    bool Set(uint64_t bytes) { return SetFor(AppLedger_Acting(), bytes); }
    // The same for a given application.
    bool SetFor(int32_t app, uint64_t bytes);
    void Return();
    // Trades what the two hold, for owners that trade what the charges
    // stand for (a layout built aside and taken, or given back).
    void Exchange(AppCharge* other);
    uint64_t Bytes() const { return bytes_; }
    int32_t App() const { return app_; }

private:
    int32_t app_ = -1;
    uint64_t bytes_ = 0;
};

// Fills the component system's charge hooks (component.h) with the ledger:
// every instance is charged to the acting application.
void AppLedger_ChargeComponents();
// Fills the mount table's charge hooks (mirror_image.h) with the ledger: a
// package held in memory is charged to the acting application while it is
// mounted, and the bytes an entry's first open keeps for its reads to the
// acting application while they are kept, when they fit as it stands.
void AppLedger_ChargeMirrorImages();

// Charged by default: fills the allocator's charge hooks (mem.h) with the
// ledger. From then on, a block the engine allocates through Mem_Alloc and
// its kin (BaseClass's new among them) on a thread whose scope names an
// application (page code, an element being drawn), or whose maker names one
// (a page being built), is charged to that application, and given back when
// it is freed on any thread. A scope of kAppReleased, MemNoCharge or the
// Uncharged flavour charge nobody.
//
// The rule, so that nothing is charged twice and nothing stays charged by
// accident:
// - what is charged explicitly (script memory, pictures and textures,
//   request bodies and copies, component instances and call arguments, a
//   page's global headers, documents behind handles, work a meter charges as
//   it grows, mounted packages, entries kept waiting for an application) is
//   allocated uncharged by the code that charges it; element texts and text
//   layouts are charged by default only;
// - what is counted otherwise (elements, by count) is allocated uncharged;
// - what the engine keeps for itself (tables and services made on first use,
//   caches bounded by bytes or entries of their own) is made uncharged,
//   whatever page code made it be made first;
// - everything else made while an application's code or work runs is its.
// A block keeps its owner as it grows or shrinks; one that outlives its
// application's slot is given back to nobody. A default charge never asks
// for room (an allocation is no safe point to collect or release pages at):
// while the application holds more than one script state (kept pages), it
// may pass the ceiling by 1/kAppLedgerOverdraftShare of it, so that a
// native's scratch of ordinary size is made while kept pages still fill the
// ceiling (the next charge or script allocation that asks for room releases
// them); one past that fails the allocation, as exhaustion would. A native
// that copies and keeps what a page hands it asks for room first and
// answers failure when there is none, so its copy never needs the overdraft.
constexpr uint64_t kAppLedgerOverdraftShare = 8;
void AppLedger_ChargeAllocations();

// What releases a page the application keeps but does not show, the oldest
// first, when the application needs room: true when one was released (its
// script state and elements leave the application's count at once and are
// freed at the next safe point). Set by the page history; null: nothing is
// released.
using AppReleaseFn = bool (*)(int32_t app);
void AppLedger_SetReleaser(AppReleaseFn release);
// Releases one kept page that counts against the application's ceiling
// (AppLedger_Account): one made under the application's own name when there
// is one, else one of another name that shares its ceiling; false when there
// is none (or a
// release is already under way: a page being released frees, it never asks
// for room).
bool AppLedger_ReleaseKept(int32_t app);

// What makes room for bytes more of the application when a charge does not
// fit: true when they fit now. Set by the script port (which collects the
// garbage of the application's states that no call runs, then releases its
// kept pages through AppLedger_ReleaseKept); until it is set, kept pages
// are released alone. The thread that sets it is the engine's, the one
// thread on which a charge asks for room.
using AppRoomFn = bool (*)(int32_t app, uint64_t bytes);
void AppLedger_SetRoomMaker(AppRoomFn make);
// What gives back the bytes the application's script states charged ahead
// of their next blocks (set by the script port). A check that reads the
// count without making room (a default charge, a queue's quota) takes them
// back before it refuses, so what no block uses never refuses a charge.
// Only on the engine's thread, the one the states live on; elsewhere
// nothing is given back.
using AppSettleFn = void (*)(int32_t app);
void AppLedger_SetSettler(AppSettleFn settle);
void AppLedger_SettleAhead(int32_t app);

// The charges refused on this thread so far, the last one's application and
// bytes: work that compares the count before and after knows whether it met
// the ceiling, and what it would have needed.
struct AppRefusals {
    uint64_t count = 0;
    int32_t app = -1;
    uint64_t bytes = 0;
};
AppRefusals AppLedger_Refusals();
// Whether a charge of bytes more to the application fits now, without
// making room.
bool AppLedger_Fits(int32_t app, uint64_t bytes);
