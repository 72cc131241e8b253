// The URL module: openURL hands an address to the system.
#include "platform/port/port_services.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"

namespace {

int openURL(lua_State* L) {
    Sys_OpenUrl(Arg_Text(L, 1));
    return 0;
}

const ScriptFunction kFunctions[] = {{"openURL", openURL}, {nullptr, nullptr}};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

const ScriptModule kUrlModule = {"URL", Open, nullptr, nullptr};
