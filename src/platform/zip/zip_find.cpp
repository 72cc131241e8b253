// Folder-style search over the entries of one archive folder.
#include <string>

#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_extract.h"
#include "platform/zip/zip_format.h"

// Converts the text to UTF-8, turns backslashes into slashes, drops leading and repeated slashes
// and collapses runs of "*", so "\\a\\\\b**c" becomes "a/b*c". The result is never longer than the
// UTF-8 text, so length + 1 bytes suffice; the caller frees it. Returns null when conversion or
// allocation fails.
char* Zip_NormalizePattern(const WChar* text) {
    MemPtr<char> utf8(WStr_ToUtf8Dup(text));
    if (!utf8) return nullptr;
    char* out = static_cast<char*>(Mem_Alloc(Str_Len(utf8.get()) + 1));
    if (!out) return nullptr;
    int64_t n = 0;
    for (const char* p = utf8.get(); *p; ++p) {
        char c = *p == '\\' ? '/' : *p;
        if (c == '/' && (n == 0 || out[n - 1] == '/')) continue;  // leading or repeated
        if (c == '*' && n > 0 && out[n - 1] == '*') continue;
        out[n++] = c;
    }
    out[n] = 0;
    return out;
}

bool Zip_MatchPattern(const char* name, const char* pattern) {
    const char* star = Str_Chr(pattern, '*');
    if (!star) return Str_NCmp(name, pattern, Str_Len(name)) == 0;
    // The text before the first "*" begins the name.
    int64_t head = star - pattern;
    if (Str_NCmp(name, pattern, head) != 0) return false;
    const char* rest = name + head;
    const char* piece = star + 1;
    // Each stretch between stars must occur after the previous one. For "a*c" against "abc", "a"
    // matches the head, leaving "bc", where "c" is found.
    for (;;) {
        const char* next = Str_Chr(piece, '*');
        int64_t length = next ? next - piece : Str_Len(piece);
        // Empty pieces, from a trailing "*", need no search.
        if (length > 0) {
            // Each piece occurs, in order, in what is left of the name.
            const char* found = Str_NStr(rest, piece, length);
            if (!found) return false;
            rest = found + length;
        }
        if (!next) return true;
        piece = next + 1;
    }
}

namespace {

// The direct child of the folder that the current entry names, if any:
// its last component (without a folder entry's final "/").
bool ChildOfFolder(unz_file* r, const char* folder, int64_t folderLength, const char** component,
                   int64_t* componentLength, bool* isFolder) {
    int64_t n = r->nameLength;
    // A name with an embedded NUL is not listed.
    if (n == 0 || Str_Len(r->name) != n) return false;
    *isFolder = r->name[n - 1] == '/';
    if (*isFolder) --n;
    int64_t start = n;
    while (start > 0 && r->name[start - 1] != '/') --start;
    // The last component must start exactly where the folder ends, so deeper entries are skipped.
    // With folder "a/", "a/b/" gives "b", while "a/b/c" starts at 4 and is rejected. An empty
    // component is also rejected.
    if (start != folderLength || start == n) return false;
    if (folderLength && Str_NCmp(r->name, folder, folderLength) != 0) return false;
    *component = r->name + start;
    *componentLength = n - start;
    return true;
}

}  // namespace

// Resumes from the reader's current entry, so successive calls share its position. Fills entry and
// returns 1 for the next matching direct child, or 0 when the directory is exhausted.
int Zip_FindNext(ZipFind* find, DirEntry* entry) {
    if (!find || !entry) return 0;
    unz_file* r = find->reader;
    int64_t folderLength = Str_Len(find->folder);
    while (unz_goto_next(r)) {
        const char* start;
        int64_t length;
        bool isFolder;
        if (!ChildOfFolder(r, find->folder, folderLength, &start, &length, &isFolder)) continue;
        std::string component(start, static_cast<size_t>(length));
        if (!Zip_MatchPattern(component.c_str(), find->pattern)) continue;
        // A null buffer only measures the UTF-16 length, and the name still needs room for its
        // terminator, hence >=.
        int64_t units = Str_Utf8ToWBuf(component.c_str(), length, nullptr, 0);
        if (units >= kDirEntryNameUnits) continue;  // a name that does not fit is not cut
        Mem_Set(entry->name, 0, sizeof entry->name);
        Str_Utf8ToWBuf(component.c_str(), length, entry->name, units);
        // An entry counts as a folder if its name ends in "/" or its directory attribute is set.
        entry->directory = isFolder || (r->externalAttributes & zipfmt::kAttributeDirectory) ? 1 : 0;
        entry->size = r->uncompressedSize;
        entry->modified = unz_get_dos_time(r);
        return 1;
    }
    return 0;
}

ZipFind* Zip_FindOpen(const WChar* archive, const WChar* text, DirEntry* entry) {
    if (!text || !entry) return nullptr;
    MemPtr<char> normal(Zip_NormalizePattern(text));
    if (!normal) return nullptr;
    char* slash = Str_RChr(normal.get(), '/');
    const char* pattern = slash ? slash + 1 : normal.get();
    if (!*pattern) pattern = "*";
    auto* find = static_cast<ZipFind*>(Mem_Calloc(1, sizeof(ZipFind)));
    if (!find) return nullptr;
    find->pattern = Str_Dup(pattern);
    // The folder keeps its trailing slash, because ChildOfFolder compares against that full
    // length.
    if (slash) slash[1] = 0;
    find->folder = Str_Dup(slash ? normal.get() : "");
    find->reader = find->pattern && find->folder ? unz_open(archive, 0) : nullptr;
    if (!find->reader || !Zip_FindNext(find, entry)) {
        // The zeroed allocation lets close release whatever was set.
        Zip_FindClose(find);
        return nullptr;
    }
    return find;
}

void Zip_FindClose(ZipFind* find) {
    if (!find) return;
    unz_close(find->reader);
    Mem_Free(find->folder);
    Mem_Free(find->pattern);
    Mem_Free(find);
}
