// The script host's life cycle: states and their hosts, the delete list of
// removed elements and the tick that empties it.
#include "engine/script/script.h"

#include <unordered_map>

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
std::unordered_map<const void*, int64_t> g_deleteSlots;
int64_t g_deleteSeen = 0;

void ForgetDeleteSlots() {
    g_deleteSlots.clear();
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
        if (element && !g_deleteSlots.emplace(element, g_deleteSeen).second)
            g_deleteList->SetAt(g_deleteSeen, nullptr);
    }
}

int OpenModules(lua_State* L) {
    ScriptApi_OpenAll(L);
    return 0;
}

bool IsAlive(CBaseSprite* element) {
    if (g_services.isElementAlive) return g_services.isElementAlive(element) != 0;
    CEngineState* engine = CEngineState::PeekInstance();
    return engine && engine->IsLiveSprite(element);
}

// Deletes the listed elements that are still alive. Elements that their
// deletion puts on the list wait for the next pass.
void DeletionPass() {
    if (!g_deleteList || g_deleteList->GetSize() == 0) return;
    CPtrArray pending(128);
    pending.Reserve(g_deleteList->GetSize() * static_cast<int64_t>(sizeof(void*)));
    for (int64_t i = 0; i < g_deleteList->GetSize(); ++i) pending.Add(g_deleteList->GetAt(i));
    g_deleteList->Clear();
    ForgetDeleteSlots();
    for (int64_t i = 0; i < pending.GetSize(); ++i) {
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
    // found by its state.
    if (!g_stateMap) g_stateMap = CHashTable::Create(CHashTable::kKeyWord, nullptr);
    if (g_stateMap) g_stateMap->SetAt(m_state, this);
}

CScript::~CScript() {
    if (m_state) {
        // The page cancels its timers as it goes; a host that goes without
        // doing so must not leave tasks behind for a later state that may
        // get the same address.
        CancelTimers();
        if (g_stateMap) g_stateMap->RemoveKey(m_state);
        LuaPort_CloseState(m_state);
        m_state = nullptr;
    }
    delete m_pageObserver;
    m_pageObserver = nullptr;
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
    if (!g_deleteList) g_deleteList = new CPtrArray(128);
    return g_deleteList;
}

void CScript::QueueDelete(CBaseSprite* element) {
    CPtrArray* list = element ? GetDeleteList() : nullptr;
    if (!list) return;
    CatchUpDeleteSlots();
    if (g_deleteSlots.count(element)) return;
    // The list doubles: a clear of many items queues each in constant time.
    const int64_t capacity = list->GetCapacity();
    if (list->GetLength() + int64_t{sizeof(void*)} > capacity)
        list->Reserve(capacity < 128 ? 128 : capacity * 2);
    if (list->Add(element) <= 0) return;
    g_deleteSlots.emplace(element, g_deleteSeen);
    g_deleteSeen = list->GetSize();
}

void CScript::Unqueue(CBaseSprite* element) {
    if (!element || !g_deleteList) return;
    CatchUpDeleteSlots();
    auto it = g_deleteSlots.find(element);
    if (it == g_deleteSlots.end()) return;
    g_deleteList->SetAt(it->second, nullptr);
    g_deleteSlots.erase(it);
}

int CScript::CancelTimers() {
    if (!CLTimer::HasInstance()) return 0;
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
    }
    delete g_stateMap;
    g_stateMap = nullptr;
    ScriptApi_ExitAll();
}

void ScriptTick() {
    DeletionPass();
    if (CLTimer* timers = CLTimer::GetInstance()) timers->Fire();
    DeletionPass();
}
