#include "platform/base/log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/files/descriptor_gate.h"
#include "platform/files/file.h"
#include "platform/text/str_format.h"
#include "platform/text/wstr.h"
#include "platform/time/clock.h"
#include "platform/time/date_record.h"

namespace {
constexpr WChar kMainLog[] = u"MODULE:\\Vestrel.log";
constexpr WChar kErrorLog[] = u"MODULE:\\error_log.txt";

char LevelLetter(int type) {
    switch (type) {
        case kLogDebug: return 'D';
        case kLogWarning: return 'W';
        case kLogError: return 'E';
        case kLogMainOnly: return 'S';
        case kLogProfile: return 'P';
        default: return 'I';
    }
}

// Length of the longest prefix of text[0..length) that does not end inside a
// UTF-8 sequence, so a cut line never carries half a character.
int WholeCharacters(const char* text, int length) {
    int start = length;
    // Step back over continuation bytes to the lead byte of the last character.
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) return length;
    unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length - (start - 1) >= need ? length : start - 1;
}

constexpr int kOpenAppend = 4;  // create when missing; every write goes to the end

// One line, already CR LF ended, appended to a virtual file that is opened and
// closed again, so nothing stays open between lines; a file that cannot be
// opened is skipped.
void AppendLogLine(const WChar* path, const char* line, int length) {
    // The log is the engine's own file, whatever a line is written for: it
    // opens from the engine's reserve of descriptors (descriptor_gate.h).
    EngineDescriptors own;
    FileHandle* file = File_Open(path, kOpenAppend);
    if (!file) return;
    File_Write(file, line, length);
    File_Close(file);
}
}  // namespace

void Sys_Log(int type, const char* format, ...) {
    if ((type & 0x1FF) == 0 || !format) return;

    DateRecord now{};
    Date_Split(Sys_Time(), &now);
    char line[kLogLineMax + 2];  // room for the line end: LF, or CR LF
    int prefix = Str_NFormat(line, kLogLineMax + 1, "%02d%02d%02d %02d:%02d:%02d:(%d) [%c] ",
                             now.year, now.month, now.day, now.hour, now.minute, now.second,
                             static_cast<int32_t>(Sys_GetTickMs()), LevelLetter(type));

    va_list values;
    va_start(values, format);
    char* message = line + prefix;
    int room = kLogLineMax + 1 - prefix;
    int wanted = vsnprintf(message, static_cast<size_t>(room), format, values);
    va_end(values);
    int written = wanted < 0 ? 0 : wanted < room ? wanted : WholeCharacters(message, room - 1);
    int length = prefix + written;

    line[length] = '\n';
    fwrite(line, 1, static_cast<size_t>(length) + 1, stdout);
    fflush(stdout);

    // One write per line, so lines from two writers never interleave.
    line[length] = '\r';
    line[length + 1] = '\n';
    AppendLogLine(kMainLog, line, length + 2);
    if (type == kLogMainOnly || type == kLogProfile) return;
    AppendLogLine(kErrorLog, line, length + 2);
}
