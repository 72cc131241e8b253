#pragma once
// The address-book export. The address book is the text file
// "address_book.txt" in the home folder (none: an empty book), one person a
// line: last name, first name and any number of phone numbers separated by
// tabs; empty lines and lines starting with "#" are skipped. The export
// writes "contacts.txt" into the application root (three lines per phone
// number: entry name, number without "-", upper-case initial) on a
// background thread and then announces event 272 on the main thread.
#include <string>
#include <vector>

struct ContactPerson {
    std::string lastName;
    std::string firstName;
    std::vector<std::string> phones;
};

// The people of an address-book text in name order (last name, then first).
std::vector<ContactPerson> ContactEngine_ParseBook(const std::string& text);
// The "contacts.txt" text of those people.
std::string ContactEngine_ExportText(const std::vector<ContactPerson>& people);
// Waits for every export thread to end (tests, shutdown).
void ContactEngine_Join();
// Forgets the number of people of the last export (tests).
void ContactEngine_Reset();
