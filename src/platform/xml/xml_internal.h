#pragma once
// Shared by the XML files; not for other callers.

// Routes Mini-XML's error messages (per thread) to nowhere, so the library
// never writes to stderr.
void XmlInternal_Quiet();
