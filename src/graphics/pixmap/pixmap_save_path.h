#pragma once
// Where a page may write a picture it made (an edited photo, a drawing, a
// snapshot of its elements): wherever it may write any file through io.open,
// that is anywhere on the application's drives except the files the engine
// keeps for itself, and never out of the root through ".."
// (ProtectedPath_ResolveForPageWrite). Every picture writer asks here, so
// they all follow the one rule.
#include <cstdint>

#include "platform/text/wstr.h"

// Maps a page's save path into the virtual path to write: a "file://" path
// goes through the pixmap path mapper into the current application's
// folder, any other path is taken as it is. 1 with the path in out when a
// page may write there; 0 with out empty otherwise (also for a null or
// empty path, a path that does not fit, which is refused and never cut, or
// a path that does not resolve on the drives).
int Pixmap_MapSavePath(const WChar* path, WChar* out, int64_t capacity);
