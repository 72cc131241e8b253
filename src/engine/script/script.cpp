// The script host's life cycle: states and their hosts, the delete list of
// removed elements and the tick that empties it.
#include "engine/script/script.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/script/lua_port.h"
#include "engine/script/script_internal.h"
#include "engine/script/script_modules.h"
#include "engine/script/script_timer.h"
#include "graphics/core/engine_state.h"
#include "platform/containers/hash_table.h"

namespace {

ScriptHostServices g_services = {};
// From a page's main state to its host.
CHashTable* g_stateMap = nullptr;
CPtrArray* g_deleteList = nullptr;
// Where each element sits in the delete list, so that queueing an element
// once and taking it back cost no walk of a list that a clear of a large
// container fills with every item. Entries appended to the list directly
// are taken in lazily: the first g_deleteSeen entries are known. A slot of
// a withdrawn element holds null.
//
// One open-addressed block (linear probing, at most half full, removal by
// shifting the run back): a clear of many items queues each without an
// allocation of its own, and the pass that empties the list frees none.
class DeleteSlots {
public:
    // Where the element is listed, or -1.
    int64_t Find(const void* element) const {
        if (count_ == 0) return -1;
        for (size_t i = Home(element);; i = (i + 1) & mask_) {
            if (table_[i].element == element) return table_[i].slot;
            if (!table_[i].element) return -1;
        }
    }
    // False when the element was there already (its slot kept).
    bool Insert(const void* element, int64_t slot) {
        if ((count_ + 1) * 2 > table_.size()) Grow();
        size_t i = Home(element);
        for (; table_[i].element; i = (i + 1) & mask_) {
            if (table_[i].element == element) return false;
        }
        table_[i] = {element, slot};
        ++count_;
        return true;
    }
    void Erase(const void* element) {
        if (count_ == 0) return;
        size_t i = Home(element);
        for (; table_[i].element != element; i = (i + 1) & mask_) {
            if (!table_[i].element) return;
        }
        size_t gap = i;
        for (size_t j = (gap + 1) & mask_; table_[j].element; j = (j + 1) & mask_) {
            const size_t home = Home(table_[j].element);
            const bool stays = gap <= j ? (gap < home && home <= j) : (gap < home || home <= j);
            if (stays) continue;
            table_[gap] = table_[j];
            gap = j;
        }
        table_[gap] = {};
        --count_;
    }
    // Empties the table, keeping its block: a clear of many items after
    // another does not grow it again (fresh pages each time). Where the
    // block is far larger than what it holds, the members named in listed
    // (the delete list the table indexes) are taken out one by one rather
    // than the whole block wiped.
    void Clear(const CPtrArray* listed) {
        if (count_ == 0) return;
        if (listed && table_.size() > count_ * 16) {
            for (int64_t i = 0; i < listed->GetSize() && count_ > 0; ++i) {
                if (const void* element = listed->GetAt(i)) Erase(element);
            }
        }
        if (count_ > 0) std::fill(table_.begin(), table_.end(), Entry{});
        count_ = 0;
    }

    // Starts bringing in the slot where the element's search begins.
    void Prefetch(const void* element) const {
        if (!table_.empty()) __builtin_prefetch(&table_[Home(element)]);
    }
    // Gives the block back.
    void Release() {
        std::vector<Entry>().swap(table_);
        mask_ = 0;
        shift_ = 64;
        count_ = 0;
    }

private:
    struct Entry {
        const void* element = nullptr;
        int64_t slot = 0;
    };
    size_t Home(const void* element) const {
        const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(element)) >> 4;
        return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    void Grow() {
        std::vector<Entry> old;
        old.swap(table_);
        const size_t capacity = old.empty() ? 64 : old.size() * 2;
        table_.assign(capacity, Entry{});
        mask_ = capacity - 1;
        shift_ = 64;
        for (size_t c = capacity; c > 1; c >>= 1) --shift_;
        for (const Entry& e : old) {
            if (!e.element) continue;
            size_t i = Home(e.element);
            while (table_[i].element) i = (i + 1) & mask_;
            table_[i] = e;
        }
    }

