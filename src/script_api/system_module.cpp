// The system module. Its functions and constants come with the file, package,
// engine, application and network services they drive; what every state gets
// from it already are the three globals set after its table.
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"

namespace {

int Open(lua_State* L) {
    Binding_OpenModule(L, nullptr, nullptr);
    Binding_SetSystemGlobals(L);
    return 1;
}

}  // namespace

const ScriptModule kSystemModule = {"system", Open, nullptr, nullptr};
