// The native bridge module: LuaToJavaExec reaches the shell's named services
// and registers the callback that their late answers are delivered to.
#include "engine/script/script.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/binding/script_target.h"
#include "script_api/native/native_callbacks.h"

namespace {

// The context of a LuaToJavaExec registration.
struct ExecContext {
    ScriptTarget* target;
    int64_t keep;
    NativeCallback* entry;  // the registration this context belongs to
};

void ReleaseContext(void* context) {
    auto* exec = static_cast<ExecContext*>(context);
    if (!exec) return;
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

// service, action, parameters [, element [, callback name [, keep = 0]]]
int LuaToJavaExec(lua_State* L) {
    int n = Arg_Count(L);
    const char* service = Arg_Text(L, 1);
    const char* action = Arg_Text(L, 2);
    const char* parameters = Arg_Text(L, 3);
    int64_t element = n >= 4 ? Arg_Integer(L, 4) : 0;
    const char* callback = n >= 5 ? Arg_Text(L, 5) : "";
    int64_t keep = n >= 6 ? Arg_Integer(L, 6) : 0;
    if (n >= 5) {
        auto* exec = static_cast<ExecContext*>(Mem_Calloc(1, sizeof(ExecContext)));
        auto* handler = static_cast<NativeHandler*>(Mem_Calloc(1, sizeof(NativeHandler)));
        char* name = Str_Dup(callback);
        if (exec) {
            exec->target = ScriptTarget_New(L, callback);
            exec->keep = keep;
        }
        if (exec && exec->target && handler && name) {
            *handler = NativeHandler{exec, LuaToJavaExec_OnResult, ReleaseContext};
            if (NativeCbRegister(name, handler)) {
                // The new entry is the last one of its name.
                for (NativeCallback* e = NativeCbFind(callback); e; e = e->next)
                    if (e->handler == handler) exec->entry = e;
            }
        } else {
            ReleaseContext(exec);
            Mem_Free(handler);
            Mem_Free(name);
        }
    }
    char* answer = NativeCallString(service, action, parameters, element, callback);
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
