#pragma once
// The "Download" component: how pages reach the download task manager. A
// static class (every instance shares the manager), version "1.0.0", with
// 15 methods by number; every result is a long:
//
//  0 Append (UTF-8 remote, UTF-16 local, UTF-16 title, UTF-8 base, UTF-8
//    parse [, int size limit, UTF-8 build function, int]) -> id or -1; the
//    eighth argument is the time-out only when it arrives as a long
//  1 Remove, 2 Pause, 3 Resume, 4 Reset (long id); 5 Count
//  6 GetItem (long index; out long id, UTF-8 remote, UTF-16 local, UTF-16
//    title, long total, long done, long state) -> 1 found, else 0
//  7 SystemAppend (UTF-8 remote, UTF-16 local, UTF-16 title [, int]) -> id or -1
//  8 SystemRemove, 9 SystemPause, 10 SystemResume, 11 SystemReset (long id)
// 12 SystemCount; 13 SystemGetItem as GetItem
// 14 LoadAPPDownloadMan (UTF-16 path): makes the manager with that user list
//    when none exists; no result
//
// Out texts: the remote address comes back as a UTF-8 text the receiver
// frees (the worker may replace the task's address at any time), the local
// path and the title as the task's own texts, which never change while the
// manager lives.
#include "platform/text/wstr.h"

extern const WChar kDownloadClassName[];  // "Download"

// Registers the class; 1 when registered.
int RegisterDownloadComponent();
// Whether a "Download" instance is live (the manager then outlives the
// network manager's stop).
bool DownloadComponent_IsLive();
