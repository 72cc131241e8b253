#pragma once
// Files that pages may not change: the ones the engine reads at start (the
// component repository, its own and the network's configuration, the HTTP
// cache tables, the first-run archive) and the framework package with
// everything under its mount folder, whose precompiled chunks run as
// trusted. Every writer a page can reach asks here before it writes,
// renames or removes: the io and os libraries, the script functions that
// save files, the network component's downloads.
//
// A path is compared in one form: resolved on the drives, "." components and
// repeated or trailing separators dropped, letters in lower case (a package
// entry is found in any case, and a host's drive may ignore it too). A folder
// that holds a protected file is protected as well: moving or removing it
// would take the file with it.
#include "platform/text/wstr.h"

// 1 when a page may not change the file or folder at the virtual path; also
// 1 for a path that does not resolve on the drives. 0 otherwise.
int ProtectedPath_Check(const WChar* path);
