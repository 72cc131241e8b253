#include "shell/services/dialogs.h"

#include "platform/base/mem.h"
#include "platform/port/port_request.h"
#include "platform/text/str.h"
#include "shell/bridge/objc_device.h"
#include "shell/bridge/registered_views.h"
#include "shell/start/main_thread_queue.h"

namespace {

struct DialogState {
    EditDialogResponder edit;
    ContactDialogResponder contact;
    EditInputState input;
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

int Units(const std::string& utf8) {
    return static_cast<int>(
        Str_Utf8ToWBuf(utf8.c_str(), static_cast<int64_t>(utf8.size()), nullptr, 0));
}

// The first units of a UTF-8 text, as UTF-8.
std::string FirstUnits(const std::string& utf8, int units) {
    if (units <= 0) return std::string();
    std::u16string wide(static_cast<size_t>(Units(utf8)), u'\0');
    Str_Utf8ToWBuf(utf8.c_str(), static_cast<int64_t>(utf8.size()), &wide[0],
                   static_cast<int64_t>(wide.size()));
    if (static_cast<int>(wide.size()) > units) wide.resize(static_cast<size_t>(units));
    return Narrow(wide.c_str());
}

void EndEdit() {
    EditInputState& in = State().input;
    if (!in.active) return;
    in.active = false;
    std::string text = FirstUnits(in.text, in.maxSize - 1);
    EditBox_OnChange(text.c_str(), 0, 0);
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

void objC_StartEditInput(int start, int maxLength, int multiLine, const char16_t* text, int,
                         int, int secret, int returnType, int) {
    // The overlay is reached through the registered text-input host only.
    EditInputState* host = Bridge_ViewController();
    if (!host) return;
    EditInputState& in = *host;
    if (!start) {
        EndEdit();
        return;
    }
    in.active = true;
    in.maxSize = maxLength + 1;
    in.multiLine = multiLine != 0;
    in.returnType = returnType;
    in.secret = secret != 0;
    in.text = Narrow(text);
    in.lastSize = Units(in.text);
    in.caret = in.lastSize;
}

void objC_SetEditSelection(int position) {
    EditInputState* host = Bridge_ViewController();
    if (!host) return;
    EditInputState& in = *host;
    int length = Units(in.text);
    in.caret = position < 0 ? 0 : position > length ? length : position;
}

void objC_SetEditText(const char* text) {
    EditInputState* host = Bridge_ViewController();
    if (!host) return;
    host->text = text ? text : "";
    host->lastSize = Units(host->text);
}

const EditInputState& Dialogs_EditInput() { return State().input; }

EditInputState* Dialogs_TextInputHost() { return &State().input; }

void Dialogs_TypeText(const std::string& newText) {
    EditInputState& in = State().input;
    if (!in.active) return;
    std::string text = newText;
    if (Units(text) > in.maxSize - 1) text = FirstUnits(text, in.maxSize - 1);
    int size = Units(text);
    int change = size - in.lastSize;
    in.text = text;
    in.lastSize = size;
    in.caret = size;
    EditBox_OnChange(text.c_str(), change, 1);
}

void Dialogs_PressReturn() {
    EditInputState& in = State().input;
    if (!in.active) return;
    if (!in.multiLine || in.returnType != 6) {
        EndEdit();
        return;
    }
    if (in.lastSize + 1 < in.maxSize) Dialogs_TypeText(in.text + "\n");
}

void Dialogs_SetKeyboardHeight(int pixels) {
    EditBox_OnKeyboardHeight(State().input.active ? pixels : 0);
}

void Dialogs_Reset() { State() = DialogState{}; }
