// Handler calls that wait for a frame with budget: an event, an animation's
// callback or a service's answer that arrives once the frame's page code has
// spent its budget would be cut at its first instruction and never come
// back. It is kept instead, with its arguments made as the function would
// have received them, and runs in a later frame with budget, in the turn
// the frame step gives the kept calls beside the timers and the pages
// waiting to be built.
#include <new>
#include <utility>

#include "engine/script/lua_port.h"
#include "engine/script/script_internal.h"
#include "graphics/core/app_queue.h"
#include "platform/base/host_notes.h"
#include "platform/base/mem.h"
#include "platform/component/variant.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"

namespace {

// One call kept for later. Its arguments live in a table of its state's
// registry (they are the state's memory, and go with it); the name and the
// lent list are the entry's own.
struct Deferred {
    lua_State* state = nullptr;
    MemPtr<char> name;
    int ref = LUA_NOREF;
    int count = 0;
    _tagDISPPARAMS* lent = nullptr;  // owned copy

    Deferred() = default;
    Deferred(Deferred&& other) noexcept { *this = std::move(other); }
    Deferred& operator=(Deferred&& other) noexcept {
        if (this != &other) {
            Params_FreeCopy(lent);
            state = other.state;
            name = std::move(other.name);
            ref = other.ref;
            count = other.count;
            lent = other.lent;
            other.lent = nullptr;
            other.ref = LUA_NOREF;
        }
        return *this;
    }
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;
    ~Deferred() { Params_FreeCopy(lent); }
};

AppQueue<Deferred>* g_deferred = nullptr;

AppQueue<Deferred>* Queue() {
    if (!g_deferred) g_deferred = new (std::nothrow) AppQueue<Deferred>(kScriptDeferredPerApp);
    return g_deferred;
}

struct Store {
    const scripthost::HandlerCall* call;
    int ref;
    int count;
};

// Makes the call's arguments into a table of the registry.
int StoreBody(lua_State* L) {
    auto* store = static_cast<Store*>(lua_touserdata(L, 1));
    lua_newtable(L);
    const int table = lua_gettop(L);
    const int n = store->call->push ? store->call->push(L, store->call->user) : 0;
    for (int i = n; i >= 1; --i) lua_rawseti(L, table, i);
    store->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    store->count = n;
    return 0;
}

// Pushes what StoreBody kept, and lets the table go.
int PushStored(lua_State* L, void* user) {
    auto* entry = static_cast<Deferred*>(user);
    luaL_checkstack(L, entry->count + LUA_MINSTACK, "too many arguments");
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry->ref);
    const int table = lua_gettop(L);
    for (int i = 1; i <= entry->count; ++i) lua_rawgeti(L, table, i);
    lua_remove(L, table);
    luaL_unref(L, LUA_REGISTRYINDEX, entry->ref);
    entry->ref = LUA_NOREF;
    return entry->count;
}

struct Unref {
    int ref;
};

int UnrefBody(lua_State* L) {
    luaL_unref(L, LUA_REGISTRYINDEX, static_cast<Unref*>(lua_touserdata(L, 1))->ref);
    return 0;
}

}  // namespace

namespace scripthost {

void NoteCannotWait(const char* name, const char* why) {
    char note[256];
    Str_NFormat(note, sizeof note, "the call of %s could not wait for the next frame: %s",
                name ? name : "?", why);
    HostNotes_Once("page code", 0, note);
}

int DeferHandler(lua_State* L, const HandlerCall* call, _tagDISPPARAMS* lent) {
    Deferred entry;
    entry.lent = lent;  // owned from here on, whatever happens
    AppQueue<Deferred>* queue = Queue();
    const int32_t app = LuaPort_StateApp(L);
    if (!queue || !queue->Quota().Open(app)) {
        NoteCannotWait(call->name, "its page has as many calls waiting as it may");
        return 0;
    }
    entry.state = L;
    {
        MemNoCharge counted;  // in bytes, with the entry
        entry.name.reset(Str_Dup(call->name ? call->name : ""));
    }
    Store store{call, LUA_NOREF, 0};
    if (!entry.name || !RunProtected(L, StoreBody, &store) || store.ref == LUA_NOREF) {
        NoteCannotWait(call->name, "no room for its arguments");
        return 0;
    }
    entry.ref = store.ref;
    entry.count = store.count;
    const uint64_t bytes =
        Str_Len(entry.name.get()) + 1 +
        (lent ? static_cast<uint64_t>(lent->count) * sizeof(_tagVARIANT) + sizeof(_tagDISPPARAMS) : 0);
    if (!queue->Push(app, bytes, std::move(entry))) {
        Unref unref{store.ref};
        LuaPort_EngineWork(L, UnrefBody, &unref);
        NoteCannotWait(call->name, "no room for it");
        return 0;
    }
    return 1;
}

void DropDeferred(lua_State* L) {
    if (g_deferred && L) g_deferred->RemoveIf([L](Deferred& d) { return d.state == L; });
}

void EndDeferred() {
    delete g_deferred;
    g_deferred = nullptr;
}

}  // namespace scripthost

int64_t ScriptHost_DeferredCount() { return g_deferred ? g_deferred->Size() : 0; }

void ScriptHost_RunDeferred() {
    if (!g_deferred) return;
    // Calls kept while these run wait for the next frame.
    int64_t due = g_deferred->Size();
    Deferred entry;
    while (due-- > 0 && !LuaPort_FrameSpent() && g_deferred && g_deferred->Pop(&entry)) {
        scripthost::HandlerCall call{entry.name.get(), PushStored, &entry, 0, nullptr, 0, 1};
        scripthost::LendList(entry.lent);
        scripthost::CallHandler(entry.state, &call);
        scripthost::RetireList(entry.lent);
        if (entry.ref != LUA_NOREF) {
            // The call never got to its arguments. Letting them go is the
            // engine's own work: at the ceiling too, or they would stay
            // held by the page until it closes.
            Unref unref{entry.ref};
            LuaPort_EngineWork(entry.state, UnrefBody, &unref);
        }
        entry = Deferred();
    }
}
