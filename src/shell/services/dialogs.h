#pragma once
// Stand-ins for the native edit and contact dialogs. The host (a headless
// runner or a test) answers them through responders; without a responder a
// dialog is cancelled, as by a user who closes it at once. Answers reach
// the engine on the main thread, through the main-thread queue. (Inline text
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
// The picker text of chosen entries: "name,phone;" each.
std::string Dialogs_ContactText(const ContactDialogAnswer& answer);

// No responders (tests).
void Dialogs_Reset();
