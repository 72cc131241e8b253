#pragma once
// The "Upload" component: how pages reach the upload task manager. A static
// class (every instance shares the manager), version "1.0.0", 9 methods by
// number; every result is a long:
//
//  0 Append (UTF-16 remote, param, local, title, desc, type [, int time-out,
//    UTF-8 notice]) -> resumable task id or -1; with exactly six arguments
//    the time-out is 25000 ms, with more the seventh counts only when it
//    arrives as a long (after the declared int conversion: the default)
//  1 AppendEx (UTF-16 remote, send file, reply file, UTF-8 file field, UTF-8
//    form fields [, UTF-8 notice]) -> multipart task id or -1
//  2 Remove -> 1; 3 Pause, 4 Resume, 5 Reset -> 1 found, else 0 (long id)
//  6 Count
//  7 GetItem (long index; out long id, UTF-16 remote, param, local, title,
//    desc, type, long file size, long sent bytes, long state) -> 1 / 0
//  8 LoadAPPUploadMan (UTF-16 path, may be empty): saves the current list
//    and switches to that one (empty: the default); no result. A path of
//    kUploadPathUnits units or more, or a list whose read the deadline or
//    the page's memory stops, leaves the current list in place
//
// Methods with too few arguments give no result. Creating an instance makes
// the manager; releasing one destroys it (its list saved).
#include "platform/text/wstr.h"

extern const WChar kUploadClassName[];  // "Upload"

// Registers the class; 1 when registered.
int RegisterUploadComponent();
// Whether an "Upload" instance is live.
bool UploadComponent_IsLive();
// What the application start path does with its own list (the path
// "MODULE:\<name>/uploadtask.xml"), and the stop path with null: the
// manager switches to that list.
void UploadComponent_LoadAppList(const WChar* path);
