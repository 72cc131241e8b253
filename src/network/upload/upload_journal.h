#pragma once
// The journal of finished uploads, "MODULE:\upload.log": records one after
// another, no header; every integer 64-bit little-endian: id, file size,
// then the title, the remote address and the local path, each as its
// length in UTF-16 units followed by its units (no terminator). A record
// goes out in one append write, so a kill leaves whole records only.
#include <cstdint>

#include "network/upload/upload_man.h"

extern const WChar kUploadJournalPath[];  // "MODULE:\upload.log"

// Appends the task's record; 1, or 0 when it could not be written whole.
int UploadJournal_Append(const CUpload* task);
