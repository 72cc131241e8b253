#pragma once
// The sizes of the SVG documents the worker measured, kept apart from the
// documents and their pixels, by the file each was read from as it was then
// (its resolved path, size and time of change; a package's entry, by the
// mounts that answer for it as they were): a picture the picture cache
// let go answers its size from here, and its document, read again, is not
// measured again, while its file stays as it was. Bounded: the oldest go
// first. The engine's own, charged to nobody.
#include <cstdint>

#include "platform/text/wstr.h"

// A file as it is now; known false when it cannot be told (no such file, a
// memory file, a path that does not resolve).
struct SvgKnownFile {
    uint64_t path = 0;  // the digest of the resolved path
    int64_t size = -1;
    int64_t modifiedNs = -1;  // -1 for a package's entry
    // A package's entry: the mounts that may answer for its path, as they
    // are (another package mounted there, or its package rewritten, makes
    // it another file). 0 for a file of its own.
    uint64_t mounts = 0;
    bool known = false;
};
SvgKnownFile SvgKnown_File(const WChar* path);

constexpr int kSvgKnownEntries = 2048;

// Keeps the measure of the document read from file (nothing for a file not
// known); the size it had replaced.
void SvgKnown_Keep(const SvgKnownFile& file, int64_t width, int64_t height);
// The measure kept for the file as it is (false when none is).
bool SvgKnown_Find(const SvgKnownFile& file, int64_t* width, int64_t* height);
