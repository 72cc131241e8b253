#include "shell/services/dialogs.h"

#include <cstdlib>
#include <set>

#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/port/port_request.h"
#include "platform/text/str.h"
#include "shell/bridge/objc_device.h"
#include "shell/services/contact_engine.h"
#include "shell/start/child_process.h"
#include "shell/start/host_state.h"
#include "shell/start/main_thread_queue.h"

namespace {

// The bridge's buffers for a dialog's title and starting text.
constexpr size_t kTitleBuffer = 256;
constexpr size_t kTextBuffer = 1024;
const char kZenity[] = "zenity";

// A request for a dialog: the request's serial and what the dialog shows.
struct DialogRequest {
    int64_t serial = 0;
    int phonePad = 0;
    int maxLength = 0;
    std::string title;
    std::string text;
};

// The dialogs of one kind; one is open at a time. An edit request that
// comes while one is open waits behind it, at most one (the engine keeps one
// request of a kind): a newer request takes the waiting one's place, which
// is cancelled. A contact request takes the screen from the open contact
// dialog instead, which closes cancelled. Each dialog answers the request
// that opened it, even when a newer one is current by then.
struct DialogSlot {
    bool open = false;
    DialogRequest shown;
    std::vector<std::pair<std::string, std::string>> rows;  // the contacts offered
    int64_t tool = 0;  // the zenity dialog shown, 0 for none
    bool waiting = false;
    DialogRequest next;
};

struct DialogState {
    EditDialogResponder edit;
    ContactDialogResponder contact;
    bool held = false;
    DialogSlot edits;
    DialogSlot contacts;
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

// The answer never exceeds the dialog's maximum (a paste could); a maximum
// of 0 or less sets no limit.
void AnswerEdit(int64_t serial, bool accepted, const std::string& text, int maxLength) {
    std::string cut = maxLength > 0 ? Dialogs_CutToUnits(text, maxLength) : text;
    MainQueue_Post([serial, accepted, cut] {
        EditDialog_ResultTo(serial, accepted ? cut.c_str() : nullptr, accepted ? 1 : 0);
    });
}

void AnswerContacts(int64_t serial, const ContactDialogAnswer& answer) {
    std::string text = Dialogs_ContactText(answer);
    bool chosen = answer.chosen;
    MainQueue_Post([serial, text, chosen] {
        Contacts_DeliverTo(serial, chosen ? text.c_str() : nullptr, chosen ? 1 : 0);
    });
}

bool DesktopDialogs() { return Host_HasDesktopWindow() && ChildProcess_OnPath(kZenity); }

// zenity's answer without the line break it ends with.
std::string Line(const std::string& output) {
    std::string line = output;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

void EditClosed(bool accepted, const std::string& text);
void ContactsClosed(int64_t serial, const ContactDialogAnswer& answer);

bool OpenZenityEntry(const DialogRequest& request) {
    std::vector<std::string> argv = {kZenity, "--entry", "--title=" + request.title,
                                     "--text=" + request.title, "--entry-text=" + request.text};
    return ChildProcess_Start(argv, std::string(), true, [](const ChildResult& r) {
        bool ok = r.exited && r.status == 0;
        EditClosed(ok, ok ? Line(r.output) : std::string());
    });
}

// The rows go to zenity's standard input, one cell a line, so no name from
// the address book is ever read as an option; the hidden first data column
// is the row number that comes back. Its answer goes to the request with
// the serial, also when another dialog has taken its place.
bool OpenZenityChecklist(int64_t serial, const std::string& title,
                         const std::vector<std::pair<std::string, std::string>>& rows,
                         int64_t* tool) {
    std::string input;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto oneLine = [](std::string cell) {
            for (char& c : cell)
                if (c == '\n' || c == '\r') c = ' ';
            return cell;
        };
        input += "FALSE\n" + std::to_string(i) + "\n" + oneLine(rows[i].first) + "\n" +
                 oneLine(rows[i].second) + "\n";
    }
    std::vector<std::string> argv = {kZenity,           "--list",         "--checklist",
                                     "--title=" + title, "--text=" + title, "--column=",
                                     "--column=#",       "--column=Name",  "--column=Phone",
                                     "--hide-column=2",  "--print-column=2", "--separator=,"};
    return ChildProcess_Start(argv, input, true, [serial, rows](const ChildResult& r) {
        ContactDialogAnswer answer;
        answer.chosen = r.exited && r.status == 0;
        if (answer.chosen) {
            std::string line = Line(r.output);
            size_t start = 0;
            while (start < line.size()) {
                size_t comma = line.find(',', start);
                std::string part = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                char* end = nullptr;
                unsigned long index = std::strtoul(part.c_str(), &end, 10);
                if (!part.empty() && *end == 0 && index < rows.size()) answer.entries.push_back(rows[index]);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
        ContactsClosed(serial, answer);
    }, tool);
}

// Opens the dialog of the request: a zenity dialog with a desktop window,
// else the host's responder, else (held) the input script's; with none of
// them it is cancelled at once.
void ShowEdit(const DialogRequest& request) {
    DialogState& state = State();
    state.edits.open = true;
    state.edits.shown = request;
    if (DesktopDialogs() && OpenZenityEntry(request)) return;
    if (state.held && !state.edit) return;
    EditDialogAnswer answer;
    if (state.edit)
        answer = state.edit(request.phonePad, request.maxLength, request.title, request.text);
    EditClosed(answer.accepted, answer.text);
}

void ShowContacts(const DialogRequest& request) {
    DialogState& state = State();
    DialogSlot& slot = state.contacts;
    slot.open = true;
    slot.shown = request;
    slot.rows = Dialogs_LoadContactDictionary();
    slot.tool = 0;
    if (DesktopDialogs() &&
        OpenZenityChecklist(request.serial, request.title, slot.rows, &slot.tool))
        return;
    if (state.held && !state.contact) return;
    ContactDialogAnswer answer;
    if (state.contact) answer = state.contact(request.title);
    ContactsClosed(request.serial, answer);
}

// The open dialog answered: its request gets the answer, and the request
// waiting behind it, if any, gets its dialog.
void EditClosed(bool accepted, const std::string& text) {
    DialogSlot& slot = State().edits;
    if (!slot.open) return;
    AnswerEdit(slot.shown.serial, accepted, text, slot.shown.maxLength);
    slot.open = false;
    if (!slot.waiting) return;
    slot.waiting = false;
    ShowEdit(DialogRequest(slot.next));
}

// A contact dialog closed, or a zenity dialog that another took the place
// of ended: either way its request gets the answer (a replaced zenity
// dialog, ended by the shell, answers cancelled, unless the user had
// answered it first).
void ContactsClosed(int64_t serial, const ContactDialogAnswer& answer) {
    DialogSlot& slot = State().contacts;
    if (slot.open && slot.shown.serial == serial) {
        slot.open = false;
        slot.rows.clear();
        slot.tool = 0;
    }
    AnswerContacts(serial, answer);
}

// A contact request takes the screen: the dialog open for another request
// closes and that request is answered cancelled (a zenity dialog through its
// end), so the user answers the dialog on screen, and only it. The same
// request again keeps its dialog.
void ReplaceContacts(const DialogRequest& request) {
    DialogSlot& slot = State().contacts;
    if (slot.open && request.serial == slot.shown.serial) return;
    if (slot.open) {
        int64_t serial = slot.shown.serial, tool = slot.tool;
        slot.open = false;
        slot.rows.clear();
        slot.tool = 0;
        if (tool)
            ChildProcess_Stop(tool);
        else
            AnswerContacts(serial, ContactDialogAnswer{});
    }
    ShowContacts(request);
}

// An edit request while an edit dialog is open: the same request again
// waits for the open dialog; another waits behind it, in place of (and
// cancelling) any request that waited there before. True when it waits.
bool QueueEdit(DialogSlot& slot, const DialogRequest& request) {
    if (!slot.open) return false;
    if (request.serial == slot.shown.serial) return true;
    if (slot.waiting && slot.next.serial != request.serial)
        AnswerEdit(slot.next.serial, false, std::string(), 0);
    slot.waiting = true;
    slot.next = request;
    return true;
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
    std::set<std::string> names;
    for (const auto& entry : answer.entries)
        if (names.insert(entry.first).second) text += entry.first + "," + entry.second + ";";
    return text;
}

std::vector<std::pair<std::string, std::string>> Dialogs_LoadContactDictionary() {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const ContactPerson& p : ContactEngine::sharedInstance()->readBook()) {
        if (p.phones.empty()) continue;
        rows.emplace_back(p.lastName + p.firstName, ContactEngine_WithoutDashes(p.phones[0]));
    }
    return rows;
}

std::string Dialogs_CutToUnits(const std::string& utf8, int maxUnits) {
    // Walks whole characters: a four-byte one counts two UTF-16 units and is
    // kept or dropped whole; a stray byte counts one.
    size_t at = 0;
    int units = 0;
    while (at < utf8.size()) {
        unsigned char lead = static_cast<unsigned char>(utf8[at]);
        size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (at + length > utf8.size()) length = utf8.size() - at;
        int need = length == 4 ? 2 : 1;
        if (units + need > maxUnits) break;
        units += need;
        at += length;
    }
    return utf8.substr(0, at);
}

std::string Dialogs_CutToBuffer(const std::string& utf8, size_t capacity) {
    if (capacity == 0) return std::string();
    if (utf8.size() < capacity) return utf8;
    size_t end = capacity - 1;
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return utf8.substr(0, end);
}

void objC_EditDialogInit(int phonePad, int maxLength, const char16_t* title,
                         const char16_t* text) {
    DialogRequest request;
    request.serial = EditBox_CurrentSerial();
    request.phonePad = phonePad;
    request.maxLength = maxLength;
    request.title = Dialogs_CutToBuffer(Narrow(title), kTitleBuffer);
    request.text = Dialogs_CutToBuffer(Narrow(text), kTextBuffer);
    if (!QueueEdit(State().edits, request)) ShowEdit(request);
}

void objC_OpenContactDialog(const char16_t* title) {
    DialogRequest request;
    request.serial = Contacts_CurrentSerial();
    request.title = Dialogs_CutToBuffer(Narrow(title), kTitleBuffer);
    ReplaceContacts(request);
}

void Dialogs_HoldForScript(bool held) { State().held = held; }

bool Dialogs_AnswerEdit(bool accepted, const std::string& text) {
    DialogState& state = State();
    if (!state.held || !state.edits.open || DesktopDialogs()) return false;
    EditClosed(accepted, text);
    return true;
}

bool Dialogs_AnswerContacts(bool chosen, const std::vector<int64_t>& rows) {
    DialogState& state = State();
    if (!state.held || !state.contacts.open || DesktopDialogs()) return false;
    ContactDialogAnswer answer;
    answer.chosen = chosen;
    for (int64_t row : rows) {
        if (row < 0 || static_cast<size_t>(row) >= state.contacts.rows.size()) return false;
        if (chosen) answer.entries.push_back(state.contacts.rows[static_cast<size_t>(row)]);
    }
    ContactsClosed(state.contacts.shown.serial, answer);
    return true;
}

void Dialogs_Reset() { State() = DialogState{}; }
