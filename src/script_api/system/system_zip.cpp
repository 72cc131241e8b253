// System functions over zip archives: step-by-step extraction behind a
// handle, folder-style searches, single entries, and mounted packages.
//
// An extraction handle is registered under the page state that began it;
// one left open is closed when that state closes. No entry is written
// outside the target folder or onto a protected file, and no package is
// mounted over a protected folder. A protected package may be mounted, but
// read-only: the mount's own write-back asks the gate for the package.
// Pages release only the mounts pages made: the engine's own mount of the
// framework package, which every picture, script and page of the package is
// read through, stays whatever a page releases.
//
// Every descriptor these functions open is the page's (descriptor_gate.h):
// an extraction handle's archive and a mounted package's hold theirs until
// the handle ends or the mount is released, a search's and an extraction's
// while the call runs; past the pages' share the call fails as it does for
// a file that does not open. The scopes that say so hold native calls only:
// a script error would skip their ends.
#include "engine/script/lua_port.h"
#include "platform/base/mem.h"
#include "platform/files/descriptor_gate.h"
#include "platform/files/protected_path.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "platform/zip/mirror_image.h"
#include "platform/zip/zip_extract.h"
#include "script_api/binding/script_meter.h"
#include "script_api/binding/state_resources.h"
#include "script_api/system/system_file_functions.h"

