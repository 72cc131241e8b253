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

// Whether text begins with the folder head and a "/" follows it there.
bool Below(const WChar* text, const WChar* head) {
    int64_t n = WStr_Len(head);
    return WStr_NCmp(text, head, n) == 0 && text[n] == '/';
}

}  // namespace

int ProtectedPath_Check(const WChar* path) {
    WChar wanted[kVfsPathUnits];
    if (!path || !Vfs_ComparedPath(path, wanted, true)) return 1;
    for (const Protected& entry : kProtected) {
        WChar own[kVfsPathUnits];
        if (!Vfs_ComparedPath(entry.path, own, true)) continue;
        if (WStr_Cmp(wanted, own) == 0) return 1;
        if (entry.folder && Below(wanted, own)) return 1;
        if (Below(own, wanted)) return 1;  // a folder that holds it
    }
    return 0;
}
