#include "engine/script/script_charge.h"

#include "engine/script/lua_port.h"
#include "engine/script/script_limits.h"
#include "graphics/core/app_ledger.h"
#include "graphics/core/app_maker.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/containers/hash_table.h"
#include "platform/containers/ptr_set.h"

namespace {

struct Charge {
    lua_State* owner;
    uint64_t bytes;
};

// object -> Charge; null until the first charge.
CHashTable* g_charges = nullptr;

// A charge leaves this much of the ceiling to the state, so that the script
// still gets its error text and can go on after a refusal.
constexpr uint64_t kReserve = uint64_t{64} << 10;

// What an object's record of its charge holds besides the object: the record
// and its entry in the table, each with the allocator's header, and the
// table's slots for it (a table grows to four slots an entry). A page that
// charges many small objects holds as many records, so they are charged with
// the objects.
uint64_t RecordBytes() {
    return Mem_ChargedBytes(sizeof(Charge)) + Mem_ChargedBytes(sizeof(CHashTable::Entry)) +
           4 * sizeof(CHashTable::Entry*);
}

// Adds bytes to the state's native count when they, and the reserve, fit.
bool AddWithReserve(lua_State* owner, uint64_t bytes) {
    if (bytes > UINT64_MAX - kReserve || !LuaPort_AddNative(owner, bytes + kReserve)) return false;
    LuaPort_SubNative(owner, kReserve);
    return true;
}

}  // namespace

bool ScriptCharge_Take(lua_State* owner, const void* object, uint64_t bytes) {
    if (!owner || !object) return false;
    // The table is the engine's; each record is counted with its object's
    // charge (RecordBytes), never by default too (mem.h).
    MemNoCharge counted;
    if (!g_charges) g_charges = CHashTable::Create(CHashTable::kKeyWord, Mem_FreeCallback);
    if (!g_charges) return false;
    auto* charge = static_cast<Charge*>(g_charges->Lookup(object));
    if (charge && charge->owner != owner) return false;
    const uint64_t record = charge ? 0 : RecordBytes();
    if (bytes > UINT64_MAX - record || !AddWithReserve(owner, bytes + record)) return false;
    if (!charge) {
        charge = static_cast<Charge*>(Mem_Calloc(1, sizeof(Charge)));
        if (!charge || !g_charges->AddIfAbsent(object, charge)) {
            Mem_Free(charge);
            LuaPort_SubNative(owner, bytes + record);
            return false;
        }
        charge->owner = owner;
    }
    charge->bytes += bytes;
    return true;
}

void ScriptCharge_Drop(const void* object) {
    if (!g_charges || !object) return;
    auto* charge = static_cast<Charge*>(g_charges->Lookup(object));
    if (!charge) return;
    LuaPort_SubNative(charge->owner, charge->bytes + RecordBytes());
    g_charges->RemoveKey(object);
}

bool ScriptCharge_Set(lua_State* owner, const void* object, uint64_t bytes) {
    if (!owner || !object) return false;
    auto* charge = g_charges ? static_cast<Charge*>(g_charges->Lookup(object)) : nullptr;
    if (charge && charge->owner == owner && bytes > 0) {
        if (bytes > charge->bytes && !AddWithReserve(owner, bytes - charge->bytes)) return false;
        if (bytes < charge->bytes) LuaPort_SubNative(owner, charge->bytes - bytes);
        charge->bytes = bytes;
        return true;
    }
    if (bytes == 0) {
        ScriptCharge_Drop(object);
        return true;
    }
    // A new charge, or one moving from another state: the new one, its
    // record with it, must fit before the old one goes.
    if (bytes > UINT64_MAX - RecordBytes() || !AddWithReserve(owner, bytes + RecordBytes()))
        return false;
    LuaPort_SubNative(owner, bytes + RecordBytes());
    ScriptCharge_Drop(object);
    return ScriptCharge_Take(owner, object, bytes);
}

bool ScriptCharge_Borrow(lua_State* owner, uint64_t bytes) {
    return AddWithReserve(owner, bytes);
}

void ScriptCharge_Return(lua_State* owner, uint64_t bytes) {
    LuaPort_SubNative(owner, bytes);
}

bool ScriptCharge_MakeRoom(lua_State* owner, uint64_t bytes) {
    if (!AddWithReserve(owner, bytes)) return false;
    LuaPort_SubNative(owner, bytes);
    return true;
}

void ScriptCharge_ForgetState(lua_State* owner) {
    if (!g_charges) return;
    CHashTable::Iteration at;
    CHashTable::FirstEntry(&at, g_charges);
    const void* key = nullptr;
    while (auto* charge = static_cast<Charge*>(CHashTable::NextEntry(&at, &key)))
        if (charge->owner == owner) g_charges->RemoveKey(key);
    if (g_charges->GetCount() == 0) {
        delete g_charges;
        g_charges = nullptr;
    }
}

int64_t ScriptCharge_ElementLimit() {
    return static_cast<int64_t>(ScriptLimits_Get().stateMemoryBytes / kScriptElementBytes);
}

bool ScriptCharge_RoomForElements(int64_t more) {
    CEngineState* engine = CEngineState::PeekInstance();
    if (!engine || !engine->m_liveSprites) return true;
    // Elements count for the application that makes them. Its kept pages
    // make room, oldest first; the elements of released pages wait for the
    // next deletion pass, so no more than one bound of them is let wait.
    const int64_t limit = ScriptCharge_ElementLimit();
    const int32_t app = AppLedger_Maker();
    while (AppLedger_Elements(app) + more > limit) {
        if (AppLedger_Elements(kAppReleased) >= limit || !AppLedger_ReleaseKept(app)) return false;
    }
    return true;
}
