// Chart entries and their list texts.
#include "sprites_ext/bar_line_chart/chart_entry.h"

#include "platform/base/mem.h"
#include "platform/containers/array.h"
#include "platform/text/str.h"

namespace {

// A label of count bytes as UTF-16, or null when empty.
WChar* LabelOf(const char* text, int64_t count) {
    if (!text || count <= 0) return nullptr;
    const int64_t units = Str_Utf8ToWBuf(text, count, nullptr, 0);
    auto* label = static_cast<WChar*>(Mem_Alloc(static_cast<uint64_t>(units + 1) * sizeof(WChar)));
    if (!label) return nullptr;
    Str_Utf8ToWBuf(text, count, label, units);
    label[units] = 0;
    return label;
}

// One entry of count bytes: the value before the first colon (none when
// that part is empty), the label after it.
ChartEntry* EntryOf(const char* text, int64_t count) {
    auto* entry = static_cast<ChartEntry*>(Mem_Alloc(sizeof(ChartEntry)));
    if (!entry) return nullptr;
    const char* colon = nullptr;
    for (int64_t i = 0; i < count; ++i) {
        if (text[i] == ':') {
            colon = text + i;
            break;
        }
    }
    const int64_t valueBytes = colon ? colon - text : count;
    entry->value = kChartNoValue;
    if (valueBytes > 0) {
        // The number is read from a terminated copy: the entry may end at a
        // separator, not at the end of the text.
        char digits[64];
        const int64_t n = valueBytes < 63 ? valueBytes : 63;
        Str_NCpy(digits, text, n);
        entry->value = Str_ToFloat(digits);
    }
    entry->label = colon ? LabelOf(colon + 1, count - valueBytes - 1) : nullptr;
    return entry;
}

}  // namespace

ChartEntry* ChartEntry_New(double value, const char* label) {
    auto* entry = static_cast<ChartEntry*>(Mem_Alloc(sizeof(ChartEntry)));
    if (!entry) return nullptr;
    entry->value = value;
    entry->label = label ? LabelOf(label, Str_Len(label)) : nullptr;
    // A label that could not be copied is no entry: never one without it.
    if (label && *label && !entry->label) {
        Mem_Free(entry);
        return nullptr;
    }
    return entry;
}

ChartEntry* ChartEntry_Dup(const ChartEntry* entry) {
    if (!entry) return nullptr;
    auto* copy = static_cast<ChartEntry*>(Mem_Alloc(sizeof(ChartEntry)));
    if (!copy) return nullptr;
    copy->value = entry->value;
    copy->label = entry->label ? WStr_Dup(entry->label) : nullptr;
    return copy;
}

void ChartEntry_Free(ChartEntry* entry) {
    if (!entry) return;
    Mem_Free(entry->label);
    Mem_Free(entry);
}

ChartEntry* ChartEntry_Parse(const char* text) {
    if (!text || !Str_Chr(text, ':')) return nullptr;
    return EntryOf(text, Str_Len(text));
}

ChartEntry* ChartList_At(const CPtrArray& list, int64_t index) {
    return static_cast<ChartEntry*>(list.GetAt(index));
}

void ChartList_Clear(CPtrArray* list) {
    const int64_t n = list->GetSize();
    for (int64_t i = 0; i < n; ++i) ChartEntry_Free(ChartList_At(*list, i));
    list->Clear();
}

void ChartList_Copy(CPtrArray* to, const CPtrArray& from) {
    ChartList_Clear(to);
    const int64_t n = from.GetSize();
    to->Reserve(n * static_cast<int64_t>(sizeof(void*)));
    for (int64_t i = 0; i < n; ++i) {
        ChartEntry* copy = ChartEntry_Dup(ChartList_At(from, i));
        if (!copy) return;
        if (to->Add(copy) <= 0) {
            ChartEntry_Free(copy);
            return;
        }
    }
}

int64_t ChartList_CountEntries(const char* text) {
    if (!text) return 0;
    const int64_t length = Str_Len(text);
    if (length < 2 || text[0] != '{' || text[length - 1] != '}') return 0;
    int64_t entries = 1;
    for (const char* p = text + 1; p < text + length - 1; ++p) entries += *p == ';';
    return entries;
}

int ChartList_Parse(CPtrArray* list, const char* text) {
    ChartList_Clear(list);
    const int64_t entries = ChartList_CountEntries(text);
    if (entries == 0) return 1;
    if (entries > kChartMostEntries) return -1;
    const char* end = text + Str_Len(text) - 1;  // the closing brace
    // One slot per entry up front, so a long series grows its array once.
    list->Reserve(entries * static_cast<int64_t>(sizeof(void*)));
    const char* p = text + 1;
    while (p < end && *p != '}') {
        const char* stop = p;
        while (stop < end && *stop != ';') ++stop;
        ChartEntry* entry = EntryOf(p, stop - p);
        if (!entry) return 0;
        if (list->Add(entry) <= 0) {
            ChartEntry_Free(entry);
            return 0;
        }
        p = stop < end ? stop + 1 : end;
    }
    return 1;
}
