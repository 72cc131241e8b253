// System functions over folders: sorted listings, the drive folders, making
// and removing folders, and the storage queries.
#include "engine/script/lua_port.h"
#include "platform/base/mem.h"
#include "platform/files/dir.h"
#include "platform/files/protected_path.h"
#include "platform/files/vfs.h"
#include "platform/text/record_sort.h"
#include "platform/text/str.h"
#include "script_api/binding/script_meter.h"
#include "script_api/system/system_file_functions.h"

namespace systemfile {

namespace {

constexpr int64_t kFolderBytes = 512;

// A listing holds at most this many entries; a folder with more entries
// that match the pattern lists as nothing (nil). More than a FAT folder can
// hold, and far more than any page shows, while what a page can make the
// engine hold and sort in one call stays bounded (a page made 40,000 files
// and listed them).
constexpr int64_t kListingMaxEntries = 65536;
// What one entry costs in the meter's units: its record, the look at its
// times (a call into the system) and its table.
constexpr uint64_t kEntryUnits = 256;

// The three order characters of OpenDirectory.
struct Order {
    char key;          // '1' creation time, '2' modification time, else name
    bool descending;   // second character '1'
    bool mixed;        // third character '1': folders not first
};

// One entry as the listing keeps it: its name no longer than it is.
struct Entry {
    int64_t directory;
    int64_t modified;
    int64_t changed;
    int64_t nameUnits;
    WChar name[1];  // nameUnits units and a terminator
};

int64_t Compare3(int64_t a, int64_t b) { return a > b ? 1 : (a < b ? -1 : 0); }

// Compares two slots of the array of entries.
int CompareEntries(const void* left, const void* right, void* context) {
    const auto* a = *static_cast<const Entry* const*>(left);
    const auto* b = *static_cast<const Entry* const*>(right);
    const auto* order = static_cast<const Order*>(context);
    int64_t sign = 0;
    switch (order->key) {
        case '1': sign = Compare3(a->changed, b->changed); break;
        case '2': sign = Compare3(a->modified, b->modified); break;
        default: sign = WStr_Cmp(a->name, b->name); break;
    }
    int64_t c = sign > 0 ? 1 : 0, d = sign < 0 ? 1 : 0;
    if (order->descending) {
        c = 16 - c;
        d = 16 - d;
    }
    if (!order->mixed) {
        if (!a->directory) c += 256;
        if (!b->directory) d += 256;
    }
    if (c != d) return c < d ? -1 : 1;
    return WStr_Cmp(a->name, b->name);
}

struct Listing {
    Entry** entries;
    int64_t count;
    int64_t capacity;
    int64_t longestName;  // in units
    ScriptMeter meter;
};

void FreeEntries(Listing* listing) {
    for (int64_t i = 0; i < listing->count; ++i) Mem_Free(listing->entries[i]);
    Mem_Free(listing->entries);
    listing->entries = nullptr;
    listing->count = listing->capacity = 0;
}

// Keeps a copy of the entry; false when memory or the meter says no.
bool Keep(Listing* listing, const DirEntry& read) {
    const WorkMeter* meter = &listing->meter.meter;
    if (listing->count == listing->capacity) {
        const int64_t capacity = listing->capacity ? listing->capacity * 2 : 64;
        const auto bytes = static_cast<int64_t>(sizeof(Entry*)) * (capacity - listing->capacity);
        if (!WorkMeter_Step(meter, 0, bytes)) return false;
        auto* grown = static_cast<Entry**>(
            Mem_Realloc(listing->entries, static_cast<uint64_t>(capacity) * sizeof(Entry*)));
        if (!grown) return false;
        listing->entries = grown;
        listing->capacity = capacity;
    }
    const int64_t units = WStr_Len(read.name);
    const auto bytes = static_cast<int64_t>(sizeof(Entry) + units * sizeof(WChar));
    if (!WorkMeter_Step(meter, kEntryUnits + static_cast<uint64_t>(units), bytes)) return false;
    auto* entry = static_cast<Entry*>(Mem_Alloc(static_cast<uint64_t>(bytes)));
    if (!entry) return false;
    entry->directory = read.directory;
    entry->modified = read.modified;
    entry->changed = read.changed;
    entry->nameUnits = units;
    Mem_Copy(entry->name, read.name, static_cast<uint64_t>(units + 1) * sizeof(WChar));
    listing->entries[listing->count++] = entry;
    if (units > listing->longestName) listing->longestName = units;
    return true;
}

// What reading the listing came to.
enum class Read { kListed, kNothing, kStopped };

// Every entry of the listing, kept in the listing, metered and charged as it
// is read. Nothing (or a real folder past the bound; a package holds at most
// 65,535 entries) and a read that stopped keep nothing.
Read ReadAll(const WChar* pattern, Listing* listing) {
    MemPtr<DirEntry> read(static_cast<DirEntry*>(Mem_Calloc(1, sizeof(DirEntry))));
    if (!read) return Read::kNothing;
    int64_t status = kDirNothing;
    DirListing* folder = Dir_OpenBounded(pattern, read.get(), kListingMaxEntries,
                                         &listing->meter.meter, &status);
    if (!folder) return status == kDirStopped ? Read::kStopped : Read::kNothing;
    bool kept = Keep(listing, *read);
    while (kept) {
        Mem_Set(read.get(), 0, sizeof(DirEntry));
        if (!Dir_Read(folder, read.get())) break;
        kept = Keep(listing, *read);
    }
    Dir_Close(folder);
    if (!kept || ScriptMeter_Stopped(&listing->meter)) {
        FreeEntries(listing);
        // Memory that ran out outside the page's ceiling lists as nothing.
        return ScriptMeter_Stopped(&listing->meter) ? Read::kStopped : Read::kNothing;
    }
    return Read::kListed;
}

// The folder of a kind 1..7 as the script sees it: "\" separators, UTF-8.
void PushFolder(lua_State* L, int kind) {
    WChar folder[kVfsPathUnits] = {};
    char utf8[kFolderBytes];
    if (kind < KTFIDL_APP || kind > KTFIDL_USRDATA || !Vfs_GetDriveDir(folder, kVfsPathUnits, kind)) {
        lua_pushnil(L);
        return;
    }
    for (WChar* p = folder; *p; ++p)
        if (*p == '/') *p = '\\';
    int64_t length = WStr_Len(folder);
    if (WStr_ToUtf8Buf(folder, length, nullptr, 0) >= kFolderBytes) {
        lua_pushnil(L);
        return;
    }
    int64_t bytes = WStr_ToUtf8Buf(folder, length, utf8, kFolderBytes - 1);
    lua_pushlstring(L, utf8, static_cast<size_t>(bytes));
}

// A real path without its trailing separators, for comparing folders.
int64_t TrimmedLength(const WChar* path) {
    int64_t n = WStr_Len(path);
    while (n > 0 && path[n - 1] == '/') --n;
    return n;
}

// Whether the virtual path is the application root or one of the drive
// folders: none of them may be removed.
bool IsDriveFolder(const WChar* path) {
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return true;
    int64_t n = TrimmedLength(real);
    for (int kind = KTFIDL_APP; kind <= KTFIDL_USRDATA; ++kind) {
        WChar drive[kVfsPathUnits] = {};
        WChar resolved[kVfsPathUnits];
        if (!Vfs_GetDriveDir(drive, kVfsPathUnits, kind)) continue;
        if (!Vfs_ResolvePath(drive, resolved, kVfsPathUnits)) continue;
        if (TrimmedLength(resolved) == n && WStr_NCmp(resolved, real, n) == 0) return true;
    }
    return false;
}

void PushListing(lua_State* L, void* data) {
    auto* listing = static_cast<Listing*>(data);
    lua_createtable(L, 0, 0);
    for (int64_t i = 0; i < listing->count; ++i) {
        const Entry& entry = *listing->entries[i];
        char name[kDirEntryNameUnits * 3];
        int64_t bytes = WStr_ToUtf8Buf(entry.name, entry.nameUnits, name, sizeof name - 1);
        lua_createtable(L, 0, 4);
        lua_pushlstring(L, name, static_cast<size_t>(bytes));
        lua_setfield(L, -2, "filename");
        lua_pushinteger(L, entry.directory ? 1 : 0);
        lua_setfield(L, -2, "attr");
        lua_pushnumber(L, static_cast<lua_Number>(entry.changed));
        lua_setfield(L, -2, "createtime");
        lua_pushnumber(L, static_cast<lua_Number>(entry.modified));
        lua_setfield(L, -2, "lastmodify");
        lua_rawseti(L, -2, static_cast<int>(i));
        LuaPort_Work(L, kEntryUnits + static_cast<size_t>(bytes));
    }
}

// After the push, whether it ended or failed: what the listing holds goes,
// with its charge (the table is the page's own memory).
void FreeListing(void* data) {
    auto* listing = static_cast<Listing*>(data);
    FreeEntries(listing);
    ScriptMeter_Finish(&listing->meter);
}

}  // namespace

// pattern [, order] -> {[0] = {filename, attr, createtime, lastmodify}, ...} or nil.
// A folder of any size is read, sorted and turned into the table with the
// work metered (the call stops at the frame's deadline) and what it holds
// charged to the page; a folder past kListingMaxEntries lists as nil.
int OpenDirectory(lua_State* L) {
    WChar pattern[kBindingPathUnits];
    bool fits = ArgPath(L, 1, pattern, kBindingPathUnits);
    size_t orderLength = 0;
    const char* orderText = Arg_Given(L, 2) ? Arg_Text(L, 2, &orderLength) : "000";
    if (orderLength < 3) orderText = "000";
    Order order{orderText[0], orderText[1] == '1', orderText[2] == '1'};
    Listing listing{};
    ScriptMeter_Init(&listing.meter, L);
    const Read read = fits ? ReadAll(pattern, &listing) : Read::kNothing;
    if (read == Read::kListed) {
        // A comparison reads two names at most as long as the longest.
        const uint64_t unitsPerCompare = 16 + 2 * static_cast<uint64_t>(listing.longestName);
        if (!Sort_Records(listing.entries, listing.count, sizeof(Entry*), CompareEntries, &order,
                          &listing.meter.meter, unitsPerCompare)) {
            FreeEntries(&listing);
            if (!ScriptMeter_Stopped(&listing.meter)) {
                // No memory for the sort outside the page's ceiling.
                ScriptMeter_Finish(&listing.meter);
                lua_pushnil(L);
                return 1;
            }
        }
    }
    if (read != Read::kListed || ScriptMeter_Stopped(&listing.meter) || !lua_checkstack(L, 4)) {
        FreeEntries(&listing);
        ScriptMeter_RaiseIfStopped(L, &listing.meter, "OpenDirectory", "listing");
        lua_pushnil(L);
        return 1;
    }
    Push_Built(L, PushListing, &listing, FreeListing);
    return 1;
}

// -> the application root as a real folder, or nil
int GetModuleFolder(lua_State* L) {
    PushFolder(L, KTFIDL_APP);
    return 1;
}

// kind -> that kind's real folder, or nil
int GetDefaultFolder(lua_State* L) {
    int64_t kind = Arg_Integer(L, 1);
    PushFolder(L, kind >= KTFIDL_APP && kind <= KTFIDL_USRDATA ? static_cast<int>(kind) : 0);
    return 1;
}

// path -> boolean: one folder made
int Makefolder(lua_State* L) {
    WChar path[kBindingPathUnits];
    bool made = ArgPath(L, 1, path, kBindingPathUnits) &&
                ProtectedPath_ResolveForPageWrite(path, nullptr, 0) && Dir_Create(path) == 1;
    lua_pushboolean(L, made);
    return 1;
}

// path -> boolean: the folder and everything in it removed. The root and
// the drive folders are never removed.
int Deletefolder(lua_State* L) {
    WChar path[kBindingPathUnits];
    bool removed = ArgPath(L, 1, path, kBindingPathUnits) && !IsDriveFolder(path) &&
                   ProtectedPath_ResolveForPageWrite(path, nullptr, 0) && Dir_Remove(path) == 1;
    lua_pushboolean(L, removed);
    return 1;
}

// -> nil: there is no memory card
int GetFlashCardName(lua_State* L) {
    const WChar* name = Sys_GetFlashCardName();
    if (name) {
        Push_WText(L, name);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

// path -> free, total
int GetDiskFreeSpaceEx(lua_State* L) {
    WChar path[kBindingPathUnits];
    bool fits = ArgPath(L, 1, path, kBindingPathUnits);
    int64_t freeSpace = 0, totalSpace = 0;
    if (fits) Sys_GetDiskFreeSpace(path, &freeSpace, &totalSpace);
    lua_pushnumber(L, static_cast<lua_Number>(freeSpace));
    lua_pushnumber(L, static_cast<lua_Number>(totalSpace));
    return 2;
}

}  // namespace systemfile
