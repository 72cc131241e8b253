#pragma once
// The "WebBrowser" component: a web view over a rectangle of the screen. A
// page makes it ("Create"), loads an address ("OpenUrl", naming the observer
// and event id that hear of every address the view is about to load), steps
// through its history ("HandleCommandL"), hides and shows it again
// ("ShowWebBrowser") and releases it. The view itself is the shell's, reached
// through the bridge's Browser_ entries.
//
// The fifth argument of the last "Create" is the mode: 0 makes every method
// work as listed; any other value makes the methods inert ("OpenUrl",
// "IsBrowserRun", "HandleCommandL", "SetCookie" and "RemoveCookie" answer 0,
// the others 1 without effect).
//
//   0 "Create"          x, y, width, height, mode (longs) -> 1 shown; 0 inert
//   1 "Release"         -> 1 (the view is released)
//   2 "OpenUrl"         address (UTF-16), observer, event id (int) -> 1
//   3 "IsBrowserRun"    (one int written back, never set) -> 1 shown, 0 not
//   4 "HandleCommandL"  command: 4 refresh, 5 go back, 6 go forward, 7 can go
//                       back, 8 can go forward -> the view's answer; others 1
//   5 "SetUrlResolve"   five UTF-16 texts -> 1, no effect
//   6 "SetDownloadPath" UTF-16 path -> 1, no effect
//   7 "ShowWebBrowser"  flag (int) -> 1 (shown or hidden)
//   8 "SetCookie"       two UTF-16 texts -> 1, no effect (0 with fewer)
//   9 "RemoveCookie"    -> 1, no effect
//  10 "GetCookie"       name (UTF-16), value (UTF-16 written back: no text) -> 1
//
// Addresses longer than kWebBrowserAddressBytes of UTF-8 load nothing (a cut
// address would name another page).
#include <cstdint>

// The longest address "OpenUrl" loads, in bytes of UTF-8.
constexpr int64_t kWebBrowserAddressBytes = 2048;
// The longest address a report carries: longer ones are cut to this.
constexpr int64_t kWebBrowserReportBytes = 1023;

// Registers the class (static, "WebBrowser", "1.0.0"); 1.
int RegisterWebBrowserComponent();

// The shell's report of an address the view is about to load: it reaches the
// observer of the last "OpenUrl" as a message with that call's event id and
// two values, the address (UTF-8, cut to kWebBrowserReportBytes) and the
// value (int), while that observer lives and the event id is not 0. Main
// thread.
void WebBrowser_NotifyUrl(const char* address, int32_t value);

// Forgets the report observer and event id (tests).
void WebBrowser_Reset();
