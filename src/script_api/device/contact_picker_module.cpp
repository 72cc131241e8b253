// The contact picker module: OpenContactDialog shows the shell's picker and
// calls callback(ok, list) when it answers, provided the page that asked is
// still open. One picker at a time: a new one replaces the pending one.
#include <vector>

#include "engine/script/script.h"
#include "graphics/core/engine_state.h"
#include "platform/port/port_request.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/binding/script_target.h"

namespace {

constexpr int64_t kTitleUnits = 65;  // 64 units

ContactRequest* g_request = nullptr;
ScriptTarget* g_target = nullptr;

void Drop() {
    if (g_request) ContactDialog_Free(g_request);
    ScriptTarget_Free(g_target);
    g_request = nullptr;
    g_target = nullptr;
}

void OnPicked(ContactRequest* request, void* user, int64_t status, ContactEntry* list) {
    if (request != g_request || user != g_target) return;
    if (CScript* host = ScriptTarget_Host(g_target)) {
        std::vector<ContactRecord> records;
        for (ContactEntry* e = status == 0 ? list : nullptr; e; e = e->next)
            records.push_back(ContactRecord{e->name, e->number, nullptr});
        for (size_t i = 0; i + 1 < records.size(); ++i) records[i].next = &records[i + 1];
        host->CallFunction_Contacts(g_target->callback, status == 0 ? 0 : 1,
                                    records.empty() ? nullptr : &records[0]);
    }
    // The callback may have opened another picker.
    if (request == g_request) Drop();
    if (CEngineState* engine = CEngineState::PeekInstance()) engine->RequestFullRepaint();
}

// callback name [, title = ""] -> boolean
int OpenContactDialog(lua_State* L) {
    const char* callback = Arg_Text(L, 1);
    const char* title = Arg_OptText(L, 2, "");
    // The picker shows the first 64 units of the title.
    WChar wideTitle[kTitleUnits];
    Binding_ToWideCut(title, wideTitle, kTitleUnits);
    ScriptTarget* target = ScriptTarget_New(L, callback);
    if (!target) {
        lua_pushboolean(L, 0);
        return 1;
    }
    Drop();
    g_target = target;
    g_request = ContactDialog_Create(wideTitle, OnPicked, target);
    if (!g_request || !ContactDialog_Open(g_request)) {
        Drop();
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_pushboolean(L, 1);
    return 1;
}

const ScriptFunction kFunctions[] = {{"OpenContactDialog", OpenContactDialog}, {nullptr, nullptr}};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

void Exit() {
    Drop();
}

}  // namespace

const ScriptModule kContactPickerModule = {"contact picker", Open, nullptr, Exit};
