#pragma once
// Virtual paths. A 16-bit path may begin with a drive prefix ("ORBITA:\",
// "CACHE:\" ...) that stands for a folder under the application root, which
// the shell supplies through the bridge. Resolution turns a virtual path into
// a real one with "/" separators only, and never answers a path outside the
// application root: a ".." component, a host path outside the root, or a
// result that does not fit is refused instead of being cut or followed.
#include <cstdint>

#include "platform/text/wstr.h"

// Resolved paths are built in buffers of this many units, terminator included.
constexpr int64_t kVfsPathUnits = 260;
// Real paths reach the host as UTF-8 of at most this many bytes.
constexpr int64_t kVfsRealPathBytes = 511;

// Folder kinds, as scripts know them.
constexpr int KTFIDL_APP = 1;
constexpr int KTFIDL_MODULE = 2;
constexpr int KTFIDL_CACHE = 3;
constexpr int KTFIDL_MMS = 4;
constexpr int KTFIDL_DOWNLOAD = 5;
constexpr int KTFIDL_MYVIDIO = 6;
constexpr int KTFIDL_USRDATA = 7;

// Zeroes out (capacity units), writes the real path and returns the separator
// unit "/". Returns 0 with out left empty when the path is null, when there is
// no application root, when the result needs capacity units or more, when a
// component after the root is "..", or when the result is not below the root.
WChar Vfs_ResolvePath(const WChar* path, WChar* out, int64_t capacity);

// The real path of a virtual path in one form ("." components and repeated
// separators dropped; ASCII letters lowered when foldCase), so that two
// spellings of one file compare equal. out holds kVfsPathUnits units; false
// when the path does not resolve.
bool Vfs_ComparedPath(const WChar* path, WChar* out, bool foldCase);

// Writes the folder of a kind 1..7 (root, "/" and the kind's folder, e.g.
// "module\") and returns 1 when something was written. Another kind writes
// nothing and answers whether out already held text. Without an application
// root nothing is written and the result is 0.
int Vfs_GetDriveDir(WChar* out, int64_t capacity, int kind);

// The unit "/".
WChar Vfs_PathSeparator();

// For every "/" in a real path, creates the folder named by the text before
// it; folders that exist already are fine.
void Vfs_MakeDirs(const WChar* realPath);

// Whether a real path (already resolved) lies below the application root.
bool Vfs_IsInsideRoot(const WChar* realPath);

// The drive folders are worked out once per process from the root; tests that
// install another root call this to forget them.
void Vfs_ResetDriveCache();
