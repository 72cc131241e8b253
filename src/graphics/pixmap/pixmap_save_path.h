#pragma once
// Where a page may write a picture it made (an edited photo, a drawing, a
// snapshot of its elements): into the current application's own folder, or
// onto the download, user-data or cache drive. Nothing else is writable
// from a page: not another application's files, not the engine's own
// configuration on "MODULE:\", not the framework package's folder, and no
// path that climbs out with "..".
#include <cstdint>

#include "platform/text/wstr.h"

// Maps a page's save path into the virtual path to write: a "file://" path
// goes through the pixmap path mapper into the current application's
// folder, any other path is taken as it is. 1 with the path in out when it
// lies in "MODULE:\" + the current application + "\" (a file, not the
// folder itself) or under "DOWNLOAD:\", "USERDATA:\" or "CACHE:\", without
// a ".." component; 0 with out empty otherwise (also for a null or empty
// path, a path that does not fit, or no current application for a
// "MODULE:\" path).
int Pixmap_MapSavePath(const WChar* path, WChar* out, int64_t capacity);
