#pragma once
// The user's iCalendar file as text: where the shell's edits go, found
// without reading the file into components and writing it out again, so
// every byte the edit does not touch stays as it was (libical's writer
// would change values it does not hold exactly, such as a UTC offset of a
// day or more, or drop a bare carriage return in a value). Content lines
// may be folded; a line ends with a line feed, with or without a carriage
// return before it.
#include <cstddef>
#include <string>
#include <vector>

// A component's bytes: from the start of its BEGIN line to the end of its
// END line, that line's ending included.
struct CalendarBlock {
    size_t begin = 0;
    size_t end = 0;
};

// Where the line "END:VCALENDAR" of the file's first calendar starts, or
// std::string::npos when there is none.
size_t CalendarText_EndOfCalendar(const std::string& text);
// The line ending of the line before offset at ("\r\n" or "\n"); "\r\n"
// when there is none.
std::string CalendarText_LineEnding(const std::string& text, size_t at);
// The VEVENT components that stand directly in a VCALENDAR, in file order
// (an event's own alarms are inside its block).
std::vector<CalendarBlock> CalendarText_Events(const std::string& text);
// A text with CR LF line ends (as libical writes) made to end its lines
// with ending instead.
std::string CalendarText_WithLineEnding(const std::string& text, const std::string& ending);
