#include "shell/services/dialogs.h"

#include "platform/base/mem.h"
#include "platform/port/port_request.h"
#include "platform/text/str.h"
#include "shell/bridge/objc_device.h"
#include "shell/start/main_thread_queue.h"

namespace {

struct DialogState {
    EditDialogResponder edit;
    ContactDialogResponder contact;
};

DialogState& State() {
    static DialogState state;
    return state;
}

std::string Narrow(const char16_t* text) {
    if (!text) return std::string();
    MemPtr<char> utf8(WStr_ToUtf8Dup(text));
    return utf8 ? std::string(utf8.get()) : std::string();
}

}  // namespace

void Dialogs_SetEditResponder(EditDialogResponder responder) {
    State().edit = std::move(responder);
}

void Dialogs_SetContactResponder(ContactDialogResponder responder) {
    State().contact = std::move(responder);
}

std::string Dialogs_ContactText(const ContactDialogAnswer& answer) {
    std::string text;
    for (const auto& entry : answer.entries) text += entry.first + "," + entry.second + ";";
    return text;
}

void objC_EditDialogInit(int phonePad, int maxLength, const char16_t* title,
                         const char16_t* text) {
    EditDialogAnswer answer;
    if (State().edit) answer = State().edit(phonePad, maxLength, Narrow(title), Narrow(text));
    MainQueue_Post([answer] {
        EditDialog_Result(answer.accepted ? answer.text.c_str() : nullptr, answer.accepted ? 1 : 0);
    });
}

void objC_OpenContactDialog(const char16_t* title) {
    ContactDialogAnswer answer;
    if (State().contact) answer = State().contact(Narrow(title));
    std::string text = Dialogs_ContactText(answer);
    bool chosen = answer.chosen;
    MainQueue_Post([text, chosen] { Contacts_Deliver(chosen ? text.c_str() : nullptr, chosen ? 1 : 0); });
}

void Dialogs_Reset() { State() = DialogState{}; }