    std::vector<Entry> table_;
    size_t mask_ = 0;
    uint32_t shift_ = 64;
    size_t count_ = 0;
};

DeleteSlots g_deleteSlots;
int64_t g_deleteSeen = 0;

// listed: the list the slots were taken from, when it is still at hand.
void ForgetDeleteSlots(const CPtrArray* listed = nullptr) {
    g_deleteSlots.Clear(listed);
    g_deleteSeen = 0;
}

// Takes in the entries appended since the last call. A second entry of an
// element already listed is emptied: the element is deleted once anyway.
void CatchUpDeleteSlots() {
    const int64_t size = g_deleteList ? g_deleteList->GetSize() : 0;
    // A list emptied behind this index's back is read again from its start.
    if (size < g_deleteSeen) ForgetDeleteSlots();
    for (; g_deleteSeen < size; ++g_deleteSeen) {
        void* element = g_deleteList->GetAt(g_deleteSeen);
        if (element && !g_deleteSlots.Insert(element, g_deleteSeen))
            g_deleteList->SetAt(g_deleteSeen, nullptr);
    }
}

int OpenModules(lua_State* L) {
    ScriptApi_OpenAll(L);
    scripthost::InstallWhereHandler(L);
    return 0;
}

bool IsAlive(CBaseSprite* element) {
    if (g_services.isElementAlive) return g_services.isElementAlive(element) != 0;
    CEngineState* engine = CEngineState::PeekInstance();
    return engine && engine->IsLiveSprite(element);
}

constexpr int64_t kPrefetchDistance = 8;

// Starts bringing in what deleting pending[i + distance] reads first: its
// slot in the live set and its first bytes. A listed element may be gone
// already, so nothing of it is read here; a prefetch may name any address.
// The element half as far ahead, its slot on the way by now, is handed to
// the element layer when it is still alive, for what lies behind it.
void PrefetchAhead(const CEngineState* engine, const CPtrArray& pending, int64_t i, int64_t count) {
    if (i + kPrefetchDistance < count) {
        if (const void* far = pending.GetAt(i + kPrefetchDistance)) {
            if (engine) engine->PrefetchLiveSprite(static_cast<const CBaseSprite*>(far));
            __builtin_prefetch(far);
            __builtin_prefetch(static_cast<const char*>(far) + 64);
        }
    }
    if (i + kPrefetchDistance / 2 < count && g_services.prefetchElement) {
        auto* near = static_cast<CBaseSprite*>(pending.GetAt(i + kPrefetchDistance / 2));
        if (near && IsAlive(near)) g_services.prefetchElement(near);
    }
}

// Deletes the listed elements that are still alive. Elements that their
// deletion puts on the list wait for the next pass.
void DeletionPass() {
    if (!g_deleteList || g_deleteList->GetSize() == 0) return;
    CPtrArray pending(128);
    pending.Reserve(g_deleteList->GetSize() * static_cast<int64_t>(sizeof(void*)));
    for (int64_t i = 0; i < g_deleteList->GetSize(); ++i) pending.Add(g_deleteList->GetAt(i));
    g_deleteList->Clear();
    ForgetDeleteSlots(&pending);
    const int64_t count = pending.GetSize();
    CEngineState* engine = CEngineState::PeekInstance();
    for (int64_t i = 0; i < count; ++i) {
        // A clear of a large container lists elements spread over more
        // memory than the caches hold, and each lookup in the live set
        // lands in a slot of its own: both are asked for a few elements
        // ahead, so the deletion does not wait on each in turn.
        PrefetchAhead(engine, pending, i, count);
        auto* element = static_cast<CBaseSprite*>(pending.GetAt(i));
        if (element && IsAlive(element) && g_services.deleteElement)
            g_services.deleteElement(element);
    }
}

}  // namespace

namespace scripthost {
const ScriptHostServices& Services() { return g_services; }
}  // namespace scripthost

void ScriptHost_SetServices(const ScriptHostServices* services) {
    g_services = services ? *services : ScriptHostServices{};
}

CScript::CScript(CBaseSprite* ownerPage)
    : m_ownerPage(ownerPage), m_pageObserver(nullptr), m_state(LuaPort_NewState()) {
    if (!m_state) return;
    if (!LuaPort_OpenLibs(m_state) || !scripthost::RunProtected(m_state, OpenModules, nullptr)) {
        LuaPort_CloseState(m_state);
        m_state = nullptr;
        return;
    }
    // A host made before the engine object ran ScriptModulesInit is still
    // found by its state. The map is the engine's own, whichever page made
    // it be made first (app_ledger.h).
    if (!g_stateMap) {
        MemNoCharge own;
        g_stateMap = CHashTable::Create(CHashTable::kKeyWord, nullptr);
    }
    if (g_stateMap) g_stateMap->SetAt(m_state, this);
}

namespace {
// Hosts whose state was released and waits for the safe point.
CPtrArray* g_released = nullptr;

void ForgetReleased(CScript* host) {
    if (!g_released) return;
    const int64_t at = g_released->Find(host);
    if (at >= 0) g_released->RemoveAt(at);
}
}  // namespace

CScript::~CScript() {
    ForgetReleased(this);
    CloseState();
    delete m_pageObserver;
    m_pageObserver = nullptr;
}

