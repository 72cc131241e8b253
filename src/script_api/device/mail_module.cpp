// The mail module: sendEmail opens the mail composer. An attachment is a
// file of the application root, handed to the shell as its real path; one
// outside the root is refused.
#include "platform/base/mem.h"
#include "platform/files/vfs.h"
#include "platform/port/port_services.h"
#include "platform/text/str.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"

namespace {

// to [, cc [, bcc [, subject [, body [, attachment]]]]] -> boolean
int sendEmail(lua_State* L) {
    const char* texts[6] = {};
    for (int i = 0; i < 6; ++i) texts[i] = Arg_Given(L, i + 1) ? Arg_Text(L, i + 1) : nullptr;
    char* attachment = nullptr;
    if (texts[5] && *texts[5]) {
        WChar path[kBindingPathUnits];
        WChar real[kVfsPathUnits];
        if (!Binding_ToWide(texts[5], path, kBindingPathUnits) ||
            !Vfs_ResolvePath(path, real, kVfsPathUnits)) {
            lua_pushboolean(L, 0);
            return 1;
        }
        attachment = WStr_ToUtf8Dup(real);
        if (!attachment) {
            lua_pushboolean(L, 0);
            return 1;
        }
    }
    int sent = Sys_SendEmail(texts[0], texts[1], texts[2], texts[3], texts[4], attachment);
    Mem_Free(attachment);
    lua_pushboolean(L, sent != 0);
    return 1;
}

const ScriptFunction kFunctions[] = {{"sendEmail", sendEmail}, {nullptr, nullptr}};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

const ScriptModule kMailModule = {"mail", Open, nullptr, nullptr};
