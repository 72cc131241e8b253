#pragma once
// The engine log. Each line goes to the standard output and, with CR LF line
// ends, to "MODULE:\Vestrel.log" and (except the main-log-only types) to
// "MODULE:\error_log.txt". Files are opened and closed for every line, so a
// crash loses nothing already logged. The format is always the caller's own
// text: outside text goes in through "%s".
#include <cstdint>

enum SysLogType : int {
    kLogDebug = 1,      // "D"
    kLogInfo = 2,       // "I" (any other code with one of the low nine bits set)
    kLogWarning = 4,    // "W"
    kLogError = 8,      // "E"
    kLogMainOnly = 32,  // "S", main log only
    kLogProfile = 256,  // "P", main log only
};

// The longest line, prefix included; longer messages are cut at a character
// boundary.
constexpr int kLogLineMax = 1023;

// Nothing is written when the low nine bits of the type are all 0.
void Sys_Log(int type, const char* format, ...) __attribute__((format(printf, 2, 3)));
