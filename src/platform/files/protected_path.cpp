#include "platform/files/protected_path.h"

#include "platform/base/mem.h"
#include "platform/files/temp_journal.h"
#include "platform/files/vfs.h"

namespace {

struct Protected {
    const WChar* path;
    bool folder;  // everything below is protected too
};

// The files are named where their readers live; this list keeps them
// together so that one look shows what pages can never write.
const Protected kProtected[] = {
    {u"ORBITA:\\framework.dat", false},      // the framework package
    {u"ORBITA:\\framework\\", true},         // where it is mounted
    {u"ORBITA:\\bin.zip", false},            // the first-run archive
    {u"ORBITA:\\channelid.ini", false},      // network configuration
    {u"MODULE:\\proxy.xml", false},          // network configuration
    {u"MODULE:\\xudp.xml", false},           // network configuration
    {u"MODULE:\\agentdef.xml", false},       // the engine's configuration
    {u"MODULE:\\comrepository.xml", false},  // component states
    {u"CACHE:\\lastmodified.dat", false},    // HTTP cache tables
    {u"CACHE:\\etag.dat", false},
    {u"CACHE:\\maxage.dat", false},
    {kTempJournalFolder, true},  // which temporary files the next start removes
};

// Whether text begins with the folder head and a "/" follows it there.
bool Below(const WChar* text, const WChar* head) {
    int64_t n = WStr_Len(head);
    return WStr_NCmp(text, head, n) == 0 && text[n] == '/';
}

// Whether the page's write would change a protected file. A path below a
// protected file is refused as well: writing it would make a folder of the
// file's name, where the engine then finds no file.
bool Refused(const WChar* path, PageWrite what) {
    WChar wanted[kVfsPathUnits];
    if (!Vfs_ComparedPath(path, wanted, true)) return true;
    for (const Protected& entry : kProtected) {
        WChar own[kVfsPathUnits];
        if (!Vfs_ComparedPath(entry.path, own, true)) continue;
        if (WStr_Cmp(wanted, own) == 0 || Below(wanted, own)) return true;
        if (what == PageWrite::kPath && Below(own, wanted)) return true;  // a folder that holds it
    }
    return false;
}

}  // namespace

WChar ProtectedPath_ResolveForPageWrite(const WChar* path, WChar* out, int64_t capacity,
                                        PageWrite what) {
    WChar own[kVfsPathUnits];
    if (!out) {
        out = own;
        capacity = kVfsPathUnits;
    }
    if (capacity <= 0) return 0;
    if (!Vfs_ResolvePath(path, out, capacity)) return 0;
    if (Refused(path, what)) {
        Mem_Set(out, 0, sizeof(WChar) * capacity);
        return 0;
    }
    return '/';
}
