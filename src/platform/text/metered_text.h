#pragma once
// Text conversions and copies over a page's text of megabytes, done a piece
// of some thousands of units at a time, each piece told to a meter
// (work_meter.h; none: the work never stops) so that the caller can stop
// the work at the page's deadline.
#include <cstdint>

#include "platform/text/wstr.h"

struct WorkMeter;

// Str_Utf8ToWBuf (str.h), the meter told each piece's bytes. A piece never
// ends inside a character, so the answer is the whole conversion's; -1 when
// the meter stopped it.
int64_t Str_Utf8ToWBufMetered(const char* bytes, int64_t count, WChar* buffer, int64_t capacity,
                              const WorkMeter* meter);
// A terminated copy (Mem_Free) of the first count units of text, which must
// hold them (a 0 among them is copied as any unit), the meter told each
// piece's units. Null when the meter stopped the copy or memory ran out.
WChar* WStr_NDupMetered(const WChar* text, int64_t count, const WorkMeter* meter);
