#pragma once
// The "DownloadEx" component: how pages reach the segmented download
// manager. A static class (every instance shares the manager), version
// "1.0.0", 12 methods by number; every result is a long:
//
//  0 AppendEx (UTF-8 remote, UTF-16 local, UTF-16 title, UTF-8 base, UTF-8
//    parse [, int size limit, UTF-8 build function, UTF-8 action, UTF-8
//    arguments]) -> id or -1
//  1 SuspendDownListEx (long mode: 1 suspend all, 0 resume) -> 1
//  2 RemoveEx, 4 ResumeEx, 5 ResetEx (long id) -> 1
//  3 PauseEx (long id [, long start next = 1; another type counts as 0]) -> 1
//  6 CountEx
//  7 GetErrCodeEx (long index; out long code) -> 1 found, else 0
//  8 GetItemEx (long index; out long id, UTF-8 remote, UTF-16 local, UTF-16
//    title, total, done, long state [, UTF-8 arguments [, ..., long add
//    time, long start time, long end time [, int time spent]]]) -> 1 / 0
//  9 GetSpeedInfoEx (out int elapsed ms, out bytes) -> 1
// 10 UpdateURLEx (long id, UTF-8 address) -> 1
// 11 LoadAPPDownloadManEx (UTF-16 path, not used) -> no result
//
// Sizes and byte counts come back as longs (64-bit; the declared number type
// holds 32 bits); texts of the task as UTF-8 texts the receiver frees.
#include "platform/text/wstr.h"

extern const WChar kDownloadExClassName[];  // "DownloadEx"

int RegisterDownloadExComponent();
