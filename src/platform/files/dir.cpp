/*
 * Lists, makes and removes folders by virtual path, giving up (0 or null) when Vfs_ResolvePath
 * cannot resolve the path. A listing tries the real folder and falls back to a mounted package
 * folder only when the real side reports nothing. Whichever side opened is wrapped in a DirListing
 * tagged with its kind, which Dir_Read and Dir_Close dispatch on. Removal and bounded listing run
 * inside a PageDescriptors scope, so the folders they hold open count as a page's.
 */
#include "platform/files/dir.h"

#include "platform/base/mem.h"
#include "platform/files/descriptor_gate.h"
#include "platform/files/std_dir.h"
#include "platform/files/vfs.h"
#include "platform/zip/mirror_image.h"

int Dir_Create(const WChar* path) {
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return 0;
    return StdDir_Create(real);
}

int Dir_Remove(const WChar* path) {
    // The scope lives until the return, so it covers every folder held open on the way down the
    // tree.
    PageDescriptors page;
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return 0;
    return StdDir_RemoveTree(real);
}

DirListing* Dir_Open(const WChar* pattern, DirEntry* entry) {
    int64_t status = kDirNothing;
    // No bound and no meter; the status is dropped, so a caller sees only a listing or null.
    return Dir_OpenBounded(pattern, entry, INT64_MAX, nullptr, &status);
}

DirListing* Dir_OpenBounded(const WChar* pattern, DirEntry* entry, int64_t limit,
                            const WorkMeter* meter, int64_t* status) {
    PageDescriptors page;
    *status = kDirNothing;
    WChar real[kVfsPathUnits];
    if (!entry || !Vfs_ResolvePath(pattern, real, kVfsPathUnits)) return nullptr;
    void* implementation = StdDir_OpenBounded(real, entry, limit, meter, status);
    int64_t kind = kDirKindReal;
    // A real folder refused is not looked for in the packages.
    if (!implementation && *status != kDirNothing) return nullptr;
    // Only a real side that reported kDirNothing gets here; a stopped package read still answers
    // null but leaves kDirStopped.
    if (!implementation) {
        bool stopped = false;
        implementation = Pkg_DirOpenMetered(real, entry, meter, &stopped);
        if (stopped) *status = kDirStopped;
        kind = kDirKindPackage;
    }
    if (!implementation) return nullptr;
    auto* listing = static_cast<DirListing*>(Mem_Calloc(1, sizeof(DirListing)));
    // Without memory for the wrapper, the side that opened is freed by its kind and the status
    // goes back to kDirNothing, so the failure reads as nothing listed.
    if (!listing) {
        if (kind == kDirKindReal) StdDir_Free(static_cast<StdDir*>(implementation));
        else Pkg_DirFree(static_cast<PkgDir*>(implementation));
        *status = kDirNothing;
        return nullptr;
    }
    listing->implementation = implementation;
    listing->kind = kind;
    *status = kDirListed;
    return listing;
}

int Dir_Read(DirListing* listing, DirEntry* entry) {
    if (!listing || !entry) return 0;
    if (listing->kind == kDirKindPackage)
        return Pkg_DirRead(static_cast<PkgDir*>(listing->implementation), entry);
    return StdDir_Read(static_cast<StdDir*>(listing->implementation), entry);
}

void Dir_Close(DirListing* listing) {
    if (!listing) return;
    if (listing->kind == kDirKindPackage)
        Pkg_DirFree(static_cast<PkgDir*>(listing->implementation));
    else
        StdDir_Free(static_cast<StdDir*>(listing->implementation));
    Mem_Free(listing);
}

int Sys_GetDiskFreeSpace(const WChar* path, int64_t* freeSpace, int64_t* totalSpace) {
    if (!path || !freeSpace || !totalSpace) return 0;
    *freeSpace = 0;
    *totalSpace = 17300;
    return 1;
}

const WChar* Sys_GetFlashCardName() { return nullptr; }
