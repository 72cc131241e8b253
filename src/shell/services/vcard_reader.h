#pragma once
// Reads the people of a vCard file (versions 3.0 and 4.0, as desktop address
// books export them): folded lines are joined, escaped characters decoded,
// property groups ("item1.TEL") and parameters skipped. Of each card it keeps
// the structured name (N: family;given;...) and the phone numbers (TEL, a
// "tel:" address taken as its number); a card without N takes its formatted
// name (FN) as the first name. Sizes are bounded: an over-long line, a card
// with too many numbers or a book with too many cards is cut, never read out
// of bounds.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/work_meter.h"

struct ContactPerson {
    std::string lastName;
    std::string firstName;
    std::vector<std::string> phones;
};

constexpr size_t kVCardMaxLine = 64u << 10;  // bytes of one unfolded line
constexpr size_t kVCardMaxPeople = 100000;
constexpr size_t kVCardMaxPhones = 64;  // numbers of one person

// The people of the text in the file's order.
std::vector<ContactPerson> VCard_Read(const std::string& text);
// How many people VCard_Read finds in the text, counted line by line without
// keeping them; the meter (may be null) hears of each line's work, and once
// it answers false the count stops (*stopped set, may be null).
size_t VCard_Count(const std::string& text, const WorkMeter* meter, bool* stopped);
