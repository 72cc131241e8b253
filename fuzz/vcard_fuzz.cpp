// fuzz-layer: shell
// The vCard reader on arbitrary bytes: folding, escapes, groups and
// parameters must never read out of bounds, and its bounds must hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/services/contact_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ContactPerson> people = VCard_Read(text);
    if (people.size() > kVCardMaxPeople) std::abort();
    for (const ContactPerson& p : people)
        if (p.phones.size() > kVCardMaxPhones) std::abort();
    ContactEngine_SortByName(&people);
    ContactEngine_ExportText(people);
    return 0;
}
