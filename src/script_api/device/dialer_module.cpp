// The dialer module: OpenCallDialog dials a number through the shell. The
// callback name is kept with the request while it lives; no script function
// is called.
#include "graphics/core/engine_state.h"
#include "platform/port/port_fixed.h"
#include "platform/port/port_services.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/binding/script_target.h"

namespace {

// callback name, number [, option1 = 0 [, option2 = 1]] -> -1, 0 or 1
int OpenCallDialog(lua_State* L) {
    const char* callback = Arg_Text(L, 1);
    const char* number = Arg_Text(L, 2);
    int64_t option1 = Arg_OptInteger(L, 3, 0);
    int64_t option2 = Arg_OptInteger(L, 4, 1);
    if (!Dial_IsSupported()) {
        lua_pushinteger(L, -1);
        return 1;
    }
    DialRequest request{};
    // A number that does not fit whole is not dialled: a cut number would
    // call somebody else.
    if (!Binding_ToWide(number, request.number, kDialRequestUnits)) {
        lua_pushinteger(L, 0);
        return 1;
    }
    request.option1 = option1;
    request.option2 = option2;
    ScriptTarget* target = ScriptTarget_New(L, callback);
    request.user = target;
    int started = Dial_SetNumber(&request) && Sys_Dial() ? 1 : 0;
    // The shell's call has ended when it answers: the request goes.
    Dial_Release(&request);
    ScriptTarget_Free(target);
    if (CEngineState* engine = CEngineState::PeekInstance()) engine->RequestFullRepaint();
    lua_pushinteger(L, started);
    return 1;
}

const ScriptFunction kFunctions[] = {{"OpenCallDialog", OpenCallDialog}, {nullptr, nullptr}};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

const ScriptModule kDialerModule = {"dialer", Open, nullptr, nullptr};
