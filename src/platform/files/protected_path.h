#pragma once
// Files that pages may not change: the ones the engine reads at start (the
// component repository, its own and the network's configuration, the HTTP
// cache tables, the first-run archive) and the framework package with
// everything under its mount folder, whose precompiled chunks run as
// trusted, and the journals of temporary files, which name what the next
// start removes.
//
// Every file the engine writes, renames, removes or makes a folder for on a
// page's behalf (the io and os libraries, the script functions that save
// files, zip extraction, downloads, uploads' reply files, picture writers,
// stores, task lists) finds its real path through the one call below, so no
// route can resolve a page's write target without being asked whether the
// target is protected. The engine's own writes of these files go through
// Vfs_ResolvePath and never through this call.
//
// A path is compared in one form: resolved on the drives, "." components and
// repeated or trailing separators dropped, letters in lower case (a package
// entry is found in any case, and a host's drive may ignore it too).
#include <cstdint>

#include "platform/text/wstr.h"

// What a page's write does at the path.
enum class PageWrite {
    // Writes, replaces, removes or renames the file or folder at the path.
    // Refused for a protected file, for anything below a protected folder or
    // file, and for a folder that holds a protected file: moving or removing
    // the folder would take the file with it.
    kPath,
    // Makes the folder (with its parents) to put files into, each of which
    // is asked for on its own. Refused where the folder is protected or lies
    // below a protected folder or file; a folder that only holds protected
    // files (the drive folders) takes other files.
    kIntoFolder,
};

// Resolves a virtual path that a page writes to, as Vfs_ResolvePath does,
// into out (capacity units, zeroed first) and returns the separator "/".
// Returns 0 with out empty when the path does not resolve inside the
// application root, when the real path does not fit, or when the page may
// not write there. out may be null when only the answer is wanted.
WChar ProtectedPath_ResolveForPageWrite(const WChar* path, WChar* out, int64_t capacity,
                                        PageWrite what = PageWrite::kPath);
