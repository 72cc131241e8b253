#pragma once
// The native edit and contact dialogs and the text-input overlay. With a
// desktop window the dialogs are zenity dialogs, run as child processes so
// the frame loop never waits for them; without one (headless, tests) the
// host's responders answer; with neither a dialog is cancelled, as by a user
// who closes it at once. Answers reach the engine on the main thread: dialog
// answers through the main-thread queue, typing straight from the host's
// calls (which run on the main thread).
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

// The text-input overlay while the engine edits a box.
struct EditInputState {
    bool active = false;
    int maxSize = 1;  // maximum length + 1, in UTF-16 units
    bool multiLine = false;
    int returnType = 0;
    bool secret = false;
    std::string text;  // UTF-8
    int lastSize = 0;  // UTF-16 units after the last accepted change
    int caret = 0;
};
const EditInputState& Dialogs_EditInput();
// The text-input host the shell registers with the bridge at start
// (objC_SetViewController): the overlay's state.
EditInputState* Dialogs_TextInputHost();
// The user changed the text to newText: longer texts are cut to the maximum,
// then the engine hears the change (code 2 and the length difference).
void Dialogs_TypeText(const std::string& newText);
// The return key: ends a single-line edit (or a multi-line one whose return
// key is not the default key) with the text; otherwise types a line break.
void Dialogs_PressReturn();
// The keyboard's height in pixels (0 when it is gone) while editing.
void Dialogs_SetKeyboardHeight(int pixels);
// No responders, no editing (tests).
void Dialogs_Reset();
