#pragma once
// Unpacking a whole archive into a folder, as the first start does with the
// first-run archive, and the same walk run dry. An installer runs it dry on
// an archive before it stores anything for it, so the unpacking at the next
// start meets nothing in the archive it cannot write: the check and the
// unpacking are one code path, not two readings that could disagree.
#include <cstdint>
#include <string>

#include "platform/text/wstr.h"
#include "platform/zip/zip_extract.h"

struct unz_file;

// The first entry the unpacking failed on.
struct ZipUnpackFailure {
    int64_t entry = 0;  // its place in the directory, from 1 (0: the folder itself)
    std::string name;   // its name in the directory ("" when there is none)
    ZipEntryOutcome outcome = kZipEntryWritten;
};

// Walks the reader's directory in order and extracts every entry that holds
// bytes below folder, under its whole name, except the entry named last:
// that one (the first of the name that is no folder entry) is written as
// folder + last after all the others, and only when they all were, so it
// exists only once everything else does. Entries without bytes are passed
// over. True when every entry was written; otherwise false, with the first
// failure in *failure (when given), after going on with the rest.
// Dry (ZipWrite::kDry), nothing is written, and an entry whose place is
// another entry's folder, or lies below another entry's file, fails as it
// would on the disk.
bool Zip_UnpackAll(unz_file* reader, const WChar* folder, const char* last, ZipWrite write,
                   ZipUnpackFailure* failure);
