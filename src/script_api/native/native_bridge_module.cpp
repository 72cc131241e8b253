// The native bridge module: LuaToJavaExec reaches the shell's named services
// and registers the callback that their late answers are delivered to.
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "engine/script/script_charge.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/binding/script_target.h"
#include "script_api/native/native_callbacks.h"

namespace {

// How many times a service copies the parameter text it is given (the
// dispatcher's copy, and a list or a value cut from it), in the units of
// the engine's meter per byte.
constexpr size_t kServiceCopies = 3;

// The context of a LuaToJavaExec registration.
struct ExecContext {
    ScriptTarget* target;
    int64_t keep;
    NativeCallback* entry;  // the registration this context belongs to
};

void ReleaseContext(void* context) {
    auto* exec = static_cast<ExecContext*>(context);
    if (!exec) return;
    ScriptCharge_Drop(exec);
    ScriptTarget_Free(exec->target);
    Mem_Free(exec);
}

}  // namespace

// The handler of every LuaToJavaExec registration.
void LuaToJavaExec_OnResult(void* context, const char* text) {
    auto* exec = static_cast<ExecContext*>(context);
    if (!exec) return;
    // The registry holds the entry (and this context) until this returns,
    // also when the callback registers or removes its own name.
    CScript* host = ScriptTarget_Host(exec->target);
    // The host's call: the page's time budget holds, and an error is dropped.
    if (host) host->CallFunction_String(exec->target->callback, text);
    // A kept registration lives while its page does; the host may have gone
    // during the call.
    if (exec->keep != 0 && host && ScriptTarget_Host(exec->target)) return;
    if (exec->entry) NativeCbUnregisterEntry(exec->entry);
}

namespace {

// service, action, parameters [, element [, callback name [, keep = 0]]].
// Every text goes to the shell, whose services copy it and may keep a copy
// past the call outside any page's memory (a listener's name, an event's
// name): each is bounded as a document is, and the copying is metered
// before the shell starts it. A registration's copies of the callback name
// stay in the registry until its answer comes, which may be never: they are
// charged to the page while its state lives.
int LuaToJavaExec(lua_State* L) {
    int n = Arg_Count(L);
    const char* service = Arg_Document(L, 1, "LuaToJavaExec");
    const char* action = Arg_Document(L, 2, "LuaToJavaExec");
    const char* parameters = Arg_Document(L, 3, "LuaToJavaExec");
    int64_t element = n >= 4 ? Arg_Integer(L, 4) : 0;
    const char* callback = n >= 5 ? Arg_Document(L, 5, "LuaToJavaExec") : "";
    int64_t keep = n >= 6 ? Arg_Integer(L, 6) : 0;
    const size_t callbackBytes = n >= 5 ? lua_objlen(L, 5) + 1 : 0;
    LuaPort_Work(L, kServiceCopies * (lua_objlen(L, 1) + lua_objlen(L, 2) + lua_objlen(L, 3) +
                                      callbackBytes));
    if (n >= 5) {
        // The state's serial is stored before anything is made: storing it
        // may raise the memory error.
        ScriptTarget_Serial(L);
        // The records are charged together below (held), never by default
        // too (mem.h).
        ExecContext* exec = nullptr;
        NativeHandler* handler = nullptr;
        char* name = nullptr;
        {
            MemNoCharge counted;
            exec = static_cast<ExecContext*>(Mem_Calloc(1, sizeof(ExecContext)));
            handler = static_cast<NativeHandler*>(Mem_Calloc(1, sizeof(NativeHandler)));
            name = Str_Dup(callback);
        }
        if (exec) {
            exec->target = ScriptTarget_New(L, callback);
            exec->keep = keep;
        }
        // The entry's name, the target's copy and the records themselves.
        const uint64_t held = 2 * callbackBytes + sizeof(ExecContext) + sizeof(NativeHandler) +
                              sizeof(ScriptTarget) + sizeof(NativeCallback);
        const bool made = exec && exec->target && handler && name;
        if (made && !ScriptCharge_Take(Binding_HostState(L), exec, held)) {
            ReleaseContext(exec);
            Mem_Free(handler);
            Mem_Free(name);
            return luaL_error(L, "LuaToJavaExec: the callback name does not fit in the page's "
                                 "memory");
        }
        if (made) {
            *handler = NativeHandler{exec, LuaToJavaExec_OnResult, ReleaseContext};
            bool registered = false;
            {
                MemNoCharge counted;  // the entry, in held
                registered = NativeCbRegister(name, handler) != 0;
            }
            // A registration that was not made (its records are gone with
            // it) would leave the page waiting for an answer that never
            // comes.
            if (!registered) return LuaPort_MemoryError(L);
            // The new entry is the last one of its name.
            for (NativeCallback* e = NativeCbFind(callback); e; e = e->next)
                if (e->handler == handler) exec->entry = e;
        } else {
            ReleaseContext(exec);
            Mem_Free(handler);
            Mem_Free(name);
            return LuaPort_MemoryError(L);
        }
    }
    char* answer = NativeCallString(service, action, parameters, element, callback);
    // The service's answer that could not be copied is no empty answer.
    if (!answer) return LuaPort_MemoryError(L);
    Push_BuiltText(L, answer);
    return 1;
}

const ScriptFunction kFunctions[] = {{"LuaToJavaExec", LuaToJavaExec}, {nullptr, nullptr}};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

void Exit() {
    NativeCbFreeAll();
}

}  // namespace

const ScriptModule kNativeBridgeModule = {"native bridge", Open, nullptr, Exit};
