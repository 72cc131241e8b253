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

// Bytes of the text walked between two calls of a walk's progress.
constexpr size_t kProgressBytes = 16u << 10;

// Hands each logical line of the text to visit, in order: a line break
// followed by a space or a tab continues the line before it. Lines longer
// than the limit are dropped. progress hears of every kProgressBytes walked,
// also inside a line. Either answers false to stop the walk.
template <class Visit, class Progress>
void ForEachLine(const std::string& text, Visit visit, Progress progress) {
    std::string line;
    bool tooLong = false;
    bool going = true;
    auto finish = [&] {
        if (!tooLong && !line.empty()) going = visit(line);
        line.clear();
        tooLong = false;
    };
    size_t i = 0;
    size_t told = 0;
    while (going && i < text.size()) {
        if (i - told >= kProgressBytes) {
            going = progress(i - told);
            told = i;
            if (!going) break;
        }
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
    if (going) finish();
    if (going && i > told) progress(i - told);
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

namespace {

// Whether the line begins or ends a card.
bool IsBegin(const std::string& name, const std::string& value) {
    return EqualsNoCase(name, "BEGIN") && EqualsNoCase(Trim(value), "VCARD");
}
bool IsEnd(const std::string& name, const std::string& value) {
    return EqualsNoCase(name, "END") && EqualsNoCase(Trim(value), "VCARD");
}

// What reading one line costs in a meter's units besides its bytes.
constexpr uint64_t kLineUnits = 64;

}  // namespace

std::vector<ContactPerson> VCard_Read(const std::string& text) {
    std::vector<ContactPerson> people;
    ContactPerson card;
    std::string formatted;
    bool inCard = false, hasName = false;
    ForEachLine(text, [&](const std::string& line) {
        std::string name, value;
        if (!SplitLine(line, &name, &value)) return true;
        if (IsBegin(name, value)) {
            card = ContactPerson{};
            formatted.clear();
            inCard = true;
            hasName = false;
        } else if (!inCard) {
            return true;
        } else if (IsEnd(name, value)) {
            inCard = false;
            if (!hasName) card.firstName = formatted;
            if (people.size() >= kVCardMaxPeople) return false;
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
        return true;
    }, [](size_t) { return true; });
    return people;
}

size_t VCard_Count(const std::string& text, const WorkMeter* meter, bool* stopped) {
    if (stopped) *stopped = false;
    size_t people = 0;
    bool inCard = false;
    auto step = [&](uint64_t units) {
        if (WorkMeter_Step(meter, units, 0)) return true;
        if (stopped) *stopped = true;
        return false;
    };
    ForEachLine(text, [&](const std::string& line) {
        if (!step(kLineUnits)) return false;
        std::string name, value;
        if (!SplitLine(line, &name, &value)) return true;
        if (IsBegin(name, value)) {
            inCard = true;
        } else if (inCard && IsEnd(name, value)) {
            inCard = false;
            if (people >= kVCardMaxPeople) return false;
            ++people;
        }
        return true;
    }, [&](size_t bytes) { return step(bytes); });
    return people;
}
