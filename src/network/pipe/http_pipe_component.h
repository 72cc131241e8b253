#pragma once
// The "HttpPipe" component: how scripts and the engine reach the network
// manager. A static class (every instance shares one handle): the first
// instance creates and starts the manager, the release of the last one
// destroys it. 24 methods by number, each reading its arguments by position
// and taking an argument only when it has the declared type:
//
//  0 AppendCommand (long method, UTF-8 address, bytes body, UTF-16 local
//    file, object observer, int event id, object user value [, int flags =
//    1, long priority = 2, int time-out ms = 0, UTF-8 extra headers]) -> long
//  1 AppendResource (UTF-8 address, UTF-16 local path, long priority, object
//    observer, int event id, object user value [, long packable = 1, int]) -> long
//    The user value is only handed back with the answer, never read: a
//    script's plain number comes back as it was given. The observer is taken
//    only as a handle.
//  2 SetPackingUrl, 8 NetworkStart, 16 StartServer, 17 FindServer -> long 1
//  3 QueryAutoPassword (UTF-8 user, out UTF-8 password) -> long code
//  4 SetCMCCAccount (UTF-8 user, UTF-8 password, long flag) -> long 1, or 0
//    (the account as it was) when there is no memory for the texts
//  5 GetCMCCLoginResult (out UTF-16 text) -> long code
//  6 WLanIsPortalEx (UTF-8) -> long 0 login page, 1 none, 2 no page
//  7 GetNetworkStatus -> long 0 up, 1/2 down
//  9 NetworkStop -> long 1; 10 OnNetworkStart; 12 GetGCBHttpPipe; 19 CleanNetTotal
// 11 OnCompleteCmd (the completion record's two values; the first may come
//    as a long (the whole address), an int or an object)
// 13 SetReportErrorURL (UTF-8) -> long 1; 14 GetReportErrorURL -> UTF-8
// 15 SetProxy (UTF-8) -> long 1
// 18 GetNetTotal (int, int, out int 0, out int bearer) -> long 1
// 20 SetGlobalHeader (UTF-8 name, UTF-8 value) -> long 1
// 21 ClearGlobalHeader (UTF-8 name) -> empty
// 22 GetCookies (UTF-8 host, out UTF-8 text the receiver frees) -> empty
// 23 SetCookies (UTF-8 host, UTF-8 Set-Cookie value)
#include "platform/text/wstr.h"

extern const WChar kHttpPipeClassName[];  // "HttpPipe"

// Registers the class; 1 when registered.
int RegisterHttpPipeComponent();
