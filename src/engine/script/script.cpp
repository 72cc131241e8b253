// The script host's life cycle: states and their hosts, the delete list of
// removed elements and the tick that empties it.
#include "engine/script/script.h"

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
    for (int64_t i = 0; i < pending.GetSize(); ++i) {
        auto* element = static_cast<CBaseSprite*>(pending.GetAt(i));
        if (IsAlive(element) && g_services.deleteElement) g_services.deleteElement(element);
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
            if (IsAlive(element) && g_services.deleteElement) g_services.deleteElement(element);
        }
        delete g_deleteList;
        g_deleteList = nullptr;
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
