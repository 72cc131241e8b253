// System functions over folders: sorted listings, the drive folders, making
// and removing folders, and the storage queries.
#include "platform/base/mem.h"
#include "platform/files/dir.h"
#include "platform/files/protected_path.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "script_api/system/system_file_functions.h"

namespace systemfile {

namespace {

constexpr int64_t kFolderBytes = 512;

// The three order characters of OpenDirectory.
struct Order {
    char key;          // '1' creation time, '2' modification time, else name
    bool descending;   // second character '1'
    bool mixed;        // third character '1': folders not first
};

int64_t Compare3(int64_t a, int64_t b) { return a > b ? 1 : (a < b ? -1 : 0); }

int CompareEntries(const void* left, const void* right, void* context) {
    const auto* a = static_cast<const DirEntry*>(left);
    const auto* b = static_cast<const DirEntry*>(right);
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

// Every entry of the listing in a new array (Mem_Free); the count, or -1.
int64_t ReadAll(const WChar* pattern, DirEntry** out) {
    *out = nullptr;
    int64_t capacity = 16, count = 0;
    auto* entries = static_cast<DirEntry*>(Mem_Calloc(capacity, sizeof(DirEntry)));
    if (!entries) return -1;
    DirListing* listing = Dir_Open(pattern, &entries[0]);
    if (!listing) {
        Mem_Free(entries);
        return -1;
    }
    count = 1;
    for (;;) {
        if (count == capacity) {
            auto* grown = static_cast<DirEntry*>(
                Mem_Realloc(entries, static_cast<uint64_t>(capacity) * 2 * sizeof(DirEntry)));
            if (!grown) break;
            entries = grown;
            capacity *= 2;
        }
        Mem_Set(&entries[count], 0, sizeof(DirEntry));
        if (!Dir_Read(listing, &entries[count])) break;
        ++count;
    }
    Dir_Close(listing);
    *out = entries;
    return count;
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

struct Listing {
    DirEntry* entries;
    int64_t count;
};

void PushListing(lua_State* L, void* data) {
    auto* listing = static_cast<Listing*>(data);
    lua_createtable(L, 0, 0);
    for (int64_t i = 0; i < listing->count; ++i) {
        const DirEntry& entry = listing->entries[i];
        char name[kDirEntryNameUnits * 3];
        int64_t bytes = WStr_ToUtf8Buf(entry.name, WStr_Len(entry.name), name, sizeof name - 1);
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
    }
}

void FreeListing(void* data) { Mem_Free(static_cast<Listing*>(data)->entries); }

}  // namespace

// pattern [, order] -> {[0] = {filename, attr, createtime, lastmodify}, ...} or nil
int OpenDirectory(lua_State* L) {
    WChar pattern[kBindingPathUnits];
    bool fits = ArgPath(L, 1, pattern, kBindingPathUnits);
    size_t orderLength = 0;
    const char* orderText = Arg_Given(L, 2) ? Arg_Text(L, 2, &orderLength) : "000";
    if (orderLength < 3) orderText = "000";
    Order order{orderText[0], orderText[1] == '1', orderText[2] == '1'};
    DirEntry* entries = nullptr;
    int64_t count = fits ? ReadAll(pattern, &entries) : -1;
    if (count < 0 || !lua_checkstack(L, 4)) {
        Mem_Free(entries);
        lua_pushnil(L);
        return 1;
    }
    Sort_Insertion(entries, count, sizeof(DirEntry), CompareEntries, &order);
    Listing listing{entries, count};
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
