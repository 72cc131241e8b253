#include "shell/services/calendar_text.h"

#include <algorithm>

namespace {

// Enough of an unfolded line to tell a BEGIN or END line and its name.
constexpr size_t kHeadBytes = 80;

struct Line {
    size_t begin;
    size_t end;        // after its line ending
    std::string head;  // its unfolded start, without the line ending
};

// The content line at p (with its folded continuations).
Line LineAt(const std::string& text, size_t p) {
    Line line{p, p, std::string()};
    for (;;) {
        size_t feed = text.find('\n', p);
        size_t contentEnd = feed == std::string::npos ? text.size() : feed;
        if (contentEnd > p && text[contentEnd - 1] == '\r') --contentEnd;
        if (line.head.size() < kHeadBytes)
            line.head.append(text, p, std::min(contentEnd - p, kHeadBytes - line.head.size()));
        p = feed == std::string::npos ? text.size() : feed + 1;
        // A line that begins with a space or a tab continues the one before.
        if (p < text.size() && (text[p] == ' ' || text[p] == '\t')) {
            ++p;
            continue;
        }
        break;
    }
    line.end = p;
    return line;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The component name of a "BEGIN:" or "END:" line (upper case, trailing
// blanks dropped), or "" for any other line.
std::string NameAfter(const std::string& head, const char* keyword) {
    size_t n = 0;
    while (keyword[n]) {
        if (n >= head.size() || Upper(head[n]) != keyword[n]) return std::string();
        ++n;
    }
    std::string name;
    for (size_t i = n; i < head.size(); ++i) name += Upper(head[i]);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    return name;
}

}  // namespace

size_t CalendarText_EndOfCalendar(const std::string& text) {
    for (size_t p = 0; p < text.size();) {
        Line line = LineAt(text, p);
        if (NameAfter(line.head, "END:") == "VCALENDAR") return line.begin;
        p = line.end;
    }
    return std::string::npos;
}

std::string CalendarText_LineEnding(const std::string& text, size_t at) {
    if (at == 0 || at > text.size() || text[at - 1] != '\n') return "\r\n";
    return at >= 2 && text[at - 2] == '\r' ? "\r\n" : "\n";
}

std::vector<CalendarBlock> CalendarText_Events(const std::string& text) {
    std::vector<CalendarBlock> events;
    std::vector<std::string> open;  // the components the current line is in
    size_t eventBegin = 0;
    for (size_t p = 0; p < text.size();) {
        Line line = LineAt(text, p);
        p = line.end;
        std::string begun = NameAfter(line.head, "BEGIN:");
        if (!begun.empty()) {
            if (begun == "VEVENT" && open.size() == 1 && open[0] == "VCALENDAR")
                eventBegin = line.begin;
            open.push_back(begun);
            continue;
        }
        std::string ended = NameAfter(line.head, "END:");
        if (ended.empty()) continue;
        // An END closes the nearest component of its name; one that matches
        // nothing open is passed over.
        size_t depth = open.size();
        while (depth > 0 && open[depth - 1] != ended) --depth;
        if (depth == 0) continue;
        open.resize(depth - 1);
        if (ended == "VEVENT" && open.size() == 1 && open[0] == "VCALENDAR")
            events.push_back({eventBegin, line.end});
    }
    return events;
}

std::string CalendarText_WithLineEnding(const std::string& text, const std::string& ending) {
    if (ending == "\r\n") return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += ending;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
