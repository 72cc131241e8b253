#pragma once
// Shared by the XML files; not for other callers.

// Routes Mini-XML's error messages (per thread) to nowhere, so the library
// never writes to stderr.
void XmlInternal_Quiet();
// Writes cp as 1-4 bytes of UTF-8 at out; returns the count.
int XmlInternal_EncodeUtf8(unsigned cp, char* out);
