#pragma once
// Hands addresses to the desktop. Only "http", "https" and "mailto" addresses
// are opened, by starting the desktop's opener with an argument vector (never
// through a shell), and only while a desktop window exists; without one the
// address is recorded with the host instead (Host_RecordedUrls). An address
// longer than kUrlOpenerAddressBytes is refused whole (a cut one would name
// another page), before anything of it is copied: the desktop's browser
// loads no longer address, and a page's 16 MB text is kept by nobody.
#include <cstdint>

constexpr int64_t kUrlOpenerAddressBytes = 2048;

// Whether the address has an allowed scheme, no control characters and at
// most kUrlOpenerAddressBytes bytes.
bool UrlOpener_IsAllowed(const char* url);
// 1 when opened or recorded, 0 when refused or the opener could not start.
int UrlOpener_Open(const char* url);
