#pragma once
// The native edit and contact dialogs. With a desktop window they are zenity
// dialogs, run as child processes so the frame loop never waits for them;
// without one (headless, tests) the host's responders answer, or, in a
// headless run with an input script, the dialog stays open until the script
// answers it; with none of these a dialog is cancelled, as by a user who
// closes it at once. One dialog of a kind is open at a time: another edit
// request waits until it closes (one waits; a newer one takes its place and
// the one it replaces is cancelled), while another contact request takes the
// screen: the open contact dialog closes, cancelled, and the new one shows.
// Each answer reaches the request that opened its dialog (by its serial), on
// the main thread, through the main-thread queue. (Inline text input is the
// root view controller's overlay.)
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct EditDialogAnswer {
    bool accepted = false;
    std::string text;
};
using EditDialogResponder = std::function<EditDialogAnswer(
    int phonePad, int maxLength, const std::string& title, const std::string& text)>;

struct ContactDialogAnswer {
    bool chosen = false;
    std::vector<std::pair<std::string, std::string>> entries;  // name, phone
};
using ContactDialogResponder = std::function<ContactDialogAnswer(const std::string& title)>;

void Dialogs_SetEditResponder(EditDialogResponder responder);
void Dialogs_SetContactResponder(ContactDialogResponder responder);
// The picker text of chosen entries: "name,phone;" each; entries are keyed
// by name, so a name is delivered once.
std::string Dialogs_ContactText(const ContactDialogAnswer& answer);
// The contact list the picker offers: one entry (name, first phone without
// "-") per person of the address book with a phone number, in book order.
std::vector<std::pair<std::string, std::string>> Dialogs_LoadContactDictionary();
// The first maxUnits UTF-16 units of a UTF-8 text, never splitting a
// character; and the first bytes of one that fit a buffer of capacity bytes
// with its terminating zero, never splitting a character.
std::string Dialogs_CutToUnits(const std::string& utf8, int maxUnits);
std::string Dialogs_CutToBuffer(const std::string& utf8, size_t capacity);

// Dialogs wait for the input script's answers (headless runs with one).
void Dialogs_HoldForScript(bool held);
// The script's answer to the open edit dialog: OK with the text, or cancel;
// false when no edit dialog is waiting.
bool Dialogs_AnswerEdit(bool accepted, const std::string& text);
// The script's answer to the open contact dialog: OK with the rows (numbers
// into the list it offered, Dialogs_LoadContactDictionary's order), or
// cancel; false when none is waiting or a row is not offered.
bool Dialogs_AnswerContacts(bool chosen, const std::vector<int64_t>& rows);

// No responders, nothing open (tests).
void Dialogs_Reset();
