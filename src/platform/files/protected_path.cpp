#include "platform/files/protected_path.h"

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

WChar Lower(WChar c) {
    return c >= 'A' && c <= 'Z' ? static_cast<WChar>(c + ('a' - 'A')) : c;
}

// The compared form of a virtual path: false when it does not resolve.
bool Normalise(const WChar* path, WChar* out) {
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return false;
    int64_t n = 0;
    for (const WChar* p = real; *p;) {
        while (*p == '/') ++p;
        const WChar* start = p;
        while (*p && *p != '/') ++p;
        int64_t length = p - start;
        if (length == 0 || (length == 1 && start[0] == '.')) continue;
        // Never longer than the resolved path it comes from.
        out[n++] = '/';
        for (const WChar* c = start; c < p; ++c) out[n++] = Lower(*c);
    }
    out[n] = 0;
    return true;
}

// Whether text begins with the folder head and a "/" follows it there.
bool Below(const WChar* text, const WChar* head) {
    int64_t n = WStr_Len(head);
    return WStr_NCmp(text, head, n) == 0 && text[n] == '/';
}

}  // namespace

int ProtectedPath_Check(const WChar* path) {
    WChar wanted[kVfsPathUnits];
    if (!path || !Normalise(path, wanted)) return 1;
    for (const Protected& entry : kProtected) {
        WChar own[kVfsPathUnits];
        if (!Normalise(entry.path, own)) continue;
        if (WStr_Cmp(wanted, own) == 0) return 1;
        if (entry.folder && Below(wanted, own)) return 1;
        if (Below(own, wanted)) return 1;  // a folder that holds it
    }
    return 0;
}