namespace systemfile {

namespace {

constexpr int64_t kZipPathUnits = 513;
constexpr int64_t kMountPathUnits = 512;
constexpr uint64_t kDefaultPriority = 2;
constexpr int kMountInMemory = 8;
constexpr int64_t kFoundNameBytes = 520;
// What one entry of a search's table costs in the meter's units.
constexpr size_t kFoundUnits = 64;

char g_watchKey;

ZipExtract* ArgExtract(lua_State* L, int n) {
    return static_cast<ZipExtract*>(const_cast<void*>(Arg_Live(L, n, kHandleUnzip)));
}

void CloseExtract(ZipExtract* extract) {
    ScriptHandles_Forget(kHandleUnzip, extract);
    Zip_CloseExtract(extract);
}

void CloseOwned(lua_State* owner) {
    const void** open = nullptr;
    int64_t count = ScriptHandles_ListOwned(kHandleUnzip, owner, &open);
    for (int64_t i = 0; i < count; ++i)
        CloseExtract(static_cast<ZipExtract*>(const_cast<void*>(open[i])));
    Mem_Free(open);
}

// Whether the current entry may be written: a safe name whose place under
// the target folder is no protected file.
bool MayWriteCurrent(ZipExtract* extract) {
    const char* name = Zip_GetCurrentName(extract);
    int64_t length = Str_Len(name);
    if (!Zip_IsSafeEntryName(name, length)) return false;
    WChar place[kVfsPathUnits];
    int64_t folder = WStr_Len(extract->folder);
    if (folder >= kVfsPathUnits) return false;
    WStr_Cpy(place, extract->folder);
    if (!Binding_ToWide(name, place + folder, kVfsPathUnits - folder)) return false;
    return ProtectedPath_ResolveForPageWrite(place, nullptr, 0);
}

// Whether zipExtractFile may write the entry: the target is the file, or for
// a target ending with a separator the folder that receives the entry's last
// name component (as the entry is found: its normalised name).
bool MayWriteExtracted(const WChar* entry, const WChar* target) {
    int64_t n = WStr_Len(target);
    if (n == 0 || (target[n - 1] != '\\' && target[n - 1] != '/'))
        return ProtectedPath_ResolveForPageWrite(target, nullptr, 0);
    MemPtr<char> normal(Zip_NormalizePattern(entry));
    if (!normal || n >= kVfsPathUnits) return false;
    const char* last = Str_RChr(normal.get(), '/');
    WChar place[kVfsPathUnits];
    WStr_Cpy(place, target);
    return Binding_ToWide(last ? last + 1 : normal.get(), place + n, kVfsPathUnits - n) &&
           ProtectedPath_ResolveForPageWrite(place, nullptr, 0);
}

}  // namespace

void WatchUnzips(lua_State* L) { Binding_WatchStateClose(L, &g_watchKey, CloseOwned); }

// archive, target folder -> extraction handle, 0 on failure
int BeginUnzip(lua_State* L) {
    WChar archive[kZipPathUnits], folder[kZipPathUnits + 1];
    bool fits = ArgPath(L, 1, archive, kZipPathUnits) && ArgPath(L, 2, folder, kZipPathUnits);
    ZipExtract* extract = nullptr;
    if (fits) {
        int64_t n = WStr_Len(folder);
        if (n == 0 || (folder[n - 1] != '\\' && folder[n - 1] != '/')) {
            folder[n] = '\\';
            folder[n + 1] = 0;
        }
        // Each entry is asked for on its own (MayWriteCurrent): a folder
        // that holds protected files takes the others.
        if (ProtectedPath_ResolveForPageWrite(folder, nullptr, 0, PageWrite::kIntoFolder)) {
            PageDescriptors page;
            extract = Zip_OpenForExtract(archive, folder);
        }
    }
    if (extract && !ScriptHandles_Add(kHandleUnzip, extract, Binding_HostState(L))) {
        Zip_CloseExtract(extract);
        extract = nullptr;
    }
    Push_Handle(L, extract);
    return 1;
}

// handle -> boolean: moved to the next entry (the first on the first call)
int GoToUnzipNextFile(lua_State* L) {
    ZipExtract* extract = ArgExtract(L, 1);
    lua_pushboolean(L, extract && Zip_GotoNext(extract) == 1);
    return 1;
}

int GetUnzipCurFileName(lua_State* L) {
    ZipExtract* extract = ArgExtract(L, 1);
    const char* name = extract ? Zip_GetCurrentName(extract) : nullptr;
    lua_pushstring(L, name ? name : "");
    return 1;
}

// handle -> boolean: the current entry written under the target folder. An
// entry may inflate to a thousand times its stored size: the extraction is
// metered, and at the frame's deadline the entry is not written and the call
// ends with the time error.
int ProcessUnzip(lua_State* L) {
    ZipExtract* extract = ArgExtract(L, 1);
    ScriptMeter meter;
    ScriptMeter_Init(&meter, L);
    bool written = false;
    if (extract && MayWriteCurrent(extract)) {
        PageDescriptors page;
        written = Zip_ExtractCurrentMetered(extract, &meter.meter) == 1;
    }
    ScriptMeter_RaiseIfStopped(L, &meter, "ProcessUnzip", "entry");
    lua_pushboolean(L, written);
    return 1;
}

int EndUnzip(lua_State* L) {
    if (ZipExtract* extract = ArgExtract(L, 1)) CloseExtract(extract);
    return 0;
}

namespace {

struct Search {
    ZipFind* find;
    DirEntry entry;
};

void PushFound(lua_State* L, void* data) {
    auto* search = static_cast<Search*>(data);
    lua_newtable(L);
    int index = 0;
    do {
        const DirEntry& entry = search->entry;
        char name[kFoundNameBytes];
        int64_t bytes = WStr_ToUtf8Buf(entry.name, WStr_Len(entry.name), name, kFoundNameBytes - 1);
        lua_createtable(L, 0, 4);
        lua_pushlstring(L, name, static_cast<size_t>(bytes));
        lua_setfield(L, -2, "name");
        lua_pushinteger(L, entry.directory ? 1 : 0);
        lua_setfield(L, -2, "attr");
        lua_pushnumber(L, static_cast<lua_Number>(entry.size));
        lua_setfield(L, -2, "size");
        lua_pushnumber(L, static_cast<lua_Number>(entry.modified));
        lua_setfield(L, -2, "time");
        lua_rawseti(L, -2, index++);
        // An archive may hold 65,535 entries: the table is built metered.
        LuaPort_Work(L, kFoundUnits + static_cast<size_t>(bytes));
        Mem_Set(&search->entry, 0, sizeof search->entry);
    } while (Zip_FindNext(search->find, &search->entry));
}

void CloseSearch(void* data) { Zip_FindClose(static_cast<Search*>(data)->find); }

}  // namespace

// archive, search text -> {[0] = {name, attr, size, time}, ...} or nil
int zipOpenDirectory(lua_State* L) {
    WChar archive[kZipPathUnits], search[kZipPathUnits];
    bool fits = ArgPath(L, 1, archive, kZipPathUnits) && ArgPath(L, 2, search, kZipPathUnits);
    Search found{};
    if (fits) {
        PageDescriptors page;
        found.find = Zip_FindOpen(archive, search, &found.entry);
    }
    if (!found.find || !lua_checkstack(L, 4)) {
        if (found.find) Zip_FindClose(found.find);
        lua_pushnil(L);
        return 1;
    }
    // The search is closed whatever happens while the table is filled.
    Push_Built(L, PushFound, &found, CloseSearch);
    return 1;
}

// archive, entry name, target -> the extraction's result
int zipExtractFile(lua_State* L) {
    WChar archive[kZipPathUnits], entry[kZipPathUnits], target[kZipPathUnits];
    size_t nameLength = 0;
    const char* name = Arg_Text(L, 2, &nameLength);
    bool fits = ArgPath(L, 1, archive, kZipPathUnits) &&
                Binding_ToWide(name, entry, kZipPathUnits) && ArgPath(L, 3, target, kZipPathUnits);
    int result = 0;
    ScriptMeter meter;
    ScriptMeter_Init(&meter, L);
    if (fits && Zip_IsSafeEntryName(name, static_cast<int64_t>(nameLength)) &&
        MayWriteExtracted(entry, target)) {
        PageDescriptors page;
        result = Zip_ExtractEntryToFileMetered(archive, entry, target, &meter.meter);
    }
    ScriptMeter_RaiseIfStopped(L, &meter, "zipExtractFile", "entry");
    lua_pushinteger(L, result);
    return 1;
}

// archive, mount folder [, priority = 2] -> the mount's result
int InstallMirrorImage(lua_State* L) {
    WChar archive[kMountPathUnits], mount[kMountPathUnits];
    bool fits = ArgPath(L, 1, archive, kMountPathUnits) && ArgPath(L, 2, mount, kMountPathUnits);
    int64_t priority = Arg_OptInteger(L, 3, kDefaultPriority);
    int result = 0;
    if (fits && ProtectedPath_ResolveForPageWrite(mount, nullptr, 0)) {
        PageDescriptors page;
        result = MirrorImage_Install(archive, nullptr, mount, static_cast<uint64_t>(priority),
                                     kMirrorImageByPage);
    }
    lua_pushinteger(L, result);
    return 1;
}

// archive, entry name, mount folder [, priority = 2] -> the mount's result.
// The inner package is inflated into memory, which it may fill a thousand
// times over its stored size: the inflation is metered and stops at the
// frame's deadline, and the package is charged to the page's application
// as it grows and while it stays mounted, so one that does not fit fails
// with the memory error.
int InstallSubMirrorImage(lua_State* L) {
    WChar archive[kMountPathUnits], inner[kMountPathUnits], mount[kMountPathUnits];
    bool fits = ArgPath(L, 1, archive, kMountPathUnits) && ArgPath(L, 2, inner, kMountPathUnits) &&
                ArgPath(L, 3, mount, kMountPathUnits);
    int64_t priority = Arg_OptInteger(L, 4, kDefaultPriority);
    int result = 0;
    ScriptMeter meter;
    ScriptMeter_Init(&meter, L);
    bool refused = false;
    if (fits && ProtectedPath_ResolveForPageWrite(mount, nullptr, 0)) {
        PageDescriptors page;
        result = MirrorImage_InstallMetered(archive, inner, mount, static_cast<uint64_t>(priority),
                                            kMountInMemory | kMirrorImageByPage, &meter.meter,
                                            &refused);
    }
    ScriptMeter_RaiseIfStopped(L, &meter, "InstallSubMirrorImage", "package");
    if (refused) luaL_error(L, "InstallSubMirrorImage: the package does not fit in the page's memory");
    lua_pushinteger(L, result);
    return 1;
}

// archive: every mount of it that a page made released; nothing answered
int ReleaseMirrorImage(lua_State* L) {
    WChar archive[kMountPathUnits];
    if (ArgPath(L, 1, archive, kMountPathUnits)) MirrorImage_ReleasePageMounts(archive);
    return 0;
}

}  // namespace systemfile