void CScript::CloseState() {
    if (!m_state) return;
    // The page cancels its timers as it goes; a host that goes without
    // doing so must not leave tasks behind for a later state that may
    // get the same address.
    CancelTimers();
    scripthost::DropDeferred(m_state);
    if (g_stateMap) g_stateMap->RemoveKey(m_state);
    LuaPort_CloseState(m_state);
    m_state = nullptr;
}

void CScript::ReleaseState() {
    if (!m_state || (g_released && g_released->Find(this) >= 0)) return;
    if (!g_released) {
        MemNoCharge own;  // the engine's own list
        g_released = new CPtrArray(16);
    }
    if (!g_released || g_released->Add(this) <= 0) {
        // Nowhere to wait: the page's state cannot go later, so it stays
        // open until its page is deleted.
        return;
    }
    CancelTimers();
    scripthost::DropDeferred(m_state);
    LuaPort_DetachState(m_state);
}

void CScript::CloseReleasedStates() {
    while (g_released && g_released->GetSize() > 0) {
        auto* host = static_cast<CScript*>(g_released->GetAt(g_released->GetSize() - 1));
        g_released->RemoveAt(g_released->GetSize() - 1);
        host->CloseState();
    }
}

CScript* CScript::FromState(lua_State* L) {
    if (!g_stateMap || !L) return nullptr;
    return static_cast<CScript*>(g_stateMap->Lookup(L));
}

CBaseSprite* CScript::GetPageSprite(lua_State* L) {
    CScript* host = FromState(L);
    return host ? host->m_ownerPage : nullptr;
}

CPtrArray* CScript::GetDeleteList() {
    if (!g_deleteList) {
        MemNoCharge own;  // the engine's own list
        g_deleteList = new CPtrArray(128);
    }
    return g_deleteList;
}

void CScript::QueueDelete(CBaseSprite* element) {
    CPtrArray* list = element ? GetDeleteList() : nullptr;
    if (!list) return;
    CatchUpDeleteSlots();
    if (g_deleteSlots.Find(element) >= 0) return;
    // The list doubles: a clear of many items queues each in constant time.
    const int64_t capacity = list->GetCapacity();
    if (list->GetLength() + int64_t{sizeof(void*)} > capacity)
        list->Reserve(capacity < 128 ? 128 : capacity * 2);
    if (list->Add(element) <= 0) return;
    g_deleteSlots.Insert(element, g_deleteSeen);
    g_deleteSeen = list->GetSize();
}

void CScript::QueueDeleteAll(CBaseSprite* const* elements, int64_t count) {
    if (!elements) return;
    // The index's slots of a large batch lie all over a block larger than
    // the caches: each is asked for a few elements ahead.
    constexpr int64_t kAhead = 8;
    for (int64_t i = 0; i < count; ++i) {
        if (i + kAhead < count && elements[i + kAhead])
            g_deleteSlots.Prefetch(elements[i + kAhead]);
        QueueDelete(elements[i]);
    }
}

void CScript::Unqueue(CBaseSprite* element) {
    if (!element || !g_deleteList) return;
    CatchUpDeleteSlots();
    const int64_t slot = g_deleteSlots.Find(element);
    if (slot < 0) return;
    g_deleteList->SetAt(slot, nullptr);
    g_deleteSlots.Erase(element);
}

bool CScript::IsQueued(CBaseSprite* element) {
    if (!element || !g_deleteList) return false;
    CatchUpDeleteSlots();
    return g_deleteSlots.Find(element) >= 0;
}

int CScript::CancelTimers() {
    if (!m_state || !CLTimer::HasInstance()) return 0;
    return CLTimer::GetInstance()->KillAll(m_state);
}

int ScriptModulesInit() {
    if (!g_stateMap) g_stateMap = CHashTable::Create(CHashTable::kKeyWord, nullptr);
    return ScriptApi_InitAll();
}

void ScriptModulesExit() {
    if (g_deleteList) {
        for (int64_t i = 0; i < g_deleteList->GetSize(); ++i) {
            auto* element = static_cast<CBaseSprite*>(g_deleteList->GetAt(i));
            if (element && IsAlive(element) && g_services.deleteElement)
                g_services.deleteElement(element);
        }
        delete g_deleteList;
        g_deleteList = nullptr;
        ForgetDeleteSlots();
        g_deleteSlots.Release();
    }
    CScript::CloseReleasedStates();
    scripthost::EndDeferred();
    delete g_released;
    g_released = nullptr;
    delete g_stateMap;
    g_stateMap = nullptr;
    ScriptApi_ExitAll();
}

void ScriptSafePoint() {
    // No page code runs, so what was released while it ran can go now.
    if (!LuaPort_InPageCode()) CScript::CloseReleasedStates();
    DeletionPass();
}

void ScriptTick() {
    ScriptSafePoint();
    if (CLTimer* timers = CLTimer::GetInstance()) timers->Fire();
    DeletionPass();
}
