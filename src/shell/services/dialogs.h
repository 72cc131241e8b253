#pragma once
// The native edit and contact dialogs. With a desktop window they are zenity
// dialogs, run as child processes so the frame loop never waits for them;
// without one (headless, tests) the host's responders answer; with neither a
// dialog is cancelled, as by a user who closes it at once. Answers reach the
// engine on the main thread, through the main-thread queue. (Inline text
// input is the root view controller's overlay.)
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

// No responders (tests).
void Dialogs_Reset();
