#pragma once
// The entries of the bar and line chart: a value with an optional caption,
// kept in pointer arrays that the chart owns, and the list texts pages write
// them in: "{value:label;value:label;...}". An empty value part means "no
// value" (the largest finite double), an entry without a colon has no label,
// and the closing brace (or a ";" right before it) ends the list.
#include <cfloat>
#include <cstdint>

#include "platform/text/wstr.h"

class CPtrArray;

// The value that stands for "no value".
constexpr double kChartNoValue = DBL_MAX;

struct ChartEntry {
    double value;  // kChartNoValue: none
    WChar* label;  // owned, or null
};

// Grow step of the entry lists in bytes.
constexpr int64_t kChartListGrowStep = 128;

// A chart's series and label lists hold at most this many entries each, from
// a data text or from calls one by one: far more than a screen shows, and
// each entry is a record of its own (20 million took 0.95 GB).
constexpr int64_t kChartMostEntries = 65536;

inline bool ChartEntry_HasValue(const ChartEntry* entry) {
    return entry && entry->value != kChartNoValue;
}

// A new entry with a copy of the UTF-8 label (null or empty: none); null
// when out of memory for the entry or for its label.
ChartEntry* ChartEntry_New(double value, const char* label);
ChartEntry* ChartEntry_Dup(const ChartEntry* entry);
void ChartEntry_Free(ChartEntry* entry);
// One entry's text "value:label" without braces (the average line's form):
// null for a null text, a text without a colon, or out of memory.
ChartEntry* ChartEntry_Parse(const char* text);

// The entry at an index, or null.
ChartEntry* ChartList_At(const CPtrArray& list, int64_t index);
// Frees every entry and empties the list.
void ChartList_Clear(CPtrArray* list);
// Empties to, then appends copies of every entry of from.
void ChartList_Copy(CPtrArray* to, const CPtrArray& from);
// Empties the list, then fills it from a list text. A text that does not
// begin with "{" and end with "}" leaves it empty. 1, or 0 when memory ran
// out (the entries parsed until then stay); -1, the list left empty, for a
// text of more than kChartMostEntries entries.
int ChartList_Parse(CPtrArray* list, const char* text);
// The entries a list text "{...}" holds (its separators plus one); 0 for
// a text that is not a list.
int64_t ChartList_CountEntries(const char* text);
