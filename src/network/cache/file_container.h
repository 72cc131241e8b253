#pragma once
// The file container that wraps command answers on disk: the 4 bytes
// 50 4B 07 08, the MD5 digest of the body, then the body exactly as it was
// received (a gzip body already carries its 4-byte trailer 50 4B 09 0A from
// the HTTP client, and the digest covers it). The platform's whole-file
// reader, XML loader and package mounting take the wrapping off again.
#include <cstdint>

#include "platform/text/wstr.h"

constexpr int64_t kFileContainerHeaderSize = 20;

// Writes the container for a non-empty body to a virtual path inside the
// application root. The new file is written beside the target and renamed
// over it only when every byte is out, so a failed write keeps the old file;
// folders missing below the root are made. 1 written, 0 for an empty body,
// a path that leaves the root or a failed write.
int FileContainer_Write(const WChar* path, const void* body, int64_t length);

// Writes bytes as they are (resource answers), with the same safe
// replacement; 1 or 0 as above.
int FileContainer_WriteRaw(const WChar* path, const void* body, int64_t length);
