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

// The answer never exceeds the dialog's maximum (a paste could); a maximum
// of 0 or less sets no limit.
void AnswerEdit(bool accepted, const std::string& text, int maxLength) {
    std::string cut = maxLength > 0 ? Dialogs_CutToUnits(text, maxLength) : text;
    MainQueue_Post([accepted, cut] {
        EditDialog_Result(accepted ? cut.c_str() : nullptr, accepted ? 1 : 0);
    });
}

void AnswerContacts(const ContactDialogAnswer& answer) {
    std::string text = Dialogs_ContactText(answer);
    bool chosen = answer.chosen;
    MainQueue_Post([text, chosen] { Contacts_Deliver(chosen ? text.c_str() : nullptr, chosen ? 1 : 0); });
}

bool DesktopDialogs() { return Host_HasDesktopWindow() && ChildProcess_OnPath(kZenity); }

// zenity's answer without the line break it ends with.
std::string Line(const std::string& output) {
    std::string line = output;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

bool OpenZenityEntry(int maxLength, const std::string& title, const std::string& text) {
    std::vector<std::string> argv = {kZenity, "--entry", "--title=" + title, "--text=" + title,
                                     "--entry-text=" + text};
    return ChildProcess_Start(argv, std::string(), true, [maxLength](const ChildResult& r) {
        bool ok = r.exited && r.status == 0;
        AnswerEdit(ok, ok ? Line(r.output) : std::string(), maxLength);
    });
}

// The rows go to zenity's standard input, one cell a line, so no name from
// the address book is ever read as an option; the hidden first data column
// is the row number that comes back.
bool OpenZenityChecklist(const std::string& title) {
    auto rows = Dialogs_LoadContactDictionary();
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
    return ChildProcess_Start(argv, input, true, [rows](const ChildResult& r) {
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
        AnswerContacts(answer);
    });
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
    std::string titleText = Dialogs_CutToBuffer(Narrow(title), kTitleBuffer);
    std::string startText = Dialogs_CutToBuffer(Narrow(text), kTextBuffer);
    if (DesktopDialogs() && OpenZenityEntry(maxLength, titleText, startText)) return;
    EditDialogAnswer answer;
    if (State().edit) answer = State().edit(phonePad, maxLength, titleText, startText);
    AnswerEdit(answer.accepted, answer.text, maxLength);
}

void objC_OpenContactDialog(const char16_t* title) {
    std::string titleText = Dialogs_CutToBuffer(Narrow(title), kTitleBuffer);
    if (DesktopDialogs() && OpenZenityChecklist(titleText)) return;
    ContactDialogAnswer answer;
    if (State().contact) answer = State().contact(titleText);
    AnswerContacts(answer);
}

void Dialogs_Reset() { State() = DialogState{}; }
