#pragma once
// Hands addresses to the desktop. Only "http", "https" and "mailto" addresses
// are opened, by starting the desktop's opener with an argument vector (never
// through a shell), and only while a desktop window exists; without one the
// address is recorded with the host instead (Host_RecordedUrls).

// Whether the address has an allowed scheme and no control characters.
bool UrlOpener_IsAllowed(const char* url);
// 1 when opened or recorded, 0 when refused or the opener could not start.
int UrlOpener_Open(const char* url);
