#include "shell/services/vcard_reader.h"

#include <cctype>

namespace {

bool EqualsNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == 0;
}

// The logical lines of the text: a line break followed by a space or a tab
// continues the line before it. Lines longer than the limit are dropped.
std::vector<std::string> Unfold(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    bool tooLong = false;
    auto finish = [&] {
        if (!tooLong && !line.empty()) lines.push_back(line);
        line.clear();
        tooLong = false;
    };
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            size_t next = i + 1;
            if (c == '\r' && next < text.size() && text[next] == '\n') ++next;
            if (next < text.size() && (text[next] == ' ' || text[next] == '\t')) {
                i = next + 1;  // folded: the break and one white-space character vanish
                continue;
            }
            finish();
            i = next;
            continue;
        }
        if (line.size() < kVCardMaxLine)
            line += c;
        else
            tooLong = true;
        ++i;
    }
    finish();
    return lines;
}

// Splits a value at unescaped separators and decodes "\n", "\,", "\;", "\\".
std::vector<std::string> SplitValue(const std::string& value, char separator) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            char e = value[++i];
            parts.back() += (e == 'n' || e == 'N') ? '\n' : e;
        } else if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

std::string Decode(const std::string& value) {
    return SplitValue(value, '\0').front();
}

// Property name without its group, and the value after the first ":"
// outside a quoted parameter value.
bool SplitLine(const std::string& line, std::string* name, std::string* value) {
    bool quoted = false;
    size_t colon = std::string::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos) return false;
    std::string head = line.substr(0, line.find(';') < colon ? line.find(';') : colon);
    size_t dot = head.rfind('.');
    *name = dot == std::string::npos ? head : head.substr(dot + 1);
    *value = line.substr(colon + 1);
    return true;
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

std::string PhoneOf(const std::string& value) {
    std::string phone = Trim(Decode(value));
    if (phone.size() >= 4 && EqualsNoCase(phone.substr(0, 4), "tel:")) phone = phone.substr(4);
    size_t params = phone.find(';');  // "tel:+1-555;ext=2": the number alone
    if (params != std::string::npos) phone.resize(params);
    return phone;
}

}  // namespace

std::vector<ContactPerson> VCard_Read(const std::string& text) {
    std::vector<ContactPerson> people;
    ContactPerson card;
    std::string formatted;
    bool inCard = false, hasName = false;
    for (const std::string& line : Unfold(text)) {
        std::string name, value;
        if (!SplitLine(line, &name, &value)) continue;
        if (EqualsNoCase(name, "BEGIN") && EqualsNoCase(Trim(value), "VCARD")) {
            card = ContactPerson{};
            formatted.clear();
            inCard = true;
            hasName = false;
        } else if (!inCard) {
            continue;
        } else if (EqualsNoCase(name, "END") && EqualsNoCase(Trim(value), "VCARD")) {
            inCard = false;
            if (!hasName) card.firstName = formatted;
            if (people.size() >= kVCardMaxPeople) break;
            people.push_back(std::move(card));
        } else if (EqualsNoCase(name, "N")) {
            std::vector<std::string> parts = SplitValue(value, ';');
            card.lastName = Trim(parts[0]);
            card.firstName = parts.size() > 1 ? Trim(parts[1]) : std::string();
            hasName = !card.lastName.empty() || !card.firstName.empty();
        } else if (EqualsNoCase(name, "FN")) {
            formatted = Trim(Decode(value));
        } else if (EqualsNoCase(name, "TEL")) {
            std::string phone = PhoneOf(value);
            if (!phone.empty() && card.phones.size() < kVCardMaxPhones)
                card.phones.push_back(phone);
        }
    }
    return people;
}
